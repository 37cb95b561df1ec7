// Reading the state file: its frame (version line and checksums) and records, then every record checked
// and applied to a copy of the host, which replaces the host only when the whole file was sound. Records
// of adapters the host lacks, and of functions an adapter lacks, are checked against stand-ins.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "sim/state.h"

namespace toka::sim {

namespace {

constexpr size_t kMaxText = 4096;
constexpr size_t kMaxRecord = 1u << 20;
constexpr size_t kMaxDescriptor = 255;

constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digits' values by character, -1 for a character that is none: a start-up reads every byte of the
// file's records through it.
constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = static_cast<int8_t>(hex_digit(static_cast<char>(c)));
    return t;
}();

// Two hexadecimal digits a byte, into `out` (room for w.size() / 2 bytes); false at a character that is no
// digit.
bool hex_bytes(std::string_view w, uint8_t *out) {
    for (size_t i = 0; i < w.size(); i += 2) {
        const int hi = kHexValue[static_cast<unsigned char>(w[i])],
                  lo = kHexValue[static_cast<unsigned char>(w[i + 1])];
        if ((hi | lo) < 0) return false;
        out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

// The values of one line, taken front to back as they are asked for; the first wrong one fails the line.
class Values {
  public:
    // Words stand one space apart, and every one is taken before a line is done: an empty word (a space
    // too many) fails the line where it is taken.
    explicit Values(std::string_view line) : line_(line) { well_formed_ = next(key_); }
    std::string_view key() const { return key_; }
    bool well_formed() const { return well_formed_; }
    bool done() const { return at_ == std::string_view::npos; }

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
        if (!digits(w, max)) return false;
        out.resize(w.size() / 2);
        return hex_bytes(w, out.data());
    }
    // A fixed record: what was written, then zeros.
    template <size_t N>
    bool record(std::array<uint8_t, N> &out) {
        std::string_view w;
        if (!digits(w, N)) return false;
        std::array<uint8_t, N> read{};
        if (!hex_bytes(w, read.data())) return false;
        out = read;
        return true;
    }
    bool record(std::vector<uint8_t> &out, size_t size) {
        std::string_view w;
        if (!digits(w, size)) return false;
        std::vector<uint8_t> read(size, 0);
        if (!hex_bytes(w, read.data())) return false;
        out = std::move(read);
        return true;
    }

    // The digits of a byte record of at most `max` bytes ("-" for none: no digits).
    bool digits(std::string_view &w, size_t max) {
        if (!next(w)) return false;
        if (w == "-") {
            w = {};
            return true;
        }
        return w.size() % 2 == 0 && w.size() / 2 <= max;
    }

  private:
    bool next(std::string_view &w) {
        if (at_ == std::string_view::npos) return false;
        const size_t space = line_.find(' ', at_);
        w = line_.substr(at_, space == std::string_view::npos ? std::string_view::npos : space - at_);
        at_ = space == std::string_view::npos ? std::string_view::npos : space + 1;
        return !w.empty();
    }
    std::string_view line_, key_;
    size_t at_ = 0;  // where the next word starts; npos when every word was taken
    bool well_formed_ = false;
};

// Where the reading stands: the adapter and function its lines go to (real ones or stand-ins), and
// which lists were opened so that their entries may follow.
struct Place {
    Adapter *adapter = nullptr;
    Function *function = nullptr;
    bool events = false, profile = false, regions = false;
};

bool descriptor(Values &v, ProfileDescriptor &d) {
    std::string_view digits;
    uint8_t type_and_length[2];
    if (!v.flag(d.include_all_only) || !v.digits(digits, kMaxDescriptor) || digits.size() < 4 ||
        !hex_bytes(digits.substr(0, 4), type_and_length))
        return false;
    // The length byte sizes the descriptor; the answers read its fields up to byte 23.
    const size_t length = type_and_length[1];
    if (length < 24 || digits.size() / 2 > length) return false;
    d.bytes.assign(length, 0);
    return hex_bytes(digits, d.bytes.data());
}

bool adapter_line(Values &v, Place &p) {
    Adapter &a = *p.adapter;
    AdapterModel &m = a.settings;
    const std::string_view key = v.key();
    // The profile's descriptors first: most of an adapter's lines are theirs.
    if (key == "descriptor") {
        std::string list;
        ProfileDescriptor d;
        if (!p.profile || !v.text(list) || (list != "configured" && list != "current") || !descriptor(v, d))
            return false;
        (list == "configured" ? m.profile.configured : m.profile.current).push_back(std::move(d));
        return true;
    }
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
        // The profiles the firmware offers, their names and capacities are the factory's, as the adapter
        // made them; its own are the configured and the running one and what waits for a reset.
        ProfileState &pr = m.profile;
        if (!v.number(pr.active_id) || !v.number(pr.next_id) || !v.number(pr.factory_id) ||
            !v.flag(pr.reset_needed))
            return false;
        pr.configured.clear();
        pr.current.clear();
        p.profile = true;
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
    if (key == "initiator")
        return v.number(i.name_flags) && v.record(i.opaque) && v.text(i.name, 223) && v.text(i.alias, 31);
    if (key == "initiator-qos") return v.number(i.max_ios) && v.number(i.max_throughput);
    if (key == "discovery") return v.record(i.discovery);
    return false;
}

Function *function_of(Adapter &a, uint16_t pf, Kind kind) {
    for (Function &f : a.functions)
        if (f.function == pf && f.kind == kind) return &f;
    return nullptr;
}

bool persistent_line(Values &v, PersistentEntry &e) {
    return v.key() == "persistent" && v.text(e.target, 223) && v.number(e.type) && v.record(e.address) &&
           v.number(e.port) && v.number(e.isid) && v.text(e.initiator, 223) && v.number(e.flags) &&
           v.record(e.login_options) && v.done();
}

// Where a record goes, from its key: the adapter by serial, and the function of that adapter.
struct Target {
    enum class Kind { Adapter, Function, Persistent } kind = Kind::Adapter;
    std::string serial;
    uint16_t pf = 0;
    sim::Kind function_kind = sim::Kind::Nic;
};

bool parse_key(std::string_view key, Target &t) {
    Values v(key);
    if (!v.well_formed()) return false;
    std::string kind;
    if (v.key() == "adapter") {
        t.kind = Target::Kind::Adapter;
        return v.text(t.serial, 32) && v.done();
    }
    if (v.key() != "function" && v.key() != "persistent") return false;
    t.kind = v.key() == "function" ? Target::Kind::Function : Target::Kind::Persistent;
    if (!v.text(t.serial, 32) || !v.number(t.pf, 255) || !v.text(kind) || (kind != "nic" && kind != "iscsi"))
        return false;
    t.function_kind = kind == "iscsi" ? sim::Kind::Iscsi : sim::Kind::Nic;
    if (t.kind == Target::Kind::Function) return v.done();
    // The entry's identity follows; the body must hold the same.
    std::string target;
    Address address{};
    uint16_t port = 0, isid = 0;
    return v.text(target, 223) && v.record(address) && v.number(port) && v.number(isid) && v.done();
}

// The body lines of a record text (after its header line), one by one.
class BodyLines {
  public:
    explicit BodyLines(std::string_view text) : text_(text) {
        at_ = text.find('\n');
        at_ = at_ == std::string_view::npos ? text.size() : at_ + 1;
    }
    bool next(std::string_view &line) {
        if (at_ >= text_.size()) return false;
        const size_t end = text_.find('\n', at_);
        line = text_.substr(at_, end - at_);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        return true;
    }

  private:
    std::string_view text_;
    size_t at_ = 0;
};

// Every body line of the record, read by `line`; false at the first it refuses.
template <class Read>
bool each_line(std::string_view text, Read read) {
    BodyLines body(text);
    for (std::string_view line; body.next(line);) {
        Values v(line);
        if (!v.well_formed() || !read(v) || !v.done()) return false;
    }
    return true;
}

Adapter *adapter_of(Host &host, const std::string &serial) {
    for (Adapter &a : host.adapters)
        if (a.serial == serial) return &a;
    return nullptr;
}

// Applies one record to the host; a record of an adapter the host lacks, or of a function its adapter
// lacks, is checked against stand-ins. `known` tells whether its adapter is the host's.
bool apply_one(Host &host, std::string_view key, std::string_view text, bool *known) {
    Target t;
    if (!parse_key(key, t)) return false;
    Adapter *a = adapter_of(host, t.serial);
    *known = a != nullptr;
    // Stand-ins are made only when needed: an adapter's records are large to make.
    std::unique_ptr<Adapter> stand_in_adapter;
    if (a == nullptr) {
        stand_in_adapter = std::make_unique<Adapter>();
        stand_in_adapter->serial = t.serial;
        a = stand_in_adapter.get();
    }
    Place place;
    place.adapter = a;
    if (t.kind == Target::Kind::Adapter) {
        // What the adapter makes for itself first (its factory profiles and identity records), which the
        // record's lines then change.
        ensure_profile(*a);
        return each_line(text, [&](Values &v) { return adapter_line(v, place); });
    }
    std::unique_ptr<Function> stand_in_function;
    Function *f = function_of(*a, t.pf, t.function_kind);
    if (f == nullptr) {
        stand_in_function = std::make_unique<Function>();
        stand_in_function->kind = t.function_kind;
        stand_in_function->function = static_cast<uint8_t>(t.pf);
        f = stand_in_function.get();
    }
    if (t.kind == Target::Kind::Function) {
        // The network as it starts, which the lines of the record then change.
        if (f->kind == sim::Kind::Iscsi) seed_network(*f);
        place.function = f;
        return each_line(text, [&](Values &v) { return function_line(v, place); });
    }
    PersistentEntry e;
    BodyLines body(text);
    std::string_view line, more;
    if (!body.next(line) || body.next(more)) return false;
    Values v(line);
    if (!v.well_formed() || !persistent_line(v, e) || persistent_key(*a, *f, e) != key) return false;
    auto &entries = f->initiator.persistent;
    auto same = std::find_if(entries.begin(), entries.end(), [&](const PersistentEntry &p) {
        return p.target == e.target && p.address == e.address && p.port == e.port && p.isid == e.isid;
    });
    if (same != entries.end()) {
        *same = std::move(e);
    } else {
        entries.push_back(std::move(e));
    }
    return true;
}

bool remove_one(Host &host, std::string_view key) {
    Target t;
    if (!parse_key(key, t)) return false;
    if (t.kind != Target::Kind::Persistent) return true;  // only entries go; the rest stays as it was
    Adapter *a = adapter_of(host, t.serial);
    Function *f = a != nullptr ? function_of(*a, t.pf, t.function_kind) : nullptr;
    if (f == nullptr) return true;
    std::erase_if(f->initiator.persistent,
                  [&](const PersistentEntry &p) { return persistent_key(*a, *f, p) == key; });
    return true;
}

constexpr std::string_view kChecksum = "checksum ";
constexpr size_t kChecksumLine = 9 + 8 + 1;

// The records and removals of one batch's text, into `out`. With `once`, a key may head one record only
// (a file's first part). False at a damaged line, whose offset `damaged` then holds.
bool take_batch(std::string_view batch, StateRecords &out, std::vector<std::string> *touched, bool once,
                size_t *damaged) {
    std::string key;
    size_t record = std::string_view::npos;  // where the open record's header starts
    const auto close = [&](size_t end) {
        if (record == std::string_view::npos) return;
        if (touched != nullptr) touched->push_back(key);
        out.put(key, std::string(batch.substr(record, end - record)));
        record = std::string_view::npos;
    };
    for (size_t at = 0; at < batch.size();) {
        const size_t end = batch.find('\n', at);
        *damaged = at;
        if (end == std::string_view::npos) return false;  // every line ends with its own
        const std::string_view line = batch.substr(at, end - at);
        Target t;
        if (line.substr(0, 7) == "record ") {
            close(at);
            key.assign(line.substr(7));
            if (!parse_key(key, t) || (once && out.by_key.count(key) != 0)) return false;
            record = at;
        } else if (line.substr(0, 5) == "gone ") {
            close(at);
            key.assign(line.substr(5));
            if (!parse_key(key, t)) return false;
            out.remove(key);
            if (touched != nullptr) touched->push_back(key);
        } else if (record == std::string_view::npos) {
            return false;
        }
        at = end + 1;
    }
    close(batch.size());
    return true;
}

// A checksum line's value; false when it is none.
bool checksum_value(std::string_view line, uint32_t *value) {
    if (line.size() != kChecksumLine - 1 || line.substr(0, kChecksum.size()) != kChecksum) return false;
    uint32_t v = 0;
    for (char c : line.substr(kChecksum.size())) {
        const int d = hex_digit(c);
        if (d < 0 || (c >= 'A' && c <= 'F')) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

bool read_batches(std::string_view tail, StateRecords &out, std::vector<std::string> *touched,
                  size_t *good_end, std::string *problem) {
    *good_end = 0;
    size_t start = 0;
    for (size_t at = 0; at < tail.size();) {
        const size_t end = tail.find('\n', at);
        if (end == std::string_view::npos) break;  // cut short: left out
        const std::string_view line = tail.substr(at, end - at);
        at = end + 1;
        uint32_t stored = 0;
        if (line.substr(0, kChecksum.size()) != kChecksum) continue;
        if (!checksum_value(line, &stored)) break;
        const std::string_view batch = tail.substr(start, end - (kChecksumLine - 1) - start);
        if (crc32(0L, reinterpret_cast<const Bytef *>(batch.data()), static_cast<uInt>(batch.size())) !=
            stored)
            break;  // a batch torn by a writer that died, and whatever followed it
        StateRecords trial = out;
        std::vector<std::string> keys;
        size_t damaged = 0;
        if (!take_batch(batch, trial, &keys, false, &damaged)) {
            *problem = "a damaged batch of changes";
            return false;
        }
        out = std::move(trial);
        if (touched != nullptr) touched->insert(touched->end(), keys.begin(), keys.end());
        start = at;
        *good_end = at;
    }
    return true;
}

bool read_records(std::string_view file, StateRecords &out, size_t *good_end, std::string *problem) {
    const auto fail = [&](const std::string &why) {
        *problem = why;
        return false;
    };
    if (file.size() > kMaxStateFile) return fail("larger than a state file can be");
    constexpr std::string_view kHeader = "toka-sim-state ";
    if (file.substr(0, kHeader.size()) != kHeader) return fail("not a state file of the simulated host");
    const size_t first_end = file.find('\n');
    if (file.substr(0, first_end) != "toka-sim-state 2") return fail("a state file of another version");
    // The first checksum line closes the first part and covers every byte before it.
    const size_t at = first_end + 1;
    size_t body_end = std::string_view::npos;
    for (size_t line = at; line < file.size();) {
        const size_t end = file.find('\n', line);
        if (end == std::string_view::npos) break;
        if (file[line] == 'c' && file.substr(line, kChecksum.size()) == kChecksum) {
            body_end = line;
            break;
        }
        line = end + 1;
    }
    if (body_end == std::string_view::npos) return fail("cut short");
    const size_t checksum_end = file.find('\n', body_end);
    uint32_t stored = 0;
    if (!checksum_value(file.substr(body_end, checksum_end - body_end), &stored))
        return fail("a damaged checksum line");
    if (crc32(0L, reinterpret_cast<const Bytef *>(file.data()), static_cast<uInt>(body_end)) != stored)
        return fail("its checksum does not match its contents");
    // Every header names a record of its own once; a body line stands under a header.
    StateRecords records;
    size_t damaged = 0;
    if (!take_batch(file.substr(at, body_end - at), records, nullptr, true, &damaged)) {
        const auto number =
            std::count(file.begin(), file.begin() + static_cast<ptrdiff_t>(at + damaged), '\n') + 1;
        return fail("line " + std::to_string(number) + " is damaged");
    }
    size_t tail_end = 0;
    const size_t tail_start = checksum_end + 1;
    if (!read_batches(file.substr(tail_start), records, nullptr, &tail_end, problem)) return false;
    *good_end = tail_start + tail_end;
    out = std::move(records);
    return true;
}

namespace {

// A line that belongs to the list the line before it opened: an event, a profile's descriptors, a region,
// and a network's addresses and routes.
bool continues_list(std::string_view key) {
    return key == "event" || key == "descriptor" || key == "region" || key == "ip" || key == "route";
}

// A line of a family with one line for each of its first values (a function, a port, a list version).
bool keyed_by_first_value(std::string_view key) {
    return key == "oem-exec" || key == "function-list" || key == "pause" || key == "port" || key == "lldp" ||
           key == "dcbx" || key == "dcbx-mode";
}

// One setting of a record: its lines, and what names it among the record's settings.
struct Setting {
    std::string_view name, text;
};

// The settings of a record text, in order: each line by its key (and, in the keyed families, its first
// value); a list with the line that opened it.
std::vector<Setting> settings_of(std::string_view text) {
    std::vector<Setting> settings;
    const size_t header_end = text.find('\n');
    for (size_t at = header_end == std::string_view::npos ? text.size() : header_end + 1; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, end - at);
        const std::string_view key = line.substr(0, line.find_first_of(" \n"));
        if (continues_list(key) && !settings.empty()) {
            Setting &open = settings.back();
            open.text = std::string_view(open.text.data(),
                                         static_cast<size_t>(line.data() + line.size() - open.text.data()));
        } else {
            size_t name_end = key.size();
            if (keyed_by_first_value(key) && name_end < line.size())
                name_end = line.find_first_of(" \n", name_end + 1);
            settings.push_back({line.substr(0, std::min(name_end, line.size())), line});
        }
        at = end;
    }
    return settings;
}

const Setting *find_setting(const std::vector<Setting> &settings, std::string_view name) {
    for (const Setting &s : settings)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace

std::string record_serial(std::string_view key) {
    Target t;
    return parse_key(key, t) ? t.serial : std::string();
}

std::string merge_record(std::string_view base, std::string_view mine, std::string_view theirs) {
    const std::vector<Setting> b = settings_of(base), m = settings_of(mine), t = settings_of(theirs);
    const size_t header_end = mine.find('\n');
    std::string merged(mine.substr(0, header_end == std::string_view::npos ? mine.size() : header_end + 1));
    for (const Setting &s : m) {
        const Setting *was = find_setting(b, s.name);
        if (was == nullptr || was->text != s.text) {
            merged += s.text;
        } else if (const Setting *now = find_setting(t, s.name); now != nullptr) {
            merged += now->text;
        }
    }
    // What they added; what mine holds no more and they did not add, mine took away.
    for (const Setting &s : t)
        if (find_setting(m, s.name) == nullptr && find_setting(b, s.name) == nullptr) merged += s.text;
    return merged;
}

bool apply_records(Host &host, const StateRecords &records, std::vector<std::string> *carried,
                   std::string *problem) {
    Host trial = host;
    for (Adapter &a : trial.adapters)
        for (Function &f : a.functions) f.initiator.persistent.clear();
    std::vector<std::pair<uint64_t, std::string>> kept;
    for (const auto &[key, r] : records.by_key) {
        bool known = false;
        if (!apply_one(trial, key, r.text, &known)) {
            *problem = "the record " + key.substr(0, 64) + " is damaged";
            return false;
        }
        if (!known) kept.emplace_back(r.order, r.text);
    }
    // Entries in the order the file first named them.
    for (Adapter &a : trial.adapters)
        for (Function &f : a.functions) {
            auto &entries = f.initiator.persistent;
            if (entries.size() < 2) continue;
            std::vector<std::pair<uint64_t, size_t>> order;
            order.reserve(entries.size());
            for (size_t n = 0; n < entries.size(); ++n)
                order.emplace_back(records.by_key.find(persistent_key(a, f, entries[n]))->second.order, n);
            std::stable_sort(order.begin(), order.end());
            std::vector<PersistentEntry> sorted;
            sorted.reserve(entries.size());
            for (const auto &[ignored, n] : order) sorted.push_back(std::move(entries[n]));
            entries = std::move(sorted);
        }
    std::sort(kept.begin(), kept.end());
    host = std::move(trial);
    carried->clear();
    for (auto &k : kept) carried->push_back(std::move(k.second));
    problem->clear();
    return true;
}

bool apply_record(Host &host, const std::string &key, const std::string *text) {
    if (text == nullptr) return remove_one(host, key);
    Target t;
    if (!parse_key(key, t)) return false;
    Adapter *a = adapter_of(host, t.serial);
    bool known = false;
    if (a == nullptr) return apply_one(host, key, *text, &known);  // checked against stand-ins alone
    // Checked on a copy of its adapter: a damaged record leaves the live one as it was.
    Host trial;
    trial.adapters.push_back(*a);
    if (!apply_one(trial, key, *text, &known)) return false;
    *a = std::move(trial.adapters.front());
    return true;
}

bool apply_record(Host &host, const StateRecords &records, const std::string &key) {
    const auto it = records.by_key.find(key);
    return apply_record(host, key, it == records.by_key.end() ? nullptr : &it->second.text);
}

bool apply_state(Host &host, std::string_view file, std::vector<std::string> *carried, std::string *problem) {
    StateRecords records;
    size_t good_end = 0;
    return read_records(file, records, &good_end, problem) && apply_records(host, records, carried, problem);
}

}  // namespace toka::sim
