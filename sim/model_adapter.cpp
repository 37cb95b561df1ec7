/*
 * Builds an adapter's firmware state on first use and answers lookups from it. The lookups reach
 * the state through adapter_model, which calls ensure_profile, and the built flag lets that work
 * run once. The pass fills the identity records and legacy lists, then assembles one descriptor
 * list from the ports and functions and copies it into the configured, current and stored
 * profiles. Functions changed afterwards do not alter these views, so the function list has to be
 * complete before the first lookup. Virtual-function entries are made separately, when their table
 * is first written.
 */
#include "sim/model_adapter.h"

#include <algorithm>
#include <utility>

#include "firmware/codec.h"
#include "sim/model.h"

namespace toka::sim {

namespace {

// The length is stored in one byte, so it must lie between 2 and 255. The remaining bytes stay
// zero, and the builders write only the fields they know.
ProfileDescriptor blank(uint8_t type, size_t length) {
    ProfileDescriptor d;
    d.bytes.assign(length, 0);
    d.bytes[0] = type;
    d.bytes[1] = static_cast<uint8_t>(length);
    return d;
}

// The function number keeps its low 10 bits: 0x401 is stored as 1.
void put_pf(ProfileDescriptor &d, uint16_t pf) {
    codec::View(d.bytes.data(), d.bytes.size()).put_u16(6, static_cast<uint16_t>(pf & 0x3FF));
}

// Stores the low 12 bits, low byte first, and clears the upper half of the second byte: 0x1234
// becomes 0x34, 0x02.
void put12(codec::View v, size_t at, uint16_t n) {
    v.put_u8(at, static_cast<uint8_t>(n));
    v.put_u8(at + 1, static_cast<uint8_t>((n >> 8) & 0x0F));
}

}  // namespace

ProfileDescriptor pcie_descriptor(uint16_t pf, uint8_t pf_type, uint8_t pf_state, uint8_t mission_roles,
                                  bool sriov_chg, uint8_t sriov_state) {
    ProfileDescriptor d = blank(0x50, 88);
    put_pf(d, pf);
    d.bytes[12] = sriov_state;
    d.bytes[13] = pf_state;
    d.bytes[14] = pf_type;
    d.bytes[20] = mission_roles;
    d.bytes[23] = sriov_chg ? 0x10 : 0;
    return d;
}

ProfileDescriptor channel_descriptor(uint8_t type, uint16_t pf, uint8_t link,
                                     const std::array<uint8_t, 6> &mac, uint32_t bw_min, uint32_t bw_max) {
    ProfileDescriptor d = blank(type, 88);
    put_pf(d, pf);
    codec::View v(d.bytes.data(), d.bytes.size());
    // These offsets serve type 0x51; the next two lines move the same fields for 0x52 and 0x53.
    size_t mac_at = 10, link_at = 44, bw = 48;
    if (type == 0x52) mac_at = 14, link_at = 32, bw = 36;
    if (type == 0x53) mac_at = 40, link_at = 52, bw = 56;
    // A 0x54 descriptor carries just the header and function number; the address, link and
    // bandwidth arguments are ignored.
    if (type != 0x54) {
        v.put_bytes(mac_at, mac.data(), mac.size());
        v.put_u8(link_at, link & 0x3F);
        v.put_u32(bw, bw_min);
        v.put_u32(bw + 4, bw_max);
    }
    return d;
}

ProfileDescriptor port_descriptor(uint8_t link, uint8_t mc_type, uint16_t max_pf, uint16_t nic,
                                  uint16_t iscsi, uint16_t fcoe, uint16_t roce) {
    ProfileDescriptor d = blank(0x55, 88);
    codec::View v(d.bytes.data(), d.bytes.size());
    v.put_u8(4, link & 0x3F);
    v.put_u8(5, mc_type);
    put12(v, 12, max_pf);
    // The storage total stands beside its split at 20 and 22: one iSCSI and one FCoE function give
    // 2 here.
    put12(v, 14, static_cast<uint16_t>(iscsi + fcoe));
    put12(v, 16, nic);
    put12(v, 18, roce);
    put12(v, 20, iscsi);
    put12(v, 22, fcoe);
    return d;
}

namespace {

void default_identity(Adapter &a) {
    IdentityState &id = a.settings.identity;
    // A repeatable pattern that wraps at 256: byte 0 is 0xA0, byte 1 is 0xA7, byte 14 is 0x02.
    for (size_t i = 0; i < id.fru.size(); ++i) id.fru[i] = static_cast<uint8_t>(0xA0 + i * 7);
    std::array<uint8_t, 72> &n = id.ncsi;
    n.fill(0);
    n[0] = a.generation == Generation::Vondrel ? 0 : 1;  // supported
    n[12] = 0;                                           // no port swap
    for (int i = 0; i < 6; ++i) {
        // The second block repeats the layout of the first 32 bytes further on: 13 and 45, 19 and
        // 51, 20 and 52, 28 and 60.
        n[13 + i] = static_cast<uint8_t>(0x10 + i);
        n[20 + i] = static_cast<uint8_t>(0x20 + i);
        n[45 + i] = static_cast<uint8_t>(0x30 + i);
        n[52 + i] = static_cast<uint8_t>(0x40 + i);
    }
    n[19] = 1;
    n[51] = 1;
    n[28] = 10;
    n[60] = 20;

    FunctionState &fs = a.settings.functions;
    // Each list is a four-byte count and 16 records: 4 + 16 * 52 = 836 and 4 + 16 * 68 = 1092. The
    // loop below therefore stops at 16 functions.
    fs.qm_conf.assign(836, 0);
    fs.qm_conf_v1.assign(1092, 0);
    codec::View v0(fs.qm_conf.data(), fs.qm_conf.size()), v1(fs.qm_conf_v1.data(), fs.qm_conf_v1.size());
    uint32_t count = 0;
    for (const Function &f : a.functions) {
        if (count == 16) break;
        const size_t r0 = 4 + 52 * count, r1 = 4 + 68 * count;
        const uint8_t type = f.kind == Kind::Nic ? 0 : 1;
        for (auto [v, r] : {std::pair{&v0, r0}, std::pair{&v1, r1}}) {
            v->put_u8(r + 4, f.function);
            v->put_u8(r + 5, 0);
            v->put_u8(r + 6, type);
        }
        v1.put_u8(r1 + 12, f.kind != Kind::Nic ? 255 : f.vf_count > 0 ? 1 : 0);
        // The last configured addresses: 60 (NIC) and 64 (iSCSI) bytes past the record.
        v0.put_bytes(r0 + (f.kind == Kind::Nic ? 60 : 64), f.permanent_mac.data(), 6);
        ++count;
    }
    // Written after the loop so that it counts the records made, not all the adapter's functions.
    v0.put_u32(0, count);
    v1.put_u32(0, count);
}

}  // namespace

void ensure_profile(Adapter &a) {
    ProfileState &p = a.settings.profile;
    // A caller that sets built beforehand keeps its own views, but then gets no default identity
    // records or legacy lists either.
    if (p.built) return;
    p.built = true;
    default_identity(a);
    p.commands = a.generation != Generation::QM2 && a.generation != Generation::Vondrel;
    DescriptorList view;
    for (uint8_t port = 0; port < a.port_count; ++port)
        view.push_back(port_descriptor(port, 1, 4, 2, 1, 1, 1));
    uint8_t highest = 0;
    for (const Function &f : a.functions) {
        const bool nic = f.kind == Kind::Nic;
        // A NIC function with virtual functions runs with SR-IOV enabled, their number at 16.
        ProfileDescriptor pcie =
            pcie_descriptor(f.function, nic ? 1 : 2, 1, nic ? 0x9 : 0x3, nic, f.vf_count > 0 ? 1 : 0);
        codec::View(pcie.bytes.data(), pcie.bytes.size()).put_u16(16, static_cast<uint16_t>(f.vf_count));
        view.push_back(pcie);
        view.push_back(channel_descriptor(nic ? 0x51 : 0x52, f.function, f.port, f.permanent_mac, 0, 100));
        if (f.function >= highest) highest = static_cast<uint8_t>(f.function + 1);
    }
    // Fills the numbers above the highest function in use up to 7. With functions 0 to 3,
    // placeholders 4 to 7 are added; gaps below the highest number are not filled.
    for (uint8_t pf = highest; pf < 8; ++pf) {
        ProfileDescriptor d = pcie_descriptor(pf, 1, 0, 0x3, false, 0);
        d.include_all_only = true;
        view.push_back(d);
    }
    // Each assignment copies the list, so a later change to one profile leaves the others as they
    // were.
    p.configured = view;
    p.current = view;
    p.list = {{1, "Default profile"}, {2, "NIC only"}, {3, "Storage offload"}};
    for (auto [id, text] : p.list) {
        p.profiles[id] = view;
        p.capacities[id] = {0x90, 0x91, 0x92};
    }
}

void put_vf_table(Adapter &a, Function &f, uint8_t *dinfo, size_t size) {
    std::vector<VfEntry> &vfs = adapter_model(a).functions.vfs[f.function];
    // A changed count rewrites every entry's address from the current parent address, while
    // surviving entries keep their VLAN, QoS and link. With the count unchanged, a new parent
    // address has no effect here.
    if (vfs.size() != f.vf_count) {
        vfs.resize(f.vf_count);
        for (uint32_t v = 0; v < f.vf_count; ++v) {
            // A virtual function's address derives from the parent's, locally administered.
            vfs[v].mac = f.mac;
            vfs[v].mac[0] |= 0x02;
            // The last byte wraps without a carry: a parent ending in 0xFE gives 0xFF, then 0x00.
            vfs[v].mac[5] = static_cast<uint8_t>(vfs[v].mac[5] + v + 1);
        }
    }
    codec::View d(dinfo, size);
    d.put_u8(12, static_cast<uint8_t>(f.vf_count));
    // Sixty entries of 16 bytes from offset 16 end exactly at 976, the size of the block.
    for (size_t v = 0; v < vfs.size() && v < 60; ++v) {
        const size_t at = 16 + 16 * v;
        d.put_bytes(at, vfs[v].mac.data(), 6);
        d.put_u16(at + 6, vfs[v].vlan);
        d.put_u16(at + 8, vfs[v].qos);
        d.put_u8(at + 10, vfs[v].link);
    }
}

uint32_t nic_qos_max(Adapter &a, const Function &f) {
    const std::map<uint8_t, uint32_t> &q = adapter_model(a).nic.qos_max;
    // Looks up without inserting, so reading a default adds no entry that would make two otherwise
    // equal adapters compare unequal.
    auto it = q.find(f.function);
    return it != q.end() ? it->second : 100;
}

uint32_t function_caps(Adapter &a, const Function &f) {
    const std::vector<uint8_t> &na = adapter_model(a).functions.sriov_not_applicable;
    return std::find(na.begin(), na.end(), f.function) != na.end() ? 1u << 6 : 0;
}

// Code that reads settings directly before this has run sees empty views and lists.
AdapterModel &adapter_model(Adapter &a) {
    ensure_profile(a);
    return a.settings;
}

}  // namespace toka::sim
