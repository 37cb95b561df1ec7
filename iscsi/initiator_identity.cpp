// The initiator's identity and the logical HBA's own settings: the iSCSI name and alias, one for the
// whole system and kept in every function's firmware; Enabled; and the QoS limits.
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/qos_records.h"
#include "firmware/wrappers.h"
#include "host/host.h"
#include "host/paths.h"
#include "iscsi/handlers.h"
#include "iscsi/initiator_records.h"
#include "iscsi/lhba_setup.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;

// Moves the initiator's name, alias and QoS limits between the property tree and the firmware. A
// read refreshes the whole group and then answers from the stored property; Enabled alone is
// served from the tree without a firmware command. A name or alias write goes out to functions
// across the adapters, fetching each name record, changing one field and saving it back, whereas a
// QoS write concerns one function and is read back at once. While the open-iscsi driver is loaded,
// the name is read from that stack's file and is written to that stack before the firmware.
constexpr uint32_t kIscsiTransport = 1;

// A fetch of the name record with flags bit 0 cleared first.
uint32_t fetch_name_record(uint32_t port, uint32_t domain, uint32_t phba,
                           toka::fw::initiator_name_params &record) {
    // Zeroing the whole record is what clears flags bit 0, and it keeps leftovers of an earlier
    // call out of the request.
    record = {};
    return ioctl_fetch_initiator_name_params(port, record, static_cast<uint8_t>(domain),
                                             static_cast<uint8_t>(phba));
}

// The software stack's initiator name: the text after "InitiatorName=" on the first line that has one.
void read_open_iscsi_name(toka_node *names) {
    // Without the file the property keeps the value it had; the caller is not told.
    FILE *file = toka::host::files().fopen(toka::paths::kOpenIscsiInitiatorName, "r");
    if (file == nullptr) {
        pdebug(LOG_BACKEND, 5, "%s:%s cannot be opened\n", __func__, toka::paths::kOpenIscsiInitiatorName);
        return;
    }
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // fgets keeps the line end, which would otherwise become part of the name.
        line[std::strcspn(line, "\r\n")] = '\0';
        if (std::strstr(line, "InitiatorName=") == nullptr) continue;
        // The match above contains an equals sign, so strchr cannot return null here.
        // "InitiatorName=iqn.2001-04.com.example:host1" yields "iqn.2001-04.com.example:host1".
        const char *value = std::strchr(line, '=') + 1;
        // An empty value does not end the search; a later line may still carry the name.
        if (*value == '\0') continue;
        set_prop_val(names, "InitiatoriSCSIName", "%s", value);
        break;
    }
    std::fclose(file);
}

}  // namespace

extern "C" {

// Fills both properties of the name group from one fetch. The alias is taken from the firmware in
// either case, while the name depends on whether the software stack's driver is loaded. The fetch
// must succeed even when the name will come from the file.
uint32_t get_name_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *lhba) {
    toka_node *names = toka::backend::child_group(lhba, "InitiatoriSCSIName");
    if (names == nullptr) return 1;
    toka::fw::initiator_name_params record;
    if (fetch_name_record(port, domain, phba, record) != 0) return fail(toka::status::InitiatorNameNotRead);
    View r = record.view();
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

// Writes one text, chosen by the property's name, into the name record of each iSCSI function
// whose first LogicalHBA is instance 0. The walk stops at the first failed fetch or save, and
// functions saved before that keep the new text. With no matching function the result is 0.
uint32_t TOKA_set_initatorIQN_alias(toka_node *property, const char *value) {
    if (property == nullptr || value == nullptr || property->name == nullptr) return 1;
    const bool is_name = std::strcmp(property->name, "InitiatoriSCSIName") == 0;
    const bool is_alias = std::strcmp(property->name, "InitiatorAlias") == 0;
    // Start-up and handlers may set what no client check has seen: a text that does not fit its field is
    // refused rather than cut.
    if (is_name && (value[0] == '\0' || std::strlen(value) > records::kMaxNameLength)) {
        toka_set_status_fmt(toka::status::ParamWrongLength, "InitiatoriSCSIName", 1,
                            static_cast<int>(records::kMaxNameLength));
        return TOKA_ERR_WRONG_LENGTH;
    }
    // At most 31 characters fit the 32-byte field. Unlike the name, an empty alias is accepted and
    // clears the field.
    if (is_alias && std::strlen(value) > records::kMaxAliasLength) {
        toka_set_status_fmt(toka::status::ParamWrongLength, "InitiatorAlias", 0,
                            static_cast<int>(records::kMaxAliasLength));
        return TOKA_ERR_WRONG_LENGTH;
    }
    toka_node *first = get_first_instance(get_node(0), "Quilmar");
    if (first == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed to get quilmar node.\n", __func__);
        return 1;
    }
    uint32_t result = 0;
    toka::backend::for_each_instance(get_node(0), "Quilmar", [&](toka_node *adapter) {
        toka::backend::for_each_instance(adapter, "iSCSIPhysicalHBA", [&](toka_node *function) {
            toka_node *lhba = get_first_instance(function, "LogicalHBA");
            // Only logical HBA 0 carries the shared identity; returning true moves on to the next
            // function.
            if (toka::backend::instance_number(lhba) != 0) return true;
            const toka::backend::Address a = address_of(function);
            toka::fw::initiator_name_params record;
            // The record is fetched first because the save sends it whole: the field not being set
            // and the firmware's own bytes must go back unchanged. Domain 0 matches the instance
            // checked above.
            result = fetch_name_record(a.qm_port_number, 0, a.phba_port, record);
            if (result != 0) {
                toka_set_status(toka::status::InitiatorNameNotRead);
                return false;
            }
            View r = record.view();
            if (is_name) r.put_text(records::kName, records::kNameField, value);
            if (is_alias) r.put_text(records::kAlias, records::kAliasField, value);
            // Clears bit 0 alone: flags of 0x0005 go back as 0x0004.
            r.put_u16(records::kNameFlags, static_cast<uint16_t>(r.u16(records::kNameFlags) & ~1u));
            // Read back out of the record, so the log shows what is about to be saved, including
            // the field that was not changed.
            char name[records::kNameField], alias[records::kAliasField];
            r.get_text(records::kName, records::kNameField, name, sizeof name);
            r.get_text(records::kAlias, records::kAliasField, alias, sizeof alias);
            pdebug(LOG_BACKEND, 5, "%s:iscsiname=%s iscsialias=%s\n", "TOKA_set_initatorIQN_alias", name,
                   alias);
            result = ioctl_save_initiator_name_params(a.qm_port_number, record, 0, a.phba_port);
            if (result != 0) {
                toka_set_status(toka::status::InitiatorNameNotSaved);
                return false;
            }
            return true;
        });
        // Carries a failure of the inner walk outward, so that no further adapter is written.
        return result == 0;
    });
    return result;
}

// Refreshes both limits with one query. The throughput field is shifted down by the same amount
// that serve_qos shifts it up; the I/O limit is stored as it is.
uint32_t get_qos_params(uint32_t port, uint32_t domain, uint32_t phba, toka_node *qos) {
    if (qos == nullptr) return 1;
    toka::fw::qos_query reply{};
    const uint32_t result =
        ioctl_qos_get(port, reply, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba), kIscsiTransport);
    if (result != 0) {
        return fail(toka::status::QosReadFailed, result);
    }
    View r = reply.view();
    // The bitwise or evaluates both calls, so the second limit is stored even if the first could
    // not be.
    return set_prop_val(qos, "MaxBytesPerSecond", "%d",
                        static_cast<int32_t>(r.u32(toka::qos::kThroughput) >> toka::qos::kThroughputShift)) |
           set_prop_val(qos, "MaxIosPerSecond", "%d", static_cast<int32_t>(r.u32(toka::qos::kIos)));
}

}  // extern "C"

uint32_t handle_name_params(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (property == nullptr || buffer == nullptr || property->parent == nullptr) return 1;
    // The property sits in the name group, whose parent is the logical HBA that get_name_params
    // and the software stack's setter expect.
    toka_node *lhba = property->parent->parent;
    if (op == TOKA_OP_GET) {
        const toka::backend::Address a = address_of(property);
        if (get_name_params(a.qm_port_number, a.domain, a.phba_port, lhba) != 0) return 1;
        copy_stored(property, buffer);
        return 0;
    }
    if (op != TOKA_OP_SET) return 0;
    if (std::strcmp(property->name, "InitiatoriSCSIName") == 0) {
        char normal[records::kNameField] = {};
        // Only the name is validated and normalised here; an alias meets just the length check of
        // the setter.
        if (validateISCSIName(buffer, normal) != 0) return 1;
        if (OPEN_ISCSI_DRIVER_LOADED != 0) {
            // The software stack is written first, so if it refuses the name, the firmware records
            // stay untouched.
            if (TOKA_op_set_intr_name(lhba, normal) != 0) return 1;
            toka_set_status(toka::status::OpenIscsiRestartNeeded);
        }
        // From here on the normalised name replaces the client's text and is what the firmware
        // receives.
        copy_value(buffer, normal);
    }
    // Folds the setter's differing error codes into 1; the recorded status tells them apart.
    return TOKA_set_initatorIQN_alias(property, buffer) == 0 ? 0 : 1;
}

uint32_t handle_iSCSIPhysicalHBA_LogicalHBA_Enabled(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                    uint32_t op) {
    if (property == nullptr || buffer == nullptr) return 1;
    if (op == TOKA_OP_GET) {
        copy_stored(property, buffer);
        return 0;
    }
    if (op != TOKA_OP_SET) return 0;
    // The logical HBA cannot be disabled, so "False" is refused and other text is merely stored.
    if (same_text(buffer, "False")) return fail(toka::status::LhbaAlwaysEnabled);
    SET_CACHE_PROP_VAL(property, "%s", buffer);
    return 0;
}

namespace {

// Common body of the two QoS handlers; the flag selects the upper bound, the mask bit and the
// request field.
uint32_t serve_qos(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op, bool throughput) {
    if (property == nullptr || buffer == nullptr) return 1;
    const toka::backend::Address a = address_of(property);
    if (op == TOKA_OP_GET) {
        if (get_qos_params(a.qm_port_number, a.domain, a.phba_port, property->parent) != 0) return 1;
        copy_stored(property, buffer);
        return 0;
    }
    if (op != TOKA_OP_SET) return 0;
    uint32_t value = 0;
    // The number is checked before any command is built: 1280 is the largest throughput and 250
    // the largest I/O limit, so 1281 or 251 is refused.
    if (!toka::backend::read_number_in_place(buffer, 0, throughput ? 1280 : 250, &value))
        return toka::backend::fail(toka::status::InvalidValue);
    toka::fw::qos_settings request{};
    View r = request.view();
    if (throughput) {
        // The mask names just the limit being set; the other field stays zero in the request and
        // is not marked as meant.
        r.put_u32(toka::qos::kSetMask, toka::qos::kMaskThroughput);
        r.put_u32(toka::qos::kSetThroughput, value << toka::qos::kThroughputShift);
    } else {
        r.put_u32(toka::qos::kSetMask, toka::qos::kMaskIos);
        r.put_u32(toka::qos::kSetIos, value);
    }
    const uint32_t result = ioctl_qos_set(a.qm_port_number, request, a.domain, a.phba_port, kIscsiTransport);
    if (result != 0) {
        return fail(toka::status::IscsiQosNotSet, result);
    }
    // Reads the limits back so the tree holds what the firmware reports. A failure here returns 1
    // although the new limit has already been accepted.
    return get_qos_params(a.qm_port_number, a.domain, a.phba_port, property->parent) == 0 ? 0 : 1;
}

}  // namespace

uint32_t handle_MaxBytesPerSecond(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return serve_qos(property, buffer, op, true);
}

uint32_t handle_MaxIosPerSecond(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return serve_qos(property, buffer, op, false);
}
