#include "iscsi/login.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "iscsi/eto.h"
#include "iscsi/handlers.h"
#include "iscsi/initiator_records.h"
#include "iscsi/login_options.h"
#include "iscsi/luns.h"
#include "iscsi/saved_records.h"
#include "iscsi/session_boot.h"
#include "iscsi/session_records.h"
#include "iscsi/sessions.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using toka::codec::View;
namespace r = toka::iscsi::records;

using toka::backend::FwRecord;
using toka::fw::result::kAuthenticationFailed;
using toka::fw::result::kHostUnreachable;
using toka::fw::result::kLoginCrcMismatch;
using toka::fw::result::kNoSuchTarget;
constexpr int kMaxSessionsPerTarget = 64;
constexpr int32_t kOneSessionPerPortal = 149;  // the software stack's answer to a second session

// The status of a login the target refused for its authentication (25) or its digests (243).
const toka::status::Entry &login_refusal(uint32_t result) {
    return result == kAuthenticationFailed ? toka::status::FwAuthentication : toka::status::LoginCrcMismatch;
}

// The discovery logins' qualifiers, counted from 0 since the library was loaded.
uint16_t discovery_qualifier = 0;

bool dead(const std::string &status) {
    return same_text(status, "Closed") || same_text(status, "Login failed");
}

// Every qualifier of the same-named target and initiator in use anywhere in the tree; a session whose
// texts cannot be found takes them all. The tree may hold a thousand targets, so each step reads stored
// values where they stand.
std::vector<bool> taken_qualifiers(const char *target_name, const char *initiator, bool &all) {
    std::vector<bool> taken(65536, false);
    all = false;
    EachProperty names("TargetISCSIName"), qualifiers("ISIDQualifier"), initiators("SessionInitiatorName");
    const SameTextAs named(target_name), by(initiator);
    for_each_instance(get_node(0), "Quilmar", [&](toka_node *adapter) {
        for_each_instance(adapter, "iSCSIPhysicalHBA", [&](toka_node *function) {
            for_each_instance(function, "LogicalHBA", [&](toka_node *lhba) {
                for_each_instance(lhba, "Target", [&](toka_node *target) {
                    if (!named(names.stored(target))) return true;
                    for_each_instance(target, "Session", [&](toka_node *session) {
                        const char *q = qualifiers.stored(session);
                        const char *who = initiators.stored(session);
                        if (q == nullptr || who == nullptr) {
                            all = true;
                            return false;
                        }
                        if (by(who)) taken[std::strtoul(q, nullptr, 16) & 0xFFFF] = true;
                        return true;
                    });
                    return !all;
                });
                return !all;
            });
            return !all;
        });
        return !all;
    });
    return taken;
}

// The first Session of the Target whose first Connection goes to the address and port; *unreadable set
// when a connection on the way cannot say where it goes.
toka_node *portal_session(toka_node *target, const char *address, const char *port, bool *unreadable) {
    toka_node *found = nullptr;
    for_each_instance(target, "Session", [&](toka_node *session) {
        toka_node *c = get_first_instance(session, "Connection");
        std::string ip, number;
        if (c == nullptr) return true;
        if (!read_property(c, "DestinationIPAddress", ip) ||
            !read_property(c, "DestinationPortNumber", number)) {
            *unreadable = true;
            return false;
        }
        if (same_text(ip, address) && same_text(number, port)) found = session;
        return found == nullptr;
    });
    return found;
}

// False with status 6, nothing filled, for a port text that is no TCP port.
bool fill_address(View &q, const char *address, const char *port) {
    uint32_t number = 0;
    if (!read_number(port, &number) || number > 0xFFFF) {
        fail(toka::status::InvalidValue);
        return false;
    }
    uint8_t bytes[16];
    q.put_u16(r::kTpFixed, r::kFixedWord);
    q.put_u8(r::kTpAddressType, pack_address(address, bytes));
    q.put_bytes(r::kTpAddress, bytes, sizeof bytes);
    q.put_u16(r::kTpPort, static_cast<uint16_t>(number));
    q.put_u16(r::kTpFixed2, 0xFFFF);
    q.put_u16(r::kTpFixed3, 0xFFFF);
    return true;
}

std::vector<uint32_t> chap_list(const std::string &level) {
    if (same_text(level, "Preferred")) return {1, 0};
    if (same_text(level, "Discouraged")) return {0, 1};
    if (same_text(level, "Prohibited")) return {0};
    if (same_text(level, "Required")) return {1};
    return {};
}

std::vector<uint32_t> digest_list(const std::string &level) {
    if (same_text(level, "Preferred")) return {1, 0};
    return {0};
}

}  // namespace

extern "C" {

uint32_t check_for_isid_existence(uint32_t qualifier, const char *target_name, const char *initiator) {
    if (target_name == nullptr || initiator == nullptr) return 1;
    bool all = false;
    const std::vector<bool> taken = taken_qualifiers(target_name, initiator, all);
    return all || taken[qualifier & 0xFFFF] ? 1 : 0;
}

uint32_t generate_isid_qualifier(const char *target_name, const char *initiator) {
    if (target_name == nullptr || initiator == nullptr) return 65535;
    bool all = false;
    const std::vector<bool> taken = taken_qualifiers(target_name, initiator, all);
    if (all) return 65535;
    for (uint32_t q = 0; q < 65535; ++q)
        if (!taken[q]) return q;
    return 65535;
}

uint32_t TOKA_get_isid(toka_node *target, const char *qualifier_text, const char *target_name,
                       const char *initiator, const char *address, const char *port, uint32_t *reuse,
                       uint32_t *qualifier, toka_node **session) {
    if (target == nullptr || target_name == nullptr || address == nullptr || initiator == nullptr ||
        port == nullptr || qualifier == nullptr || reuse == nullptr)
        return 1;
    if (get_first_instance(target, "Session") == nullptr) {
        *qualifier = generate_isid_qualifier(target_name, initiator);
        return 0;
    }
    const bool given = qualifier_text != nullptr && qualifier_text[0] != '\0';
    uint32_t wanted = 0;
    if (given) {
        // A qualifier beyond 16 bits would be another one in the ISID: refused, as the engine's check does.
        if (!read_number(qualifier_text, &wanted) || wanted > 0xFFFF)
            return fail(toka::status::IsidOutOfRange);
    }
    toka_node *reused = nullptr;
    uint32_t reused_qualifier = 0;
    // A session whose state cannot be read is not reused; its failed read is no failure of the login.
    const SavedStatus before;
    for_each_instance(target, "Session", [&](toka_node *s) {
        std::string q, status;
        if (!read_property(s, "ISIDQualifier", q) || !read_property(s, "SessionStatus", status)) {
            before.restore();
            return true;
        }
        if (!dead(status)) return true;
        toka_node *c = get_first_instance(s, "Connection");
        std::string ip, number;
        if (c == nullptr || !read_property(c, "DestinationIPAddress", ip) ||
            !read_property(c, "DestinationPortNumber", number) || !same_text(ip, address) ||
            !same_text(number, port))
            return true;
        const uint32_t value = static_cast<uint32_t>(std::strtoul(q.c_str(), nullptr, 16)) & 0xFFFF;
        if (given && value != wanted) return true;
        reused = s;
        reused_qualifier = value;
        return false;
    });
    if (reused != nullptr) {
        *qualifier = reused_qualifier;
        *reuse = 1;
        if (session != nullptr) *session = reused;
        return 0;
    }
    if (!given) {
        *qualifier = generate_isid_qualifier(target_name, initiator);
        return 0;
    }
    if (check_for_isid_existence(wanted, target_name, initiator) == 1) return fail(toka::status::IsidTaken);
    *qualifier = wanted;
    return 0;
}

uint32_t TOKA_update_target_params(toka::fw::target_params &request, toka_node *lhba, toka_node *target,
                                   uint16_t qualifier, const char *address, const char *port,
                                   const char *boot, const char *initiator, uint32_t eto) {
    if (target == nullptr || lhba == nullptr || port == nullptr || address == nullptr || initiator == nullptr)
        return 1;
    View q = request.view();
    q.put_text(r::kTpInitiatorName, r::kTpNameField, initiator);
    std::string alias, name;
    if (!read_property(child_group(lhba, "InitiatoriSCSIName"), "InitiatorAlias", alias)) return 1;
    q.put_text(r::kTpAlias, r::kTpAliasField, alias.c_str());
    if (!read_property(target, "TargetISCSIName", name)) return 1;
    q.put_text(r::kTpTargetName, r::kTpNameField, name.c_str());
    if (check_for_isid_existence(qualifier, name.c_str(), initiator) == 1)
        return fail(toka::status::IsidTaken);
    q.put_u16(r::kTpIsid, qualifier);
    q.put_u32(r::kTpFlags, r::kFlagAlways | (boot != nullptr && same_text(boot, "True") ? r::kFlagBoot : 0));
    q.put_u32(r::kTpTimeout, eto == 0 ? r::kNoTimeout : eto);
    return fill_address(q, address, port) ? 0 : 1;
}

uint32_t make_session_persistent(toka_node *target, const char *address, const char *port, uint16_t qualifier,
                                 const login_options *options, const char *boot, const char *initiator,
                                 uint32_t eto) {
    toka_node *lo = child_group(target, "TargetLoginOptions");
    if (address == nullptr || boot == nullptr || port == nullptr || initiator == nullptr || lo == nullptr)
        return fail(toka::status::PersistentLoginNotSaved);
    FwRecord<toka::fw::target_params> request;
    if (!request) return allocation_failed();
    if (TOKA_update_target_params(*request, target->parent, target, qualifier, address, port, boot, initiator,
                                  eto) != 0)
        return name_failure(1, toka::status::PersistentLoginNotSaved);
    login_options record = options != nullptr ? *options : *get_default_login_options();
    if (options == nullptr) get_login_options(lo, &record, 2);
    request->view().put_bytes(r::kTpLoginOptions, record.bytes, sizeof record.bytes);
    const toka::backend::Address a = address_of(target);
    const uint32_t result = ioctl_add_persistent_target(a.qm_port_number, *request, a.domain, a.phba_port);
    if (result == kAuthenticationFailed) return fail(toka::status::FwAuthentication);
    if (result == kLoginCrcMismatch) return fail(toka::status::LoginCrcMismatch);
    if (result != 0) return name_failure(result, toka::status::PersistentLoginNotSaved);
    if (OPEN_ISCSI_DRIVER_LOADED == 0 || same_text(boot, "True")) {
        // A persistent login the saved records do not know would come back after a restart that the
        // library cannot see or take away: without its record the firmware's entry goes again.
        const toka::backend::Step step;
        if (TOKA_update_tgt_entry(target->parent, target, address, port, qualifier, "True") != 0) {
            pdebug(LOG_BACKEND, 3, "%s:the session's record was not saved\n", __func__);
            const toka::backend::SavedStatus status;
            std::string name;
            read_property(target, "TargetISCSIName", name);
            delete_persistent(a.qm_port_number, a.domain, a.phba_port, target, name.c_str(), address, port,
                              qualifier, initiator, 1);
            status.restore();
            return step.failed(toka::status::PersistentLoginNotSaved);
        }
    }
    return 0;
}

uint32_t TOKA_esx_login(toka_node *action, toka_node *options, toka::fw::target_params &request,
                        char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN], const char *initiator, uint32_t reuse,
                        uint32_t mode) {
    if (options == nullptr || action == nullptr || options->parent == nullptr) return 1;
    toka_node *owner = options->parent;
    const toka::backend::Address a = address_of(owner->parent, action);
    toka::fw::target_params kept = request;
    std::string chap, header, data;
    if (!read_property(child_group(options, "Authentication"), "CHAPParam", chap) ||
        !read_property(options, "DataParam", data) || !read_property(options, "HeaderParam", header))
        return 1;
    const std::vector<uint32_t> chaps = chap_list(chap), headers = digest_list(header),
                                datas = digest_list(data);
    if (chaps.empty()) return 1;
    const size_t total = chaps.size() * headers.size() * datas.size();
    size_t attempt = 0;
    for (uint32_t c : chaps) {
        for (uint32_t h : headers) {
            for (uint32_t d : datas) {
                ++attempt;
                request = kept;
                login_options record = *get_default_login_options();
                update_chap_details(options, &record, c);
                update_header_digest_details(options, &record, h);
                update_data_digest_details(options, &record, d);
                View q = request.view();
                q.put_bytes(r::kTpLoginOptions, record.bytes, sizeof record.bytes);
                if (mode == 0) {
                    q.put_u32(r::kTpFlags, q.u32(r::kTpFlags) | r::kFlagLogin | r::kFlagDiscovery);
                    q.put_u16(r::kTpIsid, discovery_qualifier++);
                    const uint32_t result =
                        ioctl_login_target(a.qm_port_number, request, a.domain, a.phba_port);
                    if (result == 0) return 0;
                    if (result != kAuthenticationFailed && result != kLoginCrcMismatch)
                        return name_failure(result, toka::status::LoginFailed);
                    if (attempt == total) {
                        return fail(login_refusal(result));
                    }
                    continue;
                }
                if (mode != 1) return 1;
                std::string name;
                if (!read_property(owner, "TargetISCSIName", name)) return 1;
                const uint16_t qualifier = q.u16(r::kTpIsid);
                if (reuse == 0) {
                    const uint32_t persisted = make_session_persistent(owner, params[0], params[1], qualifier,
                                                                       &record, params[4], initiator, 0);
                    if (persisted != 0) return persisted;
                }
                const uint32_t result = ioctl_login_target(a.qm_port_number, request, a.domain, a.phba_port);
                if (result == 0) return 0;
                const bool flexible = same_text(chap, "Discouraged") || same_text(chap, "Preferred");
                if (result == kHostUnreachable || result == kNoSuchTarget)
                    pdebug(LOG_BACKEND, 3, "%s:Login failed for invalid Target..\n", __func__);
                else if (flexible || reuse == 0)
                    delete_persistent(a.qm_port_number, a.domain, a.phba_port, owner, name.c_str(), params[0],
                                      params[1], qualifier, initiator, 0);
                if (result != kAuthenticationFailed && result != kLoginCrcMismatch)
                    return fail(toka::status::LoginFailed);
                if (attempt == total) {
                    toka_set_status(login_refusal(result));
                    return result;
                }
                const uint16_t next = static_cast<uint16_t>(generate_isid_qualifier(name.c_str(), initiator));
                std::string eto;
                uint32_t timeout = 0;
                if (!read_property(owner, "ETO", eto)) return 1;
                if (!read_number(eto.c_str(), &timeout)) return fail(toka::status::InvalidValue);
                const uint32_t persisted = make_session_persistent(owner, params[0], params[1], next, &record,
                                                                   params[4], initiator, timeout);
                if (persisted != 0) return persisted;
                kept.view().put_u16(r::kTpIsid, next);
            }
        }
    }
    return 1;
}

uint32_t TOKA_check_session_status(toka_node *target, const char *name, uint32_t, uint32_t *active,
                                   toka_node *node, toka_node *portal, uint32_t mode) {
    if (name == nullptr || target == nullptr || node == nullptr || active == nullptr ||
        (mode == 1 && portal == nullptr))
        return 1;
    if (adapter_of(target) == nullptr || generation_of(target) == 1) return 1;
    std::string portal_ip, portal_port;
    if (mode == 1 && (!read_property(portal, "TargetIPAddress", portal_ip) ||
                      !read_property(portal, "TargetPortNumber", portal_port)))
        return 1;
    const toka::backend::Address a = address_of(node);
    uint32_t result = 0;
    for_each_instance(target, "Session", [&](toka_node *session) {
        std::string status, ip, port;
        toka_node *c = get_first_instance(session, "Connection");
        read_property(session, "SessionStatus", status);
        if (c != nullptr) {
            read_property(c, "DestinationIPAddress", ip);
            read_property(c, "DestinationPortNumber", port);
        }
        if (mode == 1 && (!same_text(ip, portal_ip) || !same_text(port, portal_port))) return true;
        if (!dead(status)) {
            *active = 1;
            return true;
        }
        std::string boot;
        read_property(session, "iSCSIBoot", boot);
        if (same_text(boot, "True") &&
            unmark_boot_session(session, a.qm_port_number, a.domain, a.phba_port,
                                generation_of(target) == toka::pci::kQmTypeFerrox) != Unmark::Done) {
            result = 1;
            return false;
        }
        std::string qualifier, initiator;
        read_property(session, "ISIDQualifier", qualifier);
        if (!read_property(session, "SessionInitiatorName", initiator)) {
            result = 1;
            return false;
        }
        nhandle *rec = toka_nhandle_of(session);
        delete_persistent(rec != nullptr ? rec->qm_port_number : a.qm_port_number, a.domain, a.phba_port,
                          target, name, ip.c_str(), port.c_str(),
                          static_cast<uint32_t>(std::strtoul(qualifier.c_str(), nullptr, 16)),
                          initiator.c_str(), 0);
        return true;
    });
    return result;
}

}  // extern "C"

namespace {

// What one login works with. The caller's parameter block stays as it was given: the steps hand this
// record on, and the block the new session records is built from it.
struct Login {
    toka_node *target = nullptr;
    toka_node *lhba = nullptr;
    toka_node *action = nullptr;
    toka_node *names = nullptr;     // the logical HBA's InitiatoriSCSIName group
    Address a;                      // the domain and physical port of the action
    uint32_t port_number = 0;       // the logical HBA's device index
    std::string ip, port, tag;      // the chosen portal
    toka_node *existing = nullptr;  // the session already on that portal, if any
    std::string portal_boot;        // its iSCSIBoot
    std::string initiator;          // the name the session logs in with
    const char (*given)[TOKA_VALUE_LEN] = nullptr;
};

// 0 when the target has room for one more session and a portal to log in through.
uint32_t check_target(const Login &l) {
    if (adapter_of(l.target) == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get %s node\n", "do_Login", "Quilmar");
        return 1;
    }
    int sessions = 0;
    for_each_instance(l.target, "Session", [&](toka_node *) {
        ++sessions;
        return true;
    });
    if (sessions >= kMaxSessionsPerTarget) return fail(toka::status::MaxSessions);
    if (get_first_instance(l.target, "TargetPortal") == nullptr) return fail(toka::status::PortalNotFound);
    return 0;
}

// The portal's address, port and portal group tag into the login; false with status 29 without a portal.
bool take_portal(Login &l, toka_node *portal) {
    if (portal == nullptr || !read_property(portal, "TargetIPAddress", l.ip) ||
        !read_property(portal, "TargetPortNumber", l.port)) {
        toka_set_status(toka::status::PortalNotFound);
        return false;
    }
    read_property(portal, "PortalGroupTag", l.tag);
    return true;
}

// The portal of the given address and port (instance 0 when neither is given); false with status 29 when
// there is none.
bool choose_portal(Login &l) {
    const char *address = l.given[0], *port = l.given[1];
    toka_node *portal = nullptr;
    if (address[0] == '\0' && port[0] == '\0') {
        portal = get_selected_group_node(l.target, "TargetPortal", "0");
    } else {
        int32_t instance = -1;
        if (validate_target_portal(l.target, &instance, address, port) == 0)
            portal = get_selected_group_node(l.target, "TargetPortal", std::to_string(instance).c_str());
    }
    return take_portal(l, portal);
}

// The name the session logs in with: the one given, else that of the session already on the portal,
// else the logical HBA's, at most 223 characters. Notes on the way whether that session boots.
bool choose_initiator(Login &l) {
    l.port_number = static_cast<uint32_t>(get_port_number(l.lhba));
    l.names = child_group(l.lhba, "InitiatoriSCSIName");
    if (l.names == nullptr) return false;
    // Whether the session already on the portal boots decides what the login writes to flash: a state
    // that cannot be read ends the login.
    bool unreadable = false;
    l.existing = portal_session(l.target, l.ip.c_str(), l.port.c_str(), &unreadable);
    l.portal_boot.clear();
    if (unreadable || (l.existing != nullptr && !read_property(l.existing, "iSCSIBoot", l.portal_boot)))
        return false;
    l.initiator = l.given[2];
    if (!l.initiator.empty()) return true;
    if (l.existing != nullptr ? !read_property(l.existing, "SessionInitiatorName", l.initiator)
                              : !read_property(l.names, "InitiatoriSCSIName", l.initiator))
        return false;
    l.initiator.resize(std::min<size_t>(l.initiator.size(), 223));
    return true;
}

// The login request: the three names, the ISID qualifier (a dead session to the portal reused when there
// is one) and the portal. 0, or 1 with the status the failing step left.
uint32_t build_request(const Login &l, toka::fw::target_params &request, uint32_t *reuse,
                       toka_node **reused) {
    View q = request.view();
    q.put_text(r::kTpInitiatorName, r::kTpNameField, l.initiator.c_str());
    std::string alias, name;
    if (!read_property(l.names, "InitiatorAlias", alias) || !read_property(l.target, "TargetISCSIName", name))
        return 1;
    q.put_text(r::kTpAlias, r::kTpAliasField, alias.c_str());
    q.put_text(r::kTpTargetName, r::kTpNameField, name.c_str());
    uint32_t qualifier = 0;
    if (TOKA_get_isid(l.target, l.given[3], name.c_str(), l.initiator.c_str(), l.ip.c_str(), l.port.c_str(),
                      reuse, &qualifier, reused) != 0)
        return 1;
    q.put_u16(r::kTpIsid, static_cast<uint16_t>(qualifier));
    if (!fill_address(q, l.ip.c_str(), l.port.c_str())) return 1;
    q.put_u32(r::kTpFlags, r::kFlagAlways | r::kFlagLogin);
    q.put_u32(r::kTpTimeout, r::kNoTimeout);
    return 0;
}

// The parameter block of the login as the attempts read it and the new session records it: the caller's,
// with the chosen portal and initiator in its first three slots.
void login_block(const Login &l, char block[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    std::memcpy(block, l.given, sizeof(action_param_block));
    copy_value(block[0], l.ip);
    copy_value(block[1], l.port);
    copy_value(block[2], l.initiator);
}

// The session the login opened: a new Session with its Connection, made by the Login with the block, or
// the reused one with what was negotiated now. NULL when a new one cannot be made whole.
toka_node *record_session(const Login &l, View &reply, toka_node *reused,
                          char block[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    session_login_options sopts{};
    connection_login_options copts{};
    reply.get_bytes(r::kReplySessionOptions, sopts.bytes, sizeof sopts.bytes);
    reply.get_bytes(r::kReplyConnectionOptions, copts.bytes, sizeof copts.bytes);
    if (reused != nullptr) {
        set_session_login_options(child_group(reused, "SessionNegotiatedLoginOptions"), &sopts);
        set_connection_login_options(
            child_group(get_first_instance(reused, "Connection"), "ConnectionNegotiatedLoginOptions"),
            &copts);
        return reused;
    }
    toka_node *session = setup_session(l.target, l.port_number, reply.u32(r::kReplySession), "True", &sopts,
                                       l.target, l.action, block, l.tag.c_str());
    if (session == nullptr || setup_connection(session, reply.u32(r::kReplyConnection), &copts, nullptr,
                                               nullptr, nullptr) == nullptr)
        return nullptr;
    return session;
}

// For a boot login on Ferrox, the boot-target entry of the session.
uint32_t boot_entry(const Login &l, toka_node *session) {
    if (!on_ferrox(l.target) || !(same_text(l.portal_boot, "True") || same_text(l.given[4], "True")))
        return 0;
    const uint32_t added = add_boot_entry(l.port_number, l.a.domain, l.a.phba_port, session);
    if (added == 0) return 0;
    pdebug(LOG_BACKEND, 3, "%s: Login succeeded but adding tlv to iSCSI region has failed with status = %d\n",
           "do_Login", added);
    return name_failure(1, toka::status::BootEntryNotAdded);
}

// What follows a login: the session refreshed, the LUNs rescanned, the extended timeout applied (a failure
// is only told: status 58) and, for a boot login on Ferrox, the boot-target entry added.
uint32_t finish_login(const Login &l, toka_node *session, uint32_t session_handle, const std::string &eto) {
    // The session is open and shown; a refresh of its values that fails is no failure of the login.
    const SavedStatus before;
    if (get_session_attribs(l.port_number, l.a.domain, l.a.phba_port, session) != 0) before.restore();
    rescan_luns(l.target, l.a.domain, l.a.phba_port, &toka::status::LoginLunsIncomplete);
    if (set_eto_prop(l.port_number, l.a.domain, l.a.phba_port, l.target, eto.c_str(), session_handle) != 0) {
        toka_set_status(toka::status::EtoNotSetAfterLogin);
        return 0;
    }
    set_prop_val(session, "Persistent", "%s", "True");
    return boot_entry(l, session);
}

// The software stack's login: its hook for the chosen portal and, while it refuses, for the portals of
// the next instance numbers. 0 once one logged in (the login then names that portal), else the hook's
// refusal with its status.
uint32_t software_stack_login(Login &l) {
    toka_node *portal = nullptr;
    for (toka_node *p = get_first_instance(l.target, "TargetPortal"); p != nullptr; p = next_instance(p)) {
        std::string ip, port;
        if (read_property(p, "TargetIPAddress", ip) && read_property(p, "TargetPortNumber", port) &&
            same_text(ip, l.ip) && same_text(port, l.port))
            portal = p;
        if (portal != nullptr) break;
    }
    for (; portal != nullptr; portal = next_instance(portal)) {
        if (!take_portal(l, portal) || !choose_initiator(l))
            return name_failure(1, toka::status::LoginFailed);
        const int32_t result = TOKA_op_iscsi_login(l.ip.c_str(), l.port.c_str(), l.lhba, l.target);
        if (result == 0) return 0;
        if (result == kOneSessionPerPortal) return fail(toka::status::OpenIscsiMultipleSessions);
    }
    return name_failure(1, toka::status::OpenIscsiUnsupported);
}

// What the stack's login hands back to the tree: the session shown as the stack's, and its details and
// LUNs from the stack. The OR of their results.
uint32_t software_stack_session(const Login &l, toka_node *session) {
    toka_node *connection = get_first_instance(session, "Connection");
    uint32_t result = set_prop_val(session, "SessionTSIH", "%s", "N/A");
    result |= set_prop_val(session, "Persistent", "%s", "True");
    result |= static_cast<uint32_t>(
        TOKA_op_get_session_details(l.target, session, connection, l.lhba, l.ip.c_str(), l.port.c_str()));
    result |= static_cast<uint32_t>(TOKA_op_get_all_luns(session, session, 1));
    return name_failure(result, toka::status::LoginFailed);
}

// A login the stack made on a portal without a session: the stack sets the session up in the tree.
uint32_t software_stack_setup(const Login &l) {
    if (set_prop_val(l.target, "ETO", "%s", "0") != 0) return fail(toka::status::LoginFailed);
    toka_node *session = TOKA_op_setup_session(l.target, l.target, l.lhba, l.ip.c_str(), l.port.c_str(),
                                               l.action, l.ip.c_str());
    if (session == nullptr) return name_failure(1, toka::status::LoginFailed);
    if (TOKA_op_setup_connection(session, l.target, l.lhba, l.ip.c_str(), l.port.c_str(), l.action,
                                 l.ip.c_str()) == nullptr)
        return name_failure(1, toka::status::LoginFailed);
    return software_stack_session(l, session);
}

}  // namespace

uint32_t do_Login(toka_node *target, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (target == nullptr || action == nullptr || params == nullptr || target->parent == nullptr)
        return fail(toka::status::LoginFailed);
    Login l;
    l.target = target;
    l.lhba = target->parent;
    l.action = action;
    l.a = address_of(action);
    l.given = params;
    // A port given is matched against the portals' ports, which hold the number in plain decimal.
    uint32_t port = 0;
    if (params[1][0] != '\0' && !read_number_in_place(params[1], 1024, 65535, &port))
        return fail(toka::status::InvalidValue);
    if (check_target(l) != 0 || !choose_portal(l) || !choose_initiator(l))
        return name_failure(1, toka::status::LoginFailed);
    // With the host's software stack the stack logs in, and sets up a session of its own where the
    // portal has none and no boot session is asked for; else the firmware login follows.
    const bool stack = OPEN_ISCSI_DRIVER_LOADED != 0;
    if (stack) {
        const uint32_t logged = software_stack_login(l);
        if (logged != 0) return logged;
        if (l.existing == nullptr && !same_text(l.given[4], "True")) return software_stack_setup(l);
    }
    FwRecord<toka::fw::target_params> request;
    if (!request) return allocation_failed();
    uint32_t reuse = 0;
    toka_node *reused = nullptr;
    if (build_request(l, *request, &reuse, &reused) != 0) return name_failure(1, toka::status::LoginFailed);
    toka_node *options = child_group(target, "TargetLoginOptions");
    if (options == nullptr) return fail(toka::status::LoginFailed);
    action_param_block block;
    login_block(l, block);
    if (TOKA_esx_login(action, options, *request, block, l.initiator.c_str(), reuse, 1) != 0)
        return name_failure(1, toka::status::LoginFailed);
    View reply = request->view();
    if (reply.u32(r::kReplyState) & r::kStateLoginFailed) {
        pdebug(LOG_BACKEND, 3, "%s:Session status open failed.\n", "do_Login");
        return fail(toka::status::LoginFailed);
    }
    std::string eto;
    if (!read_property(target, "ETO", eto)) return name_failure(1, toka::status::LoginFailed);
    toka_node *session = record_session(l, reply, reused, block);
    if (session == nullptr) return name_failure(1, toka::status::LoginFailed);
    if (!stack) return finish_login(l, session, reply.u32(r::kReplySession), eto);
    const uint32_t booted = boot_entry(l, session);
    return booted | software_stack_session(l, session);
}
