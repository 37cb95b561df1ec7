// Link reconfiguration (201, 202), ARI settings (94, 95) and the factory profile request (169).
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_adapter.h"

namespace toka::sim {

namespace {

using codec::View;

FactoryState &factory(Command &c) {
    return adapter_model(*c.adapter).factory;
}

// 201: active and next id at 0 and 2, the count at 4, 36-byte descriptors {-, -, -, id, text} from 8.
Answer link_reconfig_get(Command &c) {
    constexpr size_t kSize = 1196;
    if (!fits(c, kSize)) return too_short(kSize);
    LinkConfigurations &l = factory(c).links;
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u8(0, l.active);
    r.put_u8(2, l.next);
    r.put_u32(4, static_cast<uint32_t>(l.claimed_count ? *l.claimed_count
                                                       : static_cast<int32_t>(l.offered.size())));
    for (size_t i = 0; i < l.offered.size() && 8 + 36 * (i + 1) <= kSize; ++i) {
        r.put_u8(8 + 36 * i + 3, l.offered[i].first);
        r.put_text(8 + 36 * i + 4, 32, l.offered[i].second.c_str());
    }
    return {};
}

// 202: byte 0 the next id, or with byte 3 bit 7 the factory configuration.
Answer link_reconfig_set(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    LinkConfigurations &l = factory(c).links;
    l.next = (c.payload[3] & 0x80) ? l.factory : c.payload[0];
    adapter_model(*c.adapter).profile.reset_needed = true;
    return {};
}

Answer ari_get(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    AriSettings &a = factory(c).ari;
    if (!a.supported) return {1, 30, std::nullopt};
    c.payload[0] = a.next;
    c.payload[1] = a.ipl;
    c.payload[2] = a.active;
    c.payload[3] = a.changeable ? 0x80 : 0;
    return {};
}

// 95: byte 0 the next highest number, or with byte 3 bit 7 the adapter's default.
Answer ari_set(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    AriSettings &a = factory(c).ari;
    if (!a.supported) return {1, 30, std::nullopt};
    if (!a.changeable) return {2, 0, std::nullopt};
    a.next = (c.payload[3] & 0x80) ? a.default_max : c.payload[0];
    return {};
}

// 169 version 1: byte 0 the profile, byte 1 set for the active one. Status 30 is the firmware's "done,
// reboot now", which the channel maps to 55.
Answer factory_profile(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    if (c.function->virtual_function) return privilege_refused();
    FactoryState &f = factory(c);
    f.factory_requests.push_back({c.payload[0], c.payload[1], c.payload[2], c.payload[3]});
    return f.reboot_at_once ? Answer{30, 0, std::nullopt} : Answer{};
}

}  // namespace

void install_adapter_factory_answers(Simulator &sim) {
    sim.answer(1, 0xC9, kAnyVersion, link_reconfig_get);
    sim.answer(1, 0xCA, kAnyVersion, link_reconfig_set);
    sim.answer(1, 0x5E, kAnyVersion, ari_get);
    sim.answer(1, 0x5F, kAnyVersion, ari_set);
    sim.answer(1, 0xA9, kAnyVersion, factory_profile);
}

}  // namespace toka::sim
