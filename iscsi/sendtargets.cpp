// SendTargets discovery: the discovery login to a portal, the SendTargets request and on Ferrox its
// continuation, the answer turned into targets and portals, and the refresh of every portal.
//
// The answer comes from a remote target: every count and stride is checked against the buffer, and a
// name that is not a valid iSCSI name (unterminated, or with a comma or line break) adds nothing.

#include "iscsi/sendtargets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/conversions.h"
#include "backend/fw_record.h"
#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "engine/validators.h"
#include "firmware/codec.h"
#include "firmware/fw_config.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "iscsi/handlers.h"
#include "iscsi/login.h"
#include "iscsi/luns.h"
#include "iscsi/net_support.h"
#include "iscsi/saved_records.h"
#include "iscsi/session_records.h"
#include "iscsi/sessions.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;
namespace r = toka::iscsi::records;
namespace st = toka::iscsi::sendtargets;

constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint16_t kFixed = 24;
// Cap on the entries taken from one answer on the two older generations: of 300 listed, 128 are
// walked, and the rest do not count as failures.
constexpr uint32_t kQm23Targets = 128;

// 0 when the logical HBA is enabled; 1 (status 46 when it reads "False") otherwise.
uint32_t check_enabled(toka_node *lhba) {
    // Any readable text other than "False" lets the action go on; a property that cannot be read
    // stops it.
    std::string enabled;
    if (!read_property(lhba, "Enabled", enabled)) return 1;
    if (!same_text(enabled, "False")) return 0;
    return fail(toka::status::LhbaNotEnabled);
}

// The size comes from the block type because the parameter is really a pointer, whose sizeof would
// cover only a few bytes. Callers must pass a full block.
void clear(char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    std::memset(params, 0, sizeof(action_param_block));
}

// Ends the discovery session of this handle. The result matters to the caller, since a failed
// logout also fails the discovery.
uint32_t logout(const Address &a, uint32_t handle) {
    toka::fw::session_handle request{};
    request.view().put_u32(r::kLogoutHandle, handle);
    return ioctl_logout_target(a.qm_port_number, request, a.domain, a.phba_port);
}

// The most targets the adapter keeps, from its firmware configuration: 0, or 1.
uint32_t max_targets(const Address &a, uint32_t *max) {
    toka::fw::fw_config config{};
    if (ioctl_get_fw_config(a.qm_port_number, config, a.domain, a.phba_port, 1) != 0) return 1;
    // The limit is split over two fields of the configuration, and their sum is what exchange
    // compares with the number received.
    View v = config.view();
    *max = v.u32(toka::fw_config::kMaxTargets) + v.u32(toka::fw_config::kMaxTargetsMore);
    return 0;
}

// Fills the discovery login request from the initiator's names and the portal: false when one is missing,
// or with status 6 when the portal's port is no TCP port.
bool discovery_request(View &q, toka_node *lhba, const std::string &ip, const std::string &port,
                       std::string &initiator) {
    uint32_t port_number = 0;
    // The upper bound keeps the later cast to 16 bits from turning, say, 65,616 into port 80.
    if (!read_number(port.c_str(), &port_number) || port_number > 0xFFFF) {
        fail(toka::status::InvalidValue);
        return false;
    }
    toka_node *names = child_group(lhba, "InitiatoriSCSIName");
    std::string alias;
    if (names == nullptr || !read_property(names, "InitiatoriSCSIName", initiator) ||
        !read_property(names, "InitiatorAlias", alias))
        return false;
    // The cut name goes back through the reference too, so the login is given the same name as the
    // request holds.
    initiator = initiator.substr(0, 223);
    q.put_text(r::kTpTargetName, r::kTpNameField, "iSCSI");
    q.put_u16(r::kTpFixed, kFixed);
    uint8_t address[16] = {};
    // This call fills the address bytes as well as giving their type, so it has to come before
    // they are copied into the request.
    q.put_u8(r::kTpAddressType, pack_address(ip.c_str(), address));
    q.put_bytes(r::kTpAddress, address, sizeof address);
    q.put_u16(r::kTpPort, static_cast<uint16_t>(port_number));
    q.put_u32(r::kTpTimeout, kAllBits);
    q.put_text(r::kTpInitiatorName, r::kTpNameField, initiator.c_str());
    q.put_text(r::kTpAlias, r::kTpAliasField, alias.substr(0, 31).c_str());
    return true;
}

// The SendTargets exchange over an open discovery session: the step's result.
uint32_t exchange(const Address &a, uint32_t handle, const char *text, uint32_t generation, uint32_t max,
                  toka_node *lhba, toka_node *portal, toka_node *action,
                  char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    // One buffer carries the request out and the answer back, so nothing of the request may be
    // needed once the command has run.
    FwBuffer answer(st::kBufferSize);
    if (!answer.ok()) return allocation_failed();
    View q(answer.data(), answer.size());
    q.put_u32(st::kRequestHandle, handle);
    q.put_u32(st::kRequestKind, st::kKindFirst);
    q.put_text(st::kRequestText, st::kRequestTextWidth, text);
    const uint32_t sent =
        ioctl_sendtargets(a.qm_port_number, answer.data(), st::kBufferSize, a.domain, a.phba_port);
    // A reply that is too long still brought a usable first part, so it goes on to be read; other
    // errors end the exchange.
    if (sent != 0 && sent != toka::fw::result::kReplyTooLong) {
        return fail(toka::status::NoDiscovery, sent);
    }
    uint32_t result = BuildTargetInfoList(answer.data(), st::kBufferSize, lhba, portal, action, params);
    // The continuation is asked for only when the whole first part went into the tree. Other
    // generations stop with what the first answer held.
    if (result != 0 || sent != toka::fw::result::kReplyTooLong || generation != toka::pci::kQmTypeFerrox)
        return result;
    // The rest of a partial answer: as many more as the adapter keeps, none when it keeps no more.
    const uint32_t received = q.u32(st::kTargetCount);
    // The comparison guards an unsigned subtraction. With a limit of 512 and 100 received, 412
    // more are wanted; with 600 received the difference would wrap to a huge number, so nothing is
    // asked.
    const uint32_t wanted = max > received ? std::min<uint32_t>(max - received, 0xFFFF) : 0;
    if (wanted == 0) return 0;
    FwBuffer more(st::kBufferSize);
    if (!more.ok()) return allocation_failed();
    View m(more.data(), more.size());
    m.put_u16(st::kMoreReceived, static_cast<uint16_t>(std::min<uint32_t>(received, 0xFFFF)));
    m.put_u16(st::kMoreWanted, static_cast<uint16_t>(wanted));
    m.put_u32(st::kRequestKind, st::kKindMore);
    const uint32_t continued =
        ioctl_sendtargets_info(a.qm_port_number, more.data(), st::kBufferSize, a.domain, a.phba_port);
    // A second reply that is again too long is accepted for what it holds; there is no third
    // request.
    if (continued != 0 && continued != toka::fw::result::kReplyTooLong) {
        return fail(toka::status::NoDiscovery, continued);
    }
    result = BuildTargetInfoList(more.data(), st::kBufferSize, lhba, portal, action, params);
    return result;
}

// Together with the target's name, the pair that finds a portal's saved record again when it has
// to be removed.
struct AddedPortal {
    std::string ip, port;
};

// The portals of one answer entry on the target, each added one with its saved record noted in `added`:
// 0, or 1 when one could not be added.
uint32_t add_portals(toka_node *lhba, toka_node *target, const std::string &name, View &entry, uint32_t count,
                     std::vector<AddedPortal> *added = nullptr) {
    // The caller has checked that all count addresses lie within the entry. A count of 0 adds
    // nothing and succeeds.
    for (uint32_t n = 0; n < count; ++n) {
        View e = entry.sub(st::kEntryHeader + st::kAddressSize * n, st::kAddressSize);
        uint8_t bytes[16];
        e.get_bytes(st::kAddress, bytes, sizeof bytes);
        char ip[40] = {};
        ipaddr_to_string(bytes, ip, e.u8(st::kAddressType));
        const std::string port = std::to_string(e.u16(st::kAddressPort)),
                          tag = std::to_string(e.u32(st::kAddressTag));
        // A portal the target has already is left as it is, so repeating a discovery, or an
        // address listed twice in one answer, makes no second portal or record.
        if (find_target_portal(target, ip, port.c_str()) != nullptr) continue;
        toka_node *made = setup_portal(target, ip, port.c_str(), tag.c_str(), nullptr, nullptr, nullptr);
        if (made == nullptr) return 1;
        // A portal without its saved record would go at the next refresh: it is not kept as found.
        const Step step;
        if (TOKA_add_target_into_file(lhba, target, name.c_str(), ip, port.c_str(), "", "True") != 0) {
            delete_group(made);
            return step.failed(toka::status::NoDiscovery);
        }
        // Noted only after the record is written, so an undo touches just the records this call
        // made. A failure midway leaves the earlier portals in place for the caller to deal with.
        if (added != nullptr) added->push_back({ip, port});
    }
    return 0;
}

// A target found now that cannot be kept whole is not kept at all: its group goes, and so do the records
// its portals got on the way, or the next start would bring it back with some of them.
void drop_found_target(toka_node *lhba, toka_node *target, const std::string &name,
                       const std::vector<AddedPortal> &added) {
    // Taken before the cleanup and put back after it, so that the status reported is the one that
    // made the target fail, not one set by the removals.
    const SavedStatus status;
    for (const AddedPortal &p : added)
        if (TOKA_remove_entry_from_file(lhba, name.c_str(), p.ip.c_str(), p.port.c_str(),
                                        static_cast<int32_t>(TOKA_NO_ISID), 0) != 0)
            pdebug(LOG_BACKEND, 3, "%s:the saved record of a portal of a dropped target stays\n", __func__);
    delete_group(target);
    status.restore();
}

}  // namespace

extern "C" {

// Walks the entries of varying length, adds new targets and extends known ones. Returns 0 only if
// each entry taken ended up in the tree; targets added before a failure may stay there.
uint32_t BuildTargetInfoList(const uint8_t *answer, uint32_t length, toka_node *lhba, toka_node *portal,
                             toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (answer == nullptr || lhba == nullptr || portal == nullptr) return 1;
    const uint32_t generation = generation_of(lhba);
    if (generation == toka::pci::kQmTypeUnknown) return 1;
    // Read-only: the views never write.
    View v(const_cast<uint8_t *>(answer), length);
    uint32_t taken = v.u32(st::kTargetCount);
    if (is_qm2_or_qm3(generation)) taken = std::min(taken, kQm23Targets);
    uint32_t added = 0, seen = 0;
    for (size_t at = st::kEntries; seen < taken; ++seen) {
        if (!v.fits(at, st::kEntryHeader)) break;
        const uint32_t count = v.u32(at + st::kEntryAddressCount);
        // An entry without addresses still occupies one address slot, hence the minimum of 1. The
        // sum is made in 64 bits so that a huge count from the target cannot wrap to a small
        // stride and pass the check below.
        const uint64_t stride = st::kEntryHeader + uint64_t{st::kAddressSize} * std::max<uint32_t>(count, 1);
        if (!v.fits(at, stride)) break;
        View entry = v.sub(at, static_cast<size_t>(stride));
        // The position moves on before the entry is examined, so an entry that is skipped leads to
        // the next one instead of being read again.
        at += static_cast<size_t>(stride);
        // One byte longer than the field, so the copied name ends in a zero even when the field is
        // full. A full field is then refused as unterminated.
        char raw[st::kNameField + 1] = {}, name[224] = {};
        entry.get_bytes(st::kEntryName, raw, st::kNameField);
        if (strnlen(raw, st::kNameField) == st::kNameField || validateISCSIName(raw, name) != 0) {
            pdebug(LOG_BACKEND, 3, "%s:a target name of the answer is no iSCSI name\n", __func__);
            continue;
        }
        toka_node *target = find_target(lhba, name);
        if (target != nullptr) {
            // A target known before this answer is not dropped when a portal fails: it keeps its
            // records and the portals it had.
            if (add_portals(lhba, target, name, entry, count) != 0) return 1;
            ++added;
            continue;
        }
        // A target that cannot be set up is passed over so the others still get their chance; it
        // counts as seen but not added, which makes the final result 1.
        target = setup_target(lhba, name, portal, action, reinterpret_cast<action_param_block *>(params), 1);
        if (target == nullptr) continue;
        std::vector<AddedPortal> recorded;
        if (add_portals(lhba, target, name, entry, count, &recorded) != 0) {
            drop_found_target(lhba, target, name, recorded);
            return 1;
        }
        ++added;
    }
    pdebug(LOG_BACKEND, 5, "%s:Only %d of %d targets added.\n", __func__, added, taken);
    // A target the answer lists but the tree did not get is a failure, whatever was added besides.
    if (seen < taken || added < seen) {
        // With 3 listed and one bad name, seen is 3 and added 2, so the call fails though two
        // targets stay. A status set by a deeper step is kept, and the general one is used only
        // when there is none.
        uint32_t code = 0;
        char text[600];
        TOKA_get_last_status(&code, text);
        if (code == 0) toka_set_status(toka::status::NoDiscovery);
        return 1;
    }
    return 0;
}

// Checks the tree, the parameters and the saved record before any login, then opens a discovery
// session, runs the exchange and logs out. With the Open-iSCSI driver loaded, all of this is left
// to that driver's own discovery.
uint32_t discover_targets(toka_node *portal, toka_node *action,
                          char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (portal == nullptr || action == nullptr || params == nullptr) return 1;
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return static_cast<uint32_t>(TOKA_discover_op_targets(portal));
    const Address a = address_of(portal, action);
    toka_node *discovery = portal->parent;
    toka_node *lhba = discovery == nullptr ? nullptr : discovery->parent;
    toka_node *function = lhba == nullptr ? nullptr : lhba->parent;
    toka_node *adapter = function == nullptr ? nullptr : function->parent;
    if (adapter == nullptr) return 1;
    const uint32_t generation = get_qm_type(adapter);
    if (generation == 1) return 1;
    char text[TOKA_VALUE_LEN] = "SendTargets=All";
    // An empty first parameter asks for all targets; a name in it narrows the request to that
    // target, once it passes as an iSCSI name.
    if (params[0][0] != '\0') {
        char name[224] = {};
        if (validateISCSIName(params[0], name) != 0) return 1;
        std::snprintf(text, sizeof text, "SendTargets=%s", name);
    }
    uint32_t max = 0;
    // Needed just for the continuation, which no other generation uses, so a failed read of the
    // configuration cannot stop the others.
    if (generation == toka::pci::kQmTypeFerrox && max_targets(a, &max) != 0) return 1;
    std::string ip, port, initiator;
    if (!read_property(portal, "IPAddress", ip) || !read_property(portal, "PortNumber", port)) return 1;
    // A portal without its record in savestp.txt is not logged in to.
    if (TOKA_sync_stp_with_file(adapter, function, portal, lhba, ip.c_str(), port.c_str()) != 0) return 1;
    toka_node *options = child_group(portal, "SendTargetPortalLoginOptions");
    toka::backend::FwRecord<toka::fw::target_params> request;
    if (options == nullptr || !request) return 1;
    View q = request->view();
    if (!discovery_request(q, lhba, ip, port, initiator)) return 1;
    if (TOKA_esx_login(action, options, *request, params, initiator.c_str(), 0, 0) != 0) return 1;
    // From here on a session is open on the adapter, so each way out has to log out with this
    // handle.
    const uint32_t handle = q.u32(r::kReplySession);
    if ((q.u8(r::kReplyState) & 1) == 0) return logout(a, handle);
    const uint32_t result = exchange(a, handle, text, generation, max, lhba, portal, action, params);
    // The logout runs even after a failed exchange, and the OR makes the result nonzero when
    // either of them failed.
    return result | logout(a, handle);
}

// Brings the tree in line with the saved records, reads the adapter's targets, rediscovers each
// portal and last reads sessions and LUNs, since discovery may have added targets. The parameter
// block is reused as scratch space, so the caller's values are lost.
uint32_t refresh_targets(toka_node *lhba, uint32_t domain, uint32_t phba, toka_node *creator,
                         toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (lhba == nullptr || params == nullptr) return 1;
    const int32_t port_number = get_port_number(lhba);
    const uint32_t port = port_number < 0 ? 0 : static_cast<uint32_t>(port_number);
    if (OPEN_ISCSI_DRIVER_LOADED == 0) {
        // Targets are added from the file before those without a record are deleted; after both
        // steps tree and file agree, and only then is the adapter asked.
        if (add_target_from_file(lhba) != 0 || TOKA_sync_targets_with_file(lhba) != 0) return 1;
        clear(params);
        const uint32_t read = get_all_targets(lhba, port, domain, phba, 1, creator, action,
                                              reinterpret_cast<action_param_block *>(params));
        if (read != 0) {
            pdebug(LOG_BACKEND, 3, "%s:get_all_targets failed with status = %d\n", __func__, read);
            return 1;
        }
    }
    uint32_t portals = 0, failures = 0;
    for_each_instance(child_group(lhba, "Discovery"), "SendTargetPortal", [&](toka_node *portal) {
        // Cleared for each portal, since text left in the first parameter would narrow the
        // discovery to one target name.
        clear(params);
        ++portals;
        if (discover_targets(portal, internal_get_node(portal, "DiscoverTargets", NODE_ACTION), params) != 0)
            ++failures;
        // A portal that fails is counted and the walk goes on, so one unreachable portal does not
        // keep the others from being refreshed.
        return true;
    });
    clear(params);
    uint32_t result = 0;
    if (OPEN_ISCSI_DRIVER_LOADED == 0) {
        get_all_sessions(lhba, port, domain, phba, nullptr, nullptr, params);
        for_each_instance(lhba, "Target", [&](toka_node *target) {
            rescan_luns(target, domain, phba, nullptr);
            return true;
        });
    } else if (TOKA_list_op_iscsi_targets(lhba->parent, 1) != 0 ||
               TOKA_list_op_sessions_luns(lhba->parent) != 0) {
        toka_set_status(toka::status::TargetsNotUpdated);
        result = 1;
    }
    // Checked last, so the count of failed portals, such as 2 of 5, replaces the status of a
    // failed list update. The result is 1 in both cases.
    if (failures != 0) {
        toka_set_status_fmt(toka::status::PortalsFailedDiscovery, failures, portals);
        return 1;
    }
    return result;
}

}  // extern "C"

uint32_t do_DiscoverTargets(toka_node *portal, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    // The logical HBA is two levels above the portal, with the Discovery group between them; both
    // links are checked before use.
    toka_node *lhba = portal == nullptr || portal->parent == nullptr ? nullptr : portal->parent->parent;
    if (lhba == nullptr) return fail(toka::status::NoDiscovery);
    if (check_enabled(lhba) != 0) return name_failure(1, toka::status::NoDiscovery);
    return name_failure(discover_targets(portal, action, params), toka::status::NoDiscovery);
}

uint32_t do_RefreshAvailableTargets(toka_node *discovery, toka_node *action,
                                    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    // The action hangs on the Discovery group itself, so the logical HBA is one level up. The
    // group is also passed on as the creator of the targets read from the adapter.
    toka_node *lhba = discovery == nullptr ? nullptr : discovery->parent;
    if (lhba == nullptr || action == nullptr) return fail(toka::status::NoDiscovery);
    if (check_enabled(lhba) != 0) return name_failure(1, toka::status::NoDiscovery);
    const Address a = address_of(action);
    return name_failure(refresh_targets(lhba, a.domain, a.phba_port, discovery, action, params),
                        toka::status::NoDiscovery);
}
