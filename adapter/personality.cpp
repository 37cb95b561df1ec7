// The adapter's personality: the protocol its storage functions run (NIC, iSCSI or FCoE), read from the
// current profile or, on firmware without profile commands, from the legacy lists; changed for the
// next boot by a personality write.
#include <cstring>

#include "adapter/adapter_personality.h"
#include "adapter/exports.h"
#include "adapter/function_records.h"
#include "adapter/handlers.h"
#include "adapter/sriov.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

// Capacity of the pf_numbers and codes tables. TOKA_get_storage_functions tests its index against
// it before storing, so its callers size their arrays with the same constant.
constexpr size_t kStorageSlots = 8;
// The personality queries leave the reply's length in the u32 at 8 of the header part and the text behind
// the header.
constexpr size_t kReplyLength = 8;
constexpr size_t kReplyText = fw::kPayloadOffset;
// Payload size of the configured-personality query. It sizes the buffer, is passed as the length
// and caps the text taken from the reply, so the three stay in step.
constexpr uint32_t kConfiguredPayload = 8;

// Texts for the codes TOKA_get_storage_functions stores. A code outside 1, 2 and 4, such as 3,
// comes out as "Illegal", so the result is never null and can go straight to a %s.
const char *code_text(uint32_t code) {
    switch (code) {
        case 1:
            return "NIC";
        case 2:
            return "iSCSI";
        case 4:
            return "FCoE";
        default:
            return "Illegal";
    }
}

// The addressing of adapter-wide commands: the first function's device index, domain and port 0.
bool personality_address(toka_node *adapter, backend::Address *a) {
    if (!backend::first_function_address(adapter, a)) return false;
    a->domain = 0;
    a->phba_port = 0;
    return true;
}

toka_node *personality_group(toka_node *adapter) {
    return backend::child_group(adapter, "Personality");
}

}  // namespace

extern "C" {

// Walks the current profile and lists the functions that have a storage role. With mode 1,
// disabled functions are listed too. kCommandUnsupported and kUseLegacy tell the caller that this
// route gave no profile; 1 means missing arguments or too many functions. *count is written only
// on success, while the tables may already be partly filled when the call fails.
uint32_t TOKA_get_storage_functions(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                    toka_node *adapter, uint32_t *count, uint32_t pf_numbers[8],
                                    uint32_t codes[8], uint8_t mode) {
    if (adapter == nullptr || count == nullptr) return 1;
    backend::FwBuffer reply(profile::kReadSize, backend::FwBuffer::kNotZeroed);  // zeroed by prepare_read
    if (!reply) return backend::allocation_failed();
    profile::prepare_read(reply.data(), profile::kCurrent, 0, false);
    const uint32_t status = ioctl_get_profile_config(
        qm_port_number, reply.data(), profile::kReadSize, static_cast<uint8_t>(domain),
        static_cast<uint8_t>(phba_port), get_the_protocol(get_qm_instance(adapter)));
    // Kept apart from the other failures because the callers differ:
    // TOKA_update_current_personality takes the legacy route for both results, do_SetPersonality
    // only for this one.
    if (status == fw::result::kCommandUnsupported) return fw::result::kCommandUnsupported;
    if (status != 0) return adapter::kUseLegacy;
    // The older descriptor form (Vondrel) is no profile of this kind.
    if (View(reply.data(), profile::kReadSize).u8(profile::kReplyDescriptors) < profile::kPcie)
        return adapter::kUseLegacy;
    uint32_t n = 0;
    bool overflow = false;
    profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != profile::kPcie) return true;
        const uint8_t roles = d.bytes.u8(profile::pcie::kMissionRoles);
        // The roles decide, not the type in force: a function with the iSCSI role that now runs as
        // NIC is still listed, which lets a personality write switch it back.
        if ((roles & (profile::kRoleIscsi | profile::kRoleFcoe)) == 0) return true;
        // Tested before the stores below, so a ninth storage function sets the flag instead of
        // writing at index 8.
        if (n == kStorageSlots) {
            overflow = true;
            return false;
        }
        const uint8_t state = d.bytes.u8(profile::pcie::kPfState);
        pf_numbers[n] = d.pf_number();
        // A disabled function is reported as NIC whatever type it holds: state 0 with type 2 gives
        // code 1, state 1 with type 2 gives code 2.
        codes[n] = state != 0 ? d.bytes.u8(profile::pcie::kPfType) : 1;
        // Mode 0 counts only enabled functions; a disabled one's entry is taken by the next.
        if (mode == 1 || state != 0) ++n;
        return true;
    });
    // More storage functions than the tables hold is no answer the callers could act on.
    if (overflow) return 1;
    *count = n;
    return 0;
}

// Sets the property from the enabled storage functions, one text for each in profile order. A
// result other than 0 from the lookup is handed back unchanged, because
// TOKA_update_current_personality picks the legacy route by its value.
uint32_t TOKA_get_adapter_current_personality(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                              toka_node *adapter, toka_node *personality) {
    uint32_t count = 0, numbers[kStorageSlots] = {}, codes[kStorageSlots] = {};
    const uint32_t result =
        TOKA_get_storage_functions(qm_port_number, domain, phba_port, adapter, &count, numbers, codes, 0);
    if (result != 0) return result;
    // No enabled storage function means the adapter runs plain networking, for example when each
    // storage function has state 0.
    if (count == 0) return set_prop_val(personality, "CurrentPersonality", "NIC") != 0 ? 1 : 0;
    uint32_t failed = 0;
    // Failures are gathered rather than returned at once, so one text that cannot be set does not
    // keep the later ones from being tried.
    for (uint32_t i = 0; i < count; ++i)
        failed |= set_prop_val(personality, "CurrentPersonality", "%s", code_text(codes[i]));
    return failed != 0 ? 1 : 0;
}

// Derives the personality from physical functions 2 and 3, which must agree in type and state. QM2
// and QM3 are read through the V1 list, the remaining types through the older common profile. The
// two formats give the state opposite meanings, so their decision chains cannot be merged.
uint32_t TOKA_get_legacy_adapter_current_personality(uint32_t qm_port_number, uint32_t domain,
                                                     uint32_t phba_port, toka_node *adapter,
                                                     toka_node *personality) {
    if (adapter == nullptr || personality == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeOther || type == pci::kQmTypeUnknown) return 1;
    // These types end here with success: no command is sent and the property keeps what it had.
    if (type == pci::kQmTypeFerrox || type == pci::kQmTypePyx) return 0;
    const char *text = nullptr;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3) {
        uint8_t list[legacy::kQmConfV1.size] = {};
        if (ioctl_get_qm_conf_V1(qm_port_number, list, sizeof list, static_cast<uint8_t>(domain),
                                 static_cast<uint8_t>(phba_port),
                                 get_the_protocol(get_qm_instance(adapter))) != 0) {
            return fail(status::PersonalityReadFailed);
        }
        View l(list, sizeof list);
        // Both views start on the first record, so they are readable even when the list names
        // neither function. The walk then moves each to its own record.
        View two = l.sub(legacy::record_offset(legacy::kQmConfV1, 0), legacy::kQmConfV1.stride), three = two;
        legacy::walk_list(l, legacy::kQmConfV1, [&](size_t, View r) {
            if (r.u8(legacy::kPfNumber) == 2) two = r;
            if (r.u8(legacy::kPfNumber) == 3) three = r;
            return true;
        });
        // In this list state 0 goes with a running storage protocol, which is why
        // TOKA_set_legacy_adapter_personality writes 0 there. Type iSCSI with state 0 gives
        // "iSCSI"; the same type with state 1 gives "NIC"; type NIC gives "NIC" in either state.
        const uint8_t type2 = two.u8(legacy::kPfType), state2 = two.u8(legacy::kPfState);
        if (type2 != three.u8(legacy::kPfType) || state2 != three.u8(legacy::kPfState)) {
            text = "Unknown";
        } else if (type2 == legacy::kPfTypeNic || state2 == 1) {
            text = "NIC";
        } else if (state2 == 0 && type2 == legacy::kPfTypeIscsi) {
            text = "iSCSI";
        } else if (state2 == 0 && type2 == legacy::kPfTypeFcoe) {
            text = "FCoE";
        } else {
            // Left for a storage type whose state is neither 0 nor 1, or for state 0 with a type
            // that is none of the three.
            text = "Illegal";
        }
    } else {
        backend::FwBuffer list(legacy::kOlderListSize);
        if (!list) return backend::allocation_failed();
        if (ioctl_get_common_profile_config(qm_port_number, list.data(), legacy::kOlderListSize,
                                            static_cast<uint8_t>(domain), static_cast<uint8_t>(phba_port),
                                            get_qm_instance(adapter)) != 0) {
            return fail(status::PersonalityReadFailed);
        }
        View l(list.data(), legacy::kOlderListSize);
        // A reply in another form has no records to walk, so "N/A" is stored and the call still
        // succeeds if that can be set.
        if (!legacy::older_is_list(l))
            return set_prop_val(personality, "CurrentPersonality", "N/A") != 0 ? 1 : 0;
        View two = l.sub(legacy::kListRecords, legacy::kOlderStride), three = two;
        legacy::walk_older(l, [&](size_t, View d) {
            // The function number is the low ten bits of the field; the bits above must be masked
            // off before comparing. A raw 0x0402 is function 2.
            const uint16_t pf = d.u16(legacy::older::kPfNumber) & 0x3FF;
            if (pf == 2) two = d;
            if (pf == 3) three = d;
            return true;
        });
        // Here state 1 is the one that goes with a running storage protocol, the reverse of the V1
        // list. Type 4 with state 1 gives "FCoE", type 4 with state 0 gives "NIC", and type 2 with
        // state 1 gives "Illegal".
        const uint8_t type2 = two.u8(legacy::older::kPfType), state2 = two.u8(legacy::older::kPfState);
        if (type2 != three.u8(legacy::older::kPfType) || state2 != three.u8(legacy::older::kPfState)) {
            pdebug(LOG_BACKEND, 5,
                   "%s: The function type for physical function number 2 and 3 are not same.\n", __func__);
            text = "Unknown";
        } else if (type2 == 4 && state2 == 1) {
            text = "FCoE";
        } else if (type2 == 1) {
            text = "NIC";
        } else {
            text = state2 == 0 ? "NIC" : "Illegal";
        }
    }
    // Each branch that arrives here has assigned text, since both decision chains end in an else;
    // the null it starts with never reaches the format.
    return set_prop_val(personality, "CurrentPersonality", "%s", text) != 0 ? 1 : 0;
}

// Refreshes CurrentPersonality, trying the profile first and the legacy lists when that route asks
// for them. Other failures, such as a failed allocation, do not lead to the legacy route.
uint32_t TOKA_update_current_personality(toka_node *adapter) {
    toka_node *personality = personality_group(adapter);
    if (personality == nullptr) return 1;
    if (vm_flag != 0) {
        // The group is looked up before the virtual-function test so that this text can be stored.
        // Its result is not needed, as the refusal is returned either way.
        set_prop_val(personality, "CurrentPersonality", "N/A");
        return backend::refuse_on_virtual_function();
    }
    backend::Address a;
    if (!personality_address(adapter, &a)) return 1;
    const uint32_t result =
        TOKA_get_adapter_current_personality(a.qm_port_number, 0, 0, adapter, personality);
    if (result == fw::result::kCommandUnsupported || result == adapter::kUseLegacy)
        return TOKA_get_legacy_adapter_current_personality(a.qm_port_number, 0, 0, adapter, personality) != 0
                   ? 1
                   : 0;
    return result == 0 ? 0 : 1;
}

// Refreshes AvailablePersonalities. Unlike the current personality, the query goes out with the
// first function's own domain and port instead of zeros.
uint32_t TOKA_update_available_personalities(toka_node *adapter) {
    toka_node *personality = personality_group(adapter);
    if (personality == nullptr) return 1;
    if (vm_flag != 0) {
        set_prop_val(personality, "AvailablePersonalities", "N/A");
        return backend::refuse_on_virtual_function();
    }
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3) {
        fw::personality_list buffer{};
        if (ioctl_get_available_personalities(a.qm_port_number, buffer, a.domain, a.phba_port, a.transport) !=
            0)
            return fail(status::AvailablePersonalitiesFailed);
        View b = buffer.view();
        char text[TOKA_VALUE_LEN] = {};
        // The length comes from the reply, so it is cut to leave room for the terminator: a
        // reported TOKA_VALUE_LEN becomes TOKA_VALUE_LEN - 1, and text[n] stays inside the array.
        size_t n = b.u32(kReplyLength);
        if (n > TOKA_VALUE_LEN - 1) n = TOKA_VALUE_LEN - 1;
        b.get_bytes(kReplyText, text, n);
        text[n] = '\0';
        return set_prop_val(personality, "AvailablePersonalities", "%s", text) != 0 ? 1 : 0;
    }
    if (type == pci::kQmTypeVondrel) {
        fw::oem_params oem{};
        if (ioctl_get_oem_params(a.qm_port_number, oem, a.domain, a.phba_port, get_qm_instance(adapter)) != 0)
            return fail(status::OemReadFailed);
        return set_prop_val(personality, "AvailablePersonalities", "%s", "") != 0 ? 1 : 0;
    }
    // Other controller types have no query here; the property is left as it was and the call
    // succeeds.
    return 0;
}

// Writes one protocol to all storage functions of the adapter. The functions come from the current
// profile in mode 1, so disabled ones are included. kCommandUnsupported, from the read or from the
// write, is returned without a status so that do_SetPersonality can try the legacy command.
uint32_t TOKA_set_adapter_personality(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                      toka_node *adapter, const char *text) {
    if (text == nullptr || adapter == nullptr) return 1;
    uint32_t count = 0, numbers[kStorageSlots] = {}, codes[kStorageSlots] = {};
    const uint32_t result =
        TOKA_get_storage_functions(qm_port_number, domain, phba_port, adapter, &count, numbers, codes, 1);
    if (result == fw::result::kCommandUnsupported) return fw::result::kCommandUnsupported;
    // kUseLegacy ends here as well: for a write it counts as a failed profile read, not as a
    // reason to try the older lists.
    if (result != 0) return fail(status::ProfileReadFailed);
    if (count == 0) return fail(status::PersonalityChangeUnsupported);
    // NIC stands unless the text names one of the two storage protocols.
    uint8_t type = profile::kPfTypeNic;
    if (backend::same_text(text, "iSCSI")) type = profile::kPfTypeIscsi;
    if (backend::same_text(text, "FCoE")) type = profile::kPfTypeFcoe;
    backend::FwBuffer request(profile::kLargeEditSize);
    if (!request) return backend::allocation_failed();
    View r(request.data(), profile::kLargeEditSize);
    r.put_u32(profile::kWriteCount, count);
    // The count is at most 8, so the last descriptor starts at kWriteDescriptors + 7 *
    // kDescriptorSize; the request must hold that one whole.
    for (uint32_t i = 0; i < count; ++i) {
        View d = r.sub(profile::kWriteDescriptors + profile::kDescriptorSize * i, profile::kDescriptorSize);
        // Every byte the write does not name is all ones: the firmware keeps what it has there.
        d.fill(0, 0xFF, profile::kDescriptorSize);
        // The named fields have to come after the fill, which would otherwise overwrite them.
        d.put_u8(profile::kDescriptorType, profile::kPcie);
        d.put_u8(profile::kDescriptorLength, static_cast<uint8_t>(profile::kDescriptorSize));
        d.put_u8(profile::kFlags, 0x80);
        // Masking keeps ten bits for the number; the upper six bits of the field go out as zeros,
        // not as the ones of the fill.
        d.put_u16(profile::kPfNumber, static_cast<uint16_t>(numbers[i] & 0x3FF));
        // Each listed function is enabled, also for NIC. A function that was disabled would
        // otherwise take the new type and still be reported as NIC by the lookup.
        d.put_u8(profile::pcie::kPfState, 1);
        d.put_u8(profile::pcie::kPfType, type);
    }
    const uint32_t status = ioctl_set_profile_config(
        qm_port_number, request.data(), profile::kLargeEditSize, static_cast<uint8_t>(domain),
        static_cast<uint8_t>(phba_port), get_the_protocol(get_qm_instance(adapter)));
    if (status == fw::result::kCommandUnsupported) return fw::result::kCommandUnsupported;
    if (status == fw::result::kPersonalityUnsupported) return fail(status::PersonalityChangeUnsupported);
    if (status != 0) return fail(status::SetPortProtocolFailed);
    return 0;
}

// Reads the whole list, changes functions 2 and 3 in a copy and writes the whole list back, so the
// other records and the header return to the firmware as they were read.
uint32_t TOKA_set_legacy_adapter_personality(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port,
                                             toka_node *adapter, const char *text) {
    if (text == nullptr || adapter == nullptr) return 1;
    uint8_t list[legacy::kQmConf.size] = {};
    if (ioctl_get_qm_conf(qm_port_number, list, sizeof list, static_cast<uint8_t>(domain),
                          static_cast<uint8_t>(phba_port), get_qm_instance(adapter)) != 0)
        return fail(status::PersonalityChangeFailed);
    // The edits go to a copy so that the list being walked does not change under the walk.
    uint8_t copy[legacy::kQmConf.size];
    std::memcpy(copy, list, sizeof copy);
    View c(copy, sizeof copy);
    legacy::walk_list(View(list, sizeof list), legacy::kQmConf, [&](size_t i, View r) {
        const uint8_t pf = r.u8(legacy::kPfNumber);
        if (pf != 2 && pf != 3) return true;
        // The walk hands out a view of the record in the list as read; the offset made from its
        // index finds the same record in the copy.
        const size_t at = legacy::record_offset(legacy::kQmConf, i);
        if (backend::same_text(text, "NIC")) {
            // The state can stay as it is, because the V1 reading takes type NIC as "NIC" whatever
            // the state.
            c.put_u8(at + legacy::kPfType, legacy::kPfTypeNic);
        } else {
            c.put_u8(at + legacy::kPfType,
                     backend::same_text(text, "iSCSI") ? legacy::kPfTypeIscsi : legacy::kPfTypeFcoe);
            // A storage type counts only with state 0 in this list; with a leftover 1 the function
            // would still read as "NIC".
            c.put_u8(at + legacy::kPfState, 0);
        }
        return true;
    });
    const uint32_t status = ioctl_set_qm_conf(qm_port_number, copy, sizeof copy, static_cast<uint8_t>(domain),
                                              static_cast<uint8_t>(phba_port), get_qm_instance(adapter));
    if (status == fw::result::kPersonalityUnsupported) return fail(status::PersonalityChangeUnsupported);
    if (status != 0) return fail(status::PersonalityChangeFailed);
    return 0;
}

}  // extern "C"

// Asks the firmware for the configured personality at each read and stores the answer in the
// property. It can differ from CurrentPersonality until the next boot.
uint32_t handle_ConfiguredPersonality(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    toka_node *adapter = backend::ancestor(property, 2);  // Personality, then the adapter
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) {
        pdebug(LOG_BACKEND, 3, "%s:failed to get the controller type\n", __func__);
        return 1;
    }
    if (type == pci::kQmTypeVondrel) return backend::store_and_answer(property, buffer, "N/A");
    const backend::Address a = backend::address_of(backend::first_function(adapter));
    if (!a.has_device) return 1;
    // One buffer serves as request and reply: the header part, then the eight payload bytes that
    // take the text.
    uint8_t request[fw::kPayloadOffset + kConfiguredPayload] = {};
    if (ioctl_get_configured_personality(a.qm_port_number, request, kConfiguredPayload,
                                         static_cast<uint8_t>(get_domain_id(property)), a.phba_port,
                                         get_port_bitmap(get_qm_instance(adapter), a.phba_port)) != 0)
        return fail(status::ConfiguredPersonalityFailed);
    View b(request, sizeof request);
    size_t n = b.u32(kReplyLength);
    // A reported length of 20 is cut to 8. The text array has nine bytes, so the terminator then
    // lands at index 8, its last one.
    if (n > kConfiguredPayload) n = kConfiguredPayload;
    char text[kConfiguredPayload + 1] = {};
    b.get_bytes(kReplyText, text, n);
    text[n] = '\0';
    return backend::store_and_answer(property, buffer, text);
}

// Writes the personality named in params[0], by profile or else by the legacy list, then compares
// it with the running one to decide whether to report a pending change.
uint32_t do_SetPersonality(toka_node *group, toka_node *action,
                           char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    toka_node *adapter = backend::ancestor(group, 1);
    if (adapter == nullptr || action == nullptr) return 1;
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    backend::Address a;
    if (!backend::adapter_address(adapter, action, &a)) return 1;
    pdebug(LOG_BACKEND, 5, "%s:qm_port_number = %u\n", __func__, a.qm_port_number);
    uint32_t result =
        TOKA_set_adapter_personality(a.qm_port_number, a.domain, a.phba_port, adapter, params[0]);
    if (result == fw::result::kCommandUnsupported)
        result =
            TOKA_set_legacy_adapter_personality(a.qm_port_number, a.domain, a.phba_port, adapter, params[0]);
    // The legacy result replaces the first one, so an unsupported profile command followed by a
    // successful legacy write passes this test.
    if (result != 0) return 1;
    char current[TOKA_VALUE_LEN];
    if (!backend::read_property(group, "CurrentPersonality", current)) return 1;
    // The write applies from the next boot, so CurrentPersonality still shows what runs now.
    // Asking for "iSCSI" while "NIC" runs sets PersonalityChanged; asking for "NIC" leaves the
    // status alone. Both return 0.
    if (backend::same_text(current, params[0])) return 0;
    toka_set_status(status::PersonalityChanged);
    return 0;
}
