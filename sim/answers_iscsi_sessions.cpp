// The iSCSI initiator's logins and sessions: the add-persistent-target and login commands judged by
// each portal's login policy, the session table with ISID reinstatement, the active list, the session
// record, logout, the boot flag and the session configuration that carries the extended timeout.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "toka/login_options.h"

namespace toka::sim {

namespace {

using codec::View;

// A session record is 1164 bytes: the connection part starts at 492 and takes 672.
constexpr size_t kRequest = 1420, kRecord = 1164, kBootFlag = 528, kConfigWrite = 280;
constexpr uint8_t kStatusFailed = 1, kStatusNotFound = 31, kStatusIoPending = 49;
constexpr uint16_t kAdditionalUnreachable = 19, kAdditionalAuth = 44, kAdditionalNoTarget = 46,
                   kAdditionalCrc = 100, kAdditionalClosed = 18;

// A secret as sent: its bytes up to the length the record gives, at most 16.
std::string secret_at(View &c, size_t field, size_t length_field) {
    // The length comes from the request, so it is capped before it sizes the read: a claimed 40
    // still reads 16 bytes.
    const size_t n = std::min<size_t>(c.u16(length_field), 16);
    std::string s(n, '\0');
    c.get_bytes(field, s.data(), n);
    return s;
}

struct Request {
    std::string target, initiator;
    uint8_t type = 1;
    Address address{};
    uint16_t port = 0;
    uint32_t flags = 0;
    uint16_t isid = 0;
    uint32_t eto = 0;
};

// Turns the fixed offsets of the 1420-byte request into fields. The callers check or build that
// size first, and the login options stay in the view, where judge and open_session read them from
// 528 on.
Request decode(View &r) {
    Request q;
    q.target = text_at(r, 0, 224);
    q.type = r.u8(227);
    r.get_bytes(228, q.address.data(), q.address.size());
    q.port = r.u16(248);
    q.flags = r.u32(508);
    q.eto = r.u32(520);
    q.isid = r.u16(524);
    q.initiator = text_at(r, 1128, 224);
    return q;
}

// Address and port must both match. Null means that no policy was set for the portal, which judge
// takes as leave to log in.
const LoginPolicy *policy_for(const IscsiInitiator &i, const Request &q) {
    for (const auto &[portal, policy] : i.policies)
        if (portal.first == q.address && portal.second == q.port) return &policy;
    return nullptr;
}

// The value 1 asks for the digest. Required refuses anything else, Forbidden refuses 1, and a
// policy with neither accepts what was sent.
bool digest_ok(LoginPolicy::Digest want, uint8_t sent) {
    return !(want == LoginPolicy::Digest::Required && sent != 1) &&
           !(want == LoginPolicy::Digest::Forbidden && sent == 1);
}

// What the portal answers the login options of the request; status 0 when it lets the login in.
Answer judge(IscsiInitiator &i, View &r, const Request &q) {
    const LoginPolicy *p = policy_for(i, q);
    if (p == nullptr) return {};
    // The order of the checks decides which error is reported when several apply: reachability,
    // then the target, then CHAP, then the digests. A request with a wrong secret and a wrong
    // digest gets the authentication error.
    if (p->unreachable) return {kStatusFailed, kAdditionalUnreachable, std::nullopt};
    if (p->no_such_target) return {kStatusFailed, kAdditionalNoTarget, std::nullopt};
    View o = r.sub(528, TOKA_LO_SIZE);
    View c = o.sub(TOKA_LO_CONNECTION, TOKA_LO_CONNECTION_SIZE);
    const bool chap = c.u8(TOKA_LOC_CHAP_ENABLED) == 1;
    const bool mutual = c.u32(TOKA_LOC_MUTUAL_CHAP) == 1;
    const Answer auth{kStatusFailed, kAdditionalAuth, std::nullopt};
    if (p->chap == LoginPolicy::Chap::Required && !chap) return auth;
    if (p->chap == LoginPolicy::Chap::None && chap) return auth;
    // Credentials are compared when the request turns CHAP on, so a policy that neither requires
    // nor bars it lets a login without CHAP through but still refuses a wrong secret.
    if (chap) {
        if (text_at(c, TOKA_LOC_TARGET_CHAP_NAME, 256) != p->target_user ||
            secret_at(c, TOKA_LOC_TARGET_SECRET, TOKA_LOC_TARGET_SECRET_LEN) != p->target_secret)
            return auth;
        // Mutual CHAP is checked inside the CHAP branch. A request that offers it to a portal that
        // does not ask for it is not refused for that.
        if (p->mutual &&
            (!mutual || text_at(c, TOKA_LOC_INITIATOR_CHAP_NAME, 256) != p->initiator_user ||
             secret_at(c, TOKA_LOC_INITIATOR_SECRET, TOKA_LOC_INITIATOR_SECRET_LEN) != p->initiator_secret))
            return auth;
    }
    if (!digest_ok(p->header, c.u8(TOKA_LOC_HEADER_DIGEST)) ||
        !digest_ok(p->data, c.u8(TOKA_LOC_DATA_DIGEST)))
        return {kStatusFailed, kAdditionalCrc, std::nullopt};
    return {};
}

// The request of an add-persistent-target or a login as the firmware takes it in: decoded, with what the
// portal it names answers its login options.
struct Judged {
    Request q;
    Answer verdict;
};
Judged take_in(IscsiInitiator &i, View &r) {
    Judged j{decode(r), {}};
    // Judging needs the decoded address and port to find the policy, so the verdict is filled in
    // after the request.
    j.verdict = judge(i, r, j.q);
    return j;
}

// A target of the firmware's list, with a portal (a persistent entry's or a boot target's).
void add_known_target(IscsiInitiator &i, const std::string &name, uint8_t type, const Address &address,
                      uint16_t port) {
    auto known = std::find_if(i.targets.begin(), i.targets.end(),
                              [&](const KnownTarget &t) { return t.name == name; });
    if (known == i.targets.end()) {
        KnownTarget t;
        // Ids follow the size of the list: the first target gets 0x100 and the third 0x102. They
        // stay distinct as long as targets are appended and the list is cleared as a whole.
        t.id = 0x100 + static_cast<uint32_t>(i.targets.size());
        t.name = name;
        i.targets.push_back(t);
        // The push may have invalidated the iterator, so it is taken again before the portals are
        // looked at.
        known = i.targets.end() - 1;
    }
    // A portal the target already has is not added twice, so the same entry can be passed in again
    // without changing the list.
    if (std::none_of(known->portals.begin(), known->portals.end(),
                     [&](const TargetPortal &p) { return p.address == address && p.port == port; })) {
        TargetPortal portal;
        portal.type = type == 16 ? 0x10 : kIpv4;
        portal.address = address;
        portal.port = port;
        known->portals.push_back(portal);
    }
}

// The initiator name is not compared: an entry covers a session by target, address, port and ISID.
bool persistent_entry(const IscsiInitiator &i, const Session &s) {
    return std::any_of(i.persistent.begin(), i.persistent.end(), [&](const PersistentEntry &p) {
        return p.target == s.target && p.address == s.destination && p.port == s.port && p.isid == s.isid;
    });
}

// Opens the session of the request, or reinstates the one of the same target, initiator and ISID.
Session &open_session(IscsiInitiator &i, View &r, const Request &q, bool by_login) {
    // The portal is not part of the key, so a login to the same target through another address
    // with the same initiator and ISID takes over the existing session and moves it there.
    auto s = std::find_if(i.sessions.begin(), i.sessions.end(), [&](const Session &x) {
        return x.target == q.target && x.initiator == q.initiator && x.isid == q.isid;
    });
    if (s == i.sessions.end()) {
        Session fresh;
        // Handles are given out here alone, so a reinstated session keeps both of its handles
        // while it gets a new TSIH below. Session handle 3 goes with connection handle 0x8003.
        fresh.handle = i.next_session++;
        fresh.connection_handle = 0x8000 + fresh.handle;
        i.sessions.push_back(fresh);
        s = i.sessions.end() - 1;
    }
    s->target = q.target;
    s->initiator = q.initiator;
    s->isid = q.isid;
    s->type = q.type;
    s->destination = q.address;
    s->port = q.port;
    s->state = 1;
    s->tsih = i.next_tsih++;
    // The options are copied from the request at once, because login reuses the same buffer for
    // its reply.
    r.get_bytes(528, s->session_options.data(), s->session_options.size());
    r.get_bytes(548, s->connection_options.data(), s->connection_options.size());
    // The boot bit comes with the request; a session no persistent entry covers reports itself not
    // persistent (bit 0).
    s->flags = q.flags & 0x100;
    // The flags were just rebuilt from the request, so a value stored by boot_flag does not
    // outlive a reinstatement. Request flags of 0x110 give 0x100 with a matching entry and 0x101
    // without one.
    if (!persistent_entry(i, *s) || (by_login && i.logins_not_persistent)) s->flags |= 1;
    return *s;
}

Answer add_persistent(Command &c) {
    if (!fits(c, kRequest)) return too_short(kRequest);
    View r = payload(c);
    IscsiInitiator &i = initiator(c);
    const auto [q, verdict] = take_in(i, r);
    const LoginPolicy *p = policy_for(i, q);
    // A portal that does not judge persistent entries lets a refused one be stored all the same;
    // the verdict then just keeps the session from being opened below.
    if (verdict.status != 0 && p != nullptr && p->judge_persistent) return verdict;
    PersistentEntry e;
    e.target = q.target;
    e.type = q.type;
    e.address = q.address;
    e.port = q.port;
    e.isid = q.isid;
    e.initiator = q.initiator;
    e.flags = q.flags;
    r.get_bytes(528, e.login_options.data(), e.login_options.size());
    // An entry with the same target, address, port and ISID is replaced, not doubled, and the new
    // one goes to the end of the list.
    std::erase_if(i.persistent, [&](const PersistentEntry &p) {
        return p.target == e.target && p.address == e.address && p.port == e.port && p.isid == e.isid;
    });
    i.persistent.push_back(e);
    c.sim->entry_changed(*c.adapter, *c.function, e);
    add_known_target(i, q.target, q.type, q.address, q.port);
    // The firmware logs a persistent entry in by itself, when the portal lets it.
    if (verdict.status == 0) open_session(i, r, q, false);
    return {};
}

Answer login(Command &c) {
    if (!fits(c, kRequest)) return too_short(kRequest);
    View r = payload(c);
    IscsiInitiator &i = initiator(c);
    const auto [q, verdict] = take_in(i, r);
    if (verdict.status != 0) return verdict;
    // Discovery logins branch off after the verdict, so the portal's policy applies to them too,
    // but they get no entry in the normal session table.
    if (q.flags & 0x10) return open_discovery_session(c, q.address, q.port);
    Session &s = open_session(i, r, q, true);
    // The reply overwrites the request in place. It may be cleared here because the session
    // already holds what it needs from it.
    r.fill(0, 0, 616);
    r.put_u32(0, s.handle);
    r.put_u32(4, s.state);
    r.put_u32(8, s.connection_handle);
    r.put_bytes(16, s.session_options.data(), s.session_options.size());
    r.put_bytes(36, s.connection_options.data(), s.connection_options.size());
    return {};
}

Answer active_sessions(Command &c) {
    const IscsiInitiator &i = initiator(c);
    // The size follows the real list, so three sessions need 20 bytes. A claimed_session_count
    // changes the number at 0 and neither the handles nor the size.
    const size_t needed = 8 + 4 * i.sessions.size();
    if (!fits(c, needed)) return too_short(static_cast<uint32_t>(needed));
    View r = payload(c);
    r.put_u32(0, i.claimed_session_count.value_or(static_cast<uint32_t>(i.sessions.size())));
    for (size_t n = 0; n < i.sessions.size(); ++n) r.put_u32(8 + 4 * n, i.sessions[n].handle);
    return Answer{0, 0, static_cast<uint32_t>(needed)};
}

Session *session_of(IscsiInitiator &i, uint32_t handle) {
    // A driver walking the session list asks for the records in the list's order: the one after the last
    // found is looked at first.
    static const IscsiInitiator *last_initiator = nullptr;
    static size_t last = 0;
    // The remembered position is a hint that is checked against the present list. After a logout
    // has shifted the sessions, the bounds or the handle do not match and the full search below
    // takes over, or the match is a right one. The initiator pointer is compared and not followed.
    if (last_initiator == &i && last + 1 < i.sessions.size() && i.sessions[last + 1].handle == handle)
        return &i.sessions[++last];
    auto s = std::find_if(i.sessions.begin(), i.sessions.end(),
                          [&](const Session &x) { return x.handle == handle; });
    if (s == i.sessions.end()) return nullptr;
    last_initiator = &i;
    last = static_cast<size_t>(s - i.sessions.begin());
    // The pointer leads into the session list, so it must not be kept across a login or logout,
    // which can move the elements.
    return &*s;
}

Answer a_session(Command &c) {
    if (!fits(c, kRecord)) return too_short(kRecord);
    View r = payload(c);
    // The handle has to be read before the fill below clears it.
    Session *s = session_of(initiator(c), r.u32(0));
    if (s == nullptr) return {kStatusFailed, kAdditionalClosed, std::nullopt};
    r.fill(0, 0, kRecord);
    r.put_u32(0, s->handle);
    r.put_u32(4, s->state);
    // The session stores the last two bytes of the ISID, and the first four are fixed: 0x0102
    // gives 40 00 01 37 01 02.
    const uint8_t isid[6] = {
        0x40, 0x00, 0x01, 0x37, static_cast<uint8_t>(s->isid >> 8), static_cast<uint8_t>(s->isid)};
    r.put_bytes(8, isid, sizeof isid);
    r.put_u16(14, s->tsih);
    r.put_u32(16, s->flags);
    r.put_u16(20, initiator(c).connection_count.value_or(1));
    // Into the fields the fill zeroed: a text as put_text writes it, without zeroing its field again.
    const auto text = [&](size_t at, const std::string &t) {
        // At most 223 bytes are copied, so the last byte of the 224-byte field stays zero and ends
        // the text.
        r.put_bytes(at, t.c_str(), strnlen(t.c_str(), 223));
    };
    text(24, s->target);
    text(248, s->initiator);
    r.put_bytes(472, s->session_options.data(), s->session_options.size());
    View e = r.sub(492, 672);
    e.put_u32(0, s->connection_handle);
    e.put_u32(4, s->connection_flags);
    e.put_u16(8, s->source_port);
    e.put_u16(10, s->port);
    e.put_u16(12, s->redirect_port);
    e.put_u16(14, s->cid);
    e.put_u8(23, 1);
    // The connection leaves from the function's IPv4 address.
    Address source = ipv4(192, 168, c.function->bus, static_cast<uint8_t>(20 + c.function->function));
    for (const IpRecord &own : c.function->net.addresses)
        if (own.type == kIpv4) {
            source = own.address;
            break;
        }
    e.put_bytes(24, source.data(), source.size());
    e.put_u8(47, s->type);
    e.put_bytes(48, s->destination.data(), s->destination.size());
    e.put_u8(71, s->type);
    e.put_bytes(72, s->redirect.data(), s->redirect.size());
    e.put_bytes(92, s->connection_options.data(), s->connection_options.size());
    return {};
}

Answer logout(Command &c) {
    if (!fits(c, 4)) return too_short(4);
    IscsiInitiator &i = initiator(c);
    // A planned failure comes before the handle is read, so the session stays and a repeated
    // logout can succeed once the count is used up.
    if (i.failing_logouts > 0) {
        --i.failing_logouts;
        return {kStatusIoPending, 0, std::nullopt};
    }
    const uint32_t handle = payload(c).u32(0);
    // Discovery sessions are tried first because they are not in the list searched below. A handle
    // found in neither place gives the not-found status, which is also what a second logout of the
    // same session gets.
    if (end_discovery_session(c, handle)) return {};
    if (session_of(i, handle) == nullptr) return {kStatusNotFound, 0, std::nullopt};
    std::erase_if(i.sessions, [&](const Session &s) { return s.handle == handle; });
    return {};
}

Answer boot_flag(Command &c) {
    if (!fits(c, kBootFlag)) return too_short(kBootFlag);
    View r = payload(c);
    Session *s = session_of(initiator(c), r.u32(0));
    if (s == nullptr) return {kStatusFailed, kAdditionalClosed, std::nullopt};
    // The whole flag word is replaced, so the caller must send back the bits it wants to keep, bit
    // 0 among them.
    s->flags = r.u32(4);
    return {};
}

// The session configuration: the extended timeout at 4, and fields the firmware wants back as they are.
Answer session_config(Command &c) {
    IscsiInitiator &i = initiator(c);
    const size_t size = i.session_config_size;
    if (!fits(c, size)) return too_short(static_cast<uint32_t>(size));
    View r = payload(c);
    Session *s = session_of(i, r.u32(0));
    if (s == nullptr) return {kStatusFailed, kAdditionalClosed, std::nullopt};
    // The fixed values make the bytes easy to recognise when a caller carries them over into its
    // write. The last one ends at 276, so the configured size has to reach that far.
    r.put_u32(4, s->eto);
    r.put_u8(8, 0x11);
    r.put_u32(12, 0x22334455);
    for (size_t n = 0; n < 32; ++n) r.put_u8(240 + n, static_cast<uint8_t>(0xA0 + n));
    r.put_u32(272, 0x66778899);
    return Answer{0, 0, static_cast<uint32_t>(size)};
}

Answer set_session_config(Command &c) {
    if (!fits(c, kConfigWrite)) return too_short(kConfigWrite);
    View r = payload(c);
    Session *s = session_of(initiator(c), r.u32(0));
    // The write has its own layout: the 1 at offset 4 selects the timeout, which follows at 8,
    // while the read above returns it at 4.
    if (s == nullptr || r.u32(4) != 1) return {kStatusFailed, 0, std::nullopt};
    s->eto = r.u32(8);
    return {};
}

// The attributes of the listed sessions, one entry of 1,276 bytes each, in the order asked; a closed
// session among them fails the whole request.
Answer session_attributes(Command &c) {
    constexpr size_t kEntry = 1276, kHandles = 8;
    if (!fits(c, kHandles)) return too_short(kHandles);
    View r = payload(c);
    if (r.u32(0) != 0xA1B2C3D4u) return {kStatusFailed, 0, std::nullopt};
    const uint32_t n = r.u32(4);
    // The payload must hold the reply as well as the handle list: two sessions take 2,552 bytes.
    if (n * kEntry > c.payload.size() || kHandles + 4 * size_t{n} > c.payload.size())
        return {kStatusFailed, 0, std::nullopt};
    // The reply entries lie over the handle list, so the handles are copied out before the buffer
    // is cleared.
    std::vector<uint32_t> handles(n);
    for (uint32_t k = 0; k < n; ++k) handles[k] = r.u32(kHandles + 4 * k);
    IscsiInitiator &i = initiator(c);
    r.fill(0, 0, c.payload.size());
    for (uint32_t k = 0; k < n; ++k) {
        const Session *s = session_of(i, handles[k]);
        // A session with state bit 0x20 set counts as closed although it is still in the list.
        if (s == nullptr || (s->state & 0x20) != 0) return {kStatusFailed, kAdditionalClosed, std::nullopt};
        View e = r.sub(k * kEntry, kEntry);
        e.put_u32(8, s->handle);
        e.put_u32(12, 1);
        e.put_text(48, 32, s->alias.c_str());
        e.put_u32(80, s->counters.commands);
        e.put_u32(84, s->counters.responses);
        // The 64-bit counters are split with the low half first: 0x100000002 becomes 2 and then 1.
        e.put_u32(88, static_cast<uint32_t>(s->counters.sent_octets));
        e.put_u32(92, static_cast<uint32_t>(s->counters.sent_octets >> 32));
        e.put_u32(96, static_cast<uint32_t>(s->counters.received_octets));
        e.put_u32(100, static_cast<uint32_t>(s->counters.received_octets >> 32));
        e.put_u32(104, s->counters.digest_errors);
        e.put_u32(108, s->counters.timeouts);
    }
    // The count shares the first eight bytes of entry 0, which the loop leaves free by starting
    // its fields at 8.
    r.put_u32(4, n);
    return {};
}

}  // namespace

void rebuild_targets(const Adapter &adapter, Function &f) {
    IscsiInitiator &i = f.initiator;
    // The list is built anew, so ids start again at 0x100, with the persistent entries ahead of
    // the boot targets. A target that was in the list before may get another id.
    i.targets.clear();
    for (const PersistentEntry &e : i.persistent) add_known_target(i, e.target, e.type, e.address, e.port);
    // The boot targets the boot firmware finds in the port's region 3 (a region as the library writes
    // it: a 16-byte header with the TLV area's length at 4, then type, length and value entries).
    char name[104];
    std::snprintf(name, sizeof name, "/iscsidata/Port%x/Instance0/Region3", f.port);
    const auto region = adapter.maintenance.objects.find(name);
    if (region == adapter.maintenance.objects.end() || region->second.size() < 16) return;
    const std::vector<uint8_t> &bytes = region->second;
    View r(const_cast<uint8_t *>(bytes.data()), bytes.size());
    // The length in the header is capped at what the region really holds, so the walk stays inside
    // the bytes.
    const size_t area = std::min<size_t>(r.u32(4), bytes.size() - 16);
    // An entry needs at least its 3-byte head. In a seeded region the area is 4: the entry at 16
    // has length 1, the walk moves to 20, and 23 is past the end, so it stops.
    for (size_t at = 16; at + 3 <= 16 + area;) {
        const uint8_t type = r.u8(at);
        const size_t length = r.u16(at + 1);
        if (at + 3 + length > 16 + area) break;
        if ((type == 3 || type == 4) && length >= 27) {
            const bool v6 = r.u8(at + 23) == 1;
            const size_t address_length = v6 ? 16 : 4;
            const size_t target_length = r.u8(at + 24);
            // Offsets count from the entry's head and length does not, hence the 3. An IPv4
            // address and a 20-byte name need 27 + 4 + 20 = 51, so a length of at least 48.
            if (27 + address_length + target_length <= length + 3) {
                // An IPv4 address fills four bytes and the rest stay zero, which matters because
                // portals are compared over the whole array.
                Address address{};
                r.get_bytes(at + 27, address.data(), address_length);
                std::string target(reinterpret_cast<const char *>(bytes.data() + at + 27 + address_length),
                                   target_length);
                add_known_target(i, target, v6 ? 16 : 1, address, r.u16(at + 21));
            }
        }
        at += 3 + length;
    }
}

void log_in_persistent_entries(Function &f) {
    IscsiInitiator &i = f.initiator;
    for (const PersistentEntry &e : i.persistent) {
        // The entry as an add-persistent-target request carries it.
        std::vector<uint8_t> bytes(kRequest, 0);
        View r(bytes.data(), bytes.size());
        r.put_text(0, 224, e.target.c_str());
        r.put_u16(224, 24);
        r.put_u8(227, e.type);
        r.put_bytes(228, e.address.data(), e.address.size());
        r.put_u16(248, e.port);
        r.put_u32(508, e.flags);
        r.put_u32(520, 0xFFFFFFFFu);
        r.put_u16(524, e.isid);
        r.put_bytes(528, e.login_options.data(), e.login_options.size());
        r.put_text(1128, 224, e.initiator.c_str());
        const Request q = decode(r);
        // A refused entry stays in the list without a session. Passing false keeps
        // logins_not_persistent from marking these sessions.
        if (judge(i, r, q).status == 0) open_session(i, r, q, false);
    }
}

void seed_iscsi_regions(Adapter &adapter) {
    for (const Function &f : adapter.functions) {
        if (f.kind != Kind::Iscsi) continue;
        for (int region : {2, 3}) {
            char name[104];
            std::snprintf(name, sizeof name, "/iscsidata/Port%x/Instance0/Region%d", f.port, region);
            // The boot firmware's own entry (type 1, one byte), which the library keeps as it finds it.
            std::vector<uint8_t> bytes(20, 0);
            View h(bytes.data(), bytes.size());
            h.put_u32(0, 1);
            h.put_u32(4, 4);
            h.put_u8(16, 1);
            h.put_u16(17, 1);
            h.put_u8(19, 1);
            // The assignment replaces a region already stored under this name, so seeding again
            // discards what was written to it.
            adapter.maintenance.objects[name] = bytes;
        }
    }
}

void install_iscsi_session_answers(Simulator &sim) {
    sim.answer(6, 0x1B, kAnyVersion, add_persistent);
    sim.answer(6, 0x17, kAnyVersion, login);
    sim.answer(6, 0x1D, kAnyVersion, active_sessions);
    sim.answer(6, 0x0E, kAnyVersion, a_session);
    sim.answer(6, 0x18, kAnyVersion, logout);
    sim.answer(6, 0x35, kAnyVersion, boot_flag);
    sim.answer(6, 0x10, kAnyVersion, session_config);
    sim.answer(6, 0x11, kAnyVersion, set_session_config);
    sim.answer(6, 0x30, kAnyVersion, session_attributes);
}

}  // namespace toka::sim
