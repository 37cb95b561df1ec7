/*
 * Defines the back end's one state object and answers from it which device indexes are usable,
 * which transport serves an adapter and when the NIC functions must be listed again.
 */
#include "firmware/state.h"

// Descriptor 0 is a valid one, so closed slots need -1 rather than zero.
toka_glob_t toka_glob = [] {
    toka_glob_t g{};
    for (int i = 0; i < TOKA_MAX_DEVICES; ++i) {
        g.nic_oshandle[i] = -1;
        g.iscsi_oshandle[i] = -1;
    }
    return g;
}();

bool toka_valid_device_index(uint32_t transport, uint32_t qm_port_number) {
    if (qm_port_number == 0 || qm_port_number > static_cast<uint32_t>(TOKA_MAX_DEVICES)) return false;
    if (transport == TRANSPORT_ISCSI)
        return qm_port_number <= static_cast<uint32_t>(toka_glob.iscsi_valid_hba) &&
               toka_glob.iscsi_oshandle[qm_port_number - 1] >= 0;
    if (transport == TRANSPORT_NIC) return qm_port_number <= static_cast<uint32_t>(toka_glob.nic_valid_hba);
    return false;
}

extern "C" uint32_t get_the_protocol(int32_t adapter) {
    if (adapter < 0 || adapter >= TOKA_MAX_ADAPTERS) return TRANSPORT_NO_PHBA;
    uint8_t mask = toka_glob.protocol_mask[adapter];
    // The lowest set bit wins: mask 3, iSCSI plus NIC, gives TRANSPORT_ISCSI.
    if (mask & 1) return TRANSPORT_ISCSI;
    if (mask & 2) return TRANSPORT_NIC;
    if (mask & 4) return TRANSPORT_THIRD;
    return TRANSPORT_NO_PHBA;
}

void toka_nic_listing_scope(bool open) {
    toka_glob.nic_listing_scope = open ? 1 : 0;
    toka_glob.nic_listing_current = 0;
}
