#include "iscsi/eto.h"

#include <cstdlib>
#include <string>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "iscsi/session_records.h"
#include "iscsi/startup.h"
#include "iscsi/target.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using toka::codec::View;
namespace r = toka::iscsi::records;

constexpr char kNoConfig[] =
    "Cannot get session config params. Application internal error occurred. Please check toka2d.log file for "
    "more information.";
constexpr char kNoConfigSet[] =
    "Cannot set session config params. Application internal error occurred. Please check toka2d.log file for "
    "more information.";
constexpr char kOpenIscsiEto[] = "Configuring ETO is not supported by Open-iSCSI driver.";

// The session's configuration, read into a zeroed buffer of the size the firmware reports. A size below
// the fields the library reads fails like a failed read.
uint32_t read_config(uint32_t port, uint8_t domain, uint8_t phba, uint32_t handle, FwBuffer *&config) {
    uint8_t probe[r::kSessionConfigProbe] = {};
    View(probe, sizeof probe).put_u32(r::kScHandle, handle);
    uint16_t size = 0;
    uint32_t result = ioctl_get_sessionconfig_size(port, probe, &size, domain, phba);
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_sessionconfig_size failed.\n", __func__);
        toka_set_last_status(31, kInsufficientBuffer);
        return result;
    }
    if (size < r::kSessionConfigProbe) {
        pdebug(LOG_BACKEND, 3, " ioctl_get_session_conf failed\n");
        toka_set_last_status(86, kNoConfig);
        return 86;
    }
    config = new FwBuffer(size);
    if (!config->ok()) {
        toka_set_last_status(16, kNoMemory);
        return 1;
    }
    View(config->data(), config->size()).put_u32(r::kScHandle, handle);
    result = ioctl_get_session_conf(port, config->data(), size, domain, phba);
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, " ioctl_get_session_conf failed\n");
        toka_set_last_status(86, kNoConfig);
    }
    return result;
}

struct Config {
    FwBuffer *buffer = nullptr;
    ~Config() { delete buffer; }
};

}  // namespace

extern "C" {

uint32_t get_eto_prop(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target) {
    toka_node *session = get_first_instance(target, "Session");
    nhandle *rec = session != nullptr ? toka_nhandle_of(session) : nullptr;
    if (rec == nullptr) return 1;
    Config config;
    const uint32_t result = read_config(port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba),
                                        rec->fw_handle, config.buffer);
    if (result != 0) return result;
    const uint32_t eto = View(config.buffer->data(), config.buffer->size()).u32(r::kScTimeout);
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
    const uint8_t d = static_cast<uint8_t>(domain), p = static_cast<uint8_t>(phba);
    Config config;
    uint32_t result = read_config(port, d, p, handle, config.buffer);
    if (result != 0) return result;
    View c(config.buffer->data(), config.buffer->size());
    uint8_t request[r::kSessionConfigWrite] = {};
    View w(request, sizeof request);
    w.put_u32(r::kSwHandle, c.u32(r::kScHandle));
    w.put_u32(r::kSwOne, 1);
    w.put_u32(r::kSwTimeout, static_cast<uint32_t>(std::strtoul(timeout, nullptr, 0)));
    w.put_u8(r::kSwByte8, c.u8(r::kScByte8));
    w.put_u32(r::kSwWord12, c.u32(r::kScWord12));
    uint8_t block[r::kScBlockLength];
    c.get_bytes(r::kScBlock240, block, sizeof block);
    w.put_bytes(r::kSwBlock, block, sizeof block);
    w.put_u32(r::kSwWord272, c.u32(r::kScWord272));
    result = ioctl_set_session_conf(port, request, d, p);
    if (result != 0) {
        pdebug(LOG_BACKEND, 3, " ioctl_set_session_conf1 failed\n");
        toka_set_last_status(87, kNoConfigSet);
        return result;
    }
    result = get_eto_prop(port, domain, phba, target);
    if (result != 0) pdebug(LOG_BACKEND, 3, " get_eto_prop1 failed\n");
    return result;
}

uint32_t refresh_eto(toka_node *lhba, uint32_t domain, uint32_t phba) {
    if (lhba == nullptr) return 1;
    const int32_t port = get_port_number(lhba);
    uint32_t result = 0;
    toka::backend::for_each_instance(lhba, "Target", [&](toka_node *target) {
        if (get_first_instance(target, "Session") != nullptr) return true;
        uint8_t attributes[toka::cntr_attribs::kSize] = {};
        if (ioctl_fetch_controller_attribs(static_cast<uint32_t>(port), attributes,
                                           static_cast<uint8_t>(domain), static_cast<uint8_t>(phba),
                                           1) != 0) {
            pdebug(LOG_BACKEND, 3, "ioctl_fetch_controller_attribs for ETO failed\n");
            result = 1;
            return false;
        }
        if (set_prop_val(target, "ETO", "%u",
                         View(attributes, sizeof attributes).u32(toka::cntr_attribs::kDefaultEto)) != 0) {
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
            refresh_eto(lhba, static_cast<uint32_t>(toka::backend::instance_number(lhba)),
                        static_cast<uint32_t>(get_phba_port_number(f)));
            return true;
        });
        return go_on;
    });
    return 0;
}

}  // extern "C"

uint32_t handle_Target_ETO(toka_node *property, char buffer[256], uint32_t op) {
    if (property == nullptr || buffer == nullptr || property->parent == nullptr) return 1;
    toka_node *target = property->parent;
    toka_node *first = get_first_instance(target, "Session");
    if (OPEN_ISCSI_DRIVER_LOADED != 0) {
        std::string boot, status;
        const bool closed_boot = first != nullptr && stored_text(first, "iSCSIBoot", boot) &&
                                 iequals(boot, "True") && stored_text(first, "SessionStatus", status) &&
                                 iequals(status, "Closed");
        if (!closed_boot) {
            if (op == 1) {
                toka_set_last_status(302, kOpenIscsiEto);
                return 1;
            }
            set_prop_val(target, "ETO", "%s", "N/A");
            copy_into(buffer, "N/A");
            return 0;
        }
    }
    const toka::iscsi::Address a = address_of(target);
    if (op == 0) {
        if (first != nullptr) {
            const uint32_t result = get_eto_prop(a.port, a.domain, a.phba, target);
            if (result != 0) return result;
        }
        copy_into(buffer, prop_of(property)->value.c_str());
        return 0;
    }
    if (op != 1) return 0;
    char value[256];
    copy_into(value, buffer);
    uint32_t result = 0;
    toka::backend::for_each_instance(target, "Session", [&](toka_node *session) {
        nhandle *rec = toka_nhandle_of(session);
        if (rec == nullptr) return true;
        result = set_eto_prop(rec->qm_port_number, a.domain, a.phba, target, value, rec->fw_handle);
        if (result != 0) pdebug(LOG_BACKEND, 3, " set_eto_prop failed\n");
        return result == 0;
    });
    if (result != 0) return result;
    SET_CACHE_PROP_VAL(property, "%s", value);
    return 0;
}
