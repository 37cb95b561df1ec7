// The saved targets come back: at start-up from the records of the logical HBA's key (dropping records
// that name no portal), and at a refresh of the available targets.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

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

// The logical HBA's targets by name, for a pass that looks a name up for each of many records. Each answer
// is that of a walk over the targets in instance order that stops at the first target of the name
// (without regard to case), or fails at the first whose name or login-options groups cannot be had.
class TargetsByName {
  public:
    explicit TargetsByName(toka_node *lhba) {
        toka::backend::for_each_instance(lhba, "Target", [&](toka_node *target) {
            add(target);
            return true;
        });
    }

    // The target of the name, or NULL; failed when the walk meets a broken target before it.
    toka_node *find(const std::string &name, bool &failed) const {
        const auto it = by_name_.find(folded(name));
        const int32_t at = it != by_name_.end() ? it->second.first : std::numeric_limits<int32_t>::max();
        failed = first_broken_ <= at && first_broken_ != std::numeric_limits<int32_t>::max();
        return failed || it == by_name_.end() ? nullptr : it->second.second;
    }

    // A target the walk meets from now on.
    void add(toka_node *target) {
        const int32_t at = instance_number(target);
        std::string name;
        toka_node *options = child_group(target, "TargetLoginOptions");
        if (!read_property(target, "TargetISCSIName", name) || authentication_group(options) == nullptr) {
            first_broken_ = std::min(first_broken_, at);
            return;
        }
        auto [it, added] = by_name_.try_emplace(folded(name), at, target);
        if (!added && at < it->second.first) it->second = {at, target};
    }

  private:
    static std::string folded(std::string_view name) {
        std::string f(name);
        for (char &c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return f;
    }

    std::unordered_map<std::string, std::pair<int32_t, toka_node *>> by_name_;
    int32_t first_broken_ = std::numeric_limits<int32_t>::max();
};

// The target of the record's name, made when missing, with the record's portal and type. NULL when the
// target cannot be found or made.
toka_node *restore_target(toka_node *lhba, const Fields &f, TargetsByName &targets, bool &failed) {
    toka_node *found = targets.find(f[kName], failed);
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
        targets.add(found);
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
    TargetsByName targets(lhba);
    return files::rewrite_lines(File::Targets, [&](std::string_view line, std::string &) {
        if (!files::line_matches(line, k, true)) return files::Verdict::Keep;
        const Fields f = files::split(line);
        if (f.size() < 22 || f[kName].empty() || f[kAddress].empty() || f[kPort].empty() || f[kPort] == "0")
            return files::Verdict::Drop;
        bool failed = false;
        toka_node *target = restore_target(lhba, f, targets, failed);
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
