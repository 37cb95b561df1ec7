// SendTargets discovery: the discovery login to a portal of the service, the SendTargets request and its
// continuation, and the discovery session's logout.
#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"

namespace toka::sim {

namespace {

using codec::View;

// An entry header is the 4-byte portal count plus the 224-byte name, which makes 228; the portals
// follow it at 32 bytes each.
constexpr size_t kBuffer = 64000, kText = 8, kEntryHeader = 228, kAddress = 32;
constexpr uint8_t kStatusFailed = 1, kStatusPartial = 4;
constexpr uint16_t kAdditionalUnreachable = 19, kAdditionalClosed = 18;

SendTargetsService &service(Command &c) {
    return c.function->sendtargets;
}

// The answer of targets [first, first + count) of the portal; the bytes a misbehaving target sends
// instead when it has them.
void put_answer(View &r, const SendTargetsPortal &p, size_t first, size_t count) {
    // This wipes the request as well, since both share the payload, so callers must read its
    // fields before they get here.
    r.fill(0, 0, kBuffer);
    if (p.raw_answer) {
        r.put_bytes(0, p.raw_answer->data(), std::min(p.raw_answer->size(), kBuffer));
        return;
    }
    size_t at = 4, put = 0;
    for (size_t n = first; n < first + count && n < p.targets.size(); ++n) {
        const DiscoveredTarget &t = p.targets[n];
        // A target without portals still takes one address slot: 228 + 32 = 260 bytes for none or
        // one, 292 for two.
        const size_t stride = kEntryHeader + kAddress * std::max<size_t>(t.portals.size(), 1);
        // Only whole entries go out. One that does not fit is left out of the count at 0, so the
        // next page starts with it.
        if (at + stride > kBuffer) break;
        r.put_u32(at, static_cast<uint32_t>(t.portals.size()));
        r.put_text(at + 4, 224, t.name.c_str());
        for (size_t a = 0; a < t.portals.size(); ++a) {
            View e = r.sub(at + kEntryHeader + kAddress * a, kAddress);
            e.put_u8(3, t.portals[a].type);
            e.put_bytes(4, t.portals[a].address.data(), 16);
            e.put_u16(24, t.portals[a].port);
            e.put_u32(28, t.portals[a].group_tag);
        }
        at += stride;
        ++put;
    }
    r.put_u32(0, static_cast<uint32_t>(put));
}

// Answers the next page of the session's portal: status 31 while targets remain.
Answer answer_page(Command &c, SendTargetsService::Open &open, size_t wanted) {
    const SendTargetsPortal &p = service(c).portals.at(open.portal);
    View r(c.payload.data(), kBuffer);
    // A portal page of 0 sets no limit of its own; otherwise the smaller of the page and the
    // wanted count applies.
    const size_t count = std::min(wanted, p.page == 0 ? p.targets.size() : p.page);
    put_answer(r, p, open.answered, count);
    // Advances by the count actually written, not the count asked for. With 5 targets and a page
    // of 2, answered goes 2, 4, 5, and only the last answer is not partial.
    open.answered += r.u32(0);
    if (!p.raw_answer && open.answered < p.targets.size()) return {kStatusPartial, 0, kBuffer};
    return {};
}

Answer sendtargets(Command &c) {
    if (!fits(c, kBuffer)) return too_short(kBuffer);
    View r(c.payload.data(), kBuffer);
    SendTargetsService &s = service(c);
    auto open = s.sessions.find(r.u32(0));
    if (open == s.sessions.end() || r.u32(4) != 1) return {kStatusFailed, kAdditionalClosed, std::nullopt};
    char text[256] = {};
    r.get_text(kText, 256, text, sizeof text);
    s.portals.at(open->second.portal).requests.emplace_back(text);
    // A new request starts again at the first target, even if an earlier one on this session was
    // left half read.
    open->second.answered = 0;
    return answer_page(c, open->second, SIZE_MAX);
}

Answer sendtargets_info(Command &c) {
    if (c.adapter->generation != Generation::Ferrox) return {kStatusFailed, 0, std::nullopt};
    if (!fits(c, kBuffer)) return too_short(kBuffer);
    View r(c.payload.data(), kBuffer);
    SendTargetsService &s = service(c);
    // Recorded before the checks below, so a refused continuation is listed too.
    s.continuations.push_back({r.u16(0), r.u16(2)});
    if (r.u32(4) != 2 || s.sessions.empty()) return {kStatusFailed, kAdditionalClosed, std::nullopt};
    // The request names no session: the firmware continues the one discovery it has open.
    return answer_page(c, s.sessions.rbegin()->second, r.u16(2));
}

}  // namespace

Answer open_discovery_session(Command &c, const Address &address, uint16_t port) {
    SendTargetsService &s = service(c);
    auto p = std::find_if(s.portals.begin(), s.portals.end(),
                          [&](const SendTargetsPortal &x) { return x.address == address && x.port == port; });
    if (p == s.portals.end()) return {kStatusFailed, kAdditionalUnreachable, std::nullopt};
    const uint32_t handle = s.next_session++;
    // The session keeps the portal's index, so portals must not be removed or reordered while it
    // is open.
    s.sessions[handle] = {static_cast<size_t>(p - s.portals.begin()), 0};
    ++s.logins;
    View r(c.payload.data(), c.payload.size());
    r.fill(0, 0, 616);
    r.put_u32(0, handle);
    r.put_u8(4, p->carries_text ? 1 : 0);
    return {};
}

bool end_discovery_session(Command &c, uint32_t handle) {
    SendTargetsService &s = service(c);
    // An unknown or already closed handle returns false and leaves the logout count alone.
    if (s.sessions.erase(handle) == 0) return false;
    ++s.logouts;
    return true;
}

void install_iscsi_discovery_answers(Simulator &sim) {
    sim.answer(6, 0x21, kAnyVersion, sendtargets);
    sim.answer(6, 0x22, kAnyVersion, sendtargets_info);
}

}  // namespace toka::sim
