#include "iscsi/login.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "backend/conversions.h"
#include "backend/host_services.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "iscsi/eto.h"
#include "iscsi/initiator_records.h"
#include "iscsi/login_options.h"
#include "iscsi/lun.h"
#include "iscsi/saved_records.h"
#include "iscsi/session_boot.h"
#include "iscsi/session_records.h"
#include "iscsi/sessions.h"
#include "iscsi/target.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using toka::backend::child_group;
using toka::backend::for_each_instance;
using toka::codec::View;
namespace r = toka::iscsi::records;

constexpr char kIsidRange[] = "ISIDQualifier: Value out of range. Valid range is from 0 to 65535";
constexpr char kIsidTaken[] =
    "A session already exists with the given ISID Qualifier. Please provide a different ISID Qualifier.";
constexpr char kAuthFailure[] =
    "Authentication failure. Please make sure your initiator is properly enabled for authentication at the "
    "target.";
constexpr char kCrcMismatch[] = "Failed to login due to mismatch in CRC Configuration.";
constexpr char kLoginFailed[] = "Login command failed. Please check toka2d.log file for more information.";
constexpr char kPortalNotFound[] = "Portal not found.";
constexpr char kMaxSessions[] = "Exceeded the max Session count.";
constexpr char kEtoFailed[] =
    "Target is logged in successfully but setting Extended Timeout (ETO) has failed. Error recovery to this "
    "session may not work as expected. Please check toka2d.log file for more information.";
constexpr uint32_t kAuthStatus = 25, kCrcStatus = 243, kUnreachable = 32, kNoSuchTarget = 144;
constexpr int kMaxSessionsPerTarget = 64;

// The discovery logins' qualifiers, counted from 0 since the library was loaded.
uint16_t discovery_qualifier = 0;

bool dead(const std::string &status) {
    return iequals(status, "Closed") || iequals(status, "Login failed");
}

// Every qualifier of the same-named target and initiator in use anywhere in the tree; a session whose
// texts cannot be found takes them all.
std::vector<bool> taken_qualifiers(const char *target_name, const char *initiator, bool &all) {
    std::vector<bool> taken(65536, false);
    all = false;
    for_each_instance(get_node(0), "Quilmar", [&](toka_node *adapter) {
        for_each_instance(adapter, "iSCSIPhysicalHBA", [&](toka_node *function) {
            for_each_instance(function, "LogicalHBA", [&](toka_node *lhba) {
                for_each_instance(lhba, "Target", [&](toka_node *target) {
                    std::string name;
                    if (!stored_text(target, "TargetISCSIName", name) || !iequals(name, target_name))
                        return true;
                    for_each_instance(target, "Session", [&](toka_node *session) {
                        std::string q, who;
                        if (!stored_text(session, "ISIDQualifier", q) ||
                            !stored_text(session, "SessionInitiatorName", who)) {
                            all = true;
                            return false;
                        }
                        if (iequals(who, initiator))
                            taken[std::strtoul(q.c_str(), nullptr, 16) & 0xFFFF] = true;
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

// The first Session of the Target whose first Connection goes to the address and port, with its status.
toka_node *portal_session(toka_node *target, const char *address, const char *port) {
    toka_node *found = nullptr;
    for_each_instance(target, "Session", [&](toka_node *session) {
        toka_node *c = get_first_instance(session, "Connection");
        std::string ip, number;
        if (c == nullptr || !read_text(c, "DestinationIPAddress", ip) ||
            !read_text(c, "DestinationPortNumber", number))
            return true;
        if (iequals(ip, address) && iequals(number, port)) found = session;
        return found == nullptr;
    });
    return found;
}

void fill_address(View &q, const char *address, const char *port) {
    uint8_t bytes[16];
    q.put_u16(r::kTpFixed, r::kFixedWord);
    q.put_u8(r::kTpAddressType, pack_address(address, bytes));
    q.put_bytes(r::kTpAddress, bytes, sizeof bytes);
    q.put_u16(r::kTpPort, static_cast<uint16_t>(std::strtoul(port, nullptr, 10)));
    q.put_u16(r::kTpFixed2, 0xFFFF);
    q.put_u16(r::kTpFixed3, 0xFFFF);
}

std::vector<uint32_t> chap_list(const std::string &level) {
    if (iequals(level, "Preferred")) return {1, 0};
    if (iequals(level, "Discouraged")) return {0, 1};
    if (iequals(level, "Prohibited")) return {0};
    if (iequals(level, "Required")) return {1};
    return {};
}

std::vector<uint32_t> digest_list(const std::string &level) {
    if (iequals(level, "Preferred")) return {1, 0};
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
        char *end = nullptr;
        wanted = static_cast<uint32_t>(std::strtoul(qualifier_text, &end, 0)) & 0xFFFF;
        if (end == nullptr || *end != '\0') {
            toka_set_last_status(8, kIsidRange);
            return 1;
        }
    }
    toka_node *reused = nullptr;
    uint32_t reused_qualifier = 0;
    for_each_instance(target, "Session", [&](toka_node *s) {
        std::string q, status;
        if (!read_text(s, "ISIDQualifier", q) || !read_text(s, "SessionStatus", status) || !dead(status))
            return true;
        toka_node *c = get_first_instance(s, "Connection");
        std::string ip, number;
        if (c == nullptr || !read_text(c, "DestinationIPAddress", ip) ||
            !read_text(c, "DestinationPortNumber", number) || !iequals(ip, address) || !iequals(number, port))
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
    if (check_for_isid_existence(wanted, target_name, initiator) == 1) {
        toka_set_last_status(71, kIsidTaken);
        return 1;
    }
    *qualifier = wanted;
    return 0;
}

uint32_t TOKA_update_target_params(uint8_t *request, toka_node *lhba, toka_node *target, uint16_t qualifier,
                                   const char *address, const char *port, const char *boot,
                                   const char *initiator, uint32_t eto) {
    if (request == nullptr || target == nullptr || lhba == nullptr || port == nullptr || address == nullptr ||
        initiator == nullptr)
        return 1;
    View q(request, r::kTargetParamsSize);
    q.put_text(r::kTpInitiatorName, r::kTpNameField, initiator);
    std::string alias, name;
    if (!read_text(child_group(lhba, "InitiatoriSCSIName"), "InitiatorAlias", alias)) return 1;
    q.put_text(r::kTpAlias, r::kTpAliasField, alias.c_str());
    if (!read_text(target, "TargetISCSIName", name)) return 1;
    q.put_text(r::kTpTargetName, r::kTpNameField, name.c_str());
    if (check_for_isid_existence(qualifier, name.c_str(), initiator) == 1) {
        toka_set_last_status(71, kIsidTaken);
        return 1;
    }
    q.put_u16(r::kTpIsid, qualifier);
    q.put_u32(r::kTpFlags, r::kFlagAlways | (boot != nullptr && iequals(boot, "True") ? r::kFlagBoot : 0));
    q.put_u32(r::kTpTimeout, eto == 0 ? r::kNoTimeout : eto);
    fill_address(q, address, port);
    return 0;
}

uint32_t make_session_persistent(toka_node *target, const char *address, const char *port, uint16_t qualifier,
                                 const login_options *options, const char *boot, const char *initiator,
                                 uint32_t eto) {
    toka_node *lo = child_group(target, "TargetLoginOptions");
    if (address == nullptr || boot == nullptr || port == nullptr || initiator == nullptr || lo == nullptr)
        return 1;
    FwBuffer request(r::kTargetParamsSize);
    if (!request.ok()) return 1;
    if (TOKA_update_target_params(request.data(), target->parent, target, qualifier, address, port, boot,
                                  initiator, eto) != 0)
        return 1;
    login_options record = options != nullptr ? *options : *get_default_login_options();
    if (options == nullptr) get_login_options(lo, &record, 2);
    View(request.data(), request.size()).put_bytes(r::kTpLoginOptions, record.bytes, sizeof record.bytes);
    const toka::iscsi::Address a = address_of(target);
    const uint32_t result = ioctl_add_persistent_target(a.port, request.data(), a.domain, a.phba);
    if (result == kAuthStatus) {
        toka_set_last_status(kAuthStatus, kAuthFailure);
        return 1;
    }
    if (result == kCrcStatus) {
        toka_set_last_status(kCrcStatus, kCrcMismatch);
        return 1;
    }
    if (result != 0) return result;
    if (OPEN_ISCSI_DRIVER_LOADED == 0 || iequals(boot, "True")) {
        if (TOKA_update_tgt_entry(target->parent, target, address, port, qualifier, "True") != 0)
            pdebug(LOG_BACKEND, 3, "%s:the session's record was not saved\n", __func__);
    }
    return 0;
}

uint32_t TOKA_esx_login(toka_node *action, toka_node *options, uint8_t *request, char params[6][256],
                        const char *initiator, uint32_t reuse, uint32_t mode) {
    if (options == nullptr || action == nullptr || request == nullptr || options->parent == nullptr) return 1;
    toka_node *owner = options->parent;
    const toka::iscsi::Address a = address_of(owner->parent, action);
    std::vector<uint8_t> kept(request, request + r::kTargetParamsSize);
    std::string chap, header, data;
    if (!read_text(child_group(options, "Authentication"), "CHAPParam", chap) ||
        !read_text(options, "DataParam", data) || !read_text(options, "HeaderParam", header))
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
                std::memcpy(request, kept.data(), kept.size());
                login_options record = *get_default_login_options();
                update_chap_details(options, &record, c);
                update_header_digest_details(options, &record, h);
                update_data_digest_details(options, &record, d);
                View q(request, r::kTargetParamsSize);
                q.put_bytes(r::kTpLoginOptions, record.bytes, sizeof record.bytes);
                if (mode == 0) {
                    q.put_u32(r::kTpFlags, q.u32(r::kTpFlags) | r::kFlagLogin | r::kFlagDiscovery);
                    q.put_u16(r::kTpIsid, discovery_qualifier++);
                    const uint32_t result = ioctl_login_target(a.port, request, a.domain, a.phba);
                    if (result == 0) return 0;
                    if (result != kAuthStatus && result != kCrcStatus) return result;
                    if (attempt == total) {
                        toka_set_last_status(result, result == kAuthStatus ? kAuthFailure : kCrcMismatch);
                        return 1;
                    }
                    continue;
                }
                if (mode != 1) return 1;
                std::string name;
                if (!read_text(owner, "TargetISCSIName", name)) return 1;
                const uint16_t qualifier = q.u16(r::kTpIsid);
                if (reuse == 0) {
                    const uint32_t persisted = make_session_persistent(owner, params[0], params[1], qualifier,
                                                                       &record, params[4], initiator, 0);
                    if (persisted != 0) return persisted;
                }
                const uint32_t result = ioctl_login_target(a.port, request, a.domain, a.phba);
                if (result == 0) return 0;
                const bool flexible = iequals(chap, "Discouraged") || iequals(chap, "Preferred");
                if (result == kUnreachable || result == kNoSuchTarget)
                    pdebug(LOG_BACKEND, 3, "%s:Login failed for invalid Target..\n", __func__);
                else if (flexible || reuse == 0)
                    delete_persistent(a.port, a.domain, a.phba, owner, name.c_str(), params[0], params[1],
                                      qualifier, initiator, 0);
                if (result != kAuthStatus && result != kCrcStatus) {
                    toka_set_last_status(237, kLoginFailed);
                    return 1;
                }
                if (attempt == total) {
                    toka_set_last_status(result, result == kAuthStatus ? kAuthFailure : kCrcMismatch);
                    return result;
                }
                const uint16_t next = static_cast<uint16_t>(generate_isid_qualifier(name.c_str(), initiator));
                std::string eto;
                read_text(owner, "ETO", eto);
                const uint32_t persisted =
                    make_session_persistent(owner, params[0], params[1], next, &record, params[4], initiator,
                                            static_cast<uint32_t>(std::strtoul(eto.c_str(), nullptr, 10)));
                if (persisted != 0) return persisted;
                View(kept.data(), kept.size()).put_u16(r::kTpIsid, next);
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
    if (mode == 1 && (!read_text(portal, "TargetIPAddress", portal_ip) ||
                      !read_text(portal, "TargetPortNumber", portal_port)))
        return 1;
    const toka::iscsi::Address a = address_of(node);
    uint32_t result = 0;
    for_each_instance(target, "Session", [&](toka_node *session) {
        std::string status, ip, port;
        toka_node *c = get_first_instance(session, "Connection");
        read_text(session, "SessionStatus", status);
        if (c != nullptr) {
            read_text(c, "DestinationIPAddress", ip);
            read_text(c, "DestinationPortNumber", port);
        }
        if (mode == 1 && (!iequals(ip, portal_ip) || !iequals(port, portal_port))) return true;
        if (!dead(status)) {
            *active = 1;
            return true;
        }
        std::string boot;
        read_text(session, "iSCSIBoot", boot);
        if (iequals(boot, "True") &&
            unmark_boot_session(session, a.port, a.domain, a.phba,
                                generation_of(target) == toka::pci::kQmTypeFerrox) != Unmark::Done) {
            result = 1;
            return false;
        }
        std::string qualifier, initiator;
        read_text(session, "ISIDQualifier", qualifier);
        if (!read_text(session, "SessionInitiatorName", initiator)) {
            result = 1;
            return false;
        }
        nhandle *rec = toka_nhandle_of(session);
        delete_persistent(rec != nullptr ? rec->qm_port_number : a.port, a.domain, a.phba, target, name,
                          ip.c_str(), port.c_str(),
                          static_cast<uint32_t>(std::strtoul(qualifier.c_str(), nullptr, 16)),
                          initiator.c_str(), 0);
        return true;
    });
    return result;
}

}  // extern "C"

uint32_t do_Login(toka_node *target, toka_node *action, char params[6][256]) {
    if (target == nullptr || action == nullptr || params == nullptr || target->parent == nullptr) return 1;
    toka_node *lhba = target->parent;
    const toka::iscsi::Address a = address_of(action);
    if (adapter_of(target) == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get %s node\n", __func__, "Quilmar");
        return 1;
    }
    int sessions = 0;
    for_each_instance(target, "Session", [&](toka_node *) {
        ++sessions;
        return true;
    });
    if (sessions >= kMaxSessionsPerTarget) {
        toka_set_last_status(118, kMaxSessions);
        return 1;
    }
    if (get_first_instance(target, "TargetPortal") == nullptr) {
        toka_set_last_status(29, kPortalNotFound);
        return 1;
    }
    toka_node *portal = nullptr;
    if (params[0][0] == '\0' && params[1][0] == '\0') {
        portal = get_selected_group_node(target, "TargetPortal", "0");
    } else {
        int32_t instance = -1;
        if (validate_target_portal(target, &instance, params[0], params[1]) == 0)
            portal = get_selected_group_node(target, "TargetPortal", std::to_string(instance).c_str());
    }
    std::string ip, port, tag;
    if (portal == nullptr || !read_text(portal, "TargetIPAddress", ip) ||
        !read_text(portal, "TargetPortNumber", port)) {
        toka_set_last_status(29, kPortalNotFound);
        return 1;
    }
    copy_into(params[0], ip);
    copy_into(params[1], port);
    read_text(portal, "PortalGroupTag", tag);
    const uint32_t port_number = static_cast<uint32_t>(get_port_number(lhba));
    toka_node *names = child_group(lhba, "InitiatoriSCSIName");
    if (names == nullptr) return 1;
    toka_node *existing = portal_session(target, params[0], params[1]);
    std::string boot;
    if (existing != nullptr) read_text(existing, "iSCSIBoot", boot);
    if (params[2][0] == '\0') {
        std::string initiator;
        if (existing != nullptr)
            read_text(existing, "SessionInitiatorName", initiator);
        else
            read_text(names, "InitiatoriSCSIName", initiator);
        copy_into(params[2], initiator.substr(0, 223));
    }
    FwBuffer request(r::kTargetParamsSize);
    if (!request.ok()) return 1;
    View q(request.data(), request.size());
    q.put_text(r::kTpInitiatorName, r::kTpNameField, params[2]);
    std::string alias, name;
    if (!read_text(names, "InitiatorAlias", alias) || !read_text(target, "TargetISCSIName", name)) return 1;
    q.put_text(r::kTpAlias, r::kTpAliasField, alias.c_str());
    q.put_text(r::kTpTargetName, r::kTpNameField, name.c_str());
    uint32_t reuse = 0, qualifier = 0;
    toka_node *reused = nullptr;
    if (TOKA_get_isid(target, params[3], name.c_str(), params[2], params[0], params[1], &reuse, &qualifier,
                      &reused) != 0)
        return 1;
    q.put_u16(r::kTpIsid, static_cast<uint16_t>(qualifier));
    fill_address(q, params[0], params[1]);
    q.put_u32(r::kTpFlags, r::kFlagAlways | r::kFlagLogin);
    q.put_u32(r::kTpTimeout, r::kNoTimeout);
    toka_node *options = child_group(target, "TargetLoginOptions");
    if (options == nullptr) return 1;
    if (TOKA_esx_login(action, options, request.data(), params, params[2], reuse, 1) != 0) return 1;
    if (q.u32(r::kReplyState) & r::kStateLoginFailed) {
        pdebug(LOG_BACKEND, 3, "%s:Session status open failed.\n", __func__);
        return 1;
    }
    std::string eto;
    if (!read_text(target, "ETO", eto)) return 1;
    session_login_options sopts{};
    connection_login_options copts{};
    q.get_bytes(r::kReplySessionOptions, sopts.bytes, sizeof sopts.bytes);
    q.get_bytes(r::kReplyConnectionOptions, copts.bytes, sizeof copts.bytes);
    const uint32_t session_handle = q.u32(r::kReplySession);
    toka_node *session = reused;
    if (session == nullptr) {
        session = setup_session(target, port_number, session_handle, "True", &sopts, target, action, params,
                                tag.c_str());
        if (session == nullptr || setup_connection(session, q.u32(r::kReplyConnection), &copts, nullptr,
                                                   nullptr, nullptr) == nullptr)
            return 1;
    } else {
        set_session_login_options(child_group(session, "SessionNegotiatedLoginOptions"), &sopts);
        set_connection_login_options(
            child_group(get_first_instance(session, "Connection"), "ConnectionNegotiatedLoginOptions"),
            &copts);
    }
    get_session_attribs(port_number, a.domain, a.phba, session);
    rescan_luns(target, a.domain, a.phba, "Login succeeded but could not get LUN info for some sessions.");
    if (set_eto_prop(port_number, a.domain, a.phba, target, eto.c_str(), session_handle) != 0) {
        toka_set_last_status(58, kEtoFailed);
        return 0;
    }
    set_prop_val(session, "Persistent", "%s", "True");
    if (on_ferrox(target) && (iequals(boot, "True") || iequals(params[4], "True"))) {
        const uint32_t added = add_boot_entry(port_number, a.domain, a.phba, session);
        if (added != 0) {
            pdebug(LOG_BACKEND, 3,
                   "%s: Login succeeded but adding tlv to iSCSI region has failed with status = %d\n",
                   __func__, added);
            return 1;
        }
    }
    return 0;
}
