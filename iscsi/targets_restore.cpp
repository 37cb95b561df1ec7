// The saved targets come back: at start-up from the records of the logical HBA's key (dropping records
// that name no portal), and at a refresh of the available targets.
#include <cstring>
#include <string>

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "iscsi/file_store.h"
#include "iscsi/handlers.h"
#include "iscsi/login_texts.h"
#include "iscsi/sessions.h"
#include "iscsi/targets.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using files::Fields;
using files::File;

// 0-based fields of a savetgt.txt record.
constexpr size_t kName = 3, kAddress = 4, kPort = 5, kIsid = 6, kInitiator = 7, kType = 17;

void creation_params(action_param_block &params, const Fields &f) {
    std::memset(params, 0, sizeof params);
    for (auto &slot : params) slot[0] = static_cast<char>(0xFF);
    copy_value(params[0], f[kName]);
    copy_value(params[1], f[kAddress]);
    copy_value(params[2], f[kPort]);
}

// The target of the record's name, made when missing, with the record's portal and type. NULL when the
// target cannot be found or made.
toka_node *restore_target(toka_node *lhba, const Fields &f, bool &failed) {
    toka_node *found = nullptr;
    toka::backend::for_each_instance(lhba, "Target", [&](toka_node *target) {
        std::string name;
        toka_node *options = child_group(target, "TargetLoginOptions");
        if (!read_property(target, "TargetISCSIName", name) || authentication_group(options) == nullptr) {
            failed = true;
            return false;
        }
        if (same_text(name, f[kName])) found = target;
        return found == nullptr;
    });
    if (failed) return nullptr;
    const std::string type = f[kType].empty() ? "Static" : f[kType];
    if (found == nullptr) {
        action_param_block params;
        creation_params(params, f);
        toka_node *add = internal_get_node(lhba, "AddTarget", NODE_ACTION);
        found = setup_target(lhba, f[kName].c_str(), lhba, add, &params, 0);
        if (found == nullptr) {
            failed = true;
            return nullptr;
        }
    } else if (find_session(found, f[kAddress].c_str(), f[kPort].c_str()) != nullptr ||
               find_target_portal(found, f[kAddress].c_str(), f[kPort].c_str()) != nullptr) {
        return found;
    }
    if (find_target_portal(found, f[kAddress].c_str(), f[kPort].c_str()) == nullptr)
        setup_portal(found, f[kAddress].c_str(), f[kPort].c_str(), "0", nullptr, nullptr, nullptr);
    store_text(found, "TargetType", type);
    return found;
}

}  // namespace

extern "C" {

uint32_t TOKA_set_target_loginopts_prop(char key[3][TOKA_VALUE_LEN], toka_node *lhba) {
    if (key == nullptr || lhba == nullptr) return 1;
    const std::vector<std::string> k{key[0], key[1], key[2]};
    return files::rewrite(File::Targets, [&](const Fields &f, std::string &) {
        if (!files::matches(f, k, true)) return files::Verdict::Keep;
        if (f.size() < 22 || f[kName].empty() || f[kAddress].empty() || f[kPort].empty() || f[kPort] == "0")
            return files::Verdict::Drop;
        bool failed = false;
        toka_node *target = restore_target(lhba, f, failed);
        if (failed || target == nullptr) return files::Verdict::Abort;
        store_login_texts(child_group(target, "TargetLoginOptions"), login_texts_of(File::Targets, f), true);
        return files::Verdict::Keep;
    });
}

uint32_t add_target_from_file(toka_node *lhba) {
    RecordKey key;
    if (!record_key(lhba, key)) return 1;
    std::string text;
    bool exists = false;
    if (files::read_file(files::format(File::Targets).path, text, &exists) != 0 || !exists) return 0;
    const std::vector<std::string> k = files::key_texts(key);
    toka_node *add = internal_get_node(lhba, "AddTarget", NODE_ACTION);
    for (std::string_view line : files::lines_of(text)) {
        if (!files::line_matches(line, k, true)) continue;
        const Fields f = files::split(line);
        if (f.size() < 22) continue;
        toka_node *target = find_target(lhba, f[kName].c_str());
        if (target != nullptr) {
            if (find_target_portal(target, f[kAddress].c_str(), f[kPort].c_str()) == nullptr &&
                setup_portal(target, f[kAddress].c_str(), f[kPort].c_str(), "0", nullptr, nullptr, nullptr) ==
                    nullptr) {
                pdebug(LOG_BACKEND, 3, "%s:setup_portal Failed\n", __func__);
                return 1;
            }
            continue;
        }
        action_param_block params;
        creation_params(params, f);
        target =
            setup_target(lhba, f[kName].c_str(), lhba, add, &params, same_text(f[kType], "Static") ? 0 : 1);
        if (target == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:setup_target failed\n", __func__);
            return 1;
        }
        if (setup_portal(target, f[kAddress].c_str(), f[kPort].c_str(), "0", nullptr, nullptr, nullptr) ==
            nullptr)
            return 1;
        store_text(target, "TargetType", f[kType]);
        toka_node *options = child_group(target, "TargetLoginOptions");
        toka_node *auth = authentication_group(options);
        if (auth == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:the target lacks its login options\n", __func__);
            return 1;
        }
        const LoginTextValues texts = login_texts_of(File::Targets, f);
        for (size_t i = 0; i < 9; ++i)
            store_text(kLoginTexts[i].in_authentication ? auth : options, kLoginTexts[i].name, texts[i]);
        if (!f[kIsid].empty()) {
            toka_node *login = internal_get_node(target, "Login", NODE_ACTION);
            action_param_block block = {};
            copy_value(block[0], f[kAddress]);
            copy_value(block[1], f[kPort]);
            copy_value(block[2], f[kInitiator]);
            copy_value(block[3], f[kIsid]);
            do_Login(target, login, block);
        }
    }
    return 0;
}

}  // extern "C"
