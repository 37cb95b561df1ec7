#include "port/dcbx_record.h"

#include <unordered_map>
#include <utility>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"

using toka::backend::Address;

namespace toka::port::dcbx {

namespace {

bool named_any(const toka_node *n, std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (toka::backend::is_group_named(n, name)) return true;
    return false;
}

}  // namespace

Kind kind_of(toka_node *group) {
    toka_node *parent = group ? group->parent : nullptr;
    if (named_any(group, {"AdministratorPFCSetting", "AdministratorPGSetting", "AdministratorTLVSetting",
                          "AdministratorQCNSetting"}) ||
        named_any(parent, {"AdministratorPGSetting", "AdministratorTLVSetting"}))
        return kAdministrator;
    if (named_any(group, {"PeerPFCSetting", "PeerPGSetting", "PeerTLVSetting", "PeerQCNSetting"}) ||
        named_any(parent, {"PeerPGSetting", "PeerTLVSetting"}))
        return kPeer;
    return kOperational;
}

namespace {

template <typename Record>
void build(const Record &reply, int count_delta, bool version1, Record &write) {
    Record &in = const_cast<Record &>(reply);
    codec::View r = in.view(), w = write.view();
    write = {};
    w.put_u8(kState, r.u8(kState));
    w.put_u8(kWriteCount, static_cast<uint8_t>(r.u8(kReplyCount) + count_delta));
    w.put_u32(kPgState, r.u32(kPgState));
    w.put_u32(kPfcState, r.u32(kPfcState));
    if (version1) w.put_u32(kQcnState, r.u32(kQcnState));
    w.put_u32(kAppState, r.u32(kAppState));
    w.put_bytes(kPgBandwidth, reply.data() + kPgBandwidth, V0::kSize - kPgBandwidth);
    if (version1) w.put_u8(kQcnCnpv, r.u8(kQcnCnpv));
}

}  // namespace

uint32_t read(const Address &a, Kind kind, V0 &record) {
    record = {};
    record.view().put_u8(kState, kind);
    return ioctl_get_dcbx_cfg_params(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

uint32_t read(const Address &a, Kind kind, V1 &record) {
    record = {};
    record.view().put_u8(kState, kind);
    return ioctl_get_dcbx_cfg_params_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

void build_write(const V0 &reply, int count_delta, V0 &write) {
    build(reply, count_delta, false, write);
}

void build_write(const V1 &reply, int count_delta, V1 &write) {
    build(reply, count_delta, true, write);
}

uint32_t write(const Address &a, V0 &record) {
    return ioctl_set_dcbx_cfg_params(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

uint32_t write(const Address &a, V1 &record) {
    return ioctl_set_dcbx_cfg_params_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

uint8_t tlv_priorities(const uint8_t *record, size_t entry) {
    if (entry >= kTlvCount) return 0;
    uint8_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        if (record[kTlvs + entry * kTlvSize + kPriority + i] == 1)
            bits = static_cast<uint8_t>(bits | (1u << i));
    return bits;
}

bool tlv_valid(const uint8_t *record, size_t entry) {
    return entry < kTlvCount && record[kTlvs + entry * kTlvSize + kValid] == 1;
}

}  // namespace toka::port::dcbx

namespace toka::port {

namespace {

// Tag -> (the serial of the node that had it, its entry). A record counts only while the node of its tag
// is the one it was made for, so a node freed and another made with the same tag never inherits an
// entry it was not made from.
struct TlvEntries {
    std::unordered_map<int32_t, std::pair<uint32_t, size_t>> entries;
    size_t kept = 0;  // records that stood at the last sweep
};

TlvEntries &tlv_entries() {
    static TlvEntries table;
    return table;
}

bool stands(int32_t tag, uint32_t serial) {
    const toka_node *n = get_node(tag);
    return n != nullptr && n->serial == serial;
}

}  // namespace

void remember_tlv_entry(toka_node *instance, size_t entry) {
    if (instance == nullptr) return;
    TlvEntries &t = tlv_entries();
    t.entries[instance->tag] = {instance->serial, entry};
    // Records of nodes that are gone are dropped once the table has doubled since it was last swept, so
    // that it stays within twice the TLVs shown at the cost of a constant per record.
    if (t.entries.size() <= 2 * t.kept + 16) return;
    for (auto it = t.entries.begin(); it != t.entries.end();)
        it = stands(it->first, it->second.first) ? std::next(it) : t.entries.erase(it);
    t.kept = t.entries.size();
}

size_t tlv_entry_of(toka_node *instance) {
    const auto &entries = tlv_entries().entries;
    auto it = entries.find(instance->tag);
    if (it != entries.end() && it->second.first == instance->serial && get_node(instance->tag) == instance)
        return it->second.second;
    const int32_t n = toka::backend::instance_number(instance);
    return n < 0 ? dcbx::kTlvCount : static_cast<size_t>(n);
}

}  // namespace toka::port
