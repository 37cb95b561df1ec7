// Reading the state file: its frame (version line and checksum), then every line checked and applied to a
// copy of the host, which replaces the host only when the whole file was sound. Sections of adapters the
// host lacks, and subsections of functions an adapter lacks, are checked against stand-ins of their own.
#include <zlib.h>

#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "sim/state.h"

namespace toka::sim {

namespace {

constexpr size_t kMaxText = 4096;
constexpr size_t kMaxRecord = 1u << 20;
constexpr size_t kMaxDescriptor = 255;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The values of one line, taken front to back; the first wrong one fails the line.
class Values {
  public:
    explicit Values(std::string_view line) {
        size_t start = 0;
        while (start <= line.size()) {
            const size_t space = line.find(' ', start);
            const size_t end = space == std::string_view::npos ? line.size() : space;
            words_.push_back(line.substr(start, end - start));
            if (space == std::string_view::npos) break;
            start = space + 1;
        }
    }
    std::string_view key() const { return words_.front(); }
    bool well_formed() const {
        for (std::string_view w : words_)
            if (w.empty()) return false;
        return true;
    }
    bool done() const { return at_ == words_.size(); }

    template <class T>
    bool number(T &out, uint64_t max = std::numeric_limits<T>::max()) {
        std::string_view w;
        if (!next(w) || w.size() > 20 || (w.size() > 1 && w[0] == '0')) return false;
        uint64_t v = 0;
        for (char c : w) {
            if (c < '0' || c > '9') return false;
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
            v = v * 10 + digit;
        }
        if (v > max) return false;
        out = static_cast<T>(v);
        return true;
    }
    bool flag(bool &out) {
        uint8_t v = 0;
        if (!number(v, 1)) return false;
        out = v != 0;
        return true;
    }
    bool text(std::string &out, size_t max = kMaxText) {
        std::string_view w;
        if (!next(w)) return false;
        out.clear();
        if (w == "%") return true;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%') {
                out += w[i];
            } else {
                if (i + 2 >= w.size()) return false;
                const int hi = hex_digit(w[i + 1]), lo = hex_digit(w[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
            }
            if (out.size() > max) return false;
        }
        return true;
    }
    // A record of at most `max` bytes, as written (its trailing zero bytes left out).
    bool bytes(std::vector<uint8_t> &out, size_t max = kMaxRecord) {
        std::string_view w;
        if (!next(w)) return false;
        out.clear();
        if (w == "-") return true;
        if (w.size() % 2 != 0 || w.size() / 2 > max) return false;
        for (size_t i = 0; i < w.size(); i += 2) {
            const int hi = hex_digit(w[i]), lo = hex_digit(w[i + 1]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        return true;
    }
    // A fixed record: what was written, then zeros.
    template <size_t N>
    bool record(std::array<uint8_t, N> &out) {
        std::vector<uint8_t> b;
        if (!bytes(b, N)) return false;
        out.fill(0);
        std::copy(b.begin(), b.end(), out.begin());
        return true;
    }
    bool record(std::vector<uint8_t> &out, size_t size) {
        std::vector<uint8_t> b;
        if (!bytes(b, size)) return false;
        b.resize(size, 0);
        out = std::move(b);
        return true;
    }

  private:
    bool next(std::string_view &w) {
        if (at_ >= words_.size()) return false;
        w = words_[at_++];
        return true;
    }
    std::vector<std::string_view> words_;
    size_t at_ = 1;
};

// Where the reading stands: the adapter and function its lines go to (real ones or stand-ins), and
// which lists were opened so that their entries may follow.
struct Place {
    Adapter *adapter = nullptr;
    Function *function = nullptr;
    bool events = false, profile = false, regions = false;
    KnownTarget *target = nullptr;
    std::set<std::pair<uint16_t, int>> functions_seen;
};

bool descriptor(Values &v, ProfileDescriptor &d) {
    std::vector<uint8_t> b;
    if (!v.flag(d.include_all_only) || !v.bytes(b, kMaxDescriptor) || b.size() < 2) return false;
    // The length byte sizes the descriptor; the answers read its fields up to byte 23.
    const size_t length = b[1];
    if (length < 24 || b.size() > length) return false;
    b.resize(length, 0);
    d.bytes = std::move(b);
    return true;
}

bool adapter_line(Values &v, Place &p) {
    Adapter &a = *p.adapter;
    AdapterModel &m = a.settings;
    const std::string_view key = v.key();
    if (key == "signature") return v.record(a.config_signature);
    if (key == "firmware") return v.text(a.flash_firmware_version, 31);
    if (key == "events") {
        a.maintenance.logs.events.clear();
        p.events = true;
        return true;
    }
    if (key == "event") {
        EventEntry e;
        if (!p.events || !v.number(e.code) || !v.number(e.time_stamp) || !v.number(e.sequence) ||
            !v.number(e.severity))
            return false;
        for (uint32_t &arg : e.args)
            if (!v.number(arg)) return false;
        if (!v.text(e.text)) return false;
        a.maintenance.logs.events.push_back(std::move(e));
        return true;
    }
    if (key == "profile") {
        ProfileState &pr = m.profile;
        if (!v.number(pr.active_id) || !v.number(pr.next_id) || !v.number(pr.factory_id) ||
            !v.flag(pr.reset_needed))
            return false;
        pr.built = true;
        pr.configured.clear();
        pr.current.clear();
        pr.profiles.clear();
        pr.list.clear();
        pr.capacities.clear();
        p.profile = true;
        return true;
    }
    if (key == "descriptor") {
        std::string list;
        ProfileDescriptor d;
        if (!p.profile || !v.text(list) || (list != "configured" && list != "current") || !descriptor(v, d))
            return false;
        (list == "configured" ? m.profile.configured : m.profile.current).push_back(std::move(d));
        return true;
    }
    if (key == "profile-descriptor") {
        uint8_t id = 0;
        ProfileDescriptor d;
        if (!p.profile || !v.number(id) || !descriptor(v, d)) return false;
        m.profile.profiles[id].push_back(std::move(d));
        return true;
    }
    if (key == "profile-name") {
        std::pair<uint8_t, std::string> entry;
        if (!p.profile || !v.number(entry.first) || !v.text(entry.second, 511)) return false;
        m.profile.list.push_back(std::move(entry));
        return true;
    }
    if (key == "profile-capacity") {
        uint8_t id = 0;
        std::vector<uint8_t> types;
        if (!p.profile || !v.number(id) || !v.bytes(types, 1024)) return false;
        m.profile.capacities[id] = std::move(types);
        return true;
    }
    if (key == "links") return v.number(m.factory.links.active) && v.number(m.factory.links.next);
    if (key == "ari")
        return v.number(m.factory.ari.next) && v.number(m.factory.ari.ipl) && v.number(m.factory.ari.active);
    if (key == "oem-exec") {
        uint8_t pf = 0;
        std::array<uint8_t, 48> record{};
        if (!v.number(pf) || !v.record(record)) return false;
        m.nic.oem_exec[pf] = record;
        return true;
    }
    if (key == "ffv") return v.text(m.identity.ffv_name, 32);
    if (key == "ncsi") return v.record(m.identity.ncsi);
    if (key == "function-list") {
        uint8_t version = 0;
        if (!v.number(version, 1)) return false;
        return version == 0 ? v.record(m.functions.qm_conf, 836) : v.record(m.functions.qm_conf_v1, 1092);
    }
    if (key == "pause") {
        size_t port = 0;
        if (!v.number(port, m.nic.ports.size() - 1)) return false;
        PortSettings &s = m.nic.ports[port];
        return v.number(s.tx_pause, 0x0F) && v.number(s.rx_pause, 0x0F) && v.number(s.forwarding, 7);
    }
    size_t port = 0;
    if (key == "port") {
        if (!v.number(port, a.ports.port.size() - 1)) return false;
        PortModel &pm = a.ports.port[port];
        return v.flag(pm.enabled) && v.number(pm.tx_throttle) && v.number(pm.speed_code) &&
               v.number(pm.dac_length) && v.number(pm.nvp);
    }
    if (key == "lldp")
        return v.number(port, a.ports.port.size() - 1) && v.record(a.ports.port[port].lldp_local.switches);
    if (key == "dcbx")
        return v.number(port, a.ports.port.size() - 1) && v.record(a.ports.port[port].dcbx[0].bytes);
    if (key == "dcbx-mode")
        return v.number(port, a.ports.port.size() - 1) && v.number(a.ports.port[port].dcbx_mode, 3);
    if (key == "regions") {
        std::erase_if(a.maintenance.objects,
                      [](const auto &o) { return o.first.rfind("/iscsidata/", 0) == 0; });
        p.regions = true;
        return true;
    }
    if (key == "region") {
        std::string name;
        std::vector<uint8_t> bytes;
        if (!p.regions || !v.text(name, 103) || name.rfind("/iscsidata/", 0) != 0 || !v.bytes(bytes))
            return false;
        a.maintenance.objects[name] = std::move(bytes);
        return true;
    }
    return false;
}

bool function_line(Values &v, Place &p) {
    Function &f = *p.function;
    IscsiNetwork &n = f.net;
    IscsiInitiator &i = f.initiator;
    const std::string_view key = v.key();
    if (key == "boot-config") return v.record(n.boot_config);
    if (key == "network") {
        n.addresses.clear();
        n.routes.clear();
        return v.flag(n.dhcp) && v.number(n.vlan_tag) && v.number(n.ipv6_config_states) &&
               v.number(n.manual_routes) && v.record(n.gateway4) && v.record(n.gateway6);
    }
    if (key == "ip") {
        IpRecord r;
        if (!v.number(r.type) || !v.record(r.address) || !v.record(r.mask)) return false;
        n.addresses.push_back(r);
        return true;
    }
    if (key == "route") {
        Route r;
        if (!v.record(r.destination) || !v.record(r.mask) || !v.record(r.gateway)) return false;
        n.routes.push_back(r);
        return true;
    }
    if (key == "initiator") {
        i.targets.clear();
        i.persistent.clear();
        p.target = nullptr;
        return v.number(i.name_flags) && v.record(i.opaque) && v.text(i.name, 223) && v.text(i.alias, 31);
    }
    if (key == "initiator-qos") return v.number(i.max_ios) && v.number(i.max_throughput);
    if (key == "discovery") return v.record(i.discovery);
    if (key == "target") {
        KnownTarget t;
        if (!v.number(t.id) || !v.text(t.name, 223) || !v.text(t.alias, 31)) return false;
        i.targets.push_back(std::move(t));
        p.target = &i.targets.back();
        return true;
    }
    if (key == "target-portal") {
        TargetPortal tp;
        if (p.target == nullptr || !v.number(tp.group_tag) || !v.number(tp.type) || !v.record(tp.address) ||
            !v.number(tp.port))
            return false;
        p.target->portals.push_back(tp);
        return true;
    }
    if (key == "persistent") {
        PersistentEntry e;
        if (!v.text(e.target, 223) || !v.number(e.type) || !v.record(e.address) || !v.number(e.port) ||
            !v.number(e.isid) || !v.text(e.initiator, 223) || !v.number(e.flags) ||
            !v.record(e.login_options))
            return false;
        i.persistent.push_back(std::move(e));
        return true;
    }
    return false;
}

Function *function_of(Adapter &a, uint16_t pf, Kind kind) {
    for (Function &f : a.functions)
        if (f.function == pf && f.kind == kind) return &f;
    return nullptr;
}

}  // namespace

bool apply_state(Host &host, std::string_view file, std::vector<std::string> *carried, std::string *problem) {
    const auto fail = [&](const std::string &why) {
        *problem = why;
        return false;
    };
    if (file.size() > kMaxStateFile) return fail("larger than a state file can be");
    constexpr std::string_view kHeader = "toka-sim-state ";
    if (file.substr(0, kHeader.size()) != kHeader) return fail("not a state file of the simulated host");
    const size_t first_end = file.find('\n');
    if (file.substr(0, first_end) != "toka-sim-state 1") return fail("a state file of another version");

    // The checksum line closes the file and covers every byte before it.
    constexpr std::string_view kChecksum = "checksum ";
    constexpr size_t kChecksumLine = 9 + 8 + 1;
    if (file.size() < first_end + 1 + kChecksumLine || file.back() != '\n') return fail("cut short");
    const size_t body_end = file.size() - kChecksumLine;
    const std::string_view checksum = file.substr(body_end, kChecksumLine - 1);
    if (checksum.substr(0, kChecksum.size()) != kChecksum || (body_end > 0 && file[body_end - 1] != '\n'))
        return fail("cut short");
    uint32_t stored = 0;
    for (char c : checksum.substr(kChecksum.size())) {
        const int d = hex_digit(c);
        if (d < 0 || (c >= 'A' && c <= 'F')) return fail("a damaged checksum line");
        stored = stored << 4 | static_cast<uint32_t>(d);
    }
    if (crc32(0L, reinterpret_cast<const Bytef *>(file.data()), static_cast<uInt>(body_end)) != stored)
        return fail("its checksum does not match its contents");

    Host trial = host;
    std::vector<std::string> kept;
    std::set<std::string> serials;
    Place place;
    Adapter stand_in_adapter;
    Function stand_in_function;
    bool carrying = false;
    size_t number = 1;
    for (size_t at = first_end + 1; at < body_end; ++number) {
        const size_t end = file.find('\n', at);
        const std::string_view line = file.substr(at, end - at);
        at = end + 1;
        Values v(line);
        const auto wrong = [&] { return fail("line " + std::to_string(number + 1) + " is damaged"); };
        if (!v.well_formed()) return wrong();
        if (v.key() == "adapter") {
            std::string serial;
            if (!v.text(serial, 32) || !v.done() || !serials.insert(serial).second) return wrong();
            place = Place{};
            place.adapter = nullptr;
            for (Adapter &a : trial.adapters)
                if (a.serial == serial) place.adapter = &a;
            carrying = place.adapter == nullptr;
            if (carrying) {
                stand_in_adapter = Adapter{};
                place.adapter = &stand_in_adapter;
                kept.emplace_back();
            }
        } else if (place.adapter == nullptr) {
            return wrong();
        } else if (v.key() == "function") {
            uint16_t pf = 0;
            std::string kind;
            if (!v.number(pf, 255) || !v.text(kind) || (kind != "nic" && kind != "iscsi") || !v.done())
                return wrong();
            const Kind k = kind == "iscsi" ? Kind::Iscsi : Kind::Nic;
            if (!place.functions_seen.insert({pf, static_cast<int>(k)}).second) return wrong();
            place.function = function_of(*place.adapter, pf, k);
            if (place.function == nullptr) {
                stand_in_function = Function{};
                stand_in_function.kind = k;
                place.function = &stand_in_function;
            } else if (k == Kind::Iscsi) {
                // The network as it starts, which the lines of the file then change.
                seed_network(*place.function);
            }
            place.target = nullptr;
        } else if (!(place.function != nullptr ? function_line(v, place) : adapter_line(v, place)) ||
                   !v.done()) {
            return wrong();
        }
        if (carrying) kept.back().append(line).append("\n");
    }
    host = std::move(trial);
    *carried = std::move(kept);
    problem->clear();
    return true;
}

}  // namespace toka::sim
