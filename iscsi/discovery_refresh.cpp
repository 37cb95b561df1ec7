// The Discovery group's refresh: the SendTargets portals follow savestp.txt, which other processes may
// have changed. Portals without a record go; records without a portal become portals.
#include <cstring>
#include <string>
#include <vector>

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "iscsi/file_store.h"
#include "iscsi/handlers.h"
#include "iscsi/login_texts.h"
#include "iscsi/saved_records.h"
#include "iscsi/tree_access.h"
#include "schema/constructors_iscsi.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;

constexpr size_t kAddressField = 3, kPortField = 4, kMacField = 5, kPortalFields = 18;

// The block a portal made from its record carries: address and port, the rest not given.
void record_params(action_param_block &params, const std::string &ip, const std::string &port) {
    std::memset(params, 0, sizeof params);
    for (auto &slot : params) slot[0] = static_cast<char>(0xFF);
    copy_value(params[0], ip);
    copy_value(params[1], port);
}

// A portal made from its record, whose port `port` reads: false when it cannot be made whole (nothing of
// it stays).
bool portal_from(toka_node *discovery, toka_node *action, const files::Fields &f, uint32_t port) {
    action_param_block params;
    record_params(params, f[kAddressField], f[kPortField]);
    toka_node *portal = initialize_SendTargetPortal(discovery, discovery, action, &params);
    if (portal == nullptr) return false;
    toka_node *options = toka::backend::child_group(portal, "SendTargetPortalLoginOptions");
    const bool made = authentication_group(options) != nullptr &&
                      store_text(portal, "IPAddress", f[kAddressField]) &&
                      set_prop_val(portal, "PortNumber", "%u", port) == 0 &&
                      store_text(portal, "PortMacAddress", f[kMacField]) &&
                      store_login_texts(options, login_texts_of(files::File::Portals, f), true);
    if (!made) delete_group(portal);
    return made;
}

}  // namespace

uint32_t group_Discovery(toka_node *discovery) {
    toka_node *lhba = discovery == nullptr ? nullptr : discovery->parent;
    RecordKey key;
    if (lhba == nullptr || !record_key(lhba, key)) return 1;
    const std::vector<std::string> k = files::key_texts(key);
    std::string text;
    bool exists = false;
    if (files::read_file(files::format(files::File::Portals).path, text, &exists) != 0) return 1;
    std::vector<files::Fields> records;
    for (std::string_view line : files::lines_of(text)) {
        if (!files::line_matches(line, k, true)) continue;
        files::Fields f = files::split(line);
        if (f.size() >= kPortalFields) records.push_back(std::move(f));
    }
    std::vector<toka_node *> gone;
    bool unreadable = false;
    for_each_instance(discovery, "SendTargetPortal", [&](toka_node *portal) {
        std::string ip, port;
        if (!read_property(portal, "IPAddress", ip) || !read_property(portal, "PortNumber", port)) {
            unreadable = true;
            return false;
        }
        bool kept = false;
        for (const files::Fields &f : records)
            kept = kept || (same_text(f[kAddressField], ip) && same_text(f[kPortField], port));
        if (!kept) gone.push_back(portal);
        return true;
    });
    if (unreadable) return 1;
    for (toka_node *portal : gone) delete_group(portal);
    toka_node *action = internal_get_node(discovery, "AddSendTargetPortal", NODE_ACTION);
    for (const files::Fields &f : records) {
        // A record whose port is no number is passed over rather than made a portal of port 0.
        uint32_t port = 0;
        if (check_for_stp_in_TOKA(discovery, f[kAddressField].c_str(), f[kPortField].c_str()) != 0 ||
            !read_number(f[kPortField].c_str(), 10, &port))
            continue;
        if (action == nullptr || !portal_from(discovery, action, f, port)) {
            pdebug(LOG_BACKEND, 3, "%s:a portal of the file could not be made\n", __func__);
            return 0;
        }
    }
    return 0;
}
