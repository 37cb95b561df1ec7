/*
 * adapter.h: the adapter subsystem's calls that the library exports by name: a NIC function's IP
 * endpoint handlers, the function MAC addresses an adapter keeps across reboots, serial and bus numbers,
 * the VPD read, the switch type and a NIC function count.
 *
 * Group arguments are the tree's groups of those names: a Quilmar adapter, its iSCSIPhysicalHBA and
 * NICPhysicalHBA functions and their subgroups. A driver type or transport is 1 for an iSCSI function
 * (its port device) and 2 for a NIC function (the NIC driver's device). The firmware commands a call
 * sends are addressed by the device index (qm_port_number), logical HBA (domain) and physical port
 * (phba_port) of the function, as every handler addresses them.
 *
 * Conventions as in engine.h: a call leaves the last status as it was unless its contract says
 * otherwise, and a failed firmware command leaves the command's status.
 */
#ifndef TOKA_ADAPTER_H
#define TOKA_ADAPTER_H

#include <stdint.h>

#include "toka/node.h"
#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- a NIC function's IP endpoint ---------------------------------------------------------------------
 * Property handlers bound to no template property, for a property of a NIC function's IP endpoint group
 * (a property named as the handler says, in a group that also holds IfName, IPProtocolIfType,
 * SubnetMask, Gateway, IPv6GateWay and AddressOrigin). `buffer` holds TOKA_VALUE_LEN (256) bytes; `op`
 * is not looked at: every call stores what the host's interface queries give into the property's value
 * and copies it into the buffer. This host's queries give "N/A"; where the interface type excludes the
 * address family the value is "0.0.0.0" (IPv4) or "0000:0000:0000:0000" (IPv6), and a query that gives
 * nothing shows the same. Each returns 0, or 1 for a property without group or a value that cannot be
 * stored. */

/* The endpoint's name: the group's IfName ("N/A" when it cannot be read). */
TOKA_EXPORT uint32_t handle_CIM_IPProtocolEndPointName(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                       uint32_t op);
/* The interface type ("IPv4", "IPv6", or what the query gives), stored into IPProtocolIfType too. */
TOKA_EXPORT uint32_t handle_CIM_IPProtocolIfType(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                 uint32_t op);
/* The IPv4 address; "0.0.0.0" for an IPv6 interface. */
TOKA_EXPORT uint32_t handle_CIM_IPv4Address(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
/* The IPv4 subnet mask; "0.0.0.0" for an IPv6 interface. */
TOKA_EXPORT uint32_t handle_NICPhysicalHBA_CIM_SubnetMask(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                          uint32_t op);
/* The IPv4 gateway; "0.0.0.0" for an IPv6 interface. */
TOKA_EXPORT uint32_t handle_CIM_GateWay(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
/* The IPv6 gateway; "0000:0000:0000:0000" for an IPv4 interface. */
TOKA_EXPORT uint32_t handle_CIM_IPv6GateWay(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
/* The IPv6 address; "0000:0000:0000:0000" for an IPv4 interface. */
TOKA_EXPORT uint32_t handle_CIM_IPv6Address(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);
/* How the address was assigned, stored into the group's AddressOrigin. */
TOKA_EXPORT uint32_t handle_CIM_AddressOrigin(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op);

/* ---- last configured MAC addresses ----------------------------------------------------------------------
 * The address an adapter keeps for a function across reboots: on QM2 adapters in the legacy function
 * list, on the others in the function's descriptor of the adapter's configured profile. `function` is
 * the iSCSIPhysicalHBA or NICPhysicalHBA group, `target` the group whose PermanentMACAddress shows the
 * address ("xx-xx-xx-xx-xx-xx"). */

/* Shows the function's stored address as the target's PermanentMACAddress; `spare` is not read and
 * `driver_type` (1 or 2) picks the function's descriptor. Returns 0 (also when the profile holds no
 * descriptor of the function, which shows nothing); 1 for a NULL group, another driver type, a function
 * without a number, a profile that cannot be read (its status, 16 or 278, in the last status), or on
 * QM2 as TOKA_get_legacy_last_configured_mac fails. */
TOKA_EXPORT uint32_t TOKA_get_last_configured_mac(toka_node *function, toka_node *target, uint32_t spare,
                                                  uint32_t driver_type);

/* Stores `mac` (six groups of hexadecimal digits separated by ':' or '-') as the function's address in
 * the adapter, taking effect at the next reboot. Returns 0, or 1: last status 17 "Invalid value. Please
 * use valid value." for an address that is no MAC address, 161 when the function has no descriptor or
 * the write fails, the profile read's status (16 or 278) when the profile cannot be read, none for a NULL
 * group, another driver type or a function without a number; on QM2 as
 * TOKA_set_legacy_last_configured_mac fails. */
TOKA_EXPORT uint32_t TOKA_set_last_configured_mac(toka_node *function, toka_node *target, const char *mac,
                                                  uint32_t driver_type);

/* The QM2 form of TOKA_get_last_configured_mac: the address from the legacy function list. Returns 0, or
 * 1 (last status 160 when the list cannot be read or holds no record of the function; none for a NULL
 * group or a function without a number). */
TOKA_EXPORT uint32_t TOKA_get_legacy_last_configured_mac(toka_node *function, toka_node *target);

/* The QM2 form of TOKA_set_last_configured_mac: the address into the legacy function list. Returns 0, or
 * 1 (status 17 for an invalid address, 160 when the list cannot be read, 161 when the write fails; none
 * when the list holds no record of the function or a group is missing). */
TOKA_EXPORT uint32_t TOKA_set_legacy_last_configured_mac(toka_node *function, toka_node *target,
                                                         const char *mac);

/* The ResetMACAddress actions of a NICPhysicalHBA (`action` a child of the function) and of an iSCSI
 * function's Network/NICConfiguration group: the factory address of the function (PCI functions 0 to 7)
 * becomes its stored address and its PermanentMACAddress. `group` is the group the action runs on.
 * Return 0 with last status 304 (the change takes effect after a reboot), or 1: status 159 when the
 * factory address cannot be read, the status of TOKA_set_last_configured_mac when the store fails, none
 * for a NULL argument or a function without a number or device. */
TOKA_EXPORT uint32_t do_NICPhysicalHBA_ResetMACAddress(toka_node *group, toka_node *action);
TOKA_EXPORT uint32_t do_iSCSIPhysicalHBA_Network_NICConfiguration_ResetMACAddress(toka_node *group,
                                                                                  toka_node *action);

/* ---- serial and bus numbers ------------------------------------------------------------------------------
 */

/* Stores every NIC function's IfName from the interface names the back end read from the NIC driver.
 * Returns 0 always. */
TOKA_EXPORT uint32_t update_nic_ifname(void);

/* The BusNumber text of the adapter's first physical function (iSCSI first, else NIC) into `out` (256
 * bytes). Returns 0, or 1 when the adapter has no function or the number cannot be read. */
TOKA_EXPORT uint32_t TOKA_get_pci_bus_number(toka_node *adapter, char out[TOKA_VALUE_LEN]);

/* Writes each adapter's SerialNumber (its bus number when it has none, "" or "N/A") into one 256-byte
 * row of `table`, starting at row *count and counting *count up by the rows written; the table must hold
 * a row for every adapter beyond *count. Returns 0; 1 for a NULL argument, a tree without adapter, or an
 * adapter whose bus number cannot be read either (the walk ends there). */
TOKA_EXPORT uint32_t TOKA_enumerate_serial_numbers(uint32_t *count, char (*table)[TOKA_VALUE_LEN]);

/* The serial number of the adapter `node` belongs to (any node below a Quilmar group), or its bus number
 * when it has none, into `out` (256 bytes). Returns 0, or 1 for a NULL output, a node above every
 * adapter, or a bus number that cannot be read. */
TOKA_EXPORT uint32_t TOKA_get_asic_serial_number(toka_node *node, char out[TOKA_VALUE_LEN]);

/* ---- VPD, switch type, NIC functions ----------------------------------------------------------------------
 */

/* Reads the VPD of PCI function `function_number` (the other four arguments address the command) into
 * the VPD group `vpd`, whose grandparent is the adapter: Vondrel adapters try their own request first.
 * Returns 0; 1 for a VPD group without adapter or an adapter of unknown generation, 1 with last status
 * 16 when no memory could be had; otherwise the command's status, which it left. */
TOKA_EXPORT uint32_t get_vpd_data(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                  toka_node *vpd, uint32_t transport, uint32_t function_number);

/* Sets the adapter's switch type when the firmware runs in the function mode that needs it (read from
 * the firmware configuration); a failure of either command is logged and passed over. Returns 0 always. */
TOKA_EXPORT uint32_t TOKA_update_switch_type(toka_node *adapter, uint32_t qm_port_number, uint32_t domain,
                                             uint32_t phba_port);

/* The number of NIC functions of the function's adapter whose PortNumber equals the function's own.
 * Returns the count; 0 when the adapter's NIC functions are not numbered; 1 also for a NULL function,
 * an adapter without NIC function, or a PortNumber that cannot be read as a decimal number. */
TOKA_EXPORT uint32_t get_nic_count(toka_node *function);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_ADAPTER_H */
