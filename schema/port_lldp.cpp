// LLDP of a port: which TLVs the port sends, the identity it advertises, the identity its link partner
// advertised, and the protocol's counters.
#include "port/handlers.h"
#include "schema/port_subgroups.h"

namespace toka::schema {

namespace {

// Builds a switch that the user can write and that starts as Enabled. It shares its handler with
// the read-only identity rows, so that handler serves both settings and reported values.
constexpr Child tlv_state(const char *name, const char *description) {
    return enabled_disabled(name, ACCESS_RW, "Enabled", handle_LLDP_properties, description);
}

// Starts as "Unknown", so a field for which nothing has been reported can be told apart from one
// reported as empty text.
constexpr Child identity_text(const char *name, const char *description) {
    return prop(name, ACCESS_RO, VT_STRING, "Unknown", "", 0, 255, handle_LLDP_properties, description);
}

// The limits are lengths of the choice names, not positions in the list. For SystemCapabilities, 4
// is the length of WLAN and 9 that of Telephone. The default "Unknown" is fixed here, so each list
// passed in has to contain that word.
constexpr Child identity_list(const char *name, const char *valid, int32_t min, int32_t max,
                              const char *description) {
    return prop(name, ACCESS_RO, VT_LIST, "Unknown", valid, min, max, handle_LLDP_properties, description);
}

// The identity rows are the same on both ends of the link; only whose identity they show differs.
constexpr std::array<Child, 9> identity(bool peer) {
    // The flag changes nothing but the descriptions; names, types, limits and the handler are
    // equal for both ends. ChassisId of the port and ChassisId of the partner therefore differ
    // only by the group they stand in. A tenth row needs the array size raised to compile.
    return {
        identity_text("ChassisId", peer ? "LLDP chassis ID received from the link partner."
                                        : "LLDP chassis ID of the adapter port."),
        identity_list(
            "ChassisType",
            "Chasis Component,Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Locally Assigned,Unknown",
            7, 17,
            peer ? "LLDP chassis ID subtype received from the link partner."
                 : "LLDP chassis ID subtype of the adapter port."),
        identity_text("PortId", peer ? "LLDP port ID received from the link partner."
                                     : "LLDP port ID of the adapter port."),
        identity_list(
            "PortType",
            "Interface Alias,Port Component,MAC Address,Network Address,Interface Name,Agent Circuit Id,Locally Assigned,Unknown",
            7, 16,
            peer ? "LLDP port ID subtype received from the link partner."
                 : "LLDP port ID subtype of the adapter port."),
        identity_text("PortDescription", peer ? "LLDP port description received from the link partner."
                                              : "LLDP port description of the adapter port."),
        identity_text("SystemName", peer ? "LLDP system name received from the link partner."
                                         : "LLDP system name of the adapter port."),
        identity_text("SystemDescription", peer ? "LLDP system description received from the link partner."
                                                : "LLDP system description of the adapter port."),
        identity_list("SystemCapabilities",
                      "Other,Repeater,Bridge,WLAN,Router,Telephone,Docsis,Station,Unknown", 4, 9,
                      peer ? "LLDP system capabilities received from the link partner."
                           : "LLDP system capabilities of the adapter port."),
        prop("TTL", ACCESS_RO, VT_INTEGER, "0", "", 0, 255, handle_LLDP_properties,
             peer ? "LLDP time to live received from the link partner."
                  : "LLDP time to live of the adapter port."),
    };
}

// The four rows whose names end in TLV have an effect only while TxState is enabled. Turning
// TxState off stops them all without changing their own settings, so they apply again once it is
// turned back on.
constexpr std::array<Child, 6> kTlvStates = {
    tlv_state("TxState", "Whether LLDP TLVs are transmitted."),
    tlv_state("RxState", "Whether LLDP TLVs are received."),
    tlv_state("PortDescriptionTLV",
              "Whether the Port Description TLV is transmitted while TxState is enabled."),
    tlv_state("SystemDescriptionTLV",
              "Whether the System Description TLV is transmitted while TxState is enabled."),
    tlv_state("SystemNameTLV", "Whether the System Name TLV is transmitted while TxState is enabled."),
    tlv_state("SystemCapabilitiesTLV",
              "Whether the System Capabilities TLV is transmitted while TxState is enabled."),
};

// Combines the six switches with the nine identity rows into fifteen. Only the local side has the
// switches, as the port cannot control what its partner sends.
constexpr auto kLocalConfiguration = join(kTlvStates, identity(false));
// The nine identity rows alone, all read-only, since they repeat what the partner advertised.
constexpr auto kPeerConfiguration = identity(true);

// The counter names are the same as in the DCBX statistics, but here all five go through the
// statistics handler. In the DCBX table, UnrecognizedTLVs and OrganizationalTLVCount use the
// internal handler and stay at "0".
constexpr Child kLLDPStatistics[] = {
    counter("TxPacketCount", handle_lldp_stats_props, "LLDP packets sent."),
    counter("RxPacketCount", handle_lldp_stats_props, "LLDP packets received."),
    counter("UnrecognizedTLVs", handle_lldp_stats_props, "Unrecognised LLDP TLVs received."),
    counter("NumPacketsDropped", handle_lldp_stats_props, "LLDP packets dropped."),
    counter("OrganizationalTLVCount", handle_lldp_stats_props, "Organisationally specific TLVs received."),
};

}  // namespace

// Disabling either TxState or RxState in the first group also takes away the basis of DCBX on this
// port, so a change to those two reaches beyond LLDP.
constexpr Child port_lldp[] = {
    group(
        "LocalConfiguration",
        "The port's own LLDP settings and advertised identity; LLDP serves DCBX only while TxState and RxState are both Enabled.",
        kLocalConfiguration),
    group("PeerConfiguration", "The LLDP identity the link partner advertised.", kPeerConfiguration),
    group("LLDPStatistics", "The port's LLDP counters.", kLLDPStatistics),
};
static_assert(rows_complete(port_lldp));
// These two arrays come out of functions and not out of a written list, so they are checked by
// name in addition to the table that groups them. The names are still visible here because the
// unnamed namespace belongs to the same enclosing one.
static_assert(rows_complete(kLocalConfiguration) && rows_complete(kPeerConfiguration));

}  // namespace toka::schema
