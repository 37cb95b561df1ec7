/*
 * Targets and their portals live here as nodes under a logical HBA, and these functions find them,
 * create them and bring them in line with what the adapter reports. A full read first rewrites the
 * adapter's discovery parameters, then fetches a list of target ids, then loads one record per id
 * into the tree and the saved-target file. Creation is all or nothing: a node whose values cannot
 * be set is deleted again and the caller gets NULL. Removing a persistent login goes the other
 * way, firmware entry first and saved record after it.
 */
#include "iscsi/targets.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "backend/conversions.h"
#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/wrappers.h"
#include "iscsi/initiator_records.h"
#include "iscsi/login_texts.h"
#include "iscsi/saved_records.h"
#include "iscsi/sessions.h"
#include "iscsi/tree_access.h"
#include "schema/constructors_iscsi.h"

namespace toka::iscsi {

uint8_t pack_address(const char *text, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (text == nullptr) return records::kRequestIpv4;
    if (std::strlen(text) <= records::kMaxIpv4Text) {
        char copy[16] = {};
        std::snprintf(copy, sizeof copy, "%s", text);
        int part = 0;
        // Cuts the local copy at the dots, one number per turn. Pieces past the fourth are
        // ignored, and with fewer than four the remaining bytes keep the zeros set above.
        for (char *piece = copy; piece != nullptr && part < 4; ++part) {
            char *dot = std::strchr(piece, '.');
            if (dot != nullptr) *dot = '\0';
            out[part] = static_cast<uint8_t>(std::strtoul(piece, nullptr, 10));
            piece = dot != nullptr ? dot + 1 : nullptr;
        }
        return records::kRequestIpv4;
    }
    char full[TOKA_VALUE_LEN] = {};
    std::snprintf(full, sizeof full, "%s", text);
    StrToU8IPv6(full, out);
    return records::kRequestIpv6;
}

}  // namespace toka::iscsi

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;

using toka::fw::result::kHostUnreachable;

// A NULL value is set as the empty text. The value is copied first, so the setter gets a writable
// buffer of full value length and not the caller's constant text.
bool set_through_handler(toka_node *group, const char *name, const char *value) {
    char buffer[TOKA_VALUE_LEN];
    copy_value(buffer, value != nullptr ? value : "");
    return internal_set_property(group, name, buffer) == 0;
}

// Whether the adapter's list may bring the name into the tree: an iSCSI name the name check accepts. The
// check's refusal is no failure of the caller's, so its status is not left behind.
bool acceptable_name(const char *name) {
    uint32_t code = 0;
    char text[600] = {};
    toka_get_last_status(&code, text);
    char copy[TOKA_VALUE_LEN];
    copy_value(copy, name);
    char normal[224] = {};
    const bool ok = validateISCSIName(copy, normal) == 0;
    toka_set_last_status(code, text);
    return ok;
}

// Reads one target record of the adapter's list into the tree.
uint32_t read_target(toka_node *lhba, toka_node *add_action, const toka::backend::Address &a, uint32_t id,
                     uint32_t selector, SessionPersistence &sessions) {
    // Asks how long the record of this id is; the length lets the record buffer be sized before
    // the fetch.
    const auto query = [&](uint16_t *length) {
        toka::fw::target_probe probe{};
        probe.view().put_u32(records::kTargetId, id);
        return ioctl_get_a_target_size(a.qm_port_number, probe, length, a.domain, a.phba_port);
    };
    // The buffer carries the request as well as the reply, so the id has to be written into it
    // before the command is issued.
    const auto fetch = [&](uint8_t *buffer, uint16_t length) {
        View(buffer, length).put_u32(records::kTargetId, id);
        return ioctl_get_a_target(a.qm_port_number, buffer, length, a.domain, a.phba_port);
    };
    FwBuffer record;
    if (sized_fetch(record, query, fetch, toka::status::NoTarget) != 0) return 1;
    View r(record.data(), record.size());
    char name[records::kTargetNameField] = {};
    r.get_text(records::kTargetName, records::kTargetNameField, name, sizeof name);
    const uint32_t groups = r.u32(records::kTargetGroupCount);
    // The group count comes from the adapter and drives the loop below, so it is first held
    // against the room left in the record. Dividing the room, not multiplying the count, keeps a
    // huge count from wrapping around and passing.
    if (groups > (record.size() - records::kTargetGroups) / records::kGroupStride)
        return fail(toka::status::NoTarget);
    struct Portal {
        char address[40];
        char port[16];
        char tag[16];
    };
    // The portals are gathered here before the tree is touched, so a record that proves malformed
    // halfway through fails without leaving a target behind.
    std::vector<Portal> portals;
    for (uint32_t g = 0; g < groups; ++g) {
        // The view runs from this group's start to the end of the record, so the offsets below are
        // relative to the group while the fit check guards the record's end.
        View group = r.sub(records::kTargetGroups + g * records::kGroupStride,
                           record.size() - records::kTargetGroups - g * records::kGroupStride);
        const uint16_t count = group.u16(records::kGroupPortalCount);
        for (uint16_t p = 0; p < count; ++p) {
            const size_t at = records::kGroupPortals + static_cast<size_t>(p) * records::kPortalStride;
            if (!group.fits(at, records::kPortalStride)) return fail(toka::status::NoTarget);
            uint8_t address[16];
            group.get_bytes(at + records::kPortalAddress, address, sizeof address);
            Portal portal{};
            ipaddr_to_string(address, portal.address, group.u8(at + records::kPortalType));
            std::snprintf(portal.port, sizeof portal.port, "%d", group.u16(at + records::kPortalPort));
            // The tag is stored once per group, so the portals of one group share it.
            std::snprintf(portal.tag, sizeof portal.tag, "%d", group.u16(records::kGroupTag));
            portals.push_back(portal);
        }
    }
    // Passing a record over counts as success: get_all_targets stops at the first nonzero result,
    // and one unusable record must not keep the targets after it out of the tree.
    if (name[0] == '\0' || portals.empty() || portals[0].address[0] == '\0' || !acceptable_name(name)) {
        pdebug(LOG_BACKEND, 5, "%s:a target record without name or portal address passed over\n", __func__);
        return 0;
    }
    action_param_block params = {};
    copy_value(params[0], name);
    copy_value(params[1], portals[0].address);
    copy_value(params[2], portals[0].port);
    toka_node *target = setup_target(lhba, name, lhba, add_action, &params, selector != 0 ? 1 : 0);
    // setup_target answers NULL for a name already in the tree as well as for a failed creation.
    // This second lookup tells the two apart: an existing target is taken up and gets the portals
    // it lacks.
    if (target == nullptr) target = find_target(lhba, name);
    if (target == nullptr) return 0;
    for (const Portal &portal : portals) {
        // A portal already in the tree is neither created nor written to the file again, so
        // repeated reads of the same list add no duplicates.
        if (find_target_portal(target, portal.address, portal.port) != nullptr) continue;
        if (setup_portal(target, portal.address, portal.port, portal.tag, nullptr, nullptr, nullptr) ==
            nullptr) {
            delete_group(target);
            return 0;
        }
        char persistence[35] = {};
        sessions.answer(name, persistence);
        TOKA_add_target_into_file(lhba, target, name, portal.address, portal.port, "", persistence);
    }
    return 0;
}

}  // namespace

extern "C" {

toka_node *find_target(toka_node *lhba, const char *name) {
    if (lhba == nullptr || name == nullptr) return nullptr;
    toka_node *found = nullptr;
    // A logical HBA may hold hundreds of targets: each name is taken where it is stored when its handler
    // would answer just that.
    EachProperty names("TargetISCSIName");
    const SameTextAs named(name);
    // The walk goes on while the callback returns true, so it ends at the first match.
    for_each_instance(lhba, "Target", [&](toka_node *target) {
        char buffer[TOKA_VALUE_LEN];
        if (named(names.value(target, buffer))) found = target;
        return found == nullptr;
    });
    return found;
}

toka_node *find_target_portal(toka_node *target, const char *address, const char *port) {
    if (target == nullptr) return nullptr;
    toka_node *found = nullptr;
    for_each_instance(target, "TargetPortal", [&](toka_node *portal) {
        std::string ip, number;
        if (!read_property(portal, "TargetIPAddress", ip) ||
            !read_property(portal, "TargetPortNumber", number))
            return true;
        const bool ip_ok = address == nullptr || address[0] == '\0' || ip == address;
        const bool port_ok = port == nullptr || port[0] == '\0' || number == port;
        if (ip_ok && port_ok) found = portal;
        return found == nullptr;
    });
    return found;
}

// Unlike find_target_portal, the address is no wildcard here: NULL is refused and an empty one
// matches only a portal whose address is empty. The instance is written only on a match, so after
// a result of 1 the caller's value is unchanged.
uint32_t validate_target_portal(toka_node *target, int32_t *instance, const char *address, const char *port) {
    if (target == nullptr || instance == nullptr || address == nullptr) return 1;
    uint32_t result = 1;
    for_each_instance(target, "TargetPortal", [&](toka_node *portal) {
        std::string ip, number;
        if (!read_property(portal, "TargetIPAddress", ip) ||
            !read_property(portal, "TargetPortNumber", number))
            return true;
        if (ip == address && (port == nullptr || port[0] == '\0' || number == port)) {
            *instance = toka::backend::instance_number(portal);
            result = 0;
        }
        return result != 0;
    });
    return result;
}

// Does not look for a portal of the same address and port. Callers search with find_target_portal
// first, or have just made the target, and a new caller must do likewise to avoid duplicates.
toka_node *setup_portal(toka_node *target, const char *address, const char *port, const char *tag,
                        toka_node *creator, toka_node *action, action_param_block *params) {
    toka_node *portal = initialize_TargetPortal(target, creator, action, params);
    if (portal == nullptr) return nullptr;
    if (!set_through_handler(portal, "TargetIPAddress", address) ||
        !set_through_handler(portal, "TargetPortNumber", port) ||
        !set_through_handler(portal, "PortalGroupTag", tag)) {
        delete_group(portal);
        return nullptr;
    }
    return portal;
}

// A duplicate name returns NULL without setting a status here, so a caller that must tell it from
// a failed creation has to look the name up itself. The check walks the targets on each call,
// which setup_new_target spares a caller that already knows the answer.
toka_node *setup_target(toka_node *lhba, const char *name, toka_node *creator, toka_node *action,
                        action_param_block *params, uint32_t type) {
    if (lhba == nullptr || name == nullptr || find_target(lhba, name) != nullptr) return nullptr;
    return toka::iscsi::setup_new_target(lhba, name, creator, action, params, type);
}

// Relies on the caller having ruled out the name: a second target of the same name would be
// created without complaint, and find_target would answer with only one of them.
toka_node *toka::iscsi::setup_new_target(toka_node *lhba, const char *name, toka_node *creator,
                                         toka_node *action, action_param_block *params, uint32_t type) {
    if (lhba == nullptr || name == nullptr) return nullptr;
    const toka::backend::Address a = address_of(lhba);
    toka_node *target = initialize_Target(lhba, creator, action, params);
    if (target == nullptr) {
        toka_set_status(toka::status::MaxTargets);
        pdebug(LOG_BACKEND, 3, "%s:%s\n", __func__, toka::status::MaxTargets.text);
        return nullptr;
    }
    bool ok = set_through_handler(target, "TargetISCSIName", name) &&
              store_text(target, "TargetType", type == 1 ? "Discovered" : "Static");
    // The default timeout is asked of the adapter for each new target, but only while
    // OPEN_ISCSI_DRIVER_LOADED is 0; otherwise ETO stays as initialize_Target left it. A failed
    // read or store undoes the whole creation.
    if (ok && OPEN_ISCSI_DRIVER_LOADED == 0) {
        toka::fw::cntr_attribs attributes{};
        if (ioctl_fetch_controller_attribs(a.qm_port_number, attributes, a.domain, a.phba_port, 1) != 0) {
            pdebug(LOG_BACKEND, 3, "ioctl_fetch_controller_attribs for ETO failed\n");
            ok = false;
        } else if (set_prop_val(target, "ETO", "%u",
                                attributes.view().u32(toka::cntr_attribs::kDefaultEto)) != 0) {
            pdebug(LOG_BACKEND, 3, "set ETO failed\n");
            ok = false;
        }
    }
    // The second group belongs to the logical HBA, not to the new target, so a logical HBA without
    // it cannot gain targets at all.
    ok = ok && child_group(target, "TargetLoginOptions") != nullptr &&
         child_group(lhba, "InitiatorLoginOptions") != nullptr;
    if (!ok) {
        delete_group(target);
        return nullptr;
    }
    return target;
}

// The lookup starts at the node's parent, so the node may be the logical HBA itself or a sibling
// of it. Instance 2 selects LogicalHBA with the suffix "2".
uint32_t get_initiator_name(toka_node *node, char out[TOKA_VALUE_LEN], int32_t lhba_instance) {
    if (node == nullptr || out == nullptr) return 1;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%d", lhba_instance);
    toka_node *lhba = get_selected_group_node(node->parent, "LogicalHBA", suffix);
    return read_property(child_group(lhba, "InitiatoriSCSIName"), "InitiatoriSCSIName", out) ? 0 : 1;
}

// The steps depend on each other: the discovery parameters are set before the ids are requested,
// and the ids before the records. A failure ends the read at once, but targets already taken in
// from earlier records stay in the tree.
uint32_t get_all_targets(toka_node *lhba, uint32_t port, uint32_t domain, uint32_t phba, uint32_t selector,
                         toka_node *, toka_node *, action_param_block *) {
    if (lhba == nullptr) return 1;
    toka::backend::Address a{port, static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)};
    toka::fw::discovery_params discovery{};
    uint32_t result = ioctl_get_discoveryparams(a.qm_port_number, discovery, a.domain, a.phba_port);
    if (result != 0) {
        return fail(toka::status::DiscoveryParamsNotRead, result);
    }
    // The parameters are written back from a new record, not from the one just read: only the
    // kDiscoveryIsns flag is carried over, and the initiator name is filled in from the tree.
    toka::fw::discovery_params fresh{};
    View f = fresh.view();
    f.put_u32(records::kDiscoveryFlags,
              discovery.view().u32(records::kDiscoveryFlags) & records::kDiscoveryIsns);
    char initiator[TOKA_VALUE_LEN];
    // The domain doubles as the instance number of the logical HBA whose initiator name is used.
    if (get_initiator_name(lhba, initiator, static_cast<int32_t>(domain)) != 0) return 1;
    f.put_text(records::kDiscoveryInitiatorName, records::kDiscoveryInitiatorNameField, initiator);
    result = ioctl_set_discoveryparams(a.qm_port_number, fresh, a.domain, a.phba_port);
    // An unreachable host does not end the read. The id list is then requested with selector 0,
    // while read_target still gets the caller's selector and sets the type of new targets by it.
    const bool unreachable = result == kHostUnreachable;
    if (result != 0 && !unreachable) {
        return fail(toka::status::DiscoveryParamsNotSet, result);
    }
    FwBuffer list(records::kTargetIdListSize);
    if (!list.ok()) return allocation_failed();
    View l(list.data(), list.size());
    l.put_u32(records::kTargetIdSelector, unreachable ? 0 : selector);
    l.put_u32(records::kTargetIdBits, records::kTargetIdBitsValue);
    if (ioctl_get_all_tgt_id(a.qm_port_number, list.data(), static_cast<uint32_t>(list.size()), a.domain,
                             a.phba_port) != 0)
        return fail(toka::status::NoTargetIds);
    toka_node *add_action = internal_get_node(lhba, "AddTarget", NODE_ACTION);
    if (add_action == nullptr) return 1;
    const uint32_t count = l.u32(records::kTargetIdCount);
    // Keeps the loop within the fixed-size list buffer, whatever count the adapter reports.
    if (count > (list.size() - records::kTargetIdEntries) / records::kTargetIdEntrySize)
        return fail(toka::status::NoTargetIds);
    // The sessions' persistence is read once for all the list's targets.
    SessionPersistence sessions(lhba);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = l.u32(records::kTargetIdEntries + i * records::kTargetIdEntrySize);
        if (read_target(lhba, add_action, a, id, selector, sessions) != 0) return 1;
    }
    return 0;
}

// Only domain 0 sends the firmware command; for other domains the call comes down to removing the
// saved record. The firmware goes first, so when it refuses, the saved record is still there and
// the call can be repeated.
uint32_t delete_persistent(uint32_t port, uint32_t domain, uint32_t phba, toka_node *target, const char *name,
                           const char *address, const char *port_text, uint32_t isid, const char *initiator,
                           uint32_t keep) {
    pdebug(LOG_BACKEND, 6, "%s:port number %u\n", __func__, port);
    if (domain == 0) {
        uint32_t port_number = 0;
        // The request holds the port in 16 bits. Without this check "70000" would be cut to 4464
        // and name a different portal.
        if (!toka::backend::read_number(port_text, &port_number) || port_number > 0xFFFF)
            return toka::backend::fail(toka::status::InvalidValue);
        toka::fw::persistent_target_delete request{};
        View r = request.view();
        r.put_text(records::kDeleteName, records::kNameField, name);
        r.put_u16(records::kDeleteFixed, records::kFixedWord);
        uint8_t bytes[16];
        // pack_address fills the bytes that are put into the request next, so this line has to
        // come before that one.
        r.put_u8(records::kDeleteType, pack_address(address, bytes));
        r.put_bytes(records::kDeleteAddress, bytes, sizeof bytes);
        r.put_u16(records::kDeletePort, static_cast<uint16_t>(port_number));
        // Only the low 16 bits of the ISID are used, marked with kIsidValid: 0x00023D01 goes in as
        // 0x3D01 plus the mark. The saved record is removed by the same low 16 bits, so both steps
        // name the same session.
        r.put_u32(records::kDeleteIsid, (isid & 0xFFFF) | records::kIsidValid);
        r.put_text(records::kDeleteInitiator, records::kDeleteInitiatorField, initiator);
        const uint32_t result = ioctl_del_persistent_target(port, request, 0, static_cast<uint8_t>(phba));
        if (result != 0) {
            pdebug(LOG_BACKEND, 3, "%s:ioctl_del_persistent_target is failed\n", __func__);
            return fail(toka::status::PersistencyNotDeleted, result);
        }
    }
    // Without a target there is no parent node to find the saved record by, so the call ends
    // successfully after the firmware part.
    if (keep == 1 || target == nullptr) return 0;
    TOKA_remove_entry_from_file(target->parent, name, address, port_text, static_cast<int32_t>(isid & 0xFFFF),
                                0);
    return 0;
}

}  // extern "C"
