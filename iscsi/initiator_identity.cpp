// The initiator's identity and the logical HBA's own settings: the iSCSI name and alias, one for the
// whole system and kept in every function's firmware; Enabled; and the QoS limits.
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "host/host.h"
#include "host/paths.h"
#include "iscsi/initiator_records.h"
#include "iscsi/lhba_setup.h"
#include "iscsi/logical_hba.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using toka::codec::View;

constexpr char kNameFetchFailed[] =
    "Failed to obtain initiator name and initiator alias. Application internal error occurred. Please "
    "check toka2d.log file for more information.";
constexpr char kNameSaveFailed[] =
    "Failed to set initiator name and initiator alias. Application internal error occurred. Please check "
    "toka2d.log file for more information.";
constexpr char kOpenIscsiRestart[] =
    "InitiatoriSCSIName changed successfully. Please restart Open-iSCSI service for the changes to take "
    "effect in iscsiadm. For RHEL, issue (/etc/init.d/iscsid restart) and for SLES, issue (service "
    "open-iscsi restart) commands respectively.";
constexpr char kAlwaysEnabled[] = "LogicalHBA0 is always enabled. It cannot be disabled.";
constexpr char kQosGetFailed[] =
    "Failed to get iSCSI QoS properties. Application internal error occurred. Please check toka2d.log file "
    "for more information.";
constexpr char kQosSetFailed[] =
    "Failed to set iSCSI QoS properties. Application internal error occurred. Please check toka2d.log file "
    "for more information.";
constexpr uint32_t kIscsiTransport = 1;

// A fetch of the name record with flags bit 0 cleared first.
uint32_t fetch_name_record(uint32_t port, uint32_t domain, uint32_t phba,
                           uint8_t record[records::kNameRecordSize]) {
    std::memset(record, 0, records::kNameRecordSize);
    return ioctl_fetch_initiator_name_params(port, record, static_cast<uint8_t>(domain),
                                             static_cast<uint8_t>(phba));
}

// The software stack's initiator name: the text after "InitiatorName=" on the first line that has one.
void read_open_iscsi_name(toka_node *names) {
    FILE *file = toka::host::files().fopen(toka::paths::kOpenIscsiInitiatorName, "r");
    if (file == nullptr) {
        pdebug(LOG_BACKEND, 5, "%s:%s cannot be opened\n", __func__, toka::paths::kOpenIscsiInitiatorName);
        return;
    }
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (std::strstr(line, "InitiatorName=") == nullptr) continue;
        const char *value = std::strchr(line, '=') + 1;
        if (*value == '\0') continue;
        set_prop_val(names, "InitiatoriSCSIName", "%s", value);
        break;
    }
    std::fclose(file);
}

// Start-up and handlers may set what no client check has seen: a text that does not fit its field is
// refused rather than cut.
uint32_t refuse_length(const char *what, int min, int max) {
    toka_set_last_status_fmt(8, "%s: Number of characters should be from %d to %d.", what, min, max);
    return 8;
}

}  // namespace

extern "C" {

uint32_t get_name_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba) {
    toka_node *names = toka::backend::child_group(lhba, "InitiatoriSCSIName");
    if (names == nullptr) return 1;
    uint8_t record[records::kNameRecordSize];
    if (fetch_name_record(port, domain, phba, record) != 0) {
        toka_set_last_status(110, kNameFetchFailed);
        return 1;
    }
    View r(record, sizeof record);
    char name[records::kNameField], alias[records::kAliasField];
    r.get_text(records::kName, records::kNameField, name, sizeof name);
    r.get_text(records::kAlias, records::kAliasField, alias, sizeof alias);
    uint32_t status = set_prop_val(names, "InitiatorAlias", "%s", alias);
    if (OPEN_ISCSI_DRIVER_LOADED != 0)
        read_open_iscsi_name(names);
    else
        status |= set_prop_val(names, "InitiatoriSCSIName", "%s", name);
    return status;
}

uint32_t TOKA_set_initatorIQN_alias(toka_node *property, const char *value) {
    if (property == nullptr || value == nullptr || property->name == nullptr) return 1;
    const bool is_name = std::strcmp(property->name, "InitiatoriSCSIName") == 0;
    const bool is_alias = std::strcmp(property->name, "InitiatorAlias") == 0;
    if (is_name && (value[0] == '\0' || std::strlen(value) > records::kMaxNameLength))
        return refuse_length("InitiatoriSCSIName", 1, static_cast<int>(records::kMaxNameLength));
    if (is_alias && std::strlen(value) > records::kMaxAliasLength)
        return refuse_length("InitiatorAlias", 0, static_cast<int>(records::kMaxAliasLength));
    toka_node *first = get_first_instance(get_node(0), "Quilmar");
    if (first == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get quilmar node.\n", __func__);
        return 1;
    }
    uint32_t result = 0;
    toka::backend::for_each_instance(get_node(0), "Quilmar", [&](toka_node *adapter) {
        toka::backend::for_each_instance(adapter, "iSCSIPhysicalHBA", [&](toka_node *function) {
            toka_node *lhba = get_first_instance(function, "LogicalHBA");
            if (toka::backend::instance_number(lhba) != 0) return true;
            const toka::iscsi::Address a = address_of(function);
            uint8_t record[records::kNameRecordSize];
            result = fetch_name_record(a.port, 0, a.phba, record);
            if (result != 0) {
                toka_set_last_status(110, kNameFetchFailed);
                return false;
            }
            View r(record, sizeof record);
            if (is_name) r.put_text(records::kName, records::kNameField, value);
            if (is_alias) r.put_text(records::kAlias, records::kAliasField, value);
            r.put_u16(records::kNameFlags, static_cast<uint16_t>(r.u16(records::kNameFlags) & ~1u));
            char name[records::kNameField], alias[records::kAliasField];
            r.get_text(records::kName, records::kNameField, name, sizeof name);
            r.get_text(records::kAlias, records::kAliasField, alias, sizeof alias);
            pdebug(LOG_BACKEND, 5, "%s:iscsiname=%s iscsialias=%s\n", __func__, name, alias);
            result = ioctl_save_initiator_name_params(a.port, record, 0, a.phba);
            if (result != 0) {
                toka_set_last_status(111, kNameSaveFailed);
                return false;
            }
            return true;
        });
        return result == 0;
    });
    return result;
}

uint32_t get_qos_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *qos) {
    if (qos == nullptr) return 1;
    uint8_t reply[records::kQosQuerySize] = {};
    const uint32_t result =
        ioctl_qos_get(port, reply, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba), kIscsiTransport);
    if (result != 0) {
        toka_set_last_status(114, kQosGetFailed);
        return result;
    }
    View r(reply, sizeof reply);
    return set_prop_val(
               qos, "MaxBytesPerSecond", "%d",
               static_cast<int32_t>(r.u32(records::kQosThroughput) >> records::kQosThroughputShift)) |
           set_prop_val(qos, "MaxIosPerSecond", "%d", static_cast<int32_t>(r.u32(records::kQosIos)));
}

}  // extern "C"

uint32_t handle_name_params(toka_node *property, char buffer[256], uint32_t op) {
    if (property == nullptr || buffer == nullptr || property->parent == nullptr) return 1;
    toka_node *lhba = property->parent->parent;
    if (op == 0) {
        const toka::iscsi::Address a = address_of(property);
        if (get_name_params(a.port, a.domain, a.phba, lhba) != 0) return 1;
        copy_into(buffer, prop_of(property)->value.c_str());
        return 0;
    }
    if (op != 1) return 0;
    if (std::strcmp(property->name, "InitiatoriSCSIName") == 0) {
        char normal[records::kNameField] = {};
        if (validateISCSIName(buffer, normal) != 0) return 1;
        if (OPEN_ISCSI_DRIVER_LOADED != 0) {
            if (TOKA_op_set_intr_name(lhba, normal) != 0) return 1;
            toka_set_last_status(320, kOpenIscsiRestart);
        }
        copy_into(buffer, normal);
    }
    return TOKA_set_initatorIQN_alias(property, buffer) == 0 ? 0 : 1;
}

uint32_t handle_iSCSIPhysicalHBA_LogicalHBA_Enabled(toka_node *property, char buffer[256], uint32_t op) {
    if (property == nullptr || buffer == nullptr) return 1;
    if (op == 0) {
        copy_into(buffer, prop_of(property)->value.c_str());
        return 0;
    }
    if (op != 1) return 0;
    if (iequals(buffer, "False")) {
        toka_set_last_status(47, kAlwaysEnabled);
        return 1;
    }
    SET_CACHE_PROP_VAL(property, "%s", buffer);
    return 0;
}

namespace {

uint32_t serve_qos(toka_node *property, char buffer[256], uint32_t op, bool throughput) {
    if (property == nullptr || buffer == nullptr) return 1;
    const toka::iscsi::Address a = address_of(property);
    if (op == 0) {
        if (get_qos_params(a.port, a.domain, a.phba, property->parent) != 0) return 1;
        copy_into(buffer, prop_of(property)->value.c_str());
        return 0;
    }
    if (op != 1) return 0;
    const uint32_t value = static_cast<uint32_t>(std::strtoul(buffer, nullptr, 10));
    uint8_t request[records::kQosSetSize] = {};
    View r(request, sizeof request);
    if (throughput) {
        r.put_u32(records::kQosMask, records::kQosMaskThroughput);
        r.put_u32(records::kQosSetThroughput, value << records::kQosThroughputShift);
    } else {
        r.put_u32(records::kQosMask, records::kQosMaskIos);
        r.put_u32(records::kQosSetIos, value);
    }
    const uint32_t result = ioctl_qos_set(a.port, request, a.domain, a.phba, kIscsiTransport);
    if (result != 0) {
        toka_set_last_status(115, kQosSetFailed);
        return result;
    }
    return get_qos_params(a.port, a.domain, a.phba, property->parent) == 0 ? 0 : 1;
}

}  // namespace

uint32_t handle_MaxBytesPerSecond(toka_node *property, char buffer[256], uint32_t op) {
    return serve_qos(property, buffer, op, true);
}

uint32_t handle_MaxIosPerSecond(toka_node *property, char buffer[256], uint32_t op) {
    return serve_qos(property, buffer, op, false);
}
