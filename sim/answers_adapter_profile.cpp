// Profiles as the firmware keeps them: the configured and current views read by 164, edited or replaced
// by 165, the profile list (166), capacities (161), the active and next ids (167, 168) and whether a
// change waits for a reboot (84).
#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_adapter.h"

namespace toka::sim {

namespace {

using codec::View;

constexpr size_t kReadSize = 22620;
constexpr size_t kListSize = 52120;
constexpr size_t kCapSize = 10284;
constexpr size_t kOlderListSize = 18436;

uint16_t pf_of(const std::vector<uint8_t> &d) {
    return d.size() >= 8 ? static_cast<uint16_t>((d[6] | (d[7] << 8)) & 0x3FF) : 0;
}

// The multi-byte fields of a descriptor, each kept whole when an edit sends it all ones.
std::vector<std::pair<size_t, size_t>> fields_of(uint8_t type) {
    switch (type) {
        case 0x50:
            return {{6, 2}, {16, 2}};
        case 0x51:
            return {{6, 2},  {8, 2},  {10, 6}, {18, 2}, {20, 2}, {28, 2}, {32, 2},
                    {36, 2}, {38, 2}, {48, 4}, {52, 4}, {60, 2}, {62, 2}};
        case 0x52:
            return {{6, 2}, {14, 6}, {36, 4}, {40, 4}};
        case 0x53:
            return {{6, 2}, {40, 6}, {56, 4}, {60, 4}};
        default:
            return {{6, 2}};
    }
}

// Applies one edited descriptor to the stored one: an all-ones field, or outside the named fields an
// all-ones byte, keeps what the firmware had.
void apply_edit(std::vector<uint8_t> &stored, const uint8_t *edit, size_t length) {
    // A PCI function edit names the SR-IOV state, and with a pf_state that is not all ones the
    // function's protocol; the rest of the function stays as configured.
    if (stored[0] == 0x50 && stored.size() >= 24 && length >= 24) {
        if (edit[12] != 0xFF) stored[12] = edit[12];
        if (edit[13] != 0xFF) {
            stored[13] = edit[13];
            stored[14] = edit[14];
        }
        return;
    }
    std::vector<bool> covered(stored.size(), false);
    for (auto [at, n] : fields_of(stored[0])) {
        if (at + n > stored.size() || at + n > length) continue;
        bool ones = true;
        for (size_t i = 0; i < n; ++i) ones = ones && edit[at + i] == 0xFF;
        for (size_t i = 0; i < n; ++i) {
            covered[at + i] = true;
            if (!ones) stored[at + i] = edit[at + i];
        }
    }
    for (size_t i = 2; i < stored.size() && i < length; ++i) {
        if (covered[i] || i == 3) continue;
        if (edit[i] != 0xFF) stored[i] = edit[i];
    }
    // Request flags are the writer's, vf_template the firmware's.
    stored[3] = static_cast<uint8_t>((stored[3] & 0x08) | (edit[3] & 0x37 & ~0x08));
}

void put_view(View r, size_t size, const DescriptorList &list, bool include_all) {
    r.fill(0, 0, size);
    size_t at = 4;
    uint16_t count = 0;
    for (const ProfileDescriptor &d : list) {
        if (d.include_all_only && !include_all) continue;
        if (!r.fits(at, d.bytes.size())) break;
        r.put_bytes(at, d.bytes.data(), d.bytes.size());
        at += d.bytes.size();
        ++count;
    }
    r.put_u16(0, count);
}

Answer refused_unknown() {
    return {1, 30, std::nullopt};  // the firmware does not know the command: the channel answers 213
}

// 164 version 1 (version 0 is the older list): byte 1 bits 0-1 the view, bit 2 include-all; byte 0 the
// profile id of view 1.
Answer read_profile(Command &c) {
    Adapter &a = *c.adapter;
    ProfileState &p = adapter_model(a).profile;
    if (a.generation == Generation::Vondrel || c.header.version == 0) return older_profile_list(c);
    if (!p.commands) return refused_unknown();
    if (!fits(c, kReadSize)) return too_short(kReadSize);
    View r(c.payload.data(), kReadSize);
    if (p.raw_reply) {
        r.fill(0, 0, kReadSize);
        r.put_bytes(0, p.raw_reply->data(), std::min(p.raw_reply->size(), kReadSize));
        return {};
    }
    const uint8_t id = r.u8(0), type = r.u8(1) & 0x3;
    const bool include_all = (r.u8(1) & 0x4) != 0;
    switch (type) {
        case 0:
            put_view(r, kReadSize, p.configured, include_all);
            return {};
        case 1: {
            auto it = p.profiles.find(id);
            if (it == p.profiles.end()) return {2, 0, std::nullopt};
            put_view(r, kReadSize, it->second, include_all);
            return {};
        }
        case 2:
            put_view(r, kReadSize, p.current, include_all);
            return {};
        default:
            return {2, 0, std::nullopt};
    }
}

// 165 version 1: byte 3 bit 7 a whole-profile write that replaces the configured view; otherwise each
// descriptor edits the configured descriptor of its type and function.
Answer write_profile(Command &c) {
    Adapter &a = *c.adapter;
    ProfileState &p = adapter_model(a).profile;
    if (!p.commands || a.generation == Generation::Vondrel) return refused_unknown();
    if (!fits(c, 8)) return too_short(8);
    View r(c.payload.data(), c.payload.size());
    const bool whole = (r.u8(3) & 0x80) != 0;
    const uint32_t count = r.u32(4);
    std::vector<std::vector<uint8_t>> sent;
    size_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.fits(at, 2)) return {2, 0, std::nullopt};
        const size_t length = r.u8(at + 1);
        if (length < 2 || !r.fits(at, length)) return {2, 0, std::nullopt};
        sent.emplace_back(c.payload.data() + at, c.payload.data() + at + length);
        at += length;
    }
    if (whole) {
        // Each function's descriptor takes the place of the one it replaces, so that its channels still
        // follow it; the firmware keeps the port and channel descriptors, and the multi-channel
        // descriptor sets the ports' types.
        for (const std::vector<uint8_t> &d : sent) {
            if (d[0] == 0x56) {
                for (ProfileDescriptor &port : p.configured)
                    if (port.bytes.size() > 5 && port.bytes[0] == 0x55 &&
                        d.size() > 52u + (port.bytes[4] & 0x3F))
                        port.bytes[5] = d[52 + (port.bytes[4] & 0x3F)];
                continue;
            }
            if (d[0] != 0x50) continue;
            auto stored =
                std::find_if(p.configured.begin(), p.configured.end(), [&](const ProfileDescriptor &s) {
                    return !s.bytes.empty() && s.bytes[0] == 0x50 && pf_of(s.bytes) == pf_of(d);
                });
            if (stored == p.configured.end()) {
                p.configured.push_back({d, false});
            } else {
                stored->bytes = d;
            }
        }
        p.reset_needed = true;
        return {};
    }
    for (const std::vector<uint8_t> &d : sent) {
        ProfileDescriptor *target = nullptr;
        for (ProfileDescriptor &s : p.configured) {
            if (s.bytes.empty() || s.bytes[0] != d[0]) continue;
            if (d[0] == 0x55 ? (s.bytes[4] & 0x3F) == (d[4] & 0x3F)
                             : pf_of(s.bytes) == pf_of(d) && (s.bytes[3] & 0x08) == 0) {
                target = &s;
                break;
            }
        }
        if (target == nullptr) return {2, 0, std::nullopt};
        apply_edit(target->bytes, d.data(), d.size());
    }
    p.reset_needed = true;
    return {};
}

// 166: u32 count, then 516-byte descriptors {id, -, index, -, description}.
Answer profile_list(Command &c) {
    ProfileState &p = adapter_model(*c.adapter).profile;
    if (!p.commands) return refused_unknown();
    if (!fits(c, kListSize)) return too_short(kListSize);
    View r(c.payload.data(), kListSize);
    r.fill(0, 0, kListSize);
    r.put_u32(0, static_cast<uint32_t>(p.list.size()));
    for (size_t i = 0; i < p.list.size(); ++i) {
        const size_t at = 4 + 516 * i;
        if (!r.fits(at, 516)) break;
        r.put_u8(at, p.list[i].first);
        r.put_u8(at + 2, static_cast<uint8_t>(i));
        r.put_text(at + 4, 512, p.list[i].second.c_str());
    }
    return {};
}

// 161 version 1: byte 0 the profile id; u32 count, then {type, length} descriptors of 8 bytes.
Answer profile_capacities(Command &c) {
    ProfileState &p = adapter_model(*c.adapter).profile;
    if (!p.commands) return refused_unknown();
    if (!fits(c, kCapSize)) return too_short(kCapSize);
    View r(c.payload.data(), kCapSize);
    const uint8_t id = r.u8(0);
    r.fill(0, 0, kCapSize);
    if (p.raw_capacities) {
        r.put_bytes(0, p.raw_capacities->data(), std::min(p.raw_capacities->size(), kCapSize));
        return {};
    }
    auto it = p.capacities.find(id);
    if (it == p.capacities.end()) return {};
    r.put_u32(0, static_cast<uint32_t>(it->second.size()));
    for (size_t i = 0; i < it->second.size(); ++i) {
        r.put_u8(4 + 8 * i, it->second[i]);
        r.put_u8(4 + 8 * i + 1, 8);
    }
    return {};
}

Answer active_profile(Command &c) {
    ProfileState &p = adapter_model(*c.adapter).profile;
    if (!p.commands) return refused_unknown();
    if (!fits(c, 4)) return too_short(4);
    View r(c.payload.data(), 4);
    r.put_u16(0, p.active_id);
    r.put_u16(2, p.next_id);
    return {};
}

// 168: byte 0 the next profile, or with byte 3 bit 7 the factory profile; the configured view follows.
Answer set_active_profile(Command &c) {
    ProfileState &p = adapter_model(*c.adapter).profile;
    if (!p.commands) return refused_unknown();
    if (!fits(c, 4)) return too_short(4);
    View r(c.payload.data(), 4);
    const uint8_t id = (r.u8(3) & 0x80) ? p.factory_id : r.u8(0);
    p.next_id = id;
    auto it = p.profiles.find(id);
    if (it != p.profiles.end()) p.configured = it->second;
    p.reset_needed = true;
    return {};
}

Answer reset_needed(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    c.payload[0] = adapter_model(*c.adapter).profile.reset_needed ? 1 : 0;
    return {};
}

}  // namespace

// 164 version 0 (and every 164 on Vondrel): the older common profile list.
Answer older_profile_list(Command &c) {
    ProfileState &p = adapter_model(*c.adapter).profile;
    if (c.adapter->generation != Generation::Vondrel) return refused_unknown();
    if (!fits(c, kOlderListSize)) return too_short(kOlderListSize);
    View r(c.payload.data(), kOlderListSize);
    r.fill(0, 0, kOlderListSize);
    r.put_bytes(0, p.older_list.data(), std::min(p.older_list.size(), kOlderListSize));
    return {};
}

void install_adapter_profile_answers(Simulator &sim) {
    // One answer for every header version, so that a suite answering a command in any version (the
    // wrapper suite answers every command) replaces it.
    sim.answer(1, 0xA4, kAnyVersion, read_profile);
    sim.answer(1, 0xA5, kAnyVersion, write_profile);
    sim.answer(1, 0xA6, kAnyVersion, profile_list);
    sim.answer(1, 0xA1, kAnyVersion, profile_capacities);
    sim.answer(1, 0xA7, kAnyVersion, active_profile);
    sim.answer(1, 0xA8, kAnyVersion, set_active_profile);
    sim.answer(1, 0x54, kAnyVersion, reset_needed);
}

}  // namespace toka::sim
