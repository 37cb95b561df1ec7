// NC-SI: whether the adapter speaks the sideband interface, the handshake, its version and, on QM2, the
// out-of-box and user-overridden settings, all from one record (ncsi_attributes). A write sends the
// dynamic block back with one field changed.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "schema/constructors_adapter.h"

using toka::backend::fail;

namespace {

using namespace toka;
using codec::View;

// ncsi_attributes: 1 in byte 0 when the adapter supports NC-SI, the handshake's result, the port swap, and
// a static and a dynamic block of settings. ncsi_settings is the dynamic block as the reply holds it.
constexpr size_t kSupport = 0, kHandShake = 1, kPortSwap = 12;
// The write request is cut from the reply at this offset, so bytes before it, such as the support
// byte and the static block, are not sent back.
constexpr size_t kDynamicBlock = 40;
// cntr_attribs: the NC-SI version, on QM2 five u16 words.
using toka::cntr_attribs::kNcsiVersion;
// Longest version text taken on QM3. The five QM2 words fill the first 10 of these bytes.
constexpr size_t kNcsiVersionWidth = 12;

// Where the five settings of each block lie in the reply.
struct Block {
    // Offsets of first bytes: a WOL flag takes one byte, a MAC six and the VLAN id two.
    size_t wol0, wol1, mac0, mac1, vlan;
};
// The MACs take bytes 13-18 and 20-25, with the WOL byte of the same port right behind at 19 and
// 26.
constexpr Block kStatic = {19, 26, 13, 20, 28};
// These are the static offsets plus 32 (13 becomes 45, 28 becomes 60), so store_block can read
// either block with the same code.
constexpr Block kDynamic = {51, 58, 45, 52, 60};

bool named(const toka_node *group, const char *name) {
    return backend::is_group_named(group, name);
}

// Whether the NCSI group's stored NCSISupport says "Supported"; false too when the property is missing.
bool supported(toka_node *ncsi, bool *present) {
    // The two results must be read together: false with *present true means the adapter said no,
    // while false with *present false means that nothing has been stored yet. Callers answer the
    // two cases differently.
    std::string support;
    *present = backend::stored_value(ncsi, "NCSISupport", support);
    return *present && backend::same_text(support, "Supported");
}

// "Yes" for 1, "No" for 0; any other byte leaves the property as it was.
void store_yes_no(toka_node *group, const char *name, uint8_t value) {
    if (value == 1) set_prop_val(group, name, "Yes");
    if (value == 0) set_prop_val(group, name, "No");
}

// Fills one configuration group from a reply already fetched, without calling the firmware. The
// results of the MAC and VLAN stores are OR-ed, so one failure does not stop the others from being
// stored. Only the static block is asked for PortSwap, as that byte lies outside the fields
// described by Block.
uint32_t store_block(toka_node *group, View r, const Block &b, bool port_swap) {
    if (port_swap) store_yes_no(group, "PortSwap", r.u8(kPortSwap));
    store_yes_no(group, "EnableWOLPort0", r.u8(b.wol0));
    store_yes_no(group, "EnableWOLPort1", r.u8(b.wol1));
    uint32_t failed = 0;
    for (auto [name, at] : {std::pair{"Port0MAC", b.mac0}, std::pair{"Port1MAC", b.mac1}}) {
        // Two digits per byte keep leading zeros: 0x0a is written as "0a", so the text has a fixed
        // length of 17 characters.
        failed |= set_prop_val(group, name, "%02x:%02x:%02x:%02x:%02x:%02x", r.u8(at), r.u8(at + 1),
                               r.u8(at + 2), r.u8(at + 3), r.u8(at + 4), r.u8(at + 5));
    }
    failed |= set_prop_val(group, "MgmtVLANId", "%d", r.u16(b.vlan));
    return failed;
}

// Shared first step of reading and writing. On false, *status holds what the caller returns: 1
// when no function address was found, otherwise the code of the ioctl.
bool read_record(toka_node *adapter, fw::ncsi_attributes &record, uint32_t *status) {
    backend::Address a;
    // The settings belong to the adapter, but the ioctl is addressed to a function, so the first
    // one is used for it.
    if (!backend::first_function_address(adapter, &a)) {
        *status = 1;
        return false;
    }
    // Callers pass an uninitialised record; clearing it here keeps stray bytes out of the request.
    record = {};
    *status =
        ioctl_get_ncsi_attributes(a.qm_port_number, record, a.domain, a.phba_port, get_qm_instance(adapter));
    return *status == 0;
}

}  // namespace

// One firmware read refreshes the NCSI group and, on QM2, the configuration block named by the
// asking group. The handlers below call this first and then answer from the stored property. With
// create equal to 1 the two configuration groups are built; otherwise they must already be in the
// tree.
extern "C" uint32_t TOKA_get_ncsi_attributes(uint32_t, uint32_t, toka_node *ncsi, toka_node *asking, uint32_t,
                                             uint32_t create) {
    toka_node *adapter = ncsi != nullptr ? ncsi->parent : nullptr;
    if (asking == nullptr || adapter == nullptr || backend::first_function(adapter) == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    // Answered from the adapter type alone, without a firmware call.
    if (type == pci::kQmTypeVondrel) {
        set_prop_val(ncsi, "NCSISupport", "Not Supported");
        set_prop_val(ncsi, "NCSIQMHandShake", "N/A");
        return 0;
    }
    fw::ncsi_attributes record;
    uint32_t status = 0;
    // On this path nothing has been stored yet, so a failed read leaves the properties with their
    // earlier values.
    if (!read_record(adapter, record, &status)) return status;
    View r = record.view();
    // Any byte other than 1 counts as unsupported. That is a valid answer, not an error, hence the
    // return of 0; no configuration group is created or filled.
    if (r.u8(kSupport) != 1) {
        set_prop_val(ncsi, "NCSISupport", "Not Supported");
        set_prop_val(ncsi, "NCSIQMHandShake", "N/A");
        return 0;
    }
    set_prop_val(ncsi, "NCSISupport", "Supported");
    // Beyond this point the code is for QM2: other types report support but get no handshake
    // result and no configuration groups.
    if (type != pci::kQmTypeQM2) {
        set_prop_val(ncsi, "NCSIQMHandShake", "N/A");
        return 0;
    }
    toka_node *fixed = nullptr, *dynamic = nullptr;
    if (create == 1) {
        fixed = initialize_NCSIStaticConfiguration(ncsi, nullptr, nullptr, nullptr);
        dynamic = initialize_NCSIDynamicConfiguration(ncsi, nullptr, nullptr, nullptr);
    } else {
        // The trailing 0 is part of the node name looked up, whereas the comparisons with the
        // asking group further down use the name without it.
        fixed = internal_get_node(ncsi, "NCSIStaticConfiguration0", NODE_GROUP);
        dynamic = internal_get_node(ncsi, "NCSIDynamicConfiguration0", NODE_GROUP);
    }
    // Both groups are required even though a call fills at most one of them.
    if (fixed == nullptr || dynamic == nullptr) return 1;
    // A byte other than 0 or 1 leaves the stored handshake text unchanged.
    if (r.u8(kHandShake) == 0) set_prop_val(ncsi, "NCSIQMHandShake", "Success");
    if (r.u8(kHandShake) == 1) set_prop_val(ncsi, "NCSIQMHandShake", "Error");
    uint32_t failed = 0;
    // When the NCSI group itself is asking, neither name matches, and just the support and
    // handshake properties are refreshed.
    if (named(asking, "NCSIStaticConfiguration")) failed = store_block(asking, r, kStatic, true);
    if (named(asking, "NCSIDynamicConfiguration")) failed = store_block(asking, r, kDynamic, false);
    // OR-ed codes no longer identify one error, so they are reduced to 1.
    return failed != 0 ? 1 : 0;
}

// Changes one setting by reading the record, editing its dynamic block and sending that block
// back. The tree is not touched here; handle_ncsi_dynamic_configuration stores the new value once
// this has returned 0.
extern "C" uint32_t set_ncsi_attributes(uint32_t, uint32_t, const char *name, toka_node *ncsi, uint32_t,
                                        const char *value) {
    toka_node *adapter = ncsi != nullptr ? ncsi->parent : nullptr;
    if (adapter == nullptr || name == nullptr || value == nullptr) return 1;
    fw::ncsi_attributes record;
    uint32_t status = 0;
    // The request carries all five settings, so it must start from the current ones. Starting from
    // zeros would clear the four that the client did not name.
    if (!read_record(adapter, record, &status)) return status;
    fw::ncsi_settings request;
    record.view().get_bytes(kDynamicBlock, request.data(), request.kSize);
    View q = request.view();
    // Offsets in the request: the reply's dynamic block less 40.
    const size_t wol0 = kDynamic.wol0 - kDynamicBlock, wol1 = kDynamic.wol1 - kDynamicBlock;
    // In numbers: the MACs move from 45 and 52 to 5 and 12, the WOL bytes from 51 and 58 to 11 and
    // 18, and the VLAN id from 60 to 20.
    const size_t mac0 = kDynamic.mac0 - kDynamicBlock, mac1 = kDynamic.mac1 - kDynamicBlock;
    const size_t vlan = kDynamic.vlan - kDynamicBlock;
    if (backend::same_text(name, "EnableWOLPort0") || backend::same_text(name, "EnableWOLPort1")) {
        const size_t at = backend::same_text(name, "EnableWOLPort0") ? wol0 : wol1;
        q.put_u8(at, backend::same_text(value, "Yes") ? static_cast<uint8_t>(q.u8(at) | 1) : 0);
    } else if (backend::same_text(name, "Port0MAC") || backend::same_text(name, "Port1MAC")) {
        char text[TOKA_VALUE_LEN];
        // Validation works on a copy, so the caller's text stays as it was given and can be stored
        // in the tree afterwards.
        backend::copy_value(text, value);
        uint8_t mac[6];
        // Here 1 means valid, unlike the ioctl wrappers, where 0 is success.
        if (validateMACAddress(text, mac) != 1) return fail(status::InvalidValueUseValid);
        q.put_bytes(backend::same_text(name, "Port0MAC") ? mac0 : mac1, mac, sizeof mac);
    } else if (backend::same_text(name, "MgmtVLANId")) {
        uint32_t id = 0;
        // The field is 16 bits wide: 65535 still fits, but 65536 would be cut to 0 by the cast
        // below.
        if (!backend::read_number(value, &id) || id > 0xFFFF) return fail(status::ValueNotValid);
        q.put_u16(vlan, static_cast<uint16_t>(id));
    }
    backend::Address a;
    // The result is not tested because read_record has already resolved the same address for this
    // adapter.
    backend::first_function_address(adapter, &a);
    status =
        ioctl_set_ncsi_attributes(a.qm_port_number, request, a.domain, a.phba_port, get_qm_instance(adapter));
    if (status != 0) {
        // The firmware's code is passed along with the general error.
        return fail(status::NcsiSetFailed, status);
    }
    return 0;
}

// Serves properties of the static block and those directly under NCSI. Whichever is asked, the
// group is refreshed first and the answer is then copied from the stored property.
uint32_t handle_ncsi_static_configuration(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag != 0) backend::copy_value(buffer, "N/A");
    toka_node *group = backend::ancestor(property, 1);
    if (group == nullptr) return 1;
    // A property outside the static group has NCSI as its parent. That group is then passed both
    // as NCSI and as the asking group, so no block is filled.
    toka_node *ncsi = named(group, "NCSIStaticConfiguration") ? group->parent : group;
    const uint32_t result = TOKA_get_ncsi_attributes(0, 0, ncsi, group, 0, 0);
    if (result != 0) return result;
    return backend::copy_stored(property, buffer);
}

// A get refreshes the block and answers from the tree. A set checks the value, writes it to the
// firmware and then updates the tree. Other operations succeed without doing anything.
uint32_t handle_ncsi_dynamic_configuration(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    toka_node *group = backend::ancestor(property, 1);
    toka_node *ncsi = backend::ancestor(group, 1);
    if (ncsi == nullptr) return 1;
    if (op == TOKA_OP_GET) {
        if (vm_flag != 0) backend::copy_value(buffer, "N/A");
        const uint32_t result = TOKA_get_ncsi_attributes(0, 0, ncsi, group, 0, 0);
        if (result == 0) backend::copy_stored(property, buffer);
        return result;
    }
    if (op != TOKA_OP_SET) return 0;
    if (vm_flag != 0) return backend::refuse_on_virtual_function();
    bool present = false;
    // Support is judged by the stored property, so a set on an adapter without NC-SI is refused
    // before any firmware call.
    if (!supported(ncsi, &present)) {
        if (!present) return 1;
        return fail(status::NcsiDisabled);
    }
    // The VLAN id is sent and kept as the number read, so the firmware and the tree hold one value.
    uint32_t id = 0;
    if (backend::same_text(property->name, "MgmtVLANId") &&
        !backend::read_number_in_place(buffer, 0, 0xFFFF, &id))
        return fail(status::ValueNotValid);
    const uint32_t result = set_ncsi_attributes(0, 0, property->name, ncsi, 0, buffer);
    if (result != 0) return result;
    // Reached only after the firmware has accepted the value. Passing the text through "%s" keeps
    // a percent sign in it from being read as a format.
    set_prop_val(group, property->name, "%s", buffer);
    return 0;
}

// Depends on NCSISupport having been stored earlier, since this handler does not refresh it. The
// answer stays "N/A" when NC-SI is unsupported or the type is neither QM2 nor QM3, and the
// firmware is then not asked.
uint32_t handle_get_ncsi_version(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    toka_node *ncsi = backend::ancestor(property, 1);
    toka_node *adapter = backend::ancestor(ncsi, 1);
    backend::Address a;
    if (adapter == nullptr || !backend::adapter_address(adapter, property, &a)) return 1;
    bool present = false;
    const bool is_supported = supported(ncsi, &present);
    if (!present) {
        pdebug(LOG_BACKEND, 3, "%s:no NCSISupport property\n", __func__);
        return 1;
    }
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    char text[TOKA_VALUE_LEN] = "N/A";
    if (is_supported && (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3)) {
        fw::cntr_attribs attributes{};
        if (ioctl_fetch_controller_attribs(a.qm_port_number, attributes, a.domain, a.phba_port,
                                           a.transport) != 0) {
            pdebug(LOG_BACKEND, 3, "%s:ioctl_fetch_controller_attribs failed\n", __func__);
            return 1;
        }
        View r = attributes.view();
        if (type == pci::kQmTypeQM2) {
            snprintf(text, sizeof text, "%d.%d.%d.%d-%d", r.u16(kNcsiVersion), r.u16(kNcsiVersion + 2),
                     r.u16(kNcsiVersion + 4), r.u16(kNcsiVersion + 6), r.u16(kNcsiVersion + 8));
        } else {
            // QM3 holds the version as text at the same offset, so it is copied with both the
            // field width and the buffer size as limits.
            r.get_text(kNcsiVersion, kNcsiVersionWidth, text, sizeof text);
        }
    }
    return backend::store_and_answer(property, buffer, text);
}
