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

uint32_t read(const Address &a, Kind kind, int version, uint8_t *record) {
    codec::View r(record, version == 1 ? kV1Size : kV0Size);
    r.fill(0, 0, r.size());
    r.put_u8(kState, kind);
    if (version == 1)
        return ioctl_get_dcbx_cfg_params_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    return ioctl_get_dcbx_cfg_params(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
}

void build_write(const uint8_t *reply, int version, int count_delta, uint8_t *write) {
    const size_t size = version == 1 ? kV1Size : kV0Size;
    codec::View in(const_cast<uint8_t *>(reply), size), out(write, size);
    out.fill(0, 0, size);
    out.put_u8(kState, in.u8(kState));
    out.put_u8(kWriteCount, static_cast<uint8_t>(in.u8(kReplyCount) + count_delta));
    out.put_u32(kPgState, in.u32(kPgState));
    out.put_u32(kPfcState, in.u32(kPfcState));
    if (version == 1) out.put_u32(kQcnState, in.u32(kQcnState));
    out.put_u32(kAppState, in.u32(kAppState));
    out.put_bytes(kPgBandwidth, reply + kPgBandwidth, kV0Size - kPgBandwidth);
    if (version == 1) out.put_u8(kQcnCnpv, in.u8(kQcnCnpv));
}

uint32_t write(const Address &a, int version, uint8_t *record) {
    if (version == 1)
        return ioctl_set_dcbx_cfg_params_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    return ioctl_set_dcbx_cfg_params(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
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
