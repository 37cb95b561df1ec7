// One application TLV of a port's DCBX in each of the three views: the upper-layer protocol it
// announces and the priorities that protocol uses. Only the administrator's priorities are writable.
#include "port/handlers.h"
#include "schema/constructors_port.h"
#include "schema/port_rows.h"

namespace toka::schema {

namespace {

// Builds the four rows that the three views share; side changes only the access of PriorityBitMap
// and the wording of two descriptions. The array size is part of the return type, so a fifth row
// fails to compile until the 4 is raised. All four rows name one handler, and the row names repeat
// in each view, so a row name alone does not tell which view is meant.
constexpr std::array<Child, 4> application_tlv(Side side) {
    // Peer and Operational both take the false branch and so get the same texts. Either branch
    // yields a string literal, whose storage outlives the call, so the row can keep the pointer.
    const bool admin = side == Side::Administrator;
    return {
        prop("OUI", ACCESS_RO, VT_STRING, "0x001b21", "", 1, 8, handle_apptlv_feature_vars,
             "Organisationally unique identifier used in the DCBX exchange (0x001b21)."),
        priority_bit_map("PriorityBitMap", access_for(side), handle_apptlv_feature_vars,
                         "Priorities that match the protocol, as a bit map, bit n for priority n."),
        prop(
            "ProtocolID", ACCESS_RO, VT_INTEGER, "0", "", 0, 99999, handle_apptlv_feature_vars,
            admin
                ? "Protocol identifier: the iSCSI TCP port for selector 1, the Ethertype for selector 0 (FCoE 0x8906 or 0x8914, RoCE 0x8915)."
                : "Protocol identifier: the iSCSI TCP port for selector 1, the Ethertype for selector 0 (FCoE 0x8906 or 0x8914)."),
        prop("ProtocolSelector", ACCESS_RO, VT_INTEGER, "0", "", 0, 1, handle_apptlv_feature_vars,
             admin ? "Protocol selector: 0 Ethernet (FCoE or RoCE), 1 TCP (iSCSI)."
                   : "Protocol selector: 0 Ethernet (FCoE), 1 TCP (iSCSI)."),
    };
}

constexpr auto kAdministratorTLV = application_tlv(Side::Administrator);
constexpr auto kPeerTLV = application_tlv(Side::Peer);
constexpr auto kOperationalTLV = application_tlv(Side::Operational);

// The last segment of the path is the name of the group in port_dcbx_application_tlv_groups. A
// rename there has to be repeated here, or the two spellings drift apart.
constexpr InstanceTemplate kAdministratorTLVTemplate{
    "ApplicationTLV",
    "One application TLV configured by the administrator.",
    nullptr,
    15,
    "Quilmar/PortDiscoveryAndConfiguration/DCBX/ApplicationTLVGroups/AdministratorTLVSetting",
    kAdministratorTLV,
};

constexpr InstanceTemplate kPeerTLVTemplate{
    "ApplicationTLV",
    "One application TLV sent by the peer.",
    nullptr,
    15,
    "Quilmar/PortDiscoveryAndConfiguration/DCBX/ApplicationTLVGroups/PeerTLVSetting",
    kPeerTLV,
};

// Here the path ends in the plural OperationalTLVSettings, as the group does, while the
// administrator and peer paths end in the singular.
constexpr InstanceTemplate kOperationalTLVTemplate{
    "ApplicationTLV",
    "One application TLV in effect.",
    nullptr,
    15,
    "Quilmar/PortDiscoveryAndConfiguration/DCBX/ApplicationTLVGroups/OperationalTLVSettings",
    kOperationalTLV,
};

}  // namespace

}  // namespace toka::schema

// The three initialisers sit outside toka::schema, hence the full qualification, and differ only
// in the template they pass. No argument is checked here: a null goes on to build_instance as it
// is, and the result of that call returns unchanged to the caller.
toka_node *initialize_AdministratorTLVSetting_ApplicationTLV(toka_node *parent, toka_node *creator,
                                                             toka_node *action, action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kAdministratorTLVTemplate, parent, creator, action,
                                        params);
}

toka_node *initialize_PeerTLVSetting_ApplicationTLV(toka_node *parent, toka_node *creator, toka_node *action,
                                                    action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kPeerTLVTemplate, parent, creator, action, params);
}

toka_node *initialize_OperationalTLVSettings_ApplicationTLV(toka_node *parent, toka_node *creator,
                                                            toka_node *action, action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kOperationalTLVTemplate, parent, creator, action,
                                        params);
}
