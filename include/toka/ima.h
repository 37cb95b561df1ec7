/*
 * ima.h: the library's face as a plug-in of the iSCSI Management API (IMA 1.1) with the platform's
 * IMA_VMW_ extensions: its entry points and exported globals. The records they take and fill are in
 * ima_records.h; the operations they stand on, exported too, in ima_frame.h.
 *
 * The platform's IMA library loads the plug-in, calls IMA_VMW_PluginInit first and IMA_VMW_PluginCleanup
 * last, and releases every list or record the plug-in hands out with IMA_FreeMemory. Every entry point
 * is built on the tag API (toka.h) and runs on the caller's thread, one call at a time.
 */
#ifndef TOKA_IMA_H
#define TOKA_IMA_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "toka/ima_records.h"

#if defined(__GNUC__)
#define IMA_API __attribute__((visibility("default")))
#else
#define IMA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- conventions of every entry point ---------------------------------------------------------------
 * Ids. An IMA_OID carries its object type, the owner id the host gave IMA_VMW_PluginInit (MyOwnerId),
 * and in objectSequenceNumber one node of the library's tree: its tag in the low word, its serial in
 * the high word, so that an id goes stale with its node (deleted, or the tree rebuilt). The node an id
 * stands for, by type:
 *   PHBA, LNP                  an iSCSIPhysicalHBA (each iSCSI function is one logical network port)
 *   LHBA                       a LogicalHBA of it
 *   NETWORK_PORTAL             its Network/TCPIPConfiguration group (one portal per function)
 *   PNP                        its Network/NICConfiguration group
 *   TARGET, STATIC_DISCOVERY_TARGET  a TargetPortal of a Target (a target is named by its first portal)
 *   LU                         a LUN of a Target
 *   DISCOVERY_ADDRESS          a SendTargetPortal of a LogicalHBA's Discovery group
 *   SESSION, CONNECTION        a Session of a Target, a Connection of a Session
 *   NODE                       in ids handed out only: the initiator node (IMA_GetSharedNodeOid) or a
 *                              target's iSCSIPhysicalHBA; no entry point takes a NODE id
 * Each entry point below names the types it takes. An id is refused with IMA_ERROR_INVALID_OBJECT_TYPE
 * for a type outside 1 to 16, IMA_ERROR_INCORRECT_OBJECT_TYPE for a type the call does not take, and
 * IMA_ERROR_OBJECT_NOT_FOUND when its node is gone or of another kind or the owner is not MyOwnerId.
 *
 * Results. Beside those and what each call names: IMA_ERROR_INVALID_PARAMETER for a NULL pointer or a
 * value outside the call's range; and a failing library call
 * mapped by ErrorCheck (ima_frame.h): IMA_ERROR_INVALID_PARAMETER for a refused value or a name that
 * names no node, IMA_ERROR_OBJECT_NOT_FOUND for an instance that does not exist, IMA_STATUS_ERROR for
 * any other library status. The library's last status (TOKA_get_last_status) then still tells why,
 * until the next library call. A wide text that does not fit its field, or a text that does not convert
 * between UTF-8 and UTF-32, fails the call with IMA_ERROR_UNEXPECTED_OS_ERROR; texts are never cut.
 *
 * Memory. A list (IMA_OID_LIST: exactly 4 + 16 x oidCount bytes, oidCount possibly 0), and the few
 * records handed out through a pointer to a pointer, are handed out only on success, each as one block
 * of the system allocator, which the caller releases with IMA_FreeMemory; on failure nothing is handed
 * out and the caller's pointer is left as it was. A list that cannot be allocated fails the call with
 * IMA_ERROR_INVALID_PARAMETER (IMA_STATUS_ERROR where the call says so). Records the caller passes
 * in are filled in place; the fields a call does not name are cleared where it says so, else left. */

/* ---- exported globals ---------------------------------------------------------------------------------- */

/* The owner id the host gave the last successful IMA_VMW_PluginInit; every id the plug-in hands out
 * carries it, and an id with another owner is refused. 0 at load. */
IMA_API extern IMA_UINT32 MyOwnerId;
/* The openings of the library the plug-in holds (IMA_VMW_PluginInit and driver_open each count one,
 * IMA_VMW_PluginCleanup and driver_close one down); the last one closes the library. 0 at load. */
IMA_API extern int32_t open_count;
/* 2 once a rediscovery (IMA_VMW_Rediscover) failed somewhere, which IMA_VMW_GetDiscoveryStatus reports;
 * 0 at load and never reset. */
IMA_API extern IMA_UINT32 discover_status;

/* ---- life cycle and memory --------------------------------------------------------------------------- */

/* Opens the library for the host (the first opening runs TOKA_init; later ones share it) and keeps
 * `owner_id` as MyOwnerId. Returns IMA_STATUS_SUCCESS, or IMA_STATUS_ERROR when the library could not be
 * opened (nothing is counted then, and MyOwnerId is left as it was). */
IMA_API IMA_STATUS IMA_VMW_PluginInit(IMA_UINT32 owner_id);
/* Counts one opening down; the last one closes the library (TOKA_exit), after which every id is stale.
 * Without an opening it does nothing. */
IMA_API void IMA_VMW_PluginCleanup(void);
/* Releases a list or record the plug-in handed out; NULL does nothing. Returns IMA_STATUS_SUCCESS
 * always. */
IMA_API IMA_STATUS IMA_FreeMemory(void *memory);
/* Not supported: returns IMA_ERROR_NOT_SUPPORTED (IMA_ERROR_INVALID_PARAMETER for a NULL record); the
 * id is not looked at. */
IMA_API IMA_STATUS IMA_GetPluginProperties(IMA_OID plugin, IMA_PLUGIN_PROPERTIES *props);
/* Not supported: returns IMA_ERROR_NOT_SUPPORTED; the id is not looked at (settings persist as they
 * are made). */
IMA_API IMA_STATUS IMA_PersistHbaParameters(IMA_OID hba);
/* Not supported: returns IMA_ERROR_NOT_SUPPORTED; the debug level is the library's (TOKADebugLevel). */
IMA_API IMA_STATUS IMA_VMW_SetDebugLevel(IMA_UINT32 a, IMA_UINT32 b, IMA_UINT32 c, IMA_UINT32 d);
/* Takes a PHBA id; the MTU cannot be set. Returns IMA_ERROR_NOT_SUPPORTED for a valid id. */
IMA_API IMA_STATUS IMA_VMW_SetMtu(IMA_OID phba, IMA_UINT32 mtu);

/* ---- HBAs and the node --------------------------------------------------------------------------------- */

/* Hands out a list of PHBA ids, one per iSCSIPhysicalHBA of every adapter in instance order (functions
 * whose lookup fails are passed over). Returns IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_PARAMETER for NULL,
 * or IMA_STATUS_ERROR when the adapters cannot be listed or the list cannot be allocated. */
IMA_API IMA_STATUS IMA_GetPhbaOidList(IMA_OID_LIST **list);

/* Takes a PHBA id and fills the record: vendor (Manufacturer), model (ModelNumber), description, serial
 * number (left empty when it does not fit), hardware version from the description ("Quilmars 3",
 * "Quilmars 2", "Ferrox" or "N/A"), firmware and option ROM (BIOS) versions, the driver's name and
 * version, the maximum CDB length, and the fixed flags. The record is cleared first. Returns
 * IMA_STATUS_SUCCESS or the first failure of a read or conversion. */
IMA_API IMA_STATUS IMA_GetPhbaProperties(IMA_OID phba, IMA_PHBA_PROPERTIES *props);
/* As IMA_GetPhbaProperties into the extended record, whose extensionOn words are set to 1 on success;
 * "Ferrox" stands for every TQA-4 model here. */
IMA_API IMA_STATUS IMA_VMW_GetPhbaProperties(IMA_OID phba, IMA_VMW_PHBA_PROPERTIES *props);
/* Takes a PHBA id: IMA_PHBA_STATUS_WORKING while the adapter's FirmwareStatus reads "Working", else
 * IMA_PHBA_STATUS_FAILED (*status is WORKING when the call fails). Returns IMA_STATUS_SUCCESS or a read's
 * failure. */
IMA_API IMA_STATUS IMA_GetPhbaStatus(IMA_OID phba, IMA_PHBA_STATUS *status);

/* Hands out a list of LHBA ids: the enabled LogicalHBAs (Enabled does not begin with 'F') of every
 * iSCSI function, in function and instance order. Returns as IMA_GetPhbaOidList. */
IMA_API IMA_STATUS IMA_GetLhbaOidList(IMA_OID_LIST **list);
/* Takes a PHBA id and hands out a list of LHBA ids of its enabled LogicalHBAs. Returns
 * IMA_STATUS_SUCCESS, the listing's failure, or IMA_STATUS_ERROR when the list cannot be allocated. */
IMA_API IMA_STATUS IMA_VMW_GetLhbaOidList(IMA_OID phba, IMA_OID_LIST **list);
/* Takes an LHBA id and fills the record, cleared first: osDeviceName from the LogicalHBA's IfName and
 * the fixed flags. On failure the record stays cleared. Returns IMA_STATUS_SUCCESS or the read's or
 * conversion's failure. */
IMA_API IMA_STATUS IMA_GetLhbaProperties(IMA_OID lhba, IMA_LHBA_PROPERTIES *props);
/* As IMA_GetLhbaProperties, but the record is written only on success (left as it was otherwise). */
IMA_API IMA_STATUS IMA_VMW_GetLhbaProperties(IMA_OID lhba, IMA_LHBA_PROPERTIES *props);

/* The id of the host's one initiator node (its name and alias are one setting of the whole host): a
 * NODE id of the InitiatoriSCSIName group of LogicalHBA0 of the first iSCSI function found. Returns
 * IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_PARAMETER for NULL or a host without iSCSI function, or a
 * lookup's failure. */
IMA_API IMA_STATUS IMA_GetSharedNodeOid(IMA_OID *node);
/* Takes an LHBA or PHBA id (a PHBA stands for its LogicalHBA0) and fills the record, cleared first:
 * initiator mode, the initiator's iSCSI name and alias with their valid flags (set when not empty),
 * both settable. Returns IMA_STATUS_SUCCESS or a read's or conversion's failure. */
IMA_API IMA_STATUS IMA_VMW_GetNodeProperties(IMA_OID hba, IMA_NODE_PROPERTIES *props);
/* Takes an LHBA or PHBA id and sets the initiator's iSCSI name (UTF-32, 1 to 223 units) through the
 * tree, with its checks. Returns IMA_STATUS_SUCCESS; IMA_ERROR_INVALID_PARAMETER for NULL or an empty
 * name, IMA_ERROR_NAME_TOO_LONG for 224 units or more (both before the id is checked); or the write's
 * failure (a name the library refuses: IMA_ERROR_INVALID_PARAMETER). */
IMA_API IMA_STATUS IMA_VMW_SetNodeName(IMA_OID hba, const IMA_WCHAR *name);
/* As IMA_VMW_SetNodeName for the initiator's alias: 0 to 255 units (empty clears it),
 * IMA_ERROR_NAME_TOO_LONG for 256 or more. */
IMA_API IMA_STATUS IMA_VMW_SetNodeAlias(IMA_OID hba, const IMA_WCHAR *alias);
/* Takes a PHBA id and flashes the image file `file_name` (UTF-32, at most 255 bytes as UTF-8) through
 * the adapter's UpgradeFlashROM action; `image_type` must be below 4. Returns IMA_STATUS_SUCCESS (a
 * reboot may be needed: the library's last status says so), IMA_ERROR_INVALID_PARAMETER for NULL or an
 * image type of 4 or more, or the action's failure. */
IMA_API IMA_STATUS IMA_PhbaDownload(IMA_OID phba, IMA_UINT32 image_type, const IMA_WCHAR *file_name);

/* ---- network ports, portals and IP configuration ----------------------------------------------------------
 */

/* Hands out a list of LNP ids, one per iSCSI function as IMA_GetPhbaOidList lists them. Returns as
 * IMA_GetPhbaOidList. */
IMA_API IMA_STATUS IMA_GetLnpOidList(IMA_OID_LIST **list);
/* Takes a PHBA, LNP or PNP id and hands out a list of one: the LNP id of its function. */
IMA_API IMA_STATUS IMA_VMW_GetLnpOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes an LNP id and fills the MAC address (from the function's NICConfiguration) and
 * macAddressSettable 0; the other fields are left. */
IMA_API IMA_STATUS IMA_GetLnpProperties(IMA_OID lnp, IMA_LNP_PROPERTIES *props);
/* As IMA_GetLnpProperties into the extended record, whose name is set to "". */
IMA_API IMA_STATUS IMA_VMW_GetLnpProperties(IMA_OID lnp, IMA_VMW_LNP_PROPERTIES *props);
/* Takes a PHBA or LNP id and hands out a list of one: the PNP id of its function. */
IMA_API IMA_STATUS IMA_GetPnpOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes a PNP id and fills the record: the PHBA id of its function, MAC address (not settable), current
 * and maximum transfer rates in Mb/s (PortSpeed, PortMaxSpeed; 0 while the link is down) and the
 * maximum frame size (MaxMTUSize); reserved is left. */
IMA_API IMA_STATUS IMA_GetPnpProperties(IMA_OID pnp, IMA_PNP_PROPERTIES *props);
/* As IMA_GetPnpProperties into the extended record, whose name is set to "". */
IMA_API IMA_STATUS IMA_VMW_GetPnpProperties(IMA_OID pnp, IMA_VMW_PNP_PROPERTIES *props);
/* Takes an LNP or PNP id (checked before the output): IMA_NETWORK_PORT_STATUS_DISCONNECTED while the
 * function's LogicalLinkStatus reads "Down", else IMA_NETWORK_PORT_STATUS_WORKING. */
IMA_API IMA_STATUS IMA_GetNetworkPortStatus(IMA_OID port, IMA_NETWORK_PORT_STATUS *status);
/* Takes an LNP id and hands out a list of one: the NETWORK_PORTAL id of its function. */
IMA_API IMA_STATUS IMA_GetNetworkPortalOidList(IMA_OID lnp, IMA_OID_LIST **list);
/* Takes an LHBA or LNP id and hands out a list of one: the NETWORK_PORTAL id of its function. */
IMA_API IMA_STATUS IMA_VMW_GetNetworkPortalOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes a NETWORK_PORTAL id and fills the IPv4 address (InitiatorIPAddress) and the LNP id of its
 * function; reserved is left. */
IMA_API IMA_STATUS IMA_GetNetworkPortalProperties(IMA_OID portal, IMA_NETWORK_PORTAL_PROPERTIES *props);
/* Takes a PHBA or NETWORK_PORTAL id and hands out one record (32 bytes; release it with
 * IMA_FreeMemory) through *props: the IPv4 address, the first routable IPv6 address, prefix length 64
 * and the IPv6 configuration method (1 static, 2 automatic, 0 neither). Returns IMA_STATUS_SUCCESS,
 * IMA_ERROR_NOT_SUPPORTED when the function has no IPv6 (IPv6State "N/A"), IMA_ERROR_INVALID_PARAMETER
 * when the record cannot be allocated, or a read's failure. */
IMA_API IMA_STATUS IMA_VMW_GetNetworkPortalProperties(IMA_OID id, IMA_VMW_NETWORK_PORTAL_PROPERTIES **props);
/* Takes a NETWORK_PORTAL id and sets the function's IPv4 address (the address must be IPv4) through
 * ConfigureIPAddress, keeping the subnet mask in force (255.255.255.0 while none is set). Returns
 * IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_PARAMETER for NULL or an IPv6 address, or the action's failure. */
IMA_API IMA_STATUS IMA_SetNetworkPortalIpAddress(IMA_OID portal, const IMA_IP_ADDRESS *address);
/* Takes a PHBA id. With `ipv6` 0 as IMA_SetNetworkPortalIpAddress; otherwise sets a static IPv6
 * address through ConfigureIPv6Address: the given address when `apply` is 1, the all-zero address
 * otherwise (its kind is not looked at then). Returns as IMA_SetNetworkPortalIpAddress. */
IMA_API IMA_STATUS IMA_VMW_SetNetworkPortalIpAddress(IMA_OID phba, const IMA_IP_ADDRESS *address,
                                                     IMA_UINT32 ipv6, IMA_UINT32 apply);
/* Takes a PNP id and fills the record from the function's TCP/IP configuration: DHCP enabled (unless
 * DHCPEnabled reads "False"), subnet mask and default gateway as IPv4 with their valid flags (not
 * 0.0.0.0), all three settable; no DNS server. Fields it does not name are left. */
IMA_API IMA_STATUS IMA_GetIpProperties(IMA_OID pnp, IMA_IP_PROPERTIES *props);
/* As IMA_GetIpProperties for a PHBA or PNP id, the record cleared first. */
IMA_API IMA_STATUS IMA_VMW_GetIpProperties(IMA_OID id, IMA_IP_PROPERTIES *props);
/* Takes a PHBA or PNP id and fills the extended record, cleared first: the IPv4 part as
 * IMA_VMW_GetIpProperties, then, for a function of the maker's vendor id with IPv6, the IPv6 part (prefix
 * length 64, automatic assignment, the default IPv6 gateway and its valid flag). Returns
 * IMA_STATUS_SUCCESS, IMA_ERROR_NOT_SUPPORTED for another vendor's function or one without IPv6 (the
 * IPv4 part is then filled), or a read's failure. */
IMA_API IMA_STATUS IMA_VMW_GetExtendedIpProperties(IMA_OID id, IMA_VMW_EXTENDED_IP_PROPERTIES *props);
/* Takes a PNP id and runs DHCPEnable (`enable_dhcp` 1) or DHCPDisable (0). Returns IMA_STATUS_SUCCESS,
 * IMA_ERROR_INVALID_PARAMETER for a value above 1 (after the id), or the action's failure. */
IMA_API IMA_STATUS IMA_SetIpConfigMethod(IMA_OID pnp, IMA_BOOL enable_dhcp);
/* Takes a PHBA or PNP id: with `enable` 1 runs AutoAssignEnable with "DHCP" for `method` 1 and "Auto"
 * otherwise, with any other `enable` AutoAssignDisable. Returns IMA_STATUS_SUCCESS or the action's
 * failure. */
IMA_API IMA_STATUS IMA_VMW_SetIpv6ConfigMethod(IMA_OID id, IMA_UINT32 method, IMA_UINT32 enable);
/* Nothing to do: IP is always enabled. The id is not looked at. Returns IMA_STATUS_SUCCESS. */
IMA_API IMA_STATUS IMA_VMW_EnableIP(IMA_OID id);
/* Takes a PHBA, LNP or PNP id and sets the function's IPv4 DefaultGateway (the address must be IPv4,
 * checked after the id); a refused write puts the gateway in force back. Returns IMA_STATUS_SUCCESS,
 * IMA_ERROR_INVALID_PARAMETER for an IPv6 address, or the write's failure. */
IMA_API IMA_STATUS IMA_SetDefaultGateway(IMA_OID id, IMA_IP_ADDRESS gateway);
/* As IMA_SetDefaultGateway for an IPv4 address; an IPv6 address becomes the DefaultIPv6Gateway (in
 * force again when the write is refused). Returns IMA_STATUS_SUCCESS, IMA_ERROR_NOT_SUPPORTED for a
 * function without IPv6, or the write's failure. */
IMA_API IMA_STATUS IMA_VMW_SetDefaultGateway(IMA_OID id, IMA_IP_ADDRESS gateway);
/* Takes a PHBA, LNP or PNP id and sets the function's IPv4 subnet mask (the mask must be IPv4, checked
 * after the id) with the address in force, through ConfigureIPAddress. Returns IMA_STATUS_SUCCESS,
 * IMA_ERROR_INVALID_PARAMETER for an IPv6 mask, or the action's failure. */
IMA_API IMA_STATUS IMA_SetSubnetMask(IMA_OID id, IMA_IP_ADDRESS mask);
/* The same as IMA_SetSubnetMask. */
IMA_API IMA_STATUS IMA_VMW_SetSubnetMask(IMA_OID id, IMA_IP_ADDRESS mask);
/* Takes a PHBA id and fills the record, cleared first: the MTU from MaxMTUSize, valid, not settable. */
IMA_API IMA_STATUS IMA_VMW_GetMtuProperties(IMA_OID phba, IMA_VMW_MTU_PROPERTIES *props);
/* Takes a PHBA id and fills the record, cleared first: ARP redirection supported. */
IMA_API IMA_STATUS IMA_VMW_GetArpRedirectProperties(IMA_OID phba, IMA_VMW_ARP_REDIRECT_PROPERTIES *props);
/* Takes a PHBA id; ARP redirection cannot be switched. Returns IMA_ERROR_NOT_SUPPORTED for a valid id. */
IMA_API IMA_STATUS IMA_VMW_SetArpRedirect(IMA_OID phba, IMA_BOOL enable);

/* ---- discovery
 * --------------------------------------------------------------------------------------------- */

/* Takes an LHBA, PHBA or NETWORK_PORTAL id and fills the record of the function's discovery: iSNS
 * enabled (iSNSEnabled "yes", method 1 then) with the first iSNS server as the host (its address;
 * hostnameInUse 1 and an empty host without server), SendTargets and static discovery enabled, SLP
 * off, none settable; reserved is left. Returns IMA_STATUS_SUCCESS or a read's failure. */
IMA_API IMA_STATUS IMA_GetDiscoveryProperties(IMA_OID id, IMA_DISCOVERY_PROPERTIES *props);
/* Takes a PHBA id: IMA_VMW_DISCOVERY_STATUS_FAILED once a rediscovery failed (discover_status), else
 * IMA_VMW_DISCOVERY_STATUS_OK. */
IMA_API IMA_STATUS IMA_VMW_GetDiscoveryStatus(IMA_OID phba, IMA_VMW_DISCOVERY_STATUS *status);
/* Not supported: the discovery methods are fixed. `method` must be 0 to 2 and `enable` 0 or 1
 * (IMA_ERROR_INVALID_PARAMETER otherwise, before the id); then takes an LHBA, PHBA or NETWORK_PORTAL id
 * and returns IMA_ERROR_NOT_SUPPORTED. `host` is not read. */
IMA_API IMA_STATUS IMA_SetIsnsDiscovery(IMA_OID id, IMA_BOOL enable, IMA_ISNS_DISCOVERY_METHOD method,
                                        const IMA_HOST_ID *host);
/* As IMA_SetIsnsDiscovery, for SLP discovery. */
IMA_API IMA_STATUS IMA_SetSlpDiscovery(IMA_OID id, IMA_BOOL enable);
/* As IMA_SetIsnsDiscovery, for static discovery. */
IMA_API IMA_STATUS IMA_SetStaticDiscovery(IMA_OID id, IMA_BOOL enable);
/* Takes an LHBA or PNP id (a PNP stands for its function's LogicalHBA0), refreshes its Discovery group
 * and hands out a list of DISCOVERY_ADDRESS ids, one per SendTargetPortal in instance order. */
IMA_API IMA_STATUS IMA_GetDiscoveryAddressOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes a DISCOVERY_ADDRESS id and fills the record: its own id, the LHBA id, and the portal's address
 * (IPv4 kind 1, IPv6 kind 0) and port. */
IMA_API IMA_STATUS IMA_GetDiscoveryAddressProperties(IMA_OID id, IMA_DISCOVERY_ADDRESS_PROPERTIES *props);
/* Takes an LHBA or PNP id and adds the SendTargets portal of `address` (its IP address; port 0 stands
 * for 3260) through AddSendTargetPortal, then runs its DiscoverTargets (whose failure is passed over)
 * and writes its DISCOVERY_ADDRESS id into *new_id. Returns IMA_STATUS_SUCCESS, the action's failure,
 * or IMA_STATUS_ERROR when the new portal cannot be found afterwards. */
IMA_API IMA_STATUS IMA_AddDiscoveryAddress(IMA_OID id, IMA_TARGET_ADDRESS address, IMA_OID *new_id);
/* Takes a DISCOVERY_ADDRESS id and deletes that SendTargets portal through DeleteSendTargetPortal.
 * Returns IMA_STATUS_SUCCESS or the action's failure. */
IMA_API IMA_STATUS IMA_RemoveDiscoveryAddress(IMA_OID id);
/* Takes an LHBA id (that logical HBA) or a PHBA id (each of its LogicalHBAs) and rediscovers: every
 * SendTargets portal runs DiscoverTargets, the Discovery group RefreshAvailableTargets, and every target
 * portal without a live session is logged in. A failed discovery or login sets discover_status and
 * the walk goes on. Returns IMA_STATUS_SUCCESS, or IMA_STATUS_ERROR (discover_status set) when a group
 * or value the walk needs cannot be found, which ends it. */
IMA_API IMA_STATUS IMA_VMW_Rediscover(IMA_OID id);

/* ---- static discovery targets
 * ------------------------------------------------------------------------------ */

/* Takes an LHBA or PNP id and adds a static target through the logical HBA's AddTarget: the target's
 * iSCSI name (UTF-32) with the address and port (0 stands for 3260); when a target of that name exists
 * already, the address becomes a further portal of every target of that name. *new_id receives the
 * STATIC_DISCOVERY_TARGET id of the first portal with that address and port (cleared first). Returns
 * IMA_STATUS_SUCCESS, the action's failure, or IMA_STATUS_ERROR when no such portal is found afterwards. */
IMA_API IMA_STATUS IMA_AddStaticDiscoveryTarget(IMA_OID id, IMA_STATIC_DISCOVERY_TARGET target,
                                                IMA_OID *new_id);
/* Takes an LHBA or PNP id and hands out a list of STATIC_DISCOVERY_TARGET ids: every TargetPortal of
 * every Target of the logical HBA, in target and portal order. */
IMA_API IMA_STATUS IMA_GetStaticDiscoveryTargetOidList(IMA_OID id, IMA_OID_LIST **list);
/* The same as IMA_GetStaticDiscoveryTargetOidList. */
IMA_API IMA_STATUS IMA_VMW_GetStaticDiscoveryTargetOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes a STATIC_DISCOVERY_TARGET id and fills the record, cleared first: the NODE id of the function,
 * the LHBA id, the target's iSCSI name, the portal's address, port and portal group tag. */
IMA_API IMA_STATUS IMA_GetStaticDiscoveryTargetProperties(IMA_OID id,
                                                          IMA_STATIC_DISCOVERY_TARGET_PROPERTIES *props);
/* As IMA_GetStaticDiscoveryTargetProperties, for a TARGET or STATIC_DISCOVERY_TARGET id. */
IMA_API IMA_STATUS IMA_VMW_GetStaticDiscoveryTargetProperties(IMA_OID id,
                                                              IMA_STATIC_DISCOVERY_TARGET_PROPERTIES *props);
/* Takes a TARGET or STATIC_DISCOVERY_TARGET id and removes that portal: the target is refreshed, its
 * sessions to this very address and port are logged out, then the portal is deleted (DeleteTargetPortal)
 * or, when it is the target's last, the whole target (DeleteTarget). Returns IMA_STATUS_SUCCESS or the
 * first failing step's result (the steps before it stay done). */
IMA_API IMA_STATUS IMA_RemoveStaticDiscoveryTarget(IMA_OID id);

/* ---- targets and logical units
 * ----------------------------------------------------------------------------- */

/* Takes an LHBA or LNP id (an LNP stands for its function's LogicalHBA0) and hands out a list of TARGET
 * ids, one per Target of the logical HBA: the id of its first TargetPortal. */
IMA_API IMA_STATUS IMA_GetTargetOidList(IMA_OID id, IMA_OID_LIST **list);
/* The same as IMA_GetTargetOidList. */
IMA_API IMA_STATUS IMA_VMW_GetTargetOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes a TARGET id and fills the record: the NODE id of the function, the LHBA id, the target's iSCSI
 * name and alias, SendTargets discovery enabled (not settable); discoveryMethodFlags and reserved are
 * left. */
IMA_API IMA_STATUS IMA_GetTargetProperties(IMA_OID target, IMA_TARGET_PROPERTIES *props);
/* Takes an LHBA id (every Target of it) or a TARGET id (its Target) and hands out a list of LU ids, the
 * LUNs in target and instance order. */
IMA_API IMA_STATUS IMA_GetLuOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes an LU id and fills the record, cleared first: the TARGET id (the Target's first portal) and the
 * LUN number as 8 bytes from its hexadecimal text; not exposed to the OS, no device name or parallel
 * ids. Returns IMA_STATUS_SUCCESS, or IMA_ERROR_INVALID_PARAMETER for a Target without portal. */
IMA_API IMA_STATUS IMA_GetLuProperties(IMA_OID lu, IMA_LU_PROPERTIES *props);
/* Not supported: SCSI commands are not passed through. `output`, `output_length` (above 0) and `sense`
 * must be given and `send_to_well_known_lun` 0 or 1 (IMA_ERROR_INVALID_PARAMETER otherwise); then takes
 * a TARGET or LU id and returns IMA_ERROR_NOT_SUPPORTED. Nothing is written. */
IMA_API IMA_STATUS IMA_LuReportLuns(IMA_OID id, IMA_BOOL send_to_well_known_lun, IMA_BYTE select_report,
                                    IMA_BYTE *output, IMA_UINT *output_length, IMA_BYTE *sense,
                                    IMA_UINT *sense_length);
/* Takes a TARGET, STATIC_DISCOVERY_TARGET or DISCOVERY_ADDRESS id and hands out through *keys one block
 * of 4 + 36 x count bytes (release it with IMA_FreeMemory): the address, port and portal group tag of
 * every TargetPortal below the id's parent (for a TARGET id, every portal of its Target). Returns
 * IMA_STATUS_SUCCESS, a read's failure, or IMA_STATUS_ERROR when the block cannot be allocated. */
IMA_API IMA_STATUS IMA_GetAddressKeys(IMA_OID id, IMA_ADDRESS_KEYS **keys);

/* ---- sessions and connections
 * ------------------------------------------------------------------------------ */

/* Takes an LHBA id (every Target of it) or a TARGET id (its Target) and hands out a list of SESSION ids
 * of the sessions whose SessionStatus reads "Open", in target and instance order. */
IMA_API IMA_STATUS IMA_GetSessionOidList(IMA_OID id, IMA_OID_LIST **list);
/* Takes a SESSION id and fills the record, cleared first: the TARGET id (the first portal with the
 * session's destination address; an id without node when none has it), the LHBA id, TSIH, ISID, the
 * target portal group tag, the negotiated values and whether CHAP is in use. Returns IMA_STATUS_SUCCESS
 * or a read's failure. */
IMA_API IMA_STATUS IMA_GetSessionProperties(IMA_OID session, IMA_SESSION_PROPERTIES *props);
/* Logs in: for an LHBA id every portal of every Target without a live session, for a TARGET id every
 * such portal of its Target (both as IMA_check_session_status), for a SESSION id once more to the
 * session's destination address and port. Returns IMA_STATUS_SUCCESS (a portal whose login fails is
 * logged and passed over for LHBA and TARGET ids), or a lookup's or the login's failure. */
IMA_API IMA_STATUS IMA_VMW_AddSession(IMA_OID id);
/* Logs out: for an LHBA id the first session of every Target that has one, for a TARGET id the first
 * session of its Target, for a SESSION id that session. Returns IMA_STATUS_SUCCESS,
 * IMA_ERROR_SESSION_IN_USE when the firmware refused to log a SESSION id's session out because I/O is
 * pending, or the logout's failure. */
IMA_API IMA_STATUS IMA_VMW_RemoveSession(IMA_OID id);
/* Takes a SESSION id and hands out a list of CONNECTION ids of its connections. */
IMA_API IMA_STATUS IMA_GetConnectionOidList(IMA_OID session, IMA_OID_LIST **list);
/* Takes a CONNECTION id and fills the record: the SESSION id, connection id, negotiated data and
 * header digests (on unless "None"), the logical HBA's MaxRecvDataSegmentLength and the negotiated
 * MaxSendDataSegmentLength as the transmit length; reserved words 1 and 3 are 0, the rest left. */
IMA_API IMA_STATUS IMA_GetConnectionProperties(IMA_OID connection, IMA_CONNECTION_PROPERTIES *props);
/* Takes a CONNECTION id and fills the record: the state (LOGGED_IN for "Logged-in", CLOSED for
 * "Connection closed", left otherwise) and the source, destination and redirected addresses (the
 * redirected one absent for "N/A"). */
IMA_API IMA_STATUS IMA_VMW_GetConnectionStatus(IMA_OID connection, IMA_VMW_CONNECTION_STATUS *status);
/* Not an id call: logs in on every TargetPortal of the Target of tag `target` that has no live session
 * (check_session, ima_frame.h), each with its own address and port; a failed login is logged and passed
 * over. Returns IMA_STATUS_SUCCESS, or a lookup's or read's failure through ErrorCheck. */
IMA_API IMA_STATUS IMA_check_session_status(uint32_t target);

/* ---- authentication
 * ------------------------------------------------------------------------------------------- The CHAP
 * settings of an id's owner: the Authentication group of an LHBA's InitiatorLoginOptions, a TARGET's or
 * STATIC_DISCOVERY_TARGET's TargetLoginOptions, or a DISCOVERY_ADDRESS's SendTargetPortalLoginOptions. The
 * one-way pair (what the initiator presents) is TargetCHAPName and TargetSecret, the mutual pair
 * InitiatorCHAPName and InitiatorSecret; the CHAP level word of the extension calls is the first word of
 * chapParms.reserved (IMA_VMW_CHAP_...). Changes go through ConfigureCHAP and DeleteCHAP with their checks.
 * Secrets are handed to the caller in the clear, as the API requires; a secret the caller gives must end
 * within its field, at most 255 characters, and where the firmware takes it (marked "12 to 16") hold 12 to 16
 * characters, else IMA_ERROR_INVALID_PARAMETER. Where a call needs default credentials (a change from no
 * CHAP), they come from the plug-in's configuration file ("/scratch/Tarvek/ima.conf": DefaultCHAPName,
 * default "quilmar", and DefaultCHAPSecret); without a configured secret the call is refused with
 * IMA_ERROR_INVALID_PARAMETER. Method lists are written up to *count entries and *count set to the
 * number written. */

/* Takes an LHBA id: the methods NONE and CHAP, at most *count of them. `settable` must be 0 or 1
 * (after the id). */
IMA_API IMA_STATUS IMA_GetSupportedAuthMethods(IMA_OID id, IMA_BOOL settable, IMA_UINT *count,
                                               IMA_AUTHMETHOD *list);
/* As IMA_GetSupportedAuthMethods, for an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id. */
IMA_API IMA_STATUS IMA_VMW_GetSupportedAuthMethods(IMA_OID id, IMA_BOOL settable, IMA_UINT *count,
                                                   IMA_AUTHMETHOD *list);
/* Not supported: returns IMA_ERROR_NOT_SUPPORTED; nothing is looked at. */
IMA_API IMA_STATUS IMA_VMW_GetSupportedMutualAuthMethods(IMA_OID id, IMA_BOOL settable, IMA_UINT *count,
                                                         IMA_AUTHMETHOD *list);
/* Not supported: returns IMA_ERROR_NOT_SUPPORTED; nothing is looked at. */
IMA_API IMA_STATUS IMA_VMW_SetMutualAuthMethods(IMA_OID id, IMA_UINT count, const IMA_AUTHMETHOD *list);
/* Takes an LHBA id and sets the CHAP level from the method list (1 or 2 entries, checked before the
 * id): {CHAP} Required, {CHAP, NONE} Preferred, {NONE, CHAP} Discouraged, {NONE} no CHAP at all
 * (DeleteCHAP). One-way CHAP keeps the pair in force, or takes the default credentials when CHAP was
 * off. Returns IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_PARAMETER for another list, while mutual CHAP is in
 * force, or without default secret, or the action's failure. */
IMA_API IMA_STATUS IMA_SetInitiatorAuthMethods(IMA_OID id, IMA_UINT count, const IMA_AUTHMETHOD *list);
/* As IMA_SetInitiatorAuthMethods, for an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id
 * checked before the list. */
IMA_API IMA_STATUS IMA_VMW_SetInitiatorAuthMethods(IMA_OID id, IMA_UINT count, const IMA_AUTHMETHOD *list);
/* Takes an LHBA id: the methods in use, {NONE} without CHAP, else by the CHAP level {CHAP} Required,
 * {CHAP, NONE} Preferred, {NONE, CHAP} Discouraged or {NONE} Prohibited (with any other level nothing
 * is written and *count stays). */
IMA_API IMA_STATUS IMA_GetInUseInitiatorAuthMethods(IMA_OID id, IMA_UINT *count, IMA_AUTHMETHOD *list);
/* As IMA_GetInUseInitiatorAuthMethods, for an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET
 * id; for a TARGET or STATIC_DISCOVERY_TARGET the method is that of its first session to one of the
 * target's portals (the target's own without one), the level always the owner's. */
IMA_API IMA_STATUS IMA_VMW_GetInUseInitiatorLocalAuthMethods(IMA_OID id, IMA_UINT *count,
                                                             IMA_AUTHMETHOD *list);
/* Takes an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP (else
 * IMA_ERROR_INVALID_PARAMETER), clears the record and, while one-way CHAP is in force, fills the one-way
 * name and secret with their lengths (value lengths 0 to 256, no retries). */
IMA_API IMA_STATUS IMA_GetInitiatorAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                             IMA_INITIATOR_AUTHPARMS *parms);
/* Takes an LHBA id; `method` NONE changes nothing, CHAP sets one-way CHAP with the caller's name and
 * secret (the level stays). Returns IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_PARAMETER for a method above
 * CHAP, a name or secret that does not end within its field, or a method in force the call does not
 * know, or the action's failure. */
IMA_API IMA_STATUS IMA_SetInitiatorAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                             const IMA_INITIATOR_AUTHPARMS *parms);
/* For an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id, by the record's level word:
 * Prohibited removes CHAP (DeleteCHAP); Discouraged, Preferred or Required set one-way CHAP with the
 * caller's name and secret (12 to 16) at that level. Returns IMA_STATUS_SUCCESS,
 * IMA_ERROR_INVALID_PARAMETER for another level or method, a refused pair or a method in force the call
 * does not know, or the action's failure. */
IMA_API IMA_STATUS IMA_VMW_SetInitiatorAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                 const IMA_INITIATOR_AUTHPARMS *parms);
/* Takes a TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP and clears the
 * record; with CHAP in use (for a target as IMA_VMW_GetInUseInitiatorLocalAuthMethods finds it) fills
 * the one-way name and secret (value lengths 12 to 18, 3 retries; both length fields then read 256) and
 * sets *chap_set 1, else *chap_set 0. */
IMA_API IMA_STATUS IMA_GetInitiatorLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                  IMA_INITIATOR_AUTHPARMS *parms, IMA_BOOL *chap_set);
/* Takes a TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP: with `enable` 1
 * sets one-way CHAP with the caller's name and secret (12 to 16), with any other value removes CHAP.
 * Returns as IMA_SetInitiatorAuthParms. */
IMA_API IMA_STATUS IMA_SetInitiatorLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                  const IMA_INITIATOR_AUTHPARMS *parms, IMA_BOOL enable);
/* Takes an LHBA id and `method` CHAP and sets mutual CHAP: the caller's name and secret (12 to 16)
 * become the mutual pair, at the record's level (Discouraged, Preferred or Required); one-way or
 * mutual CHAP must be in force already (the one-way pair stays). Returns IMA_STATUS_SUCCESS,
 * IMA_ERROR_INVALID_PARAMETER for a refused pair or level, or without CHAP in force, or the action's failure.
 */
IMA_API IMA_STATUS IMA_AddLhbaMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                              const IMA_INITIATOR_AUTHPARMS *parms);
/* Takes an LHBA id and `method` CHAP and hands out one list (12,300 bytes; release it with
 * IMA_FreeMemory) through *list: one entry with the mutual name and secret (value lengths 0 to 256). The
 * method in force is read but does not matter. Returns IMA_STATUS_SUCCESS, a read's failure, or
 * IMA_ERROR_INVALID_PARAMETER when the list cannot be allocated. */
IMA_API IMA_STATUS IMA_GetLhbaMutualAuthParmsList(IMA_OID id, IMA_AUTHMETHOD method,
                                                  IMA_VMW_MUTUAL_AUTHPARMS_LIST **list);
/* Takes an LHBA id and `method` CHAP; while mutual CHAP is in force, the mutual pair goes and one-way
 * CHAP stays with its pair and level. `parms` must be given but is not read. Returns IMA_STATUS_SUCCESS
 * (also when mutual CHAP was not in force) or the action's failure. */
IMA_API IMA_STATUS IMA_RemoveLhbaMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                                 const IMA_INITIATOR_AUTHPARMS *parms);
/* Takes a TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP, clears the record
 * and fills the mutual name and secret (value lengths 12 to 16, 3 retries), whatever method is in force. */
IMA_API IMA_STATUS IMA_GetMutualLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                               IMA_INITIATOR_AUTHPARMS *parms);
/* Takes an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP and clears
 * the record; while mutual CHAP is in force fills the mutual name and secret (12 to 16, 3 retries) and
 * the level word (REQUIRED, PREFERRED or DISCOURAGED), else only the level word PROHIBITED. */
IMA_API IMA_STATUS IMA_VMW_GetMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                              IMA_INITIATOR_AUTHPARMS *parms);
/* For an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP, by the record's
 * level word: Prohibited switches mutual CHAP off (one-way CHAP stays; nothing changes without mutual
 * CHAP); Discouraged, Preferred or Required set mutual CHAP with the caller's name and secret (12 to 16)
 * at that level, one-way CHAP being in force already. Returns as IMA_AddLhbaMutualAuthParms. */
IMA_API IMA_STATUS IMA_VMW_SetMutualAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                              const IMA_INITIATOR_AUTHPARMS *parms);
/* Takes a TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP: with `enable` 1 sets
 * mutual CHAP with the caller's name and secret as the mutual pair, keeping the one-way pair and level
 * in force, or, without CHAP in force, with the default credentials as the one-way pair at level
 * Required; with any other value removes CHAP. Returns as IMA_SetInitiatorAuthParms. */
IMA_API IMA_STATUS IMA_SetMutualLocalAuthParms(IMA_OID id, IMA_AUTHMETHOD method,
                                               const IMA_INITIATOR_AUTHPARMS *parms, IMA_BOOL enable);
/* Takes a TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id and `method` CHAP: with `enable` other
 * than 1 removes CHAP; with 1, from no CHAP or one-way CHAP, asks for mutual CHAP with the default
 * credentials on both sides, which ConfigureCHAP refuses (equal secrets): that refusal is the answer.
 * Returns IMA_STATUS_SUCCESS for a removal, IMA_ERROR_INVALID_PARAMETER while mutual CHAP is in force or
 * without default secret, or the action's result. */
IMA_API IMA_STATUS IMA_SetMutualLocalAuth(IMA_OID id, IMA_AUTHMETHOD method, IMA_BOOL enable);

/* ---- login parameters
 * ------------------------------------------------------------------------------------------ The getters take
 * an LHBA, TARGET, DISCOVERY_ADDRESS or STATIC_DISCOVERY_TARGET id, clear the record and read through
 * GetInitiatorDefaultLoginParameters (numbers: currentValue, valid, not settable) or GetInitiatorParameters
 * (booleans), ima_frame.h. Only the digests and ImmediateData change; the other setters check the id and
 * answer IMA_ERROR_NOT_SUPPORTED. */

/* The digests allowed: {NONE} while HeaderParam reads "Prohibited", else {CRC32C, NONE}, written up to
 * *count entries (list[0] is NONE when the call fails with room for one); *count set to the number
 * written. */
IMA_API IMA_STATUS IMA_VMW_GetHeaderDigest(IMA_OID id, IMA_UINT *count, IMA_DIGEST_TYPE *list);
/* As IMA_VMW_GetHeaderDigest, from DataParam. */
IMA_API IMA_STATUS IMA_VMW_GetDataDigest(IMA_OID id, IMA_UINT *count, IMA_DIGEST_TYPE *list);
/* Header and data digests both supported (both 0 when the id is refused). */
IMA_API IMA_STATUS IMA_GetDigestProperties(IMA_OID id, IMA_DIGEST_PROPERTIES *props);
/* Sets the header digest from list[0] (`count` at least 1): CRC32C sets HeaderDigest "CRC32C" then
 * HeaderParam "Preferred", anything else HeaderParam "Prohibited" then HeaderDigest "None". Returns
 * IMA_STATUS_SUCCESS or the first refused write (a write before it stays). */
IMA_API IMA_STATUS IMA_VMW_SetHeaderDigest(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list);
/* As IMA_VMW_SetHeaderDigest, for DataDigest and DataParam. */
IMA_API IMA_STATUS IMA_VMW_SetDataDigest(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list);
/* As IMA_VMW_SetHeaderDigest, for an LHBA or TARGET id. */
IMA_API IMA_STATUS IMA_SetHeaderDigestValues(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list);
/* As IMA_VMW_SetDataDigest, for an LHBA or TARGET id. */
IMA_API IMA_STATUS IMA_SetDataDigestValues(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list);
/* ImmediateData of the id's own login options: current 0 for "No" or "None", else 1; settable, default 1. */
IMA_API IMA_STATUS IMA_GetImmediateDataProperties(IMA_OID id, IMA_BOOL_VALUE *props);
/* InitialR2T of the id's own login options, as ImmediateData but not settable, default 0. */
IMA_API IMA_STATUS IMA_GetInitialR2TProperties(IMA_OID id, IMA_BOOL_VALUE *props);
/* Takes an LHBA or TARGET id and sets ImmediateData of its own login options to "Yes" (1) or "No" (0).
 * Returns IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_PARAMETER for a value above 1, or the write's failure. */
IMA_API IMA_STATUS IMA_SetImmediateData(IMA_OID id, IMA_BOOL value);
/* DataPDUInOrder of the logical HBA's defaults: 1 for "1", not settable. */
IMA_API IMA_STATUS IMA_GetDataPduInOrderProperties(IMA_OID id, IMA_BOOL_VALUE *props);
/* DataSequenceInOrder of the logical HBA's defaults: 1 for "1", not settable. */
IMA_API IMA_STATUS IMA_GetDataSequenceInOrderProperties(IMA_OID id, IMA_BOOL_VALUE *props);
/* The logical HBA's default DefaultTime2Retain, in seconds. */
IMA_API IMA_STATUS IMA_GetDefaultTime2RetainProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* The logical HBA's default DefaultTime2Wait, in seconds. */
IMA_API IMA_STATUS IMA_GetDefaultTime2WaitProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* The logical HBA's default ErrorRecoveryLevel. */
IMA_API IMA_STATUS IMA_GetErrorRecoveryLevelProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* The logical HBA's default FirstBurstLength, in bytes. */
IMA_API IMA_STATUS IMA_GetFirstBurstLengthProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* The logical HBA's default MaxBurstLength, in bytes. */
IMA_API IMA_STATUS IMA_GetMaxBurstLengthProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* The logical HBA's default MaxOutstandingR2T. */
IMA_API IMA_STATUS IMA_GetMaxOutstandingR2TProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* The logical HBA's default MaxRecvDataSegmentLength, in bytes. */
IMA_API IMA_STATUS IMA_GetMaxRecvDataSegmentLengthProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* The logical HBA's default MaxConnections. */
IMA_API IMA_STATUS IMA_GetMaxConnectionsProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props);
/* Markers are not supported: for a NULL record IMA_ERROR_INVALID_PARAMETER; otherwise the record is
 * cleared and, for an LHBA or TARGET id, IMA_ERROR_NOT_SUPPORTED returned. One function under four names. */
IMA_API IMA_STATUS IMA_GetIFMarkerProperties(IMA_OID id, IMA_BOOL_VALUE *props);
IMA_API IMA_STATUS IMA_GetIFMarkIntProperties(IMA_OID id, IMA_BOOL_VALUE *props);
IMA_API IMA_STATUS IMA_GetOFMarkerProperties(IMA_OID id, IMA_BOOL_VALUE *props);
IMA_API IMA_STATUS IMA_GetOFMarkIntProperties(IMA_OID id, IMA_BOOL_VALUE *props);
/* Not supported: `value` must be 0 or 1 (IMA_ERROR_INVALID_PARAMETER otherwise); then, for an LHBA or
 * TARGET id, IMA_ERROR_NOT_SUPPORTED. One function under five names. */
IMA_API IMA_STATUS IMA_SetDataPduInOrder(IMA_OID id, IMA_BOOL value);
IMA_API IMA_STATUS IMA_SetDataSequenceInOrder(IMA_OID id, IMA_BOOL value);
IMA_API IMA_STATUS IMA_SetInitialR2T(IMA_OID id, IMA_BOOL value);
IMA_API IMA_STATUS IMA_SetIFMarkerProperties(IMA_OID id, IMA_BOOL value);
IMA_API IMA_STATUS IMA_SetOFMarkerProperties(IMA_OID id, IMA_BOOL value);
/* Not supported: for an LHBA or TARGET id IMA_ERROR_NOT_SUPPORTED; the value is not looked at. One
 * function under ten names. */
IMA_API IMA_STATUS IMA_SetDefaultTime2Retain(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetDefaultTime2Wait(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetErrorRecoveryLevel(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetFirstBurstLength(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetMaxBurstLength(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetMaxRecvDataSegmentLength(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetMaxOutstandingR2T(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetMaxConnections(IMA_OID id, IMA_UINT value);
IMA_API IMA_STATUS IMA_SetIFMarkIntProperties(IMA_OID id, IMA_UINT interval);
IMA_API IMA_STATUS IMA_SetOFMarkIntProperties(IMA_OID id, IMA_UINT interval);
/* Whether the id's type has login parameters, by its type alone (the node is not looked at):
 * IMA_STATUS_SUCCESS for LHBA, NETWORK_PORTAL, LNP, PNP, TARGET, DISCOVERY_ADDRESS and
 * STATIC_DISCOVERY_TARGET, IMA_ERROR_INVALID_OBJECT_TYPE outside 1 to 16, else
 * IMA_ERROR_INCORRECT_OBJECT_TYPE. */
IMA_API IMA_STATUS IMA_VMW_CheckSupportedParameterLevel(IMA_OID id);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_IMA_H */
