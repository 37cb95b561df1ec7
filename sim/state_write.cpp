// Writing the state file's records, and the fingerprints that tell whether a record's lines changed. One
// walk of the model serves both: it hands every line to a sink, which either formats it or folds it into
// a hash, so a fingerprint covers exactly what the record holds.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "sim/state.h"

namespace toka::sim {

namespace {

class Sink {
  public:
    virtual ~Sink() = default;
    virtual void key(const char *name) = 0;
    virtual void number(uint64_t v) = 0;
    virtual void text(std::string_view t) = 0;
    virtual void bytes(std::span<const uint8_t> b) = 0;
    virtual void end() = 0;
    // A sink that can stand for the profile's lines without them takes the profile here: true when it
    // did, and the lines are not emitted.
    virtual bool profile(const ProfileState &) { return false; }
};

void emit_profile(const ProfileState &p, Sink &s);

class TextSink final : public Sink {
  public:
    explicit TextSink(std::string &out) : out_(out) {}
    void key(const char *name) override { out_ += name; }
    void number(uint64_t v) override {
        char digits[24];
        std::snprintf(digits, sizeof digits, " %llu", static_cast<unsigned long long>(v));
        out_ += digits;
    }
    void text(std::string_view t) override {
        out_ += ' ';
        if (t.empty()) {
            out_ += '%';
            return;
        }
        for (char ch : t) {
            const auto c = static_cast<unsigned char>(ch);
            if (c > ' ' && c < 0x7F && c != '%') {
                out_ += ch;
            } else {
                char escaped[4];
                std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                out_ += escaped;
            }
        }
    }
    void bytes(std::span<const uint8_t> b) override {
        size_t n = b.size();
        while (n > 0 && b[n - 1] == 0) --n;
        out_ += ' ';
        if (n == 0) {
            out_ += '-';
            return;
        }
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < n; ++i) {
            out_ += kHex[b[i] >> 4];
            out_ += kHex[b[i] & 0x0F];
        }
    }
    void end() override { out_ += '\n'; }

  private:
    std::string &out_;
};

// What of a profile its lines hold (the factory's profiles stay out of the file).
struct ProfileLines {
    explicit ProfileLines(const ProfileState &p)
        : built(p.built),
          reset_needed(p.reset_needed),
          active_id(p.active_id),
          next_id(p.next_id),
          factory_id(p.factory_id),
          configured(p.configured),
          current(p.current) {}
    bool built, reset_needed;
    uint16_t active_id, next_id;
    uint8_t factory_id;
    DescriptorList configured, current;
    bool matches(const ProfileState &p) const {
        return built == p.built && reset_needed == p.reset_needed && active_id == p.active_id &&
               next_id == p.next_id && factory_id == p.factory_id && configured == p.configured &&
               current == p.current;
    }
};

// A 64-bit fingerprint over the raw values, a word at a time: no formatting, so it stays cheap enough to
// run after every command. Each step is a bijection of the running value for a given word, and of the
// word for a given running value, so a change of any one word always changes the result. Fingerprints
// are compared within one process only, so a key (always a literal) counts by its address.
class HashSink final : public Sink {
  public:
    uint64_t value() const { return h_; }
    void key(const char *name) override {
        mix(1);
        mix(reinterpret_cast<uintptr_t>(name));
    }
    void number(uint64_t v) override {
        mix(2);
        mix(v);
    }
    void text(std::string_view t) override { fold(t.data(), t.size(), 3); }
    void bytes(std::span<const uint8_t> b) override {
        if (b.size() < kRemembered) {
            fold(b.data(), b.size(), 4);
            return;
        }
        // Most commands leave an adapter's large records as they were: one that equals its copy from the
        // last fingerprint counts by the value it had then, which a comparison finds far sooner than a
        // hash of it.
        Remembered &r = remembered()[b.data()];
        if (r.bytes.size() != b.size() || std::memcmp(r.bytes.data(), b.data(), b.size()) != 0) {
            const uint64_t outer = h_;
            h_ = 0xCBF29CE484222325ull;
            fold(b.data(), b.size(), 4);
            r.hash = h_;
            r.bytes.assign(b.begin(), b.end());
            h_ = outer;
        }
        mix(4);
        mix(r.hash);
    }
    void end() override { mix(5); }
    // The profile as a whole, the same way: the commands that change it are few, and it holds many
    // records, each too small to be remembered by itself.
    bool profile(const ProfileState &p) override {
        static thread_local std::unordered_map<const ProfileState *, std::pair<ProfileLines, uint64_t>> kept;
        if (kept.size() > 256) kept.clear();
        auto found = kept.find(&p);
        if (found == kept.end() || !found->second.first.matches(p)) {
            HashSink inner;
            emit_profile(p, inner);
            found = kept.insert_or_assign(&p, std::make_pair(ProfileLines(p), inner.value())).first;
        }
        mix(6);
        mix(found->second.second);
        return true;
    }

  private:
    static constexpr size_t kRemembered = 256;
    struct Remembered {
        std::vector<uint8_t> bytes;
        uint64_t hash = 0;
    };
    // By where the record stands; a record that moved or went is only compared in vain. Let go whole
    // when it grows past what a host of adapters holds.
    static std::unordered_map<const uint8_t *, Remembered> &remembered() {
        static thread_local std::unordered_map<const uint8_t *, Remembered> all;
        if (all.size() > 4096) all.clear();
        return all;
    }
    static uint64_t step(uint64_t h, uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    void mix(uint64_t w) { h_ = step(h_, w); }
    static uint64_t word(const uint8_t *p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // Four words at a time in four chains of their own, which the running value then takes in turn.
    void fold(const void *data, size_t n, uint64_t kind) {
        const auto *p = static_cast<const uint8_t *>(data);
        mix(kind | static_cast<uint64_t>(n) << 8);
        size_t i = 0;
        if (n >= 32) {
            uint64_t lane[4] = {h_, ~h_, h_ ^ 0x5555555555555555ull, h_ ^ 0xAAAAAAAAAAAAAAAAull};
            for (; i + 32 <= n; i += 32)
                for (int k = 0; k < 4; ++k) lane[k] = step(lane[k], word(p + i + 8 * k));
            for (uint64_t l : lane) mix(l);
        }
        for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) mix(word(p + i));
        if (i < n) {
            uint64_t w = 0;
            std::memcpy(&w, p + i, n - i);
            mix(w);
        }
    }
    uint64_t h_ = 0xCBF29CE484222325ull;
};

// One line: the key and the values chained after it; the line ends with the full expression.
class Line {
  public:
    Line(Sink &s, const char *key) : s_(s) { s_.key(key); }
    ~Line() { s_.end(); }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;
    Line &n(uint64_t v) {
        s_.number(v);
        return *this;
    }
    Line &t(std::string_view v) {
        s_.text(v);
        return *this;
    }
    Line &b(std::span<const uint8_t> v) {
        s_.bytes(v);
        return *this;
    }

  private:
    Sink &s_;
};

bool is_region(const std::string &object) {
    return object.rfind("/iscsidata/", 0) == 0;
}

void emit_profile(const ProfileState &p, Sink &s) {
    if (!p.built) return;
    Line(s, "profile").n(p.active_id).n(p.next_id).n(p.factory_id).n(p.reset_needed ? 1 : 0);
    for (const ProfileDescriptor &d : p.configured)
        Line(s, "descriptor").t("configured").n(d.include_all_only ? 1 : 0).b(d.bytes);
    for (const ProfileDescriptor &d : p.current)
        Line(s, "descriptor").t("current").n(d.include_all_only ? 1 : 0).b(d.bytes);
}

void emit_ports(const Adapter &a, Sink &s) {
    const AdapterModel &m = a.settings;
    for (size_t i = 0; i < m.nic.ports.size(); ++i) {
        const PortSettings &p = m.nic.ports[i];
        Line(s, "pause").n(i).n(p.tx_pause).n(p.rx_pause).n(p.forwarding);
    }
    for (size_t i = 0; i < a.ports.port.size(); ++i) {
        const PortModel &p = a.ports.port[i];
        Line(s, "port").n(i).n(p.enabled ? 1 : 0).n(p.tx_throttle).n(p.speed_code).n(p.dac_length).n(p.nvp);
        Line(s, "lldp").n(i).b(p.lldp_local.switches);
        Line(s, "dcbx").n(i).b(p.dcbx[0].bytes);
        Line(s, "dcbx-mode").n(i).n(p.dcbx_mode);
    }
}

void emit_function(const Function &f, Sink &s) {
    Line(s, "boot-config").b(f.net.boot_config);
    if (f.kind != Kind::Iscsi) return;
    const IscsiNetwork &n = f.net;
    Line(s, "network")
        .n(n.dhcp ? 1 : 0)
        .n(n.vlan_tag)
        .n(n.ipv6_config_states)
        .n(n.manual_routes)
        .b(n.gateway4)
        .b(n.gateway6);
    for (const IpRecord &r : n.addresses) Line(s, "ip").n(r.type).b(r.address).b(r.mask);
    for (const Route &r : n.routes) Line(s, "route").b(r.destination).b(r.mask).b(r.gateway);
    const IscsiInitiator &i = f.initiator;
    Line(s, "initiator").n(i.name_flags).b(i.opaque).t(i.name).t(i.alias);
    Line(s, "initiator-qos").n(i.max_ios).n(i.max_throughput);
    Line(s, "discovery").b(i.discovery);
}

void emit_persistent(const PersistentEntry &e, Sink &s) {
    Line(s, "persistent")
        .t(e.target)
        .n(e.type)
        .b(e.address)
        .n(e.port)
        .n(e.isid)
        .t(e.initiator)
        .n(e.flags)
        .b(e.login_options);
}

void emit_adapter(const Adapter &a, Sink &s) {
    Line(s, "signature").b(a.config_signature);
    Line(s, "firmware").t(a.flash_firmware_version);
    Line(s, "events");
    for (const EventEntry &e : a.maintenance.logs.events) {
        Line l(s, "event");
        l.n(e.code).n(e.time_stamp).n(e.sequence).n(e.severity);
        for (uint32_t arg : e.args) l.n(arg);
        l.t(e.text);
    }
    const AdapterModel &m = a.settings;
    if (!s.profile(m.profile)) emit_profile(m.profile, s);
    Line(s, "links").n(m.factory.links.active).n(m.factory.links.next);
    Line(s, "ari").n(m.factory.ari.next).n(m.factory.ari.ipl).n(m.factory.ari.active);
    for (const auto &[pf, record] : m.nic.oem_exec) Line(s, "oem-exec").n(pf).b(record);
    Line(s, "ffv").t(m.identity.ffv_name);
    Line(s, "ncsi").b(m.identity.ncsi);
    Line(s, "function-list").n(0).b(m.functions.qm_conf);
    Line(s, "function-list").n(1).b(m.functions.qm_conf_v1);
    emit_ports(a, s);
    Line(s, "regions");
    for (const auto &[name, bytes] : a.maintenance.objects)
        if (is_region(name)) Line(s, "region").t(name).b(bytes);
}

// A key: its words as a line's values are written, without the line's end.
std::string key_of(const std::function<void(Sink &)> &words) {
    std::string out;
    TextSink sink(out);
    words(sink);
    return out;
}

const char *kind_name(const Function &f) {
    return f.kind == Kind::Iscsi ? "iscsi" : "nic";
}

std::string with_body(const std::string &key, const std::function<void(Sink &)> &body) {
    std::string out = "record " + key + "\n";
    TextSink sink(out);
    body(sink);
    return out;
}

}  // namespace

void settle_state(Host &host) {
    for (Adapter &a : host.adapters) {
        ensure_profile(a);
        for (Function &f : a.functions)
            if (f.kind == Kind::Iscsi) seed_network(f);
    }
}

void StateRecords::put(const std::string &key, std::string text) {
    auto [it, fresh] = by_key.try_emplace(key);
    if (fresh) it->second.order = next_order++;
    it->second.text = std::move(text);
}

std::vector<const std::string *> StateRecords::in_order() const {
    std::vector<std::pair<uint64_t, const std::string *>> ordered;
    ordered.reserve(by_key.size());
    for (const auto &[key, r] : by_key) ordered.emplace_back(r.order, &r.text);
    std::sort(ordered.begin(), ordered.end());
    std::vector<const std::string *> out;
    out.reserve(ordered.size());
    for (const auto &o : ordered) out.push_back(o.second);
    return out;
}

std::string adapter_key(const Adapter &a) {
    return key_of([&](Sink &s) {
        s.key("adapter");
        s.text(a.serial);
    });
}

std::string function_key(const Adapter &a, const Function &f) {
    return key_of([&](Sink &s) {
        s.key("function");
        s.text(a.serial);
        s.number(f.function);
        s.text(kind_name(f));
    });
}

std::string persistent_key(const Adapter &a, const Function &f, const PersistentEntry &e) {
    return key_of([&](Sink &s) {
        s.key("persistent");
        s.text(a.serial);
        s.number(f.function);
        s.text(kind_name(f));
        s.text(e.target);
        s.bytes(e.address);
        s.number(e.port);
        s.number(e.isid);
    });
}

std::string record_text(const std::string &key, const Adapter &a) {
    return with_body(key, [&](Sink &s) { emit_adapter(a, s); });
}

std::string record_text(const std::string &key, const Adapter &, const Function &f) {
    return with_body(key, [&](Sink &s) { emit_function(f, s); });
}

std::string record_text(const std::string &key, const PersistentEntry &e) {
    return with_body(key, [&](Sink &s) { emit_persistent(e, s); });
}

void host_records(const Host &host, StateRecords &out) {
    for (const Adapter &a : host.adapters) {
        const std::string key = adapter_key(a);
        out.put(key, record_text(key, a));
        for (const Function &f : a.functions) {
            const std::string fkey = function_key(a, f);
            out.put(fkey, record_text(fkey, a, f));
            for (const PersistentEntry &e : f.initiator.persistent) {
                const std::string pkey = persistent_key(a, f, e);
                out.put(pkey, record_text(pkey, e));
            }
        }
    }
}

uint64_t adapter_fingerprint(const Adapter &adapter) {
    HashSink sink;
    emit_adapter(adapter, sink);
    return sink.value();
}

uint64_t function_fingerprint(const Function &function) {
    HashSink sink;
    sink.number(static_cast<uint64_t>(function.kind));
    emit_function(function, sink);
    return sink.value();
}

uint64_t state_fingerprint(const Adapter &adapter) {
    HashSink sink;
    emit_adapter(adapter, sink);
    for (const Function &f : adapter.functions) {
        sink.number(function_fingerprint(f));
        for (const PersistentEntry &e : f.initiator.persistent) emit_persistent(e, sink);
    }
    return sink.value();
}

namespace {

std::string checksum_line(std::string_view covered) {
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef *>(covered.data()), static_cast<uInt>(covered.size()));
    char line[32];
    std::snprintf(line, sizeof line, "checksum %08lx\n", static_cast<unsigned long>(crc));
    return line;
}

}  // namespace

std::string render_file(const StateRecords &records) {
    std::string out = "toka-sim-state 2\n";
    for (const std::string *text : records.in_order()) out += *text;
    return out + checksum_line(out);
}

std::string render_batch(const std::string &texts) {
    return texts + checksum_line(texts);
}

std::string render_state(const Host &host, const std::vector<std::string> &carried) {
    StateRecords records;
    host_records(host, records);
    std::string out = "toka-sim-state 2\n";
    for (const std::string *text : records.in_order()) out += *text;
    for (const std::string &text : carried) out += text;
    return out + checksum_line(out);
}

}  // namespace toka::sim
