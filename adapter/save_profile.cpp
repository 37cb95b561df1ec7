// SaveProfile: the configured profile tree, with the edits the profile file holds, sent to the adapter
// as one whole-profile write; then the tree is rebuilt from what the adapter reports, each port's flow
// control is written again and its channel settings are carried across the rebuild of its channels.
#include <vector>

#include "adapter/common.h"
#include "adapter/configured_tree.h"
#include "adapter/exports.h"
#include "adapter/flow_control.h"
#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/profile_records.h"
#include "firmware/wrappers.h"
#include "port/exports.h"
#include "port/startup.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

constexpr size_t kMaxFunctions = 256;
constexpr uint8_t kUnconfigured = 0x0F;
constexpr uint32_t kForcesSriov = 24;  // the profile whose functions all run SR-IOV
constexpr uint32_t kNoChannels = 317;

uint16_t mc_type_code(const char *text) {
    struct Name {
        const char *text;
        uint16_t code;
    };
    static constexpr Name kNames[] = {{"None", 1},   {"KVX", 2},     {"Zfab1", 4},
                                      {"Zfab2", 7},  {"NPAR", 5},    {"Zfp", 6},
                                      {"ZqKVX", 10}, {"ZqWeave", 3}, {"ZqWeaveQBG", 8}};
    for (const Name &n : kNames)
        if (backend::same_text(text, n.text)) return n.code;
    return 0;
}

uint8_t pf_type_code(const char *text) {
    if (backend::same_text(text, "NIC")) return profile::kPfTypeNic;
    if (backend::same_text(text, "iSCSI")) return profile::kPfTypeIscsi;
    if (backend::same_text(text, "FCoE")) return profile::kPfTypeFcoe;
    if (backend::same_text(text, "NIC+RoCE") || backend::same_text(text, "RoCE")) return profile::kPfTypeRoce;
    return kUnconfigured;
}

// One Function of the configured tree as the save sends it.
struct Configured {
    uint16_t number;
    uint8_t type;
    bool sriov;
};

// The configured tree: every port's type code by position and every function in port order. The type
// text of the last port decides how the ports' flow control is written afterwards.
struct Tree {
    std::vector<uint16_t> port_types;
    std::vector<Configured> functions;
    char last_mc_type[TOKA_VALUE_LEN] = "";
};

bool read_tree(toka_node *configured, Tree *out) {
    toka_node *first = get_first_instance(configured, "Port");
    if (first == nullptr || backend::instance_number(first) < 0) return false;
    bool ok = true;
    backend::for_each_instance(configured, "Port", [&](toka_node *port) {
        if (!backend::read_property(port, "MCType", out->last_mc_type)) return ok = false;
        out->port_types.push_back(mc_type_code(out->last_mc_type));
        toka_node *f = get_first_instance(port, "Function");
        if (f == nullptr || backend::instance_number(f) < 0) return ok = false;
        backend::for_each_instance(port, "Function", [&](toka_node *function) {
            char protocol[TOKA_VALUE_LEN], number[TOKA_VALUE_LEN], sriov[TOKA_VALUE_LEN];
            uint32_t pf = 0;
            if (!backend::read_property(function, "Protocol", protocol) ||
                !backend::read_property(function, "FunctionNumber", number) ||
                !backend::read_property(function, "SRIOVState", sriov) ||
                !backend::read_number(number, 16, &pf))
                return ok = false;
            if (out->functions.size() < kMaxFunctions)
                out->functions.push_back({static_cast<uint16_t>(pf & 0x3FF), pf_type_code(protocol),
                                          backend::same_text(sriov, "Enabled")});
            return true;
        });
        return ok;
    });
    return ok;
}

// Edits the descriptor copied for record `record` by what the tree shows of its function.
void edit_descriptor(View d, uint16_t number, const Tree &tree, uint32_t profile_id) {
    d.put_u8(profile::kDescriptorType, profile::kPcie);
    d.put_u8(profile::kDescriptorLength, static_cast<uint8_t>(profile::kDescriptorSize));
    d.put_u8(profile::kFlags, static_cast<uint8_t>(d.u8(profile::kFlags) & ~profile::kRequestFlags));
    d.put_u16(profile::kPfNumber, static_cast<uint16_t>((d.u16(profile::kPfNumber) & ~0x3FF) | number));
    const Configured *c = nullptr;
    for (const Configured &f : tree.functions)
        if (f.number == number) {
            c = &f;
            break;
        }
    uint8_t state = 0, type = profile::kPfTypeNic, sriov = 0;
    if (c != nullptr && c->type != kUnconfigured) {
        state = 1;
        type = c->type;
        sriov = profile_id == kForcesSriov || c->sriov ? 1 : 0;
    }
    d.put_u8(profile::pcie::kPfState, state);
    d.put_u8(profile::pcie::kPfType, type);
    d.put_u8(profile::pcie::kSriovState, sriov);
    d.put_u16(profile::pcie::kNumberVfs, sriov == 1 ? 255 : 0);
}

struct Record {
    uint16_t number;
    const uint8_t *descriptor;
};

// The PCI function descriptors of a reply, at most 256.
std::vector<Record> pcie_records(const uint8_t *reply) {
    std::vector<Record> records;
    profile::walk_profile(reply, profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type == profile::kPcie) records.push_back({d.pf_number(), reply + d.offset});
        return records.size() < kMaxFunctions;
    });
    return records;
}

// After the save: every port's flow control, and its channel settings across the rebuild of its channels.
// Every port is taken whatever an earlier one gave, for the profile is saved already and a port left out
// would run it with settings nobody asked for; the first failure is the result, with its status.
uint32_t carry_ports(toka_node *adapter, const Tree &tree, const std::vector<p_protocol> &saved) {
    toka_node *first = get_first_instance(adapter, "PortDiscoveryAndConfiguration");
    if (first == nullptr || backend::instance_number(first) < 0) return fail(status::ChannelsNotRestored);
    mc_prop table[kSavedPorts][kSavedChannels] = {};
    uint32_t failure = 0;
    backend::SavedStatus failure_status;
    const auto failed = [&](const backend::Step &step, const status::Entry &unnamed) {
        if (failure == 0) {
            failure = step.failed(unnamed);
            failure_status = backend::SavedStatus();
        }
        toka_reset_last_status();
    };
    backend::for_each_instance(adapter, "PortDiscoveryAndConfiguration", [&](toka_node *port) {
        const backend::Step flow_step;
        const uint32_t flow = TOKA_reset_flow_control_properties(port, tree.last_mc_type);
        if (flow != 0) {
            pdebug(LOG_BACKEND, 3, "%s:TOKA_reset_flow_control_properties with status = %d\n", "carry_ports",
                   flow);
            failed(flow_step, status::FlowControlNotReset);
        }
        const backend::Step channel_step;
        char number_text[TOKA_VALUE_LEN];
        uint32_t number = 0;
        toka_node *cm = backend::child_group(port, "ChannelManagement");
        if (!backend::read_property(port, "PortNumber", number_text) ||
            !backend::read_number(number_text, 10, &number) || cm == nullptr) {
            failed(channel_step, status::ChannelsNotRestored);
            return true;
        }
        const auto index = static_cast<uint32_t>(backend::instance_number(port));
        if (index >= kSavedPorts) return true;
        uint32_t count = 0;
        const uint32_t kept = TOKA_save_mc_props(cm, table, index, &count);
        if (kept == kNoChannels) return true;
        if (kept != 0 || purge_nodes_within(cm, "Channel") != 0 ||
            TOKA_get_multi_channels_info(number, port) != 0) {
            failed(channel_step, status::ChannelsNotRestored);
            return true;
        }
        TOKA_reset_mc_props(cm, table, index, saved.data(), count);
        return true;
    });
    if (failure != 0) failure_status.restore();
    return failure;
}

}  // namespace

uint32_t do_SaveProfile(toka_node *group, toka_node *, char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    if (adapter == nullptr) return fail(status::ProfileReadFailed);
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (!adapter::has_profiles(type)) return fail(status::CommandUnsupported);
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return fail(status::ProfileReadFailed);

    backend::FwBuffer all(TOKA_get_profile(adapter, profile::kConfigured, 0, 1));
    if (!all) return backend::name_failure(1, status::ProfileReadFailed);
    std::vector<Record> records = pcie_records(all.data());
    backend::FwBuffer current(TOKA_get_profile(adapter, profile::kCurrent, 0, 0));
    if (!current) return backend::name_failure(1, status::ProfileReadFailed);
    // The current profile lists the running functions in the same order: a function it lacks keeps the
    // include-all descriptor, and so does every one after it.
    size_t k = 0;
    for (const Record &r : pcie_records(current.data())) {
        if (k >= records.size()) break;
        if (r.number == records[k].number) records[k].descriptor = r.descriptor;
        ++k;
    }

    toka_node *configured = backend::child_group(group, "ConfiguredProfile");
    Tree tree;
    if (configured == nullptr || !read_tree(configured, &tree))
        return backend::name_failure(1, status::ProfileReadFailed);

    const size_t n = records.size();
    const size_t length = profile::whole_write_size(n);
    backend::FwBuffer request(static_cast<uint32_t>(length), backend::FwBuffer::kNotZeroed);
    if (!request) return backend::allocation_failed();
    char id_text[TOKA_VALUE_LEN];
    uint32_t profile_id = 0;
    if (!backend::read_property(configured, "ProfileId", id_text) ||
        !backend::read_number(id_text, 10, &profile_id))
        return backend::name_failure(1, status::ProfileReadFailed);
    View w(request.data(), length);
    w.fill(0, 0, length);
    w.put_u8(profile::kWriteProfileId, static_cast<uint8_t>(profile_id & 0xFF));
    w.put_u8(profile::kWriteFlags, profile::kWholeProfile);
    w.put_u32(profile::kWriteCount, static_cast<uint32_t>(n + 1));
    // The restore reads the record of every port index, however few functions the profile has.
    std::vector<p_protocol> saved(n > kSavedPorts ? n : kSavedPorts, p_protocol{0, nullptr, 0});
    for (size_t i = 0; i < n; ++i) {
        const size_t at = profile::kWriteDescriptors + profile::kDescriptorSize * i;
        w.put_bytes(at, records[i].descriptor, profile::kDescriptorSize);
        edit_descriptor(w.sub(at, profile::kDescriptorSize), records[i].number, tree, profile_id);
        saved[i] = {records[i].number, request.data() + at,
                    i < tree.port_types.size() ? tree.port_types[i] : uint16_t{0}};
    }
    uint8_t mc_types[4] = {};
    for (size_t p = 0; p < tree.port_types.size() && p < 4; ++p)
        mc_types[p] = static_cast<uint8_t>(tree.port_types[p]);
    profile::put_mc_descriptor(w, profile::kWriteDescriptors + profile::kDescriptorSize * n, mc_types, 4);

    if (ioctl_set_profile_config(a.qm_port_number, request.data(), static_cast<uint32_t>(length), a.domain,
                                 a.phba_port, a.transport) != 0) {
        toka_set_status(status::ProfileSaveRefused);
        // The edits the adapter refused are dropped: the tree shows the profile the adapter kept.
        adapter::rebuild_configured_profile(adapter);
        return 1;
    }
    fw::reset_needed reset{};
    if (ioctl_get_reset_needed(a.qm_port_number, reset, a.domain, a.phba_port, get_qm_instance(adapter)) != 0)
        return fail(status::ResetNeededFailed);
    const bool reboot = reset.view().u8(reset_needed::kChangeStatus) != 0;
    const backend::Step rebuild;
    if (adapter::rebuild_configured_profile(adapter) != 0) return rebuild.failed(status::ProfileReadFailed);
    if (carry_ports(adapter, tree, saved) != 0) return rebuild.failed(status::ProfileReadFailed);
    if (reboot) {
        toka_set_status(status::ChangedRebootToApply);
    }
    return 0;
}
