// The iSCSI initiator's identity and targets: the initiator name record, the QoS limits, the discovery
// record, the target id list and target records, and the deletion of persistent login entries.
#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/model_adapter.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr uint8_t kStatusFailed = 1;
constexpr uint8_t kStatusNotFound = 31;
// The name record is two bytes of flags, two opaque bytes, a 224-byte name and a 32-byte alias:
// 260 in all.
constexpr size_t kNameRecord = 260, kQosQuery = 32, kQosSet = 36, kDeleteRequest = 480;
constexpr size_t kTargetHeader = 264, kGroupStride = 552;

Answer fetch_name(Command &c) {
    if (!fits(c, kNameRecord)) return too_short(kNameRecord);
    IscsiInitiator &i = initiator(c);
    View r = payload(c);
    r.fill(0, 0, kNameRecord);
    r.put_u16(0, i.name_flags);
    // The two opaque bytes go out as save_name took them in, so a caller that reads, edits and
    // writes the record does not lose them.
    r.put_bytes(2, i.opaque.data(), 2);
    r.put_text(4, 224, i.name.c_str());
    r.put_text(228, 32, i.alias.c_str());
    return {};
}

Answer save_name(Command &c) {
    if (!fits(c, kNameRecord)) return too_short(kNameRecord);
    IscsiInitiator &i = initiator(c);
    View r = payload(c);
    i.name_flags = r.u16(0);
    r.get_bytes(2, i.opaque.data(), 2);
    i.name = text_at(r, 4, 224);
    i.alias = text_at(r, 228, 32);
    return {};
}

Answer qos_get(Command &c) {
    if (!fits(c, kQosQuery)) return too_short(kQosQuery);
    View r = payload(c);
    // The words not written here keep what the request held, since this reply is not cleared
    // first.
    r.put_u32(0, nic_qos_max(*c.adapter, *c.function));  // the function's maximum rate (older QoS)
    r.put_u32(8, initiator(c).max_ios);
    r.put_u32(12, initiator(c).max_throughput);
    return {};
}

Answer qos_set(Command &c) {
    if (!fits(c, kQosSet)) return too_short(kQosSet);
    View r = payload(c);
    // The mask picks the limits to change, and one that is not picked keeps its value: 0x04 sets
    // the I/O limit, 0x44 sets both, and 0 succeeds without a change. The mask takes up room, so
    // the limits sit four bytes later than in qos_get.
    const uint32_t mask = r.u32(0);
    if (mask & 0x04) initiator(c).max_ios = r.u32(12);
    if (mask & 0x40) initiator(c).max_throughput = r.u32(16);
    return {};
}

Answer discovery_get(Command &c) {
    return reply_record(c, initiator(c).discovery);
}

Answer discovery_set(Command &c) {
    return take_record(c, initiator(c).discovery);
}

// The target ids: u32 count at 0, 8-byte entries from 4, as many as the buffer holds.
Answer target_ids(Command &c) {
    if (!fits(c, 12)) return too_short(12);
    IscsiInitiator &i = initiator(c);
    View r = payload(c);
    // The count is that of the whole list, even when fewer entries fit. With three targets, a
    // 12-byte buffer gets the count 3 and one id, and 28 bytes hold them all.
    const uint32_t count = i.claimed_target_count.value_or(static_cast<uint32_t>(i.targets.size()));
    r.put_u32(0, count);
    for (size_t n = 0; n < i.targets.size() && r.fits(4 + 8 * n, 8); ++n) {
        r.put_u32(4 + 8 * n, i.targets[n].id);
        r.put_u32(8 + 8 * n, 0);
    }
    return {};
}

// A target record: the header, then one portal group of one portal for each portal.
Answer target_record(Command &c) {
    View r = payload(c);
    const uint32_t id = r.u32(0);
    IscsiInitiator &i = initiator(c);
    auto t =
        std::find_if(i.targets.begin(), i.targets.end(), [id](const KnownTarget &k) { return k.id == id; });
    if (t == i.targets.end()) return {kStatusFailed, 0, std::nullopt};
    // The size depends on the target, so it is checked after the lookup: two portals need 264 + 2
    // * 552 = 1368 bytes.
    const size_t length = kTargetHeader + kGroupStride * t->portals.size();
    if (!fits(c, length)) return too_short(static_cast<uint32_t>(length));
    r.fill(0, 0, length);
    r.put_u32(0, t->id);
    r.put_text(4, 224, t->name.c_str());
    r.put_text(228, 32, t->alias.c_str());
    // A claimed_group_count changes this number alone; the groups written below and the returned
    // length follow the real portals.
    r.put_u32(260, i.claimed_group_count.value_or(static_cast<uint32_t>(t->portals.size())));
    for (size_t g = 0; g < t->portals.size(); ++g) {
        const size_t at = kTargetHeader + g * kGroupStride;
        const TargetPortal &p = t->portals[g];
        r.put_u16(at, p.group_tag);
        r.put_u16(at + 2, 1);
        // The portal starts 4 bytes into its group, after the tag and the portal count, and the
        // second term is the offset within the portal.
        r.put_u8(at + 4 + 3, p.type);
        r.put_bytes(at + 4 + 4, p.address.data(), p.address.size());
        r.put_u16(at + 4 + 24, p.port);
    }
    return Answer{0, 0, static_cast<uint32_t>(length)};
}

Answer delete_persistent(Command &c) {
    if (!fits(c, kDeleteRequest)) return too_short(kDeleteRequest);
    View r = payload(c);
    // The word at 252 holds the ISID in its low half and must have its top bit set: 0x80000005
    // names ISID 5, while a plain 5 is refused.
    if (r.u16(224) != 24 || (r.u32(252) & 0x80000000u) == 0) return {kStatusFailed, 0, std::nullopt};
    PersistentEntry key;
    key.target = text_at(r, 0, 224);
    key.type = r.u8(227);
    r.get_bytes(228, key.address.data(), key.address.size());
    key.port = r.u16(248);
    key.isid = static_cast<uint16_t>(r.u32(252));
    key.initiator = text_at(r, 256, 224);
    auto &entries = initiator(c).persistent;
    // These are the four fields add_persistent replaces an entry by, so one entry at most should
    // match. Type and initiator are read but not compared.
    auto e = std::find_if(entries.begin(), entries.end(), [&](const PersistentEntry &p) {
        return p.target == key.target && p.address == key.address && p.port == key.port && p.isid == key.isid;
    });
    if (e == entries.end()) return {kStatusNotFound, 0, std::nullopt};
    // The call must come before the erase, which ends the life of the entry that e points to.
    c.sim->entry_changed(*c.adapter, *c.function, *e);
    entries.erase(e);
    // A session that is not open lived on only through its entry's retries.
    std::erase_if(initiator(c).sessions, [&](const Session &s) {
        return (s.state & 1) == 0 && s.target == key.target && s.destination == key.address &&
               s.port == key.port && s.isid == key.isid;
    });
    return {};
}

}  // namespace

void install_iscsi_target_answers(Simulator &sim) {
    sim.answer(6, 0x06, kAnyVersion, fetch_name);
    sim.answer(6, 0x07, kAnyVersion, save_name);
    sim.answer(1, 0x1B, kAnyVersion, qos_get);
    sim.answer(1, 0x1C, kAnyVersion, qos_set);
    sim.answer(2, 0x1C, kAnyVersion, discovery_get);
    sim.answer(2, 0x1D, kAnyVersion, discovery_set);
    sim.answer(6, 0x1E, kAnyVersion, target_ids);
    sim.answer(6, 0x20, kAnyVersion, target_record);
    sim.answer(6, 0x1C, kAnyVersion, delete_persistent);
}

}  // namespace toka::sim
