/*
 * Reads a session's configuration from the firmware and moves its timeout between there and the
 * Target's ETO property. Property access enters at handle_Target_ETO, which either answers for the
 * software stack itself or goes through get_eto_prop and set_eto_prop, both resting on
 * read_session_config. A write is a read, a copy into a new request with the timeout replaced, and
 * a second read that updates the tree. Targets without a session take no part in that path:
 * refresh_eto fills their ETO from the controller attributes, for one logical HBA or, through the
 * exported function, while walking the adapters.
 */
#include "iscsi/eto.h"

#include <string>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/session_records.h"
#include "iscsi/startup.h"

using toka::backend::fail;

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;
namespace r = toka::iscsi::records;

}  // namespace

uint32_t toka::iscsi::read_session_config(uint32_t port, uint8_t domain, uint8_t phba, uint32_t handle,
                                          size_t min_size, FwBuffer &config,
                                          const toka::status::Entry *short_status) {
    // Set by the query step and read after sized_fetch has returned, because only the query sees
    // the size the firmware reported.
    bool too_short = false;
    const auto query = [&](uint16_t *size) {
        toka::fw::session_config_probe probe{};
        probe.view().put_u32(r::kScHandle, handle);
        const uint32_t result = ioctl_get_sessionconfig_size(port, probe, size, domain, phba);
        if (result != 0) {
            pdebug(LOG_BACKEND, 3, "%s: ioctl_get_sessionconfig_size failed.\n", "read_session_config");
            return result;
        }
        // Reached only when the size was read, so a failed size query keeps its own status and is
        // never reported as a short configuration. The lambda still returns 0 for a short size;
        // the refusal comes from the min_size handed to sized_fetch.
        too_short = *size < min_size;
        if (too_short) pdebug(LOG_BACKEND, 3, " ioctl_get_session_conf failed\n");
        return result;
    };
    const auto fetch = [&](uint8_t *buffer, uint16_t size) {
        // The buffer carries the request as well as the reply: the handle must be in it before the
        // call, to say which session is wanted.
        View(buffer, size).put_u32(r::kScHandle, handle);
        const uint32_t result = ioctl_get_session_conf(port, buffer, size, domain, phba);
        if (result != 0) pdebug(LOG_BACKEND, 3, " ioctl_get_session_conf failed\n");
        return result;
    };
    const uint32_t result = sized_fetch(config, query, fetch, toka::status::NoSessionConfig, min_size);
    // The short status replaces the one sized_fetch left only if all three hold: the fetch failed,
    // the size was the reason, and the caller asked for it. The return value is then that status's
    // code, not 1.
    if (result == 0 || !too_short || short_status == nullptr) return result;
    toka_set_status(*short_status);
    return short_status->code;
}

extern "C" {

uint32_t get_eto_prop(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target) {
    toka_node *session = get_first_instance(target, "Session");
    // A Target without a Session, or whose first Session has no handle record, gives 1 before the
    // firmware is asked anything.
    nhandle *rec = session != nullptr ? toka_nhandle_of(session) : nullptr;
    if (rec == nullptr) return 1;
    FwBuffer config;
    const uint32_t result =
        read_session_config(port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba), rec->fw_handle,
                            toka::fw::session_config_probe::kSize, config, &toka::status::NoSessionConfig);
    if (result != 0) return result;
    const uint32_t eto = View(config.data(), config.size()).u32(r::kScTimeout);
    pdebug(LOG_BACKEND, 6, " ETO is %d\n", static_cast<int>(eto));
    if (set_prop_val(target, "ETO", "%u", eto) != 0) {
        pdebug(LOG_BACKEND, 3, " set_prop_val for eto failed\n");
        return 1;
    }
    return 0;
}

uint32_t set_eto_prop(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target, const char *timeout,
                      uint32_t handle) {
    if (target == nullptr || timeout == nullptr) return 1;
    uint32_t seconds = 0;
    // Only checks that the text is a number. The limits 0 and 3600 are applied in
    // handle_Target_ETO, so another caller has to check the range itself.
    if (!toka::backend::read_number(timeout, &seconds)) return fail(toka::status::InvalidValue);
    const uint8_t d = static_cast<uint8_t>(domain), p = static_cast<uint8_t>(phba);
    FwBuffer config;
    uint32_t result = read_session_config(port, d, p, handle, toka::fw::session_config_probe::kSize, config,
                                          &toka::status::NoSessionConfig);
    if (result != 0) return result;
    View c(config.data(), config.size());
    toka::fw::session_config request{};
    View w = request.view();
    // The request starts zeroed and replaces the session's settings as a block, so the values just
    // read are copied across and only the timeout differs. A field left out here would be sent as
    // 0.
    w.put_u32(r::kSwHandle, c.u32(r::kScHandle));
    w.put_u32(r::kSwOne, 1);
    w.put_u32(r::kSwTimeout, seconds);
    w.put_u8(r::kSwByte8, c.u8(r::kScByte8));
    w.put_u32(r::kSwWord12, c.u32(r::kScWord12));
    uint8_t block[r::kScBlockLength];
    c.get_bytes(r::kScBlock240, block, sizeof block);
    w.put_bytes(r::kSwBlock, block, sizeof block);
    w.put_u32(r::kSwWord272, c.u32(r::kScWord272));
    result = ioctl_set_session_conf(port, request, d, p);
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, " ioctl_set_session_conf1 failed\n");
        return fail(toka::status::SessionConfigNotSet, result);
    }
    // This reads the target's first Session, whichever handle was written above. Its failure is
    // returned even though the firmware has already accepted the new timeout.
    result = get_eto_prop(port, domain, phba, target);
    if (result != 0) pdebug(LOG_BACKEND, 3, " get_eto_prop1 failed\n");
    return result;
}

uint32_t refresh_eto(toka_node *lhba, uint32_t domain, uint32_t phba) {
    if (lhba == nullptr) return 1;
    const int32_t port = get_port_number(lhba);
    uint32_t result = 0;
    toka::backend::for_each_instance(lhba, "Target", [&](toka_node *target) {
        // A target with a session has a timeout of its own, which the adapter's default must not
        // overwrite.
        if (get_first_instance(target, "Session") != nullptr) return true;
        toka::fw::cntr_attribs attributes{};
        // Asked inside the loop, so a logical HBA whose targets all have sessions causes no
        // firmware call. The first failure ends the walk, and targets already visited keep the
        // default they were given.
        if (ioctl_fetch_controller_attribs(static_cast<uint32_t>(port), attributes,
                                           static_cast<uint8_t>(domain), static_cast<uint8_t>(phba),
                                           1) != 0) {
            pdebug(LOG_BACKEND, 3, "ioctl_fetch_controller_attribs for ETO failed\n");
            result = 1;
            return false;
        }
        if (set_prop_val(target, "ETO", "%u", attributes.view().u32(toka::cntr_attribs::kDefaultEto)) != 0) {
            pdebug(LOG_BACKEND, 3, "set ETO failed\n");
            result = 1;
            return false;
        }
        return true;
    });
    return result;
}

TOKA_EXPORT uint32_t TOKA_refresh_backend_client_iscsi_targets(void) {
    toka::backend::for_each_instance(get_node(0), "Quilmar", [](toka_node *adapter) {
        toka_node *function = get_first_instance(adapter, "iSCSIPhysicalHBA");
        if (function == nullptr) return false;
        bool go_on = true;
        toka::backend::for_each_instance(adapter, "iSCSIPhysicalHBA", [&](toka_node *f) {
            toka_node *lhba = get_first_instance(f, "LogicalHBA");
            if (lhba == nullptr) return go_on = false;
            // The result is dropped, so a failure on one function does not keep the next from
            // being refreshed.
            refresh_eto(lhba, static_cast<uint32_t>(toka::backend::instance_number(lhba)),
                        static_cast<uint32_t>(get_phba_port_number(f)));
            return true;
        });
        return go_on;
    });
    return 0;
}

}  // extern "C"

uint32_t handle_Target_ETO(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (property == nullptr || buffer == nullptr || property->parent == nullptr) return 1;
    toka_node *target = property->parent;
    toka_node *first = get_first_instance(target, "Session");
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        std::string boot, status;
        // With the software stack loaded, the firmware path stays open only for a target whose
        // first Session is a boot session and reads "Closed". A target with no Session, or with
        // either value not stored, counts as not being one: a set is refused and a read shows
        // "N/A".
        const bool closed_boot = first != nullptr && stored_value(first, "iSCSIBoot", boot) &&
                                 same_text(boot, "True") && stored_value(first, "SessionStatus", status) &&
                                 same_text(status, "Closed");
        if (!closed_boot) {
            if (op == TOKA_OP_SET) return fail(toka::status::EtoOpenIscsi);
            set_prop_val(target, "ETO", "%s", "N/A");
            copy_value(buffer, "N/A");
            return 0;
        }
    }
    const toka::backend::Address a = address_of(target);
    if (op == TOKA_OP_GET) {
        // get_eto_prop stores the fresh value in the tree, and the copy below takes it from there.
        // Without a session the stored value is shown as it stands.
        if (first != nullptr) {
            const uint32_t result = get_eto_prop(a.qm_port_number, a.domain, a.phba_port, target);
            if (result != 0) return result;
        }
        copy_stored(property, buffer);
        return 0;
    }
    if (op != TOKA_OP_SET) return 0;
    char value[TOKA_VALUE_LEN];
    // Work on a copy, since the number is read in place and the caller's buffer should keep its
    // text.
    copy_value(value, buffer);
    // Sent and kept as the number read, so the firmware and the tree hold one value.
    uint32_t timeout = 0;
    if (!toka::backend::read_number_in_place(value, 0, 3600, &timeout))
        return fail(toka::status::InvalidValue);
    uint32_t result = 0;
    toka::backend::for_each_instance(target, "Session", [&](toka_node *session) {
        nhandle *rec = toka_nhandle_of(session);
        // A session without a handle record cannot be addressed and is skipped without failing the
        // set. The walk ends at the first failed write: if the second of three sessions fails, the
        // first keeps the new timeout and the third is not tried.
        if (rec == nullptr) return true;
        result = set_eto_prop(rec->qm_port_number, a.domain, a.phba_port, target, value, rec->fw_handle);
        if (result != 0) pdebug(LOG_BACKEND, 3, " set_eto_prop failed\n");
        return result == 0;
    });
    if (result != 0) return result;
    // Reached also when the target has no session: nothing was sent then, and the value stands in
    // the tree alone until refresh_eto stores the adapter's default over it.
    SET_CACHE_PROP_VAL(property, "%s", value);
    return 0;
}
