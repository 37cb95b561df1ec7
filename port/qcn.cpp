// QCN settings: the qcn_state flags and the CNPV and ready bitmaps of the version-1 DCBX record, which
// exists only from Ferrox on.
#include <cstdio>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "port/dcbx_features.h"
#include "port/dcbx_record.h"
#include "port/handlers.h"
#include "port/port_support.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::copy_value;
using toka::backend::fail;
using toka::backend::generation_of;
using toka::backend::is_group_named;
using toka::backend::read_number;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;
using namespace toka::port::dcbx;

namespace {

const char *yes_no(uint32_t word, uint32_t bit) {
    return (word & bit) != 0 ? "Yes" : "No";
}

}  // namespace

// One read of the DCBX record fills the properties of the whole group. The group's name selects
// which record is read, and a name that is neither the administrator nor the peer group counts as
// operational.
extern "C" uint32_t TOKA_get_QCN_props(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                       toka_node *group, int32_t adapter) {
    if (group == nullptr) return 1;
    const Address a = address_from(qm_port_number, phba_port, domainid, adapter);
    const Kind kind = is_group_named(group, "AdministratorQCNSetting") ? kAdministrator
                      : is_group_named(group, "PeerQCNSetting")        ? kPeer
                                                                       : kOperational;
    V1 record;
    const uint32_t status = dcbx::read(a, kind, record);
    // Returns before any property is set, so a failed read leaves the group's earlier texts in
    // place.
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG command failed with status 0x%x.\n", __func__, status);
        return fail(toka::status::DcbxReadFailed, status);
    }
    View r = record.view();
    const uint32_t qcn = r.u32(kQcnState);
    const uint8_t cnpv = r.u8(kQcnCnpv), ready = r.u8(kQcnReady);
    pdebug(LOG_BACKEND, 6, "%s:get_dcbx_cfg_params.response.qcn_state = 0x%x\n", __func__, qcn);
    // Each kind stores its own set of properties. The administrator group has no Error or
    // ReadyBitMap, and only the operational group has OperationalMode and Synced.
    if (kind == kAdministrator) {
        pdebug(LOG_BACKEND, 6, "%s:Admin CNPVBitMap = 0x%x\n", __func__, cnpv);
        set_prop_val(group, "Enabled", "%s", yes_no(qcn, kEnabled));
        set_prop_val(group, "Advertise", "%s", yes_no(qcn, kAdvertise));
        set_prop_val(group, "Willing", "%s", yes_no(qcn, kWilling));
        set_prop_val(group, "CNPVBitMap", "0x%x", cnpv);
    } else if (kind == kPeer) {
        pdebug(LOG_BACKEND, 6, "%s:Peer CNPVBitMap = 0x%x\n", __func__, cnpv);
        set_prop_val(group, "Enabled", "%s", yes_no(qcn, kEnabled));
        set_prop_val(group, "Willing", "%s", yes_no(qcn, kWilling));
        set_prop_val(group, "Advertise", "%s", yes_no(qcn, kAdvertise));
        set_prop_val(group, "Error", "%s", yes_no(qcn, kError));
        set_prop_val(group, "CNPVBitMap", "0x%x", cnpv);
        set_prop_val(group, "ReadyBitMap", "0x%x", ready);
    } else {
        pdebug(LOG_BACKEND, 6, "%s:Operational CNPVBitMap = 0x%x\n", __func__, cnpv);
        // The not-applicable flag is tested first and wins: with it and the enabled flag both set,
        // the mode is "N/A" and not "True".
        const char *mode = (qcn & kNotApplicable) != 0 ? "N/A" : (qcn & kEnabled) != 0 ? "True" : "False";
        set_prop_val(group, "OperationalMode", "%s", mode);
        set_prop_val(group, "Error", "%s", yes_no(qcn, kError));
        set_prop_val(group, "Synced", "%s", yes_no(qcn, kSynced));
        set_prop_val(group, "CNPVBitMap", "0x%x", cnpv);
        set_prop_val(group, "ReadyBitMap", "0x%x", ready);
    }
    return 0;
}

// Changes one setting by reading the record, editing it and writing it back. The property's name
// decides whether a flag or the CNPV bitmap is changed.
extern "C" uint32_t TOKA_set_QCN_props(uint32_t qm_port_number, uint32_t phba_port, uint32_t domainid,
                                       toka_node *property, const char *value, int32_t adapter) {
    if (value == nullptr || property == nullptr) return 1;
    const Address a = address_from(qm_port_number, phba_port, domainid, adapter);
    const char *name = property->name;
    uint32_t cnpv = 0;
    // Parsed before the record is read, so a bad number is refused without any firmware command.
    if (same_text(name, "CNPVBitMap") && !read_number(value, &cnpv)) return fail(toka::status::ValueNotValid);
    Edit<V1> edit;
    // Has to succeed before the edit: the current flags are taken from edit.write, and the same
    // record is sent back. What is not changed below goes out as begin_edit left it.
    const uint32_t status = begin_edit(a, 0, edit);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get DCBX CFG params.\n", __func__);
        return fail(toka::status::DcbxReadFailed, status);
    }
    View w = edit.write.view();
    uint32_t qcn = w.u32(kQcnState);
    const uint32_t bit = same_text(name, "Willing")     ? kWilling
                         : same_text(name, "Advertise") ? kAdvertise
                         : same_text(name, "Enabled")   ? kEnabled
                                                        : 0;
    // "Yes" sets the flag and other text clears it, leaving the remaining flags alone. For
    // CNPVBitMap bit is 0, so the word goes back unchanged.
    if (bit != 0) qcn = same_text(value, "Yes") ? (qcn | bit) : (qcn & ~bit);
    w.put_u32(kQcnState, qcn);
    if (same_text(name, "CNPVBitMap")) {
        pdebug(LOG_BACKEND, 6, "%s:value = %s\n", __func__, value);
        w.put_u8(kQcnCnpv, static_cast<uint8_t>(cnpv));
    }
    pdebug(LOG_BACKEND, 6, "%s:qcn_cnpv_bv = 0x%x\n", __func__, w.u8(kQcnCnpv));
    const uint32_t written = dcbx::write(a, edit.write);
    if (written != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to Set DCBX CFG params.\n", __func__);
        return fail(toka::status::DcbxWriteFailed, written);
    }
    return 0;
}

// Refuses the generations without QCN support before any DCBX access, then passes a get or set on
// to the two functions above. Other operations return 0.
uint32_t handle_update_qcn_props(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    const uint32_t qm_type = generation_of(property);
    if (qm_type == toka::pci::kQmTypeQM2 || qm_type == toka::pci::kQmTypeQM3 ||
        qm_type == toka::pci::kQmTypeVondrel)
        return fail(toka::status::QcnUnsupported);
    const Address a = address_of(property);
    // The adapter instance is needed besides the address, because address_from looks the transport
    // up again from instance and port.
    const int32_t adapter = get_qm_instance(property);
    if (op == TOKA_OP_GET) {
        // Only prefills the buffer; the read still follows, and a successful one goes on to
        // copy_stored.
        if (vm_flag && buffer) copy_value(buffer, "N/A");
        const uint32_t status =
            TOKA_get_QCN_props(a.qm_port_number, a.phba_port, a.domain, property->parent, adapter);
        if (status != 0) {
            pdebug(LOG_BACKEND, 3, "%s:TOKA_get_QCN_props failed with status %u.\n", __func__, status);
            return status;
        }
        return copy_stored(property, buffer);
    }
    if (op != TOKA_OP_SET) return 0;
    if (vm_flag) return refuse_on_virtual_function();
    const uint32_t status =
        TOKA_set_QCN_props(a.qm_port_number, a.phba_port, a.domain, property, buffer, adapter);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:TOKA_set_QCN_props failed with status %u.\n", __func__, status);
        return status;
    }
    // Reached only after a successful write, so the cached text follows the firmware, and a failed
    // set keeps the old one.
    SET_CACHE_PROP_VAL(property, "%s", buffer);
    return 0;
}
