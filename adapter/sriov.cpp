/*
 * Reads and changes the SR-IOV state of one PCI function and answers two SRIOVState properties
 * with it. The NIC handler tries the profile commands first and turns to the legacy records when
 * the result is kUseLegacy or kCommandUnsupported; the profile tree's handler has no such second
 * path. A read leaves its text in the SRIOVState property of a node, and the handler then copies
 * the stored text to the caller's buffer. A change that succeeds returns 0 and leaves SriovChanged
 * as the last status.
 */
#include "adapter/sriov.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter/common.h"
#include "adapter/exports.h"
#include "adapter/function_records.h"
#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/fw_config.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

constexpr size_t kOlderListSize = legacy::kOlderListSize;

// The result must be checked before out is used. A null text is logged as an empty string, because
// %s may not be given a null pointer.
bool number_of(const char *text, uint32_t *out) {
    if (!backend::read_number(text, out)) {
        pdebug(LOG_BACKEND, 5, "pf number %s is invalid\n", text != nullptr ? text : "");
        return false;
    }
    return true;
}

// Bit 6 of the function's function_caps: the adapter shows no SR-IOV state for it.
bool state_not_applicable(toka_node *function) {
    const backend::Address a = backend::address_of(function);
    // The config starts zeroed, so a function without a device has no bit set: the answer is false
    // and the caller goes on to its normal read.
    fw::fw_config config{};
    if (a.has_device) ioctl_get_fw_config(a.qm_port_number, config, a.domain, a.phba_port, TRANSPORT_NIC);
    return (config.view().u32(fw_config::kFunctionCaps) & fw_config::kCapsStateNotApplicable) != 0;
}

// Null for anything but 0 and 1, and each reader settles that case itself: the profile read leaves
// the property as it was, the read of the older list turns it into "N/A".
const char *state_text(uint8_t state) {
    return state == 0 ? "Disabled" : state == 1 ? "Enabled" : nullptr;
}

}  // namespace

extern "C" {

// The function supplies the device address, number_text picks the descriptor and target receives
// the text, so function and target may be different nodes. config_type chooses which profile is
// read. The three unnamed parameters are ignored: the address comes from the function node.
uint32_t TOKA_get_SRIOVState(uint32_t qm_type, toka_node *function, uint32_t, uint32_t, uint32_t,
                             toka_node *adapter, const char *number_text, uint32_t config_type,
                             toka_node *target) {
    if (function == nullptr || adapter == nullptr || number_text == nullptr || target == nullptr) return 1;
    if (qm_type == pci::kQmTypeVondrel) return adapter::kUseLegacy;
    uint32_t number = 0;
    if (!number_of(number_text, &number)) return 1;
    const backend::Address a = backend::address_of(function);
    if (!a.has_device) return 1;
    backend::FwBuffer reply(profile::kReadSize, backend::FwBuffer::kNotZeroed);  // zeroed by prepare_read
    if (!reply) return backend::allocation_failed();
    profile::prepare_read(reply.data(), static_cast<int32_t>(config_type), 0, false);
    const uint32_t status = ioctl_get_profile_config(a.qm_port_number, reply.data(), profile::kReadSize,
                                                     a.domain, a.phba_port, TRANSPORT_NIC);
    // Passed on as it is, with no status set, so that the caller can tell an adapter lacking this
    // command from a failed read and try the legacy records.
    if (status == fw::result::kCommandUnsupported) return fw::result::kCommandUnsupported;
    if (status != 0) return fail(status::ProfileReadFailed);
    // A result of 0 means that the profile was read, not that the function was in it: without a
    // matching descriptor the target keeps its earlier text.
    profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != profile::kPcie || d.pf_number() != number) return true;
        // The change flag is tested before the state: with the bit clear the text is "N/A" even if
        // the state byte holds 1.
        if ((d.bytes.u8(profile::pcie::kChangeFlags) & profile::pcie::kSriovStateChg) == 0) {
            set_prop_val(target, "SRIOVState", "N/A");
        } else if (const char *text = state_text(d.bytes.u8(profile::pcie::kSriovState))) {
            set_prop_val(target, "SRIOVState", "%s", text);
        }
        return true;
    });
    return 0;
}

// Changes the configured tree only and sends nothing to the adapter. The profile write calls it
// once the adapter has taken the new state, to keep the tree in step.
uint32_t TOKA_conf_sriov_state(toka_node *adapter, uint32_t pf_number, const char *value) {
    toka_node *management = backend::child_group(adapter, "ProfileManagement");
    if (management == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get ProfileManagement Node.\n", __func__);
        return 1;
    }
    toka_node *configured = backend::child_group(management, "ConfiguredProfile");
    if (configured == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get active profile Node.\n", __func__);
        return 1;
    }
    toka_node *first = get_first_instance(configured, "Port");
    // A first instance with a negative number counts as no instance at all, here and for the
    // functions below.
    if (first == nullptr || backend::instance_number(first) < 0) return 1;
    uint32_t result = 1;
    bool done = false;
    backend::for_each_instance(configured, "Port", [&](toka_node *port) {
        toka_node *f = get_first_instance(port, "Function");
        if (f == nullptr || backend::instance_number(f) < 0) {
            result = 1;
            return false;
        }
        backend::for_each_instance(port, "Function", [&](toka_node *function) {
            char text[TOKA_VALUE_LEN];
            uint32_t number = 0;
            if (!backend::read_property(function, "FunctionNumber", text) ||
                !backend::read_number(text, &number)) {
                result = 1;
                return true;
            }
            // Without a match the result is that of the last function looked at: 0 if its number
            // could be read, 1 if not. A tree with functions 0 and 1 and a pf_number of 5
            // therefore gives 0.
            result = 0;
            if (number != pf_number) return true;
            set_prop_val(function, "SRIOVState", "%s", value);
            done = true;
            return false;
        });
        // The inner false ends only the walk over this port's functions; done carries the stop out
        // to the walk over the ports.
        return !done;
    });
    return done ? 0 : result;
}

// Changes one function by writing the whole profile back, so the descriptors of the other
// functions have to be gathered first. If either profile read fails, nothing is written. The
// address parameters serve the write; the reads find their own way from the adapter node.
uint32_t TOKA_set_zhi_sriov_state(toka_node *adapter, uint32_t pf_number, const char *value,
                                  uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                  uint32_t transport) {
    toka_node *configured =
        backend::child_group(backend::child_group(adapter, "ProfileManagement"), "ConfiguredProfile");
    char id_text[TOKA_VALUE_LEN];
    uint32_t profile_id = 0;
    if (configured == nullptr || value == nullptr ||
        !backend::read_property(configured, "ProfileId", id_text) ||
        !backend::read_number(id_text, &profile_id))
        return 1;
    // The two reads differ in the last argument alone: 1 gives the include-all list, 0 the list of
    // configured functions. The first sets how many descriptors are written and in which order,
    // the second supplies their configured contents.
    backend::FwBuffer all(TOKA_get_profile(adapter, profile::kConfigured, 0, 1));
    if (!all) return 1;
    backend::FwBuffer configured_only(TOKA_get_profile(adapter, profile::kConfigured, 0, 0));
    if (!configured_only) return 1;

    // The entries: every PCI function the profile can hold, in the include-all list's order.
    std::vector<std::vector<uint8_t>> entries;
    // Each entry is a copy of its own, which the pairing below can overwrite without touching the
    // reply. Descriptors past the 256th are passed over.
    profile::walk_profile(all.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type == profile::kPcie && entries.size() < 256)
            entries.emplace_back(d.bytes.data(), d.bytes.data() + profile::kDescriptorSize);
        return true;
    });
    // The number is the low ten bits of a little-endian 16-bit field: bytes 0x05 and 0x04 make
    // 0x405, and the mask leaves 5.
    auto pf_of = [](const std::vector<uint8_t> &e) {
        return static_cast<uint16_t>((e[profile::kPfNumber] | (e[profile::kPfNumber + 1] << 8)) & 0x3FF);
    };
    // Pair the configured descriptors with the entries in order: a configured function replaces its
    // entry; an entry the configured list skips is written unconfigured. Every port descriptor counts.
    size_t k = 0, ports = 0;
    profile::walk_profile(configured_only.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type == profile::kPort) ++ports;
        if (d.type != profile::kPcie) return true;
        // Both lists must be in the same order, since k never goes back. With entries 0, 1, 2, 3
        // and configured functions 0 and 2, entry 0 is replaced, 1 is made unconfigured, 2 is
        // replaced, and 3 is not reached, so it keeps its include-all descriptor. A configured
        // number missing from the entries would mark all the remaining ones unconfigured.
        while (k < entries.size()) {
            if (pf_of(entries[k]) == d.pf_number()) {
                d.bytes.get_bytes(0, entries[k].data(), profile::kDescriptorSize);
                ++k;
                break;
            }
            entries[k][profile::pcie::kPfType] = profile::kPfTypeNic;
            entries[k][profile::pcie::kPfState] = 0;
            ++k;
        }
        return true;
    });
    const size_t n = entries.size();
    const uint32_t size = static_cast<uint32_t>(profile::whole_write_size(n));
    backend::FwBuffer request(size);
    if (!request) return backend::allocation_failed();
    View r(request.data(), size);
    r.put_u8(profile::kWriteProfileId, static_cast<uint8_t>(profile_id));
    r.put_u8(profile::kWriteFlags, profile::kWholeProfile);
    // One more than the functions, for the descriptor put after them: eight functions give a count
    // of 9. The size from whole_write_size has to cover that last one too.
    r.put_u32(profile::kWriteCount, static_cast<uint32_t>(n + 1));
    // Only "Enabled" turns the state on in this write; other text turns it off.
    const bool enable = backend::same_text(value, "Enabled");
    for (size_t i = 0; i < n; ++i) {
        View d = r.sub(profile::kWriteDescriptors + profile::kDescriptorSize * i, profile::kDescriptorSize);
        // The copy must come first, as it would undo the edits that follow. Type, length and flags
        // are set in every descriptor; the state and the VF count change only in the one for
        // pf_number.
        d.put_bytes(0, entries[i].data(), profile::kDescriptorSize);
        d.put_u8(profile::kDescriptorType, profile::kPcie);
        d.put_u8(profile::kDescriptorLength, static_cast<uint8_t>(profile::kDescriptorSize));
        d.put_u8(profile::kFlags, static_cast<uint8_t>(d.u8(profile::kFlags) & ~profile::kRequestFlags));
        if (pf_of(entries[i]) != pf_number) continue;
        d.put_u8(profile::pcie::kSriovState, enable ? 1 : 0);
        d.put_u16(profile::pcie::kNumberVfs, enable ? 255 : 0);
    }
    // Each port gets code 1, which the profile save uses for "None". The array holds four codes,
    // so the count is capped: two ports send 2, six ports send 4.
    uint8_t none[4] = {1, 1, 1, 1};
    profile::put_mc_descriptor(r, profile::kWriteDescriptors + profile::kDescriptorSize * n, none,
                               ports < 4 ? ports : 4);
    if (ioctl_set_profile_config(qm_port_number, request.data(), size, static_cast<uint8_t>(domain),
                                 static_cast<uint8_t>(phba_port), transport) != 0)
        return fail(status::ProfileSaveRefused);
    // Runs only after the adapter has accepted the write, so a refusal leaves the tree as it was.
    // Its result is not used: the adapter already has the change.
    TOKA_conf_sriov_state(adapter, pf_number, value);
    return 0;
}

// Chooses the way by type: QM2 and Vondrel are handed back for the legacy path before anything is
// sent, QM3 gets an edit of a single descriptor, and the other types get the whole-profile write.
uint32_t TOKA_set_SRIOVState(uint32_t qm_type, toka_node *function, uint32_t qm_port_number, uint32_t domain,
                             uint32_t phba_port, const char *value, toka_node *adapter) {
    // Nothing to change is no success.
    if (value == nullptr || function == nullptr || adapter == nullptr) return 1;
    if (qm_type == pci::kQmTypeQM2 || qm_type == pci::kQmTypeVondrel) return adapter::kUseLegacy;
    char current[TOKA_VALUE_LEN];
    // The refusal rests on the text stored in the tree, not on a new read from the adapter: a
    // function whose property says "N/A" is turned down before any command is sent.
    if (!backend::read_property(function, "SRIOVState", current)) return 1;
    if (backend::same_text(current, "N/A")) return fail(status::SriovChangeUnsupported);
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    if (!backend::function_number_text(function, text) || !number_of(text, &number)) return 1;
    if (qm_type == pci::kQmTypeQM3) {
        backend::FwBuffer request(profile::kLargeEditSize);
        if (!request) return backend::allocation_failed();
        View r(request.data(), profile::kLargeEditSize);
        r.put_u32(profile::kWriteCount, 1);
        View d = r.sub(profile::kWriteDescriptors, profile::kDescriptorSize);
        d.put_u8(profile::kDescriptorType, profile::kPcie);
        d.put_u8(profile::kDescriptorLength, static_cast<uint8_t>(profile::kDescriptorSize));
        d.put_u16(profile::kPfNumber, static_cast<uint16_t>(number & 0x3FF));
        // Here only "Disabled" gives 0 and other text gives 1, the reverse of the default in the
        // whole-profile write.
        d.put_u8(profile::pcie::kSriovState, backend::same_text(value, "Disabled") ? 0 : 1);
        d.put_u8(profile::pcie::kPfState, 0xFF);
        d.put_u8(profile::pcie::kPfType, profile::kPfTypeNic);
        const uint32_t status = ioctl_set_profile_config(
            qm_port_number, request.data(), profile::kLargeEditSize, static_cast<uint8_t>(domain),
            static_cast<uint8_t>(phba_port), TRANSPORT_NIC);
        // Goes back unchanged and without a status, which lets the property handler retry through
        // the legacy records.
        if (status == fw::result::kCommandUnsupported) return fw::result::kCommandUnsupported;
        if (status != 0) return fail(status::SetPortProtocolFailed);
    } else if (TOKA_set_zhi_sriov_state(adapter, number, value, qm_port_number, domain, phba_port,
                                        TRANSPORT_NIC) != 0) {
        return 1;
    }
    toka_set_status(status::SriovChanged);
    return 0;
}

// QM3 and Vondrel each have their own list format; a type with neither reads nothing, stays not
// found and ends as "N/A" with a result of 0.
uint32_t TOKA_get_legacy_sriov_state(uint32_t qm_type, toka_node *function, uint32_t qm_port_number,
                                     uint32_t domain, uint32_t phba_port, toka_node *adapter) {
    char number[TOKA_VALUE_LEN];
    if (function == nullptr || adapter == nullptr || !backend::function_number_text(function, number))
        return 1;
    const char *state = nullptr;
    bool found = false, change = false;
    if (qm_type == pci::kQmTypeQM3) {
        uint8_t list[legacy::kQmConfV1.size] = {};
        if (ioctl_get_qm_conf_V1(qm_port_number, list, sizeof list, static_cast<uint8_t>(domain),
                                 static_cast<uint8_t>(phba_port), TRANSPORT_NIC) != 0) {
            return fail(status::SriovReadFailed);
        }
        legacy::walk_list(View(list, sizeof list), legacy::kQmConfV1, [&](size_t, View r) {
            char text[16];
            // Functions are matched as text, so the record's number must be written just as
            // function_number_text gives it: 10 becomes "0xa". The write path below matches its
            // records the same way.
            snprintf(text, sizeof text, "0x%x", r.u8(legacy::kPfNumber));
            if (!backend::same_text(text, number) || r.u8(legacy::kPfState) != 0 ||
                r.u8(legacy::kPfType) != legacy::kPfTypeNic)
                return true;
            found = true;
            const uint8_t s = r.u8(legacy::kSriovState);
            // Only 0, 1 and 255 may change the property. A value of 7 counts as found, yet leaves
            // change false and the stored text alone.
            change = s == 0 || s == 1 || s == 255;
            state = s == 255 ? "N/A" : state_text(s);
            return false;
        });
    } else if (qm_type == pci::kQmTypeVondrel) {
        backend::FwBuffer list(kOlderListSize);
        if (!list) return backend::allocation_failed();
        if (ioctl_get_common_profile_config(qm_port_number, list.data(), kOlderListSize,
                                            static_cast<uint8_t>(domain), static_cast<uint8_t>(phba_port),
                                            get_qm_instance(adapter)) != 0)
            return fail(status::PersonalityReadFailed);
        View l(list.data(), kOlderListSize);
        // A reply that is no list has no records to search, so the state is "N/A" at once; here a
        // failure to store that text is reported.
        if (!legacy::older_is_list(l)) return set_prop_val(function, "SRIOVState", "N/A") != 0 ? 1 : 0;
        legacy::walk_older(l, [&](size_t, View d) {
            char text[16];
            // The older format keeps the number in a 16-bit field, of which only the low ten bits
            // count. Unlike the QM3 records, a match here needs a function state of 1, not 0.
            snprintf(text, sizeof text, "0x%x", d.u16(legacy::older::kPfNumber) & 0x3FF);
            if (!backend::same_text(text, number) || d.u8(legacy::older::kPfType) != 1 ||
                d.u8(legacy::older::kPfState) != 1)
                return true;
            found = change = true;
            state = state_text(d.u8(legacy::older::kSriovState));
            if (state == nullptr) state = "N/A";
            return false;
        });
    }
    if (!found) {
        pdebug(LOG_BACKEND, 5, "SRIOV State is not supported for given pf.\n");
        set_prop_val(function, "SRIOVState", "N/A");
        return 0;
    }
    if (change && state != nullptr) set_prop_val(function, "SRIOVState", "%s", state);
    return 0;
}

// Reads the full list, changes one byte in a copy and writes the full list back, so the other
// records return to the adapter with the values just read.
uint32_t TOKA_set_legacy_sriov_state(uint32_t qm_type, toka_node *function, uint32_t qm_port_number,
                                     uint32_t domain, uint32_t phba_port, const char *value,
                                     toka_node *adapter) {
    char number[TOKA_VALUE_LEN];
    if (value == nullptr || function == nullptr || adapter == nullptr ||
        !backend::function_number_text(function, number))
        return 1;
    if (qm_type != pci::kQmTypeQM3) {
        // Vondrel, and generations without legacy records: nothing here could hold the change.
        return fail(status::SriovChangeUnsupported);
    }
    uint8_t list[legacy::kQmConfV1.size] = {};
    if (ioctl_get_qm_conf_V1(qm_port_number, list, sizeof list, static_cast<uint8_t>(domain),
                             static_cast<uint8_t>(phba_port), TRANSPORT_NIC) != 0) {
        return fail(status::SriovReadFailed);
    }
    // -1 stands for no match. The index is kept rather than the record's view, because the edit
    // goes into the copy and needs the offset there.
    int32_t record = -1;
    legacy::walk_list(View(list, sizeof list), legacy::kQmConfV1, [&](size_t i, View r) {
        char text[16];
        snprintf(text, sizeof text, "0x%x", r.u8(legacy::kPfNumber));
        if (!backend::same_text(text, number) || r.u8(legacy::kPfState) != 0 ||
            r.u8(legacy::kPfType) != legacy::kPfTypeNic)
            return true;
        record = static_cast<int32_t>(i);
        return false;
    });
    if (record < 0) {
        return fail(status::SriovChangeUnsupported);
    }
    uint8_t copy[legacy::kQmConfV1.size];
    std::memcpy(copy, list, sizeof copy);
    // The position is the start of the chosen record plus the offset of the state byte within it;
    // no other byte of the copy differs from the list.
    View(copy, sizeof copy)
        .put_u8(legacy::record_offset(legacy::kQmConfV1, static_cast<size_t>(record)) + legacy::kSriovState,
                backend::same_text(value, "Disabled") ? 0 : 1);
    const uint32_t status =
        ioctl_set_qm_conf_V1(qm_port_number, copy, sizeof copy, static_cast<uint8_t>(domain),
                             static_cast<uint8_t>(phba_port), TRANSPORT_NIC);
    // This refusal has a status of its own, so it must be tested before the general failure, which
    // would otherwise cover it.
    if (status == fw::result::kSriovWithKvx) return fail(status::SriovWithKvx);
    if (status != 0) return fail(status::SriovSetFailed);
    toka_set_status(status::SriovChanged);
    return 0;
}

}  // extern "C"

// For a set, buffer holds the wanted state; for a get, it receives the answer. Operations other
// than these two do nothing and return 0.
uint32_t handle_NICPhysicalHBA_SRIOVState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    adapter::FunctionProperty of;
    if (!adapter::function_property(property, &of)) return 1;
    const auto [function, adapter, type] = of;
    // Answered without a command to the adapter: reads give "N/A" and changes are refused.
    if (type == pci::kQmTypeQM2) {
        if (op == TOKA_OP_SET) return fail(status::SriovChangeUnsupported);
        return op == TOKA_OP_GET ? backend::store_and_answer(property, buffer, "N/A") : 0;
    }
    const backend::Address a = backend::address_of(function);
    char number[TOKA_VALUE_LEN];
    if (!a.has_device || !backend::function_number_text(function, number)) return 1;
    if (op == TOKA_OP_SET) {
        const uint32_t result =
            TOKA_set_SRIOVState(type, function, a.qm_port_number, a.domain, a.phba_port, buffer, adapter);
        if (result == 0) return 0;
        // Only these two results lead to the legacy path. Another failure ends here, so a change
        // the adapter refused is not tried again by a different command.
        if (result == adapter::kUseLegacy || result == fw::result::kCommandUnsupported)
            return TOKA_set_legacy_sriov_state(type, function, a.qm_port_number, a.domain, a.phba_port,
                                               buffer, adapter);
        return 1;
    }
    if (op != TOKA_OP_GET) return 0;
    if (type != pci::kQmTypeVondrel && state_not_applicable(function))
        return backend::store_and_answer(property, buffer, "N/A");
    // The function is both the source of the address and the target, so the text lands in the
    // property that is copied out at the end. The legacy read stores it there as well.
    const uint32_t result = TOKA_get_SRIOVState(type, function, a.qm_port_number, a.domain, a.phba_port,
                                                adapter, number, 0, function);
    if (result == adapter::kUseLegacy || result == fw::result::kCommandUnsupported) {
        if (TOKA_get_legacy_sriov_state(type, function, a.qm_port_number, a.domain, a.phba_port, adapter) !=
            0)
            return 1;
    } else if (result != 0) {
        return 1;
    }
    return backend::copy_stored(property, buffer);
}

// The op is ignored, so each call acts as a read of the current profile.
uint32_t handle_AProf_SRIOVState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag != 0) backend::copy_value(buffer, "N/A");
    toka_node *function = backend::ancestor(property, 1);
    toka_node *adapter = backend::ancestor(function, 4);  // Port, the profile tree, ProfileManagement
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (!adapter::has_profiles(type)) return backend::store_and_answer(property, buffer, "N/A");
    // The address and the capability bit come from the adapter's first NICPhysicalHBA, whichever
    // function is asked for. The function in the profile tree supplies only the number to look up
    // and the place for the text.
    toka_node *nic = get_first_instance(adapter, "NICPhysicalHBA");
    if (nic == nullptr) return 1;
    if (state_not_applicable(nic)) return backend::store_and_answer(property, buffer, "N/A");
    char number[TOKA_VALUE_LEN];
    if (!backend::read_property(function, "FunctionNumber", number)) return 1;
    // There is no legacy path here: kUseLegacy and kCommandUnsupported count as failures like the
    // rest.
    if (TOKA_get_SRIOVState(type, nic, 0, 0, 0, adapter, number, profile::kCurrent, function) != 0) return 1;
    return backend::copy_stored(property, buffer);
}
