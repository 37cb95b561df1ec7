// Writing the state file, and the fingerprint that tells whether an adapter's lines changed. One walk of
// the model serves both: it hands every line to a sink, which either formats it or folds it into a hash,
// so the fingerprint covers exactly what the file holds.
#include <zlib.h>

#include <cstdio>
#include <span>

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
};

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

// FNV-1a over the raw values: no formatting, so it stays cheap enough to run after every command.
class HashSink final : public Sink {
  public:
    uint64_t value() const { return h_; }
    void key(const char *name) override { fold(name, std::char_traits<char>::length(name), 1); }
    void number(uint64_t v) override { fold(&v, sizeof v, 2); }
    void text(std::string_view t) override { fold(t.data(), t.size(), 3); }
    void bytes(std::span<const uint8_t> b) override { fold(b.data(), b.size(), 4); }
    void end() override { fold(nullptr, 0, 5); }

  private:
    void fold(const void *data, size_t n, uint8_t kind) {
        const auto *p = static_cast<const uint8_t *>(data);
        step(kind);
        for (size_t i = 0; i < sizeof n; ++i) step(static_cast<uint8_t>(n >> (8 * i)));
        for (size_t i = 0; i < n; ++i) step(p[i]);
    }
    void step(uint8_t b) { h_ = (h_ ^ b) * 0x100000001B3ull; }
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
    for (const auto &[id, list] : p.profiles)
        for (const ProfileDescriptor &d : list)
            Line(s, "profile-descriptor").n(id).n(d.include_all_only ? 1 : 0).b(d.bytes);
    for (const auto &[id, text] : p.list) Line(s, "profile-name").n(id).t(text);
    for (const auto &[id, types] : p.capacities) Line(s, "profile-capacity").n(id).b(types);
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
    Line(s, "function").n(f.function).t(f.kind == Kind::Iscsi ? "iscsi" : "nic");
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
    for (const KnownTarget &t : i.targets) {
        Line(s, "target").n(t.id).t(t.name).t(t.alias);
        for (const TargetPortal &p : t.portals)
            Line(s, "target-portal").n(p.group_tag).n(p.type).b(p.address).n(p.port);
    }
    for (const PersistentEntry &e : i.persistent)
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
    Line(s, "adapter").t(a.serial);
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
    emit_profile(m.profile, s);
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
    for (const Function &f : a.functions) emit_function(f, s);
}

}  // namespace

void settle_state(Host &host) {
    for (Adapter &a : host.adapters) {
        ensure_profile(a);
        for (Function &f : a.functions)
            if (f.kind == Kind::Iscsi) seed_network(f);
    }
}

std::string render_state(const Host &host, const std::vector<std::string> &carried) {
    std::string out = "toka-sim-state 1\n";
    TextSink sink(out);
    for (const Adapter &a : host.adapters) emit_adapter(a, sink);
    for (const std::string &section : carried) out += section;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(out.data()), static_cast<uInt>(out.size()));
    char line[32];
    std::snprintf(line, sizeof line, "checksum %08lx\n", static_cast<unsigned long>(crc));
    return out + line;
}

uint64_t state_fingerprint(const Adapter &adapter) {
    HashSink sink;
    emit_adapter(adapter, sink);
    return sink.value();
}

}  // namespace toka::sim
