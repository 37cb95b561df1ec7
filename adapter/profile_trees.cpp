// The active and configured profile trees, built from the profile's port and channel descriptors, and
// the start-up steps that read the active and next profile ids and build them.
#include "adapter/profile_trees.h"

#include <cstdio>

#include "adapter/common.h"
#include "adapter/exports.h"
#include "adapter/profile_file.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/profile_records.h"
#include "firmware/wrappers.h"
#include "schema/constructors_adapter.h"

namespace {

using namespace toka;

// An instance with a negative number does not count: the port is then still without functions.
bool has_function(toka_node *port) {
    toka_node *first = get_first_instance(port, "Function");
    return first != nullptr && backend::instance_number(first) >= 0;
}

// The port's first Function shown as "NIC" with the number; NULL when there is none.
toka_node *nic_function(toka_node *port, const char *number) {
    toka_node *found = nullptr;
    backend::for_each_instance(port, "Function", [&](toka_node *f) {
        std::string protocol, pf;
        // Both values are compared as text, so the number must have the form 0x2. The protocol
        // must still read NIC: a function already turned into "NIC+RoCE", or shown as None, is not
        // found again.
        if (backend::stored_value(f, "Protocol", protocol) &&
            backend::stored_value(f, "FunctionNumber", pf) && backend::same_text(protocol, "NIC") &&
            backend::same_text(pf, number)) {
            found = f;
            return false;
        }
        return true;
    });
    return found;
}

// walk_port calls this after channel_layout has accepted the type, so the default is reached by
// FCoE alone.
const char *channel_protocol(uint8_t type) {
    switch (type) {
        case profile::kNic:
            return "NIC";
        case profile::kIscsi:
            return "iSCSI";
        default:
            return "FCoE";
    }
}

// The state byte counts only when the change flag is set: state 1 with the flag gives Enabled,
// state 1 without it gives N/A.
const char *sriov_text(profile::Descriptor &d) {
    if ((d.bytes.u8(profile::pcie::kChangeFlags) & profile::pcie::kSriovStateChg) == 0) return "N/A";
    switch (d.bytes.u8(profile::pcie::kSriovState)) {
        case 0:
            return "Disabled";
        case 1:
            return "Enabled";
        default:
            return "N/A";
    }
}

// What one port's walk needs besides the reply; `lines` is set for the configured tree only.
struct PortWalk {
    toka_node *adapter;
    toka_node *port;
    // Compared with the link number in the channel descriptors, not with an instance number.
    uint32_t port_number;
    int32_t config_type;
    uint32_t profile_id;
    uint32_t active_max_pf_id;  // 0: no limit
    int32_t max_pf;
    // Borrowed from the caller for the length of the walk. It must be set whenever lines is,
    // because add_line reads it without a test.
    const std::string *prefix = nullptr;
    std::vector<std::string> *lines = nullptr;
};

// Builds the functions of one port, for either tree, in a single pass. State carries from one
// descriptor to the next: a PCIe descriptor sets pf_state and sriov for the channels after it, and
// a channel sets the link and the MAC address for a RoCE descriptor after it. The descriptors must
// therefore be taken in the firmware's order.
uint32_t walk_port(const PortWalk &w) {
    const bool configured = w.lines != nullptr;
    backend::FwBuffer reply(
        TOKA_get_profile(w.adapter, w.config_type, static_cast<int32_t>(w.profile_id), 0));
    if (!reply) return 1;
    if (codec::View(reply.data(), profile::kReadSize).u16(profile::kReplyCount) == 0) return 0;
    if (w.max_pf <= 0) {
        pdebug(LOG_BACKEND, 5, "%s:function count > max_pf_count.\n", __func__);
        return 0;
    }
    // A line this port's walk finds in place was written by an earlier port descriptor of the same link.
    const std::vector<std::string> before = configured ? *w.lines : std::vector<std::string>{};
    // Adds one line for the profile file: the prefix followed by, for example,
    // ",0x2,iSCSI,Enabled". The comparison is against the copy taken before the walk, so lines
    // made by this walk are not checked against each other.
    auto add_line = [&](uint16_t pf, const char *protocol, const char *sriov) {
        char tail[300];
        snprintf(tail, sizeof tail, ",0x%x,%s,%s\n", pf, protocol, sriov);
        const std::string line = *w.prefix + tail;
        for (const std::string &seen : before) {
            if (seen == line) {
                pdebug(LOG_BACKEND, 5, "%s:Duplicate enrty found.\n", "walk_port");
                return;
            }
        }
        w.lines->push_back(line);
    };

    uint8_t pf_state = 0;
    const char *sriov = "N/A";
    // -1 until a channel has been seen, which keeps an earlier RoCE descriptor from being matched
    // to a port.
    int32_t last_link = -1;
    char mac[18] = "00-00-00-00-00-00";
    int32_t created = 0;
    uint32_t result = 0;
    // Makes a function from the state gathered so far. On failure it sets result to 1 and returns
    // NULL, and the walk's callback must then return false to stop.
    auto create = [&](uint16_t pf, const char *protocol) -> toka_node * {
        toka_node *f = configured
                           ? initialize_ConfiguredProfile_Port_Function(w.port, nullptr, nullptr, nullptr)
                           : initialize_ActiveProfile_Port_Function(w.port, nullptr, nullptr, nullptr);
        if (f == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to initialize Port Function.\n", "walk_port");
            result = 1;
            return nullptr;
        }
        ++created;
        set_prop_val(f, "Protocol", "%s", protocol);
        set_prop_val(f, "FunctionNumber", "0x%x", pf);
        set_prop_val(f, "MACAddress", "%s", mac);
        if (configured) {
            set_prop_val(f, "SRIOVState", "%s", sriov);
            // The configured tree shows a disabled function here and keeps its protocol name; the
            // active tree gets no State and shows None as the protocol instead.
            set_prop_val(f, "State", "%s", pf_state == 1 ? "Enabled" : "Disabled");
        }
        return f;
    };

    profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        // The walk ends at the first higher function rather than skipping it: with a limit of 7,
        // function 8 and what follows it are left out.
        if (!configured && w.active_max_pf_id != 0 && d.pf_number() > w.active_max_pf_id) return false;
        profile::ChannelLayout layout;
        if (d.type == profile::kPcie) {
            pf_state = d.bytes.u8(profile::pcie::kPfState);
            sriov = sriov_text(d);
        } else if (profile::channel_layout(d.type, &layout)) {
            // Taken from each channel, even one of another port or a VF template, so that a
            // following RoCE descriptor is judged by the channel before it.
            last_link = profile::link_number(d);
            profile::format_mac(d.bytes, layout.mac, mac);
            if (static_cast<uint32_t>(last_link) == w.port_number && !d.vf_template()) {
                const char *name = channel_protocol(d.type);
                if (create(d.pf_number(), configured || pf_state == 1 ? name : "None") == nullptr)
                    return false;
                if (configured) add_line(d.pf_number(), name, sriov);
            }
        } else if (d.type == profile::kRoce && last_link >= 0 &&
                   static_cast<uint32_t>(last_link) == w.port_number && !d.vf_template()) {
            const char *roce = configured || pf_state == 1 ? "RoCE" : "None";
            // Once the port has a function, RoCE gets no instance of its own: it is merged into
            // the NIC of the same number, or passed over when there is none.
            if (!has_function(w.port)) {
                // A RoCE channel with no NIC channel before it on the port has no line of its own.
                if (create(d.pf_number(), roce) == nullptr) return false;
            } else {
                // Written exactly as create writes FunctionNumber, since nic_function compares the
                // texts.
                char number[16];
                snprintf(number, sizeof number, "0x%x", d.pf_number());
                if (toka_node *nic = nic_function(w.port, number)) {
                    set_prop_val(nic, "Protocol", "%s", configured || pf_state == 1 ? "NIC+RoCE" : "None");
                    // Added beside the line the NIC channel has already made, which stays in the
                    // list.
                    if (configured) add_line(d.pf_number(), "NIC+RoCE", sriov);
                }
            }
        }
        // Tested after a descriptor has been handled: with max_pf 2 the walk ends with the one
        // that made the second function. A RoCE merged into a NIC does not add to the count.
        if (created >= w.max_pf) {
            pdebug(LOG_BACKEND, 5, "%s:function count > max_pf_count.\n", "walk_port");
            return false;
        }
        return true;
    });
    return result;
}

// ProfileManagement and its child group of the name; NULL, logged, when either is missing.
toka_node *profile_view(toka_node *adapter, const char *name) {
    toka_node *management = backend::child_group(adapter, "ProfileManagement");
    if (management == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get ProfileManagement Node.\n", __func__);
        return nullptr;
    }
    toka_node *view = backend::child_group(management, name);
    if (view == nullptr) pdebug(LOG_BACKEND, 3, "%s:Failed to get active profile Node.\n", __func__);
    return view;
}

// The active and next profile ids; false with status 277.
bool profile_ids(toka_node *adapter, const backend::Address &a, uint16_t *active, uint16_t *next) {
    // The two outputs are written only after a successful read; on failure the caller's values
    // stay as they were.
    fw::active_profile reply{};
    if (ioctl_get_active_profile(a.qm_port_number, reply, a.domain, a.phba_port, get_qm_instance(adapter)) !=
        0) {
        toka_set_status(status::ActiveProfileReadFailed);
        return false;
    }
    codec::View r = reply.view();
    *active = r.u16(active_profile::kActiveId);
    *next = r.u16(active_profile::kNextId);
    return true;
}

}  // namespace

namespace toka::adapter {

// Passing lines is what makes walk_port treat the port as configured, and the 0 switches the
// active PF limit off. The same vector has to be passed for all ports of a build, or duplicates
// between them are not found.
uint32_t enum_cfg_profile_port_function(toka_node *adapter, toka_node *port, uint32_t port_number,
                                        int32_t config_type, uint32_t profile_id, int32_t max_pf,
                                        const std::string &prefix, std::vector<std::string> &lines) {
    if (adapter == nullptr || port == nullptr) return 1;
    PortWalk w{adapter, port, port_number, config_type, profile_id, 0, max_pf, &prefix, &lines};
    return walk_port(w);
}

}  // namespace toka::adapter

extern "C" {

// Leaves prefix and lines at NULL, so walk_port builds active functions and collects no lines.
uint32_t TOKA_enumerate_profile_port_function(toka_node *adapter, toka_node *port, uint32_t port_number,
                                              int32_t config_type, uint32_t profile_id,
                                              uint32_t active_max_pf_id, int32_t max_pf) {
    if (adapter == nullptr || port == nullptr) return 1;
    return walk_port({adapter, port, port_number, config_type, profile_id, active_max_pf_id, max_pf});
}

// The limits come from the configured profile whichever group is given. A profile without port
// descriptors sets max_pf to 0 and still returns 0; walk_port then makes no functions.
uint32_t TOKA_update_max_pf_count(toka_node *adapter, toka_node *group, toka_node *port, uint32_t link_number,
                                  int32_t *max_pf) {
    if (adapter == nullptr || group == nullptr || port == nullptr || max_pf == nullptr) return 1;
    backend::FwBuffer reply(TOKA_get_profile(adapter, profile::kConfigured, 0, 1));
    if (!reply) return 1;
    // The port's own descriptor; a profile without one for the link gives its last port's limits.
    uint8_t limits[profile::kDescriptorSize] = {};
    bool found = false, any = false;
    profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != profile::kPort) return true;
        any = true;
        // Copied before the link is compared, so that without a match the last port's descriptor
        // remains.
        d.bytes.get_bytes(0, limits, sizeof limits);
        found = static_cast<uint32_t>(profile::link_number(d)) == link_number;
        return !found;
    });
    codec::View d(limits, sizeof limits);
    *max_pf = any ? profile::count12(d, profile::port::kMaxPfCount) : 0;
    if (any && backend::same_text(group->name, "ActiveProfile")) {
        set_prop_val(port, "MaxStoragePFCount", "%d", profile::count12(d, profile::port::kMaxStoragePfCount));
        set_prop_val(port, "MaxNICPFCount", "%d", profile::count12(d, profile::port::kNicPfCount));
        set_prop_val(port, "MaxRoCEPFCount", "%d", profile::count12(d, profile::port::kRocePfCount));
        set_prop_val(port, "MaxiSCSIPFCount", "%d", profile::count12(d, profile::port::kIscsiPfCount));
        set_prop_val(port, "MaxFCoEPFCount", "%d", profile::count12(d, profile::port::kFcoePfCount));
    }
    return 0;
}

// The outer walk goes over the ports; for each one it makes the instance, gets the limits and lets
// walk_port read the profile again for the functions. A configured build collects its lines over
// the ports and touches the file once, at the end.
uint32_t TOKA_get_port_profile(toka_node *adapter, toka_node *group, uint32_t profile_id, int32_t config_type,
                               uint32_t active_max_pf_id) {
    if (adapter == nullptr || group == nullptr) return 1;
    const bool configured = backend::same_text(group->name, "ConfiguredProfile");
    profile_file::Identity who;
    // Checked before an instance is made, as the configured lines begin with the adapter's serial
    // and bus.
    if (configured && !profile_file::identity_of(adapter, &who)) return 1;
    std::vector<std::string> lines;
    uint32_t result = 0;
    {
        backend::FwBuffer reply(TOKA_get_profile(adapter, config_type, static_cast<int32_t>(profile_id), 0));
        // Not a return: a failed configured read must still reach the end, where the adapter's
        // earlier lines are removed.
        if (!reply) result = 1;
        if (reply) {
            profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
                if (d.type != profile::kPort) return true;
                toka_node *port = configured
                                      ? initialize_ConfiguredProfile_Port(group, nullptr, nullptr, nullptr)
                                      : initialize_ActiveProfile_Port(group, nullptr, nullptr, nullptr);
                if (port == nullptr) {
                    pdebug(LOG_BACKEND, 3, "%s:Failed to initialize port.\n", "TOKA_get_port_profile");
                    result = 1;
                    return false;
                }
                // A code without a name leaves the port's own MCType, and that is what its lines carry.
                const char *name = profile::mc_type_name(d.bytes.u8(profile::port::kMcType));
                if (name != nullptr) set_prop_val(port, "MCType", "%s", name);
                const auto link = static_cast<uint32_t>(profile::link_number(d));
                int32_t max_pf = 0;
                // The limit has to be known before the functions are made, since walk_port makes
                // none for a limit of 0.
                if (TOKA_update_max_pf_count(adapter, group, port, link, &max_pf) != 0) {
                    result = 1;
                    return false;
                }
                if (!configured) {
                    TOKA_enumerate_profile_port_function(adapter, port, link, config_type, profile_id,
                                                         active_max_pf_id, max_pf);
                    return true;
                }
                char prefix[1024];
                // The fields shared by the lines of this port. Serial S1, bus 3, profile 2 and
                // NPAR give "S1,3,2,NPAR", to which add_line appends function, protocol and SR-IOV
                // state.
                snprintf(prefix, sizeof prefix, "%s,%s,%u,%s", who.serial.c_str(), who.bus.c_str(),
                         profile_id, name != nullptr ? name : "None");
                if (adapter::enum_cfg_profile_port_function(adapter, port, link, config_type, profile_id,
                                                            max_pf, prefix, lines) != 0) {
                    result = 1;
                    return false;
                }
                return true;
            });
        }
    }
    if (!configured) return result;
    // A serial or bus that would add fields or lines to the file gets no lines at all.
    const bool safe = profile_file::field_safe(who.serial) && profile_file::field_safe(who.bus);
    if (!safe) pdebug(LOG_BACKEND, 3, "%s:the adapter's serial or bus number cannot be a field\n", __func__);
    // A build that failed on the way leaves no lines of the adapter: the lines it made so far would
    // stand for the whole profile.
    if (result != 0 || !safe) lines.clear();
    // The adapter's earlier lines go; the new ones, when the build made any, take their place in the same
    // rewrite of the file.
    const uint32_t written = lines.empty()
                                 ? TOKA_delete_cfg_prof_from_file(who.serial.c_str(), who.bus.c_str())
                                 : profile_file::replace_adapter(who, lines);
    // A failed file change fails the build even when the tree was made, and an earlier failure is
    // still returned after the lines were removed.
    if (written != 0) return 1;
    return result;
}

// Shows the profile in force: the active id read from the firmware goes to ProfileId and selects
// the profile to walk.
uint32_t TOKA_get_active_profiles(toka_node *adapter) {
    if (adapter == nullptr || !adapter::has_profiles(get_qm_type(adapter))) return 1;
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return 1;
    toka_node *active = profile_view(adapter, "ActiveProfile");
    if (active == nullptr) return 1;
    uint16_t active_id = 0, next_id = 0;
    if (!profile_ids(adapter, a, &active_id, &next_id)) return 1;
    set_prop_val(active, "ProfileId", "%d", active_id);
    fw::ari_settings ari{};
    // A failed read of these settings is not an error: it gives 0, which walk_port takes as no
    // limit.
    const uint32_t max_pf_id =
        ioctl_get_ari_settings(a.qm_port_number, ari, a.domain, a.phba_port, a.transport) == 0
            ? ari.view().u8(ari_settings::kActiveMaxPf)
            : 0;
    return TOKA_get_port_profile(adapter, active, active_id, profile::kCurrent, max_pf_id) != 0 ? 1 : 0;
}

// Same path as for the active profile, but with the next id, the profile chosen for the coming
// reset. No PF limit applies to it, so the ARI settings are not read.
uint32_t TOKA_get_configured_profiles(toka_node *adapter) {
    if (adapter == nullptr || !adapter::has_profiles(get_qm_type(adapter))) return 1;
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return 1;
    toka_node *configured = profile_view(adapter, "ConfiguredProfile");
    if (configured == nullptr) return 1;
    uint16_t active_id = 0, next_id = 0;
    if (!profile_ids(adapter, a, &active_id, &next_id)) return 1;
    set_prop_val(configured, "ProfileId", "%d", next_id);
    return TOKA_get_port_profile(adapter, configured, next_id, profile::kConfigured, 0) != 0 ? 1 : 0;
}

}  // extern "C"
