// DCBX of a port: the protocol's state and counters, and the three views (administrator, peer,
// operational) of priority flow control and QCN. The priority-group and application-TLV settings, which
// parent instance groups, live in port_dcbx_settings.cpp.
#include "port/handlers.h"
#include "schema/port_subgroups.h"

namespace toka::schema {

namespace {

// Serves the read-only integers of the protocol state, which start at 0 and share one handler.
// Callers give 3 as the limit for versions and 2147483647 for sequence and acknowledgement
// numbers, the largest value that the int32_t parameter can hold.
constexpr Child port_var(const char *name, int32_t max, const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, max, handle_dcbx_port_vars, description);
}

// DCBXState and DCBXMode are the two writable rows, each with a handler of its own, so a write to
// them does not pass through handle_dcbx_port_vars. The limits 3 and 9 of DCBXMode are the lengths
// of its shortest and longest choices, CEE and Auto-IEEE. A new mode with a longer name needs the
// 9 raised as well as the list extended.
constexpr Child kDCBXPortVars[] = {
    port_var("OperatingVersion", 3,
             "DCBX protocol version in operation, the highest that both link partners support."),
    port_var("MaxVersion", 3, "Highest DCBX protocol version supported."),
    enabled_disabled("DCBXState", ACCESS_RW, "Enabled", handle_DCBXState, "Whether DCBX runs on the port."),
    prop("DCBXMode", ACCESS_RW, VT_LIST, "Auto-IEEE", "CEE,CIN,Auto-CEE,Auto-IEEE", 3, 9, handle_DCBXMode,
         "DCBX exchange mode with the switch: CIN, CEE, Auto-CEE or Auto-IEEE."),
    port_var("SequenceNumber", 2147483647, "DCBX sequence number."),
    port_var("AckNumber", 2147483647, "DCBX acknowledgement number."),
    port_var("PeerSequenceNumber", 2147483647, "Sequence number of the peer."),
    port_var("PeerAckNumber", 2147483647, "Acknowledgement number of the peer."),
    port_var("PFCFeatureSequenceNumber", 2147483647, "Sequence number of the PFC feature."),
    port_var("PGFeatureSequenceNumber", 2147483647, "Sequence number of the priority-group feature."),
    port_var("AppFeatureSequenceNumber", 2147483647, "Sequence number of the application feature."),
};

// The firmware reports no unrecognised or organisational TLV counts for DCBX; those two keep "0".
constexpr Child kDCBXStatistics[] = {
    counter("TxPacketCount", handle_dcbx_stats_props, "DCBX packets sent."),
    counter("RxPacketCount", handle_dcbx_stats_props, "DCBX packets received."),
    counter("UnrecognizedTLVs", handle_internal_property, "Unrecognised DCBX TLVs received."),
    counter("NumPacketsDropped", handle_dcbx_stats_props, "DCBX packets dropped."),
    counter("OrganizationalTLVCount", handle_internal_property, "Organisationally specific TLVs received."),
};

// ---- priority flow control ----------------------------------------------------------------------

constexpr Child pfc_priorities(Side side) {
    // The access follows the view, unlike the QCN maps further down. For priorities 3 and 4 the
    // map has bits 3 and 4 set, 0x08 plus 0x10, which gives 0x18. A side that is neither
    // Administrator nor Peer gets the operational text.
    return priority_bit_map(
        "PriorityBitMap", access_for(side), handle_pfc_feature_vars,
        side == Side::Administrator
            ? "Priorities to enable for PFC as a bit map, bit n for priority n (0xFF: all eight)."
        : side == Side::Peer ? "The peer's PFC priorities as a bit map, bit n for priority n."
                             : "The PFC priorities in operation as a bit map, bit n for priority n.");
}

// PFC starts as "No" here, so it is not enabled by default, while the peer's row starts as "Yes".
// There is no error row in this view; errors are shown for the peer and for the operational state.
constexpr Child kAdministratorPFCSetting[] = {
    feature_advertise(Side::Administrator, handle_pfc_feature_vars),
    feature_enabled(Side::Administrator, "No", handle_pfc_feature_vars),
    pfc_priorities(Side::Administrator),
    feature_willing(Side::Administrator, handle_pfc_feature_vars),
};

// Has the four rows of the administrator's view plus the error row, with the bit map built for the
// peer's side.
constexpr Child kPeerPFCSetting[] = {
    feature_advertise(Side::Peer, handle_pfc_feature_vars),
    feature_enabled(Side::Peer, "Yes", handle_pfc_feature_vars),
    feature_error(handle_pfc_feature_vars),
    pfc_priorities(Side::Peer),
    feature_willing(Side::Peer, handle_pfc_feature_vars),
};

// The result of the negotiation has no advertise, enabled or willing flags. In their place stand
// the operational mode and whether the two ends are in sync.
constexpr Child kOperationalPFCSettings[] = {
    feature_error(handle_pfc_feature_vars),
    feature_operational_mode("True", handle_pfc_feature_vars),
    pfc_priorities(Side::Operational),
    feature_synced(handle_pfc_feature_vars),
};

// The three views use the same handler and repeat row names such as PriorityBitMap. The group
// around a row is therefore what tells the administrator's map from the peer's or the operational
// one.
constexpr Child kPFC[] = {
    group(
        "AdministratorPFCSetting",
        "Priority flow control as the administrator sets it: no-drop delivery for the chosen priorities while the other traffic classes keep ordinary LAN behaviour; the willing, advertise and enabled flags decide how the negotiation with the peer changes it.",
        kAdministratorPFCSetting),
    group("PeerPFCSetting", "Priority flow control as the peer sent it.", kPeerPFCSetting),
    group("OperationalPFCSettings", "Priority flow control in effect.", kOperationalPFCSettings),
};

// ---- QCN ------------------------------------------------------------------------------------------

// The congestion-notification priorities are never written by the administrator: they follow the RoCE
// priority, so even the administrator's view is read-only.
constexpr Child cnpv_bit_map(Side side) {
    // The map uses the same bit order as the PFC one, so a RoCE priority of 5 corresponds to bit
    // 5, 0x20. ACCESS_RO is fixed here on purpose: access_for would give the administrator's view
    // a different access.
    return priority_bit_map(
        "CNPVBitMap", ACCESS_RO, handle_update_qcn_props,
        side == Side::Administrator
            ? "Congestion-notification priority values as a bit map, bit n for priority n (1 enabled); to equal the RoCE priority."
        : side == Side::Peer ? "The peer's congestion-notification priority values as a bit map."
                             : "The congestion-notification priority values in operation as a bit map.");
}

// Called for the peer and operational views only, since the administrator's table has no
// ReadyBitMap row. The test below therefore needs to single out just the peer; any other side gets
// the general text.
constexpr Child ready_bit_map(Side side) {
    return priority_bit_map(
        "ReadyBitMap", ACCESS_RO, handle_update_qcn_props,
        side == Side::Peer
            ? "Priorities of the congestion-notification domain available for QCN, as a bit map (1 available)."
            : "Priorities available for QCN, as a bit map (1 available).");
}

// As with PFC, the feature starts as "No" for the administrator. CNPVBitMap stands where PFC has
// PriorityBitMap, but it cannot be edited.
constexpr Child kAdministratorQCNSetting[] = {
    feature_advertise(Side::Administrator, handle_update_qcn_props),
    feature_enabled(Side::Administrator, "No", handle_update_qcn_props),
    cnpv_bit_map(Side::Administrator),
    feature_willing(Side::Administrator, handle_update_qcn_props),
};

// Adds two rows to those of the administrator's view: the error flag and ReadyBitMap, the
// priorities that the peer has available for QCN.
constexpr Child kPeerQCNSetting[] = {
    feature_advertise(Side::Peer, handle_update_qcn_props),
    feature_enabled(Side::Peer, "Yes", handle_update_qcn_props),
    feature_error(handle_update_qcn_props),
    cnpv_bit_map(Side::Peer),
    feature_willing(Side::Peer, handle_update_qcn_props),
    ready_bit_map(Side::Peer),
};

// OperationalMode starts as "N/A": QCN exists only on some generations, and the handler says which.
constexpr Child kOperationalQCNSettings[] = {
    feature_error(handle_update_qcn_props), feature_operational_mode("N/A", handle_update_qcn_props),
    cnpv_bit_map(Side::Operational),        feature_synced(handle_update_qcn_props),
    ready_bit_map(Side::Operational),
};

// Mirrors the layout of kPFC, with handle_update_qcn_props behind the rows of all three views.
// Here too the group, not the row name, separates one CNPVBitMap from another.
constexpr Child kQCN[] = {
    group(
        "AdministratorQCNSetting",
        "QCN as the administrator sets it: the end-to-end congestion notification of IEEE 802.1Qau across the layer-2 subnet, as opposed to the link-by-link pause frames of IEEE 802.3x and IEEE 802.1Qbb; every network entity of the subnet must take part.",
        kAdministratorQCNSetting),
    group("PeerQCNSetting", "QCN as the peer sent it.", kPeerQCNSetting),
    group("OperationalQCNSettings", "QCN in effect.", kOperationalQCNSettings),
};

}  // namespace

// Brings the local tables together with the two settings tables defined in port_dcbx_settings.cpp.
// The local ones must stand above this point, since a name has to be declared before it is used;
// the other two are known here through the included headers.
constexpr Child port_dcbx[] = {
    group("DCBXPortVars", "The DCBX protocol state of the port.", kDCBXPortVars),
    group("DCBXStatistics", "The port's DCBX counters.", kDCBXStatistics),
    group("PFC", "Priority flow control in its three views.", kPFC),
    group("PriorityGroups", "Priority groups in their three views.", port_dcbx_priority_groups),
    group("ApplicationTLVGroups", "Application TLVs in their three views.", port_dcbx_application_tlv_groups),
    group("QCN", "Quantized congestion notification in its three views.", kQCN),
};
// The two settings tables have their initialisers in another source file, so a constant expression
// here cannot read their rows. Each is checked by an assertion of its own, next to its definition.
static_assert(rows_complete(port_dcbx));

}  // namespace toka::schema
