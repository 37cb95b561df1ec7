// Network ports and portals: the logical and physical network port of every iSCSI function and its one
// portal, with the port's link, speed, MTU and MAC address.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "ima/esx50_codeset.h"
#include "ima/frame.h"
#include "ima/owners.h"

namespace {

using ima::bit;

// Type masks that ima::check tests an id against. An LNP id carries the same tag as its PHBA, so
// code holding either can look up the Network group straight below the tag. A PNP tag is the
// NICConfiguration group and a portal tag the TCPIPConfiguration group, both children of Network,
// so those ids climb through parent_of instead.
constexpr uint32_t PHBA = bit(IMA_OBJECT_TYPE_PHBA), LNP = bit(IMA_OBJECT_TYPE_LNP),
                   PNP = bit(IMA_OBJECT_TYPE_PNP), LHBA = bit(IMA_OBJECT_TYPE_LHBA);

// One id of the type naming the tag, handed out as a list of one.
IMA_STATUS one_id(uint32_t type, uint32_t tag, IMA_OID_LIST **list) {
    return ima::hand_out(type, {tag}, list);
}

// Shared by the plain and the VMW record, which are different types but name the fields written
// here alike. A null record or an id that is not an LNP is refused before a field is written.
template <typename Record>
IMA_STATUS lnp_properties(const IMA_OID &lnp, Record *out) {
    if (out == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(lnp, LNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    out->macAddressSettable = 0;
    uint32_t network = 0;
    char mac[TOKA_VALUE_LEN] = {};
    // Network is found right below the tag because that tag is the PHBA's. The chain on r skips
    // the MAC read when the lookup fails, so ErrorCheck gets the first failing code.
    uint32_t r = ima::find_group(ima::tag_of(lnp), "Network", &network);
    if (r == 0) r = GetTokaVal(network, "NICConfiguration", "MACAddress", mac);
    if (r != 0) return ErrorCheck(r);
    ima::mac_bytes(mac, out->macAddress);
    return IMA_STATUS_SUCCESS;
}

// Fills either PNP record from the NICConfiguration group that the id's tag names. Fields are
// written as the reads succeed, so a failure on MaxMTUSize leaves both rates already set; callers
// must go by the status and not by the record.
template <typename Record>
IMA_STATUS pnp_properties(const IMA_OID &pnp, Record *out) {
    if (out == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(pnp, PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    const uint32_t nic = ima::tag_of(pnp);
    uint32_t network = 0, phba = 0;
    // Two steps up, from NICConfiguration to Network and from Network to the PHBA. The PHBA is
    // needed just for associatedPhbaOid, but finding it first makes a broken path fail before the
    // record is touched.
    uint32_t r = ima::parent_of(nic, &network);
    if (r == 0) r = ima::parent_of(network, &phba);
    if (r != 0) return ErrorCheck(r);
    char value[TOKA_VALUE_LEN] = {};
    if ((r = GetTokaPropertyVal(nic, "PortSpeed", value)) != 0) return ErrorCheck(r);
    out->currentTransferRate = ima::speed_mbps(value);
    if ((r = GetTokaPropertyVal(nic, "PortMaxSpeed", value)) != 0) return ErrorCheck(r);
    out->maximumTransferRate = ima::speed_mbps(value);
    // The MTU needs a buffer of its own: value is overwritten by the MAC address before
    // maximumFrameSize is converted at the end.
    char mtu[TOKA_VALUE_LEN] = {};
    if ((r = GetTokaPropertyVal(nic, "MaxMTUSize", mtu)) != 0) return ErrorCheck(r);
    if ((r = GetTokaPropertyVal(nic, "MACAddress", value)) != 0) return ErrorCheck(r);
    ima::mac_bytes(value, out->macAddress);
    out->associatedPhbaOid = ima::make_oid(IMA_OBJECT_TYPE_PHBA, phba);
    out->macAddressSettable = 0;
    out->maximumFrameSize = ima::decimal(mtu);
    return IMA_STATUS_SUCCESS;
}

// The TCPIPConfiguration group of an id's function.
uint32_t tcpip_of(const IMA_OID &id, uint32_t *out) {
    uint32_t network = 0;
    // network_of holds the route for each supported id type and returns 1 for the others. For a
    // portal id the path goes up to Network and then down again to TCPIPConfiguration.
    const uint32_t r = ima::network_of(id.objectType, ima::tag_of(id), &network);
    return r != 0 ? r : ima::find_group(network, "TCPIPConfiguration", out);
}

// The one network portal of a function: its TCPIPConfiguration group, as a list of one.
IMA_STATUS portal_list(const IMA_OID &id, uint32_t mask, IMA_OID_LIST **list) {
    // The two exported callers differ in the mask alone: one takes LNP ids, the other LHBA ids
    // too. Both lead to the same group, since network_of takes an LHBA up to its PHBA first.
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, mask);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t tcpip = 0;
    const uint32_t r = tcpip_of(id, &tcpip);
    if (r != 0) return ErrorCheck(r);
    return one_id(IMA_OBJECT_TYPE_NETWORK_PORTAL, tcpip, list);
}

std::string dotted(const IMA_IP_ADDRESS &address) {
    char text[32];
    const uint8_t *b = address.ipAddress;
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

// ConfigureIPAddress with the address and the mask in force ("255.255.255.0" while none is set).
IMA_STATUS configure_address(uint32_t tcpip, const IMA_IP_ADDRESS &address) {
    // Parameters are numbered from 1: here 1 is the address and 2 the mask. The action is given
    // both, so a change of address has to send the current mask along.
    ima::Params params;
    params.set(1, dotted(address).c_str());
    char mask[TOKA_VALUE_LEN] = {};
    const uint32_t r = GetTokaPropertyVal(tcpip, "InitiatorSubnetMask", mask);
    if (r != 0) return ErrorCheck(r);
    params.set(2, std::strcmp(mask, "0.0.0.0") == 0 ? "255.255.255.0" : mask);
    return ErrorCheck(ima::run_action(tcpip, "ConfigureIPAddress", params));
}

// Writes a gateway property; a refused value is replaced by the one in force before.
IMA_STATUS set_gateway(uint32_t parent, const char *group, const char *property, const std::string &text) {
    char old[TOKA_VALUE_LEN] = {};
    // The old value has to be read before the write, or there would be nothing to put back. If
    // this read fails, the property is not written at all.
    uint32_t r = GetTokaVal(parent, group, property, old);
    if (r != 0) return ErrorCheck(r);
    r = SetTokaPropertyVal(parent, group, property, text.c_str());
    if (r == 0) return IMA_STATUS_SUCCESS;
    (void)SetTokaPropertyVal(parent, group, property, old);
    return ErrorCheck(r);
}

// The counterpart of configure_address: here the mask is new and the address is the one in force.
// PHBA, LNP and PNP ids of one function all end at the same TCPIPConfiguration group.
IMA_STATUS set_mask(const IMA_OID &id, const IMA_IP_ADDRESS &mask) {
    IMA_STATUS s = ima::check(id, PHBA | LNP | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    // An IPv6 address has no place in a mask; it is refused before anything runs.
    if (mask.ipv4Address != 1) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t tcpip = 0;
    char address[TOKA_VALUE_LEN] = {};
    uint32_t r = tcpip_of(id, &tcpip);
    if (r == 0) r = GetTokaPropertyVal(tcpip, "InitiatorIPAddress", address);
    if (r != 0) return ErrorCheck(r);
    ima::Params params;
    params.set(1, address);
    params.set(2, dotted(mask).c_str());
    return ErrorCheck(ima::run_action(tcpip, "ConfigureIPAddress", params));
}

// Reads the IPv4 settings through the function's Network group. The mask says which id types the
// caller accepts. There is no null test here: both callers refuse a null record first, and a new
// caller must do the same.
template <typename Record>
IMA_STATUS ip_properties(const IMA_OID &id, Record *out, uint32_t mask) {
    IMA_STATUS s = ima::check(id, mask);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t network = 0;
    uint32_t r = ima::network_of(id.objectType, ima::tag_of(id), &network);
    if (r != 0) return ErrorCheck(r);
    out->ipConfigurationMethodSettable = 1;
    char value[TOKA_VALUE_LEN] = {};
    if ((r = GetTokaVal(network, "TCPIPConfiguration", "DHCPEnabled", value)) != 0) return ErrorCheck(r);
    // Anything but the exact text "False" counts as DHCP enabled.
    out->dhcpConfigurationEnabled = std::strcmp(value, "False") != 0 ? 1 : 0;
    out->subnetMaskSettable = 1;
    if ((r = GetTokaVal(network, "TCPIPConfiguration", "InitiatorSubnetMask", value)) != 0)
        return ErrorCheck(r);
    out->subnetMaskValid = std::strcmp(value, "0.0.0.0") != 0 ? 1 : 0;
    out->subnetMask.ipv4Address = 1;
    ima::ipv4_bytes(value, out->subnetMask.ipAddress);
    out->defaultGatewaySettable = 1;
    if ((r = GetTokaVal(network, "TCPIPConfiguration", "DefaultGateway", value)) != 0) return ErrorCheck(r);
    out->defaultGatewayValid = std::strcmp(value, "0.0.0.0") != 0 ? 1 : 0;
    out->defaultGateway.ipv4Address = 1;
    ima::ipv4_bytes(value, out->defaultGateway.ipAddress);
    // The DNS fields are constants, not read from the tree: no server address is reported as valid
    // or settable.
    out->primaryDnsServerAddressSettable = 0;
    out->primaryDnsServerAddressValid = 0;
    out->alternateDnsServerAddressValid = 0;
    return IMA_STATUS_SUCCESS;
}

}  // namespace

extern "C" {

// Each PHBA has one LNP, so the list is the PHBA tags handed out under the LNP type.
IMA_API IMA_STATUS IMA_GetLnpOidList(IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::vector<uint32_t> phbas;
    if (!ima::all_phbas(phbas)) return IMA_STATUS_ERROR;
    return ima::hand_out(IMA_OBJECT_TYPE_LNP, phbas, list, IMA_STATUS_ERROR);
}

IMA_API IMA_STATUS IMA_VMW_GetLnpOidList(IMA_OID id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, PHBA | LNP | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t network = 0, phba = 0;
    // Going to Network and then one step up gives the PHBA tag for all three id types. A PHBA or
    // LNP id goes down and comes back to its own tag; a PNP id climbs twice. That tag, typed as
    // LNP, is the answer.
    uint32_t r = ima::network_of(id.objectType, ima::tag_of(id), &network);
    if (r == 0) r = ima::parent_of(network, &phba);
    if (r != 0) return ErrorCheck(r);
    return one_id(IMA_OBJECT_TYPE_LNP, phba, list);
}

// The one physical port of a function is its NICConfiguration group, whose tag becomes the PNP id.
// This is the tag pnp_properties later climbs from.
IMA_API IMA_STATUS IMA_GetPnpOidList(IMA_OID id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, PHBA | LNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t network = 0, nic = 0;
    uint32_t r = ima::network_of(id.objectType, ima::tag_of(id), &network);
    if (r == 0) r = ima::find_group(network, "NICConfiguration", &nic);
    if (r != 0) return ErrorCheck(r);
    return one_id(IMA_OBJECT_TYPE_PNP, nic, list);
}

IMA_API IMA_STATUS IMA_GetNetworkPortalOidList(IMA_OID lnp, IMA_OID_LIST **list) {
    return portal_list(lnp, LNP, list);
}

IMA_API IMA_STATUS IMA_VMW_GetNetworkPortalOidList(IMA_OID id, IMA_OID_LIST **list) {
    return portal_list(id, LHBA | LNP, list);
}

IMA_API IMA_STATUS IMA_GetLnpProperties(IMA_OID lnp, IMA_LNP_PROPERTIES *props) {
    return lnp_properties(lnp, props);
}

IMA_API IMA_STATUS IMA_VMW_GetLnpProperties(IMA_OID lnp, IMA_VMW_LNP_PROPERTIES *props) {
    // The name is written after the shared fill has succeeded; that order matters, because
    // lnp_properties is what refuses a null props before it is dereferenced here.
    const IMA_STATUS s = lnp_properties(lnp, props);
    return s != IMA_STATUS_SUCCESS ? s : Sample_Iscsi_ToWide(props->name, "", 8);
}

IMA_API IMA_STATUS IMA_GetPnpProperties(IMA_OID pnp, IMA_PNP_PROPERTIES *props) {
    return pnp_properties(pnp, props);
}

IMA_API IMA_STATUS IMA_VMW_GetPnpProperties(IMA_OID pnp, IMA_VMW_PNP_PROPERTIES *props) {
    // As with the LNP record, pnp_properties must run first, since it holds the null test that the
    // write to props->name depends on.
    const IMA_STATUS s = pnp_properties(pnp, props);
    return s != IMA_STATUS_SUCCESS ? s : Sample_Iscsi_ToWide(props->name, "", 8);
}

IMA_API IMA_STATUS IMA_GetNetworkPortStatus(IMA_OID port, IMA_NETWORK_PORT_STATUS *status) {
    const IMA_STATUS s = ima::check(port, LNP | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    if (status == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    *status = IMA_NETWORK_PORT_STATUS_WORKING;
    char value[TOKA_VALUE_LEN] = {};
    uint32_t r;
    // A PNP tag is already the NICConfiguration group, so the property is read from it directly.
    // An LNP tag is the PHBA, so the same property is reached through Network.
    if (port.objectType == IMA_OBJECT_TYPE_PNP) {
        r = GetTokaPropertyVal(ima::tag_of(port), "LogicalLinkStatus", value);
    } else {
        uint32_t network = 0;
        r = ima::find_group(ima::tag_of(port), "Network", &network);
        if (r == 0) r = GetTokaVal(network, "NICConfiguration", "LogicalLinkStatus", value);
    }
    if (r != 0) return ErrorCheck(r);
    // The port counts as working unless the link text is exactly "Down". Working is also what
    // status holds when a read fails, so the returned status must be checked first.
    if (std::strcmp(value, "Down") == 0) *status = IMA_NETWORK_PORT_STATUS_DISCONNECTED;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_GetNetworkPortalProperties(IMA_OID portal, IMA_NETWORK_PORTAL_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(portal, bit(IMA_OBJECT_TYPE_NETWORK_PORTAL));
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t network = 0, phba = 0;
    char value[TOKA_VALUE_LEN] = {};
    // The portal's tag is the TCPIPConfiguration group, so its parent is Network. That tag is kept
    // because the step from it up to the PHBA gives the associated LNP.
    uint32_t r = ima::parent_of(ima::tag_of(portal), &network);
    if (r == 0) r = GetTokaVal(network, "TCPIPConfiguration", "InitiatorIPAddress", value);
    if (r != 0) return ErrorCheck(r);
    props->ipAddress.ipv4Address = 1;
    ima::ipv4_bytes(value, props->ipAddress.ipAddress);
    if ((r = ima::parent_of(network, &phba)) != 0) return ErrorCheck(r);
    props->associatedLnp = ima::make_oid(IMA_OBJECT_TYPE_LNP, phba);
    return IMA_STATUS_SUCCESS;
}

// Unlike the plain call, this one allocates the record and hands it over through props, so the
// caller owns it after success. On failure *props is left as it was.
IMA_API IMA_STATUS IMA_VMW_GetNetworkPortalProperties(IMA_OID id, IMA_VMW_NETWORK_PORTAL_PROPERTIES **props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, PHBA | bit(IMA_OBJECT_TYPE_NETWORK_PORTAL));
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t tcpip = 0;
    char v4[TOKA_VALUE_LEN] = {}, v6[TOKA_VALUE_LEN] = {}, state[TOKA_VALUE_LEN] = {};
    uint32_t r = tcpip_of(id, &tcpip);
    if (r == 0) r = GetTokaPropertyVal(tcpip, "InitiatorIPAddress", v4);
    if (r == 0) r = GetTokaVal(tcpip, "IPv6Configuration", "InitiatorRoutableAddress1", v6);
    if (r == 0) r = GetTokaVal(tcpip, "IPv6Configuration", "IPv6State", state);
    if (r != 0) return ErrorCheck(r);
    // This state means the port has no IPv6, and then the call is refused as a whole, IPv4 address
    // included. Testing it before the allocation leaves nothing to free on this path.
    if (strcasecmp(state, "N/A") == 0) return IMA_ERROR_NOT_SUPPORTED;
    auto *record = static_cast<IMA_VMW_NETWORK_PORTAL_PROPERTIES *>(
        std::calloc(1, sizeof(IMA_VMW_NETWORK_PORTAL_PROPERTIES)));
    if (record == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    ima::ipv4_bytes(v4, record->ipv4Address);
    record->ipv4Valid = 1;
    ima::ipv6_bytes(v6, record->ipv6Address);
    // The prefix length is a constant here, not a value read from the port.
    record->ipv6PrefixLength = 64;
    // The state is compared without regard to case: "Static" gives 1, "AutoAssign" gives 2 and
    // other text gives 0.
    record->ipv6ConfigMethod = strcasecmp(state, "Static") == 0       ? 1
                               : strcasecmp(state, "AutoAssign") == 0 ? 2
                                                                      : 0;
    *props = record;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_SetNetworkPortalIpAddress(IMA_OID portal, const IMA_IP_ADDRESS *address) {
    if (address == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(portal, bit(IMA_OBJECT_TYPE_NETWORK_PORTAL));
    if (s != IMA_STATUS_SUCCESS) return s;
    // The address family is tested before the group lookup, so an IPv6 address is refused without
    // the tree being read for it.
    if (address->ipv4Address != 1) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t tcpip = 0;
    const uint32_t r = tcpip_of(portal, &tcpip);
    return r != 0 ? ErrorCheck(r) : configure_address(tcpip, *address);
}

IMA_API IMA_STATUS IMA_VMW_SetNetworkPortalIpAddress(IMA_OID phba, const IMA_IP_ADDRESS *address,
                                                     IMA_UINT32 ipv6, IMA_UINT32 apply) {
    if (address == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(phba, PHBA);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t tcpip = 0;
    uint32_t r = tcpip_of(phba, &tcpip);
    if (r != 0) return ErrorCheck(r);
    // The ipv6 argument chooses the path. Zero takes the same route as the plain setter, keeping
    // the mask in force; other values run the action of the IPv6Configuration group below
    // TCPIPConfiguration.
    if (ipv6 == 0) {
        if (address->ipv4Address != 1) return IMA_ERROR_INVALID_PARAMETER;
        return configure_address(tcpip, *address);
    }
    uint32_t v6 = 0;
    if ((r = ima::find_group(tcpip, "IPv6Configuration", &v6)) != 0) return ErrorCheck(r);
    ima::Params params;
    params.set(1, "1");
    // The all-zero address is sent unless apply is exactly 1; the caller's address is copied over
    // it just in that case.
    char text[TOKA_VALUE_LEN] = "0000:0000:0000:0000:0000:0000:0000:0000";
    if (apply == 1) IMA_copy_ipv6_addr(text, address);
    params.set(2, text);
    return ErrorCheck(ima::run_action(v6, "ConfigureIPv6Address", params));
}

IMA_API IMA_STATUS IMA_GetIpProperties(IMA_OID pnp, IMA_IP_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    return ip_properties(pnp, props, PNP);
}

IMA_API IMA_STATUS IMA_VMW_GetIpProperties(IMA_OID id, IMA_IP_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // Zeroing the record here gives a defined value to fields that ip_properties does not write,
    // and leaves a zeroed record behind when the id is refused. IMA_GetIpProperties does no such
    // clearing.
    std::memset(props, 0, sizeof *props);
    return ip_properties(id, props, PHBA | PNP);
}

// Fills the record in two halves, IPv4 first. The vendor and IPv6 tests come later, so
// IMA_ERROR_NOT_SUPPORTED can be returned with the IPv4 half already filled in.
IMA_API IMA_STATUS IMA_VMW_GetExtendedIpProperties(IMA_OID id, IMA_VMW_EXTENDED_IP_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(props, 0, sizeof *props);
    const IMA_STATUS s = ima::check(id, PHBA | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t network = 0, tcpip = 0, phba = 0;
    char dhcp[TOKA_VALUE_LEN] = {}, mask[TOKA_VALUE_LEN] = {}, gateway[TOKA_VALUE_LEN] = {};
    // The three IPv4 texts are read before a field is set, so a failed read leaves the record
    // zeroed.
    uint32_t r = ima::network_of(id.objectType, ima::tag_of(id), &network);
    if (r == 0) r = GetTokaVal(network, "TCPIPConfiguration", "DHCPEnabled", dhcp);
    if (r == 0) r = GetTokaVal(network, "TCPIPConfiguration", "InitiatorSubnetMask", mask);
    if (r == 0) r = GetTokaVal(network, "TCPIPConfiguration", "DefaultGateway", gateway);
    if (r != 0) return ErrorCheck(r);
    props->ipv4Words[0] = props->ipv4Words[1] = 1;
    props->dhcpEnabled = std::strcmp(dhcp, "False") != 0 ? 1 : 0;
    props->subnetMaskSettable = 1;
    props->subnetMaskValid = std::strcmp(mask, "0.0.0.0") != 0 ? 1 : 0;
    props->subnetMask.ipv4Address = 1;
    ima::ipv4_bytes(mask, props->subnetMask.ipAddress);
    props->defaultGatewaySettable = 1;
    props->defaultGatewayValid = std::strcmp(gateway, "0.0.0.0") != 0 ? 1 : 0;
    props->defaultGateway.ipv4Address = 1;
    ima::ipv4_bytes(gateway, props->defaultGateway.ipAddress);

    char vendor[TOKA_VALUE_LEN] = {};
    if ((r = ima::find_group(network, "TCPIPConfiguration", &tcpip)) == 0 &&
        (r = ima::parent_of(network, &phba)) == 0)
        r = GetTokaVal(phba, "PCI", "VendorID", vendor);
    if (r != 0) return ErrorCheck(r);
    // The vendor is tested before the IPv6Configuration group is read, so adapters with another
    // vendor id stop here and that group is not asked for.
    if (strcasecmp(vendor, ima::kMakerVendorId) != 0) return IMA_ERROR_NOT_SUPPORTED;
    char state[TOKA_VALUE_LEN] = {}, v6gateway[TOKA_VALUE_LEN] = {};
    r = GetTokaVal(tcpip, "IPv6Configuration", "IPv6State", state);
    if (r == 0) r = GetTokaVal(tcpip, "IPv6Configuration", "DefaultIPv6Gateway", v6gateway);
    if (r != 0) return ErrorCheck(r);
    if (strcasecmp(state, "N/A") == 0) return IMA_ERROR_NOT_SUPPORTED;
    // These word blocks are the same for every port that gets this far. In the IPv6 half, the
    // auto-assign flag, the gateway's valid flag and the gateway bytes are what comes from the
    // tree.
    const uint32_t first[] = {1, 0, 1, 0, 1};
    std::memcpy(props->ipv6Words1, first, sizeof first);
    props->ipv6PrefixLength = 64;
    props->ipv6Word96 = 1;
    props->ipv6AutoAssign = strcasecmp(state, "AutoAssign") == 0 ? 1 : 0;
    const uint32_t second[] = {1, 1, 0, 0, 1, 1};
    std::memcpy(props->ipv6Words2, second, sizeof second);
    // The comparison is on text, so the unset gateway is recognised in this fully written form.
    props->ipv6GatewayValid = std::strcmp(v6gateway, "0000:0000:0000:0000:0000:0000:0000:0000") != 0 ? 1 : 0;
    ima::ipv6_bytes(v6gateway, props->ipv6Gateway);
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_SetIpConfigMethod(IMA_OID pnp, IMA_BOOL enable_dhcp) {
    const IMA_STATUS s = ima::check(pnp, PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    // Values above 1 are refused, so 2 is an error and does not count as switching DHCP off.
    if (enable_dhcp > 1) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t tcpip = 0;
    const uint32_t r = tcpip_of(pnp, &tcpip);
    if (r != 0) return ErrorCheck(r);
    ima::Params params;
    return ErrorCheck(ima::run_action(tcpip, enable_dhcp == 1 ? "DHCPEnable" : "DHCPDisable", params));
}

IMA_API IMA_STATUS IMA_VMW_SetIpv6ConfigMethod(IMA_OID id, IMA_UINT32 method, IMA_UINT32 enable) {
    const IMA_STATUS s = ima::check(id, PHBA | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t tcpip = 0, v6 = 0;
    uint32_t r = tcpip_of(id, &tcpip);
    if (r == 0) r = ima::find_group(tcpip, "IPv6Configuration", &v6);
    if (r != 0) return ErrorCheck(r);
    ima::Params params;
    // The method matters just when enabling: 1 sends "DHCP" and other values send "Auto". When
    // enable is not 1, the disable action runs without parameters and method is ignored.
    if (enable == 1) {
        params.set(1, method == 1 ? "DHCP" : "Auto");
        return ErrorCheck(ima::run_action(v6, "AutoAssignEnable", params));
    }
    return ErrorCheck(ima::run_action(v6, "AutoAssignDisable", params));
}

IMA_API IMA_STATUS IMA_VMW_EnableIP(IMA_OID id) {
    (void)id;
    return IMA_STATUS_SUCCESS;
}

// The gateway is a plain property of TCPIPConfiguration, so unlike the address and mask it is
// written by itself, with set_gateway restoring the old value if the write is refused.
IMA_API IMA_STATUS IMA_SetDefaultGateway(IMA_OID id, IMA_IP_ADDRESS gateway) {
    const IMA_STATUS s = ima::check(id, PHBA | LNP | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    if (gateway.ipv4Address != 1) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t network = 0;
    const uint32_t r = ima::network_of(id.objectType, ima::tag_of(id), &network);
    if (r != 0) return ErrorCheck(r);
    return set_gateway(network, "TCPIPConfiguration", "DefaultGateway", dotted(gateway));
}

IMA_API IMA_STATUS IMA_VMW_SetDefaultGateway(IMA_OID id, IMA_IP_ADDRESS gateway) {
    // An IPv4 gateway takes the plain path, which checks the id itself. Everything below handles
    // the IPv6 gateway, kept in IPv6Configuration under TCPIPConfiguration.
    if (gateway.ipv4Address == 1) return IMA_SetDefaultGateway(id, gateway);
    const IMA_STATUS s = ima::check(id, PHBA | LNP | PNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t tcpip = 0;
    char state[TOKA_VALUE_LEN] = {};
    uint32_t r = tcpip_of(id, &tcpip);
    if (r == 0) r = GetTokaVal(tcpip, "IPv6Configuration", "IPv6State", state);
    if (r != 0) return ErrorCheck(r);
    // A port without IPv6 takes the write and does nothing with it: that is no gateway set.
    if (strcasecmp(state, "N/A") == 0) return IMA_ERROR_NOT_SUPPORTED;
    char text[TOKA_VALUE_LEN];
    IMA_copy_ipv6_addr(text, &gateway);
    return set_gateway(tcpip, "IPv6Configuration", "DefaultIPv6Gateway", text);
}

IMA_API IMA_STATUS IMA_SetSubnetMask(IMA_OID id, IMA_IP_ADDRESS mask) {
    return set_mask(id, mask);
}

IMA_API IMA_STATUS IMA_VMW_SetSubnetMask(IMA_OID id, IMA_IP_ADDRESS mask) {
    return set_mask(id, mask);
}

IMA_API IMA_STATUS IMA_VMW_GetMtuProperties(IMA_OID phba, IMA_VMW_MTU_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // Cleared before the id check, so after a failure the record has mtuValid at 0 and an MTU of
    // 0.
    std::memset(props, 0, sizeof *props);
    const IMA_STATUS s = ima::check(phba, PHBA);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t network = 0;
    char mtu[TOKA_VALUE_LEN] = {};
    uint32_t r = ima::find_group(ima::tag_of(phba), "Network", &network);
    if (r == 0) r = GetTokaVal(network, "NICConfiguration", "MaxMTUSize", mtu);
    if (r != 0) return ErrorCheck(r);
    // The MTU comes from the same MaxMTUSize property that pnp_properties reports as the frame
    // size, and it is marked as not settable.
    props->mtuValid = 1;
    props->mtuSettable = 0;
    props->mtu = static_cast<int32_t>(ima::decimal(mtu));
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_VMW_GetArpRedirectProperties(IMA_OID phba, IMA_VMW_ARP_REDIRECT_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(props, 0, sizeof *props);
    const IMA_STATUS s = ima::check(phba, PHBA);
    if (s != IMA_STATUS_SUCCESS) return s;
    props->supported = 1;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_VMW_SetArpRedirect(IMA_OID phba, IMA_BOOL enable) {
    (void)enable;
    // The id is checked first, so a bad id gets its own error and a good PHBA id gets "not
    // supported", whatever enable holds.
    const IMA_STATUS s = ima::check(phba, PHBA);
    return s != IMA_STATUS_SUCCESS ? s : IMA_ERROR_NOT_SUPPORTED;
}

}  // extern "C"
