/*
 * Stores targets and their portals as lines of the saved record files and compares those lines
 * with the object tree. Each record begins with three texts naming the adapter, function and
 * logical HBA, so the lookups build that key first and then add name, address, port or ISID as far
 * as the search should be narrowed. Additions check for an existing record before appending, and
 * removals rewrite the file without the matching lines. The target synchronisation works the other
 * way, deleting from the tree what the file no longer holds.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "iscsi/file_store.h"
#include "iscsi/file_view.h"
#include "iscsi/handlers.h"
#include "iscsi/login_texts.h"
#include "iscsi/saved_records.h"
#include "iscsi/tree_access.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;
using files::Fields;
using files::File;

// 0-based fields of a savetgt.txt record.
constexpr size_t kTargetName = 3, kType = 17;

// Constructing a std::string from null is undefined, so a null argument becomes an empty text.
std::string text_or_empty(const char *s) {
    return s != nullptr ? std::string(s) : std::string();
}

// Builds the key from the groups' own instance numbers: adapter 0, function 1 and logical HBA 0
// give "Quilmar0", "iSCSIPhysicalHBA1" and "LogicalHBA0". On false, the key is left untouched.
bool key_of_groups(toka_node *adapter, toka_node *function, toka_node *lhba, RecordKey &key) {
    if (!is_instance_group(adapter) || !is_instance_group(function) || !is_instance_group(lhba)) return false;
    key.adapter = "Quilmar" + std::to_string(instance_number(adapter));
    key.function = "iSCSIPhysicalHBA" + std::to_string(instance_number(function));
    key.lhba = "LogicalHBA" + std::to_string(instance_number(lhba));
    return true;
}

// Whether any record of the file matches the key exactly; a missing or unreadable file holds none.
bool file_holds(File file, const std::vector<std::string> &key) {
    files::KeyLines found;
    return files::key_lines(file, key, false, found) == 0 && !found.lines.empty();
}

std::vector<std::string> target_key(const RecordKey &key, const std::string &name, const std::string &ip,
                                    const std::string &port, uint32_t isid) {
    // With TOKA_NO_ISID the key stops at the port and so covers the portal's records of any ISID.
    // An ISID of 26 adds "26" as a seventh text and narrows the match to one session.
    std::vector<std::string> k = files::key_texts(key, {name, ip, port});
    if (isid != TOKA_NO_ISID) k.push_back(std::to_string(isid));
    return k;
}

bool initiator_name(toka_node *lhba, std::string &name) {
    return read_property(child_group(lhba, "InitiatoriSCSIName"), "InitiatoriSCSIName", name);
}

// The record of a target: key, name, address, port, ISID, initiator name, login texts 1 to 9, type,
// login texts 10 to 12, persistence.
uint32_t target_record(const RecordKey &key, const std::string &name, const std::string &ip,
                       const std::string &port, const std::string &isid, const std::string &initiator,
                       const LoginTextValues &texts, const std::string &type, const std::string &persistence,
                       std::string &line) {
    // The order fixes the field positions other code reads by number: eight texts fill fields 0 to
    // 7, nine login texts 8 to 16, the type lands on 17 (kType), three more texts on 18 to 20 and
    // the persistence on 21. Moving one shifts those after it.
    std::vector<std::string> fields = files::key_texts(key, {name, ip, port, isid, initiator});
    for (size_t i = 0; i < 9; ++i) fields.push_back(texts[i]);
    fields.push_back(type);
    for (size_t i = 9; i < kLoginTextCount; ++i) fields.push_back(texts[i]);
    fields.push_back(persistence);
    return files::build_record(fields, line);
}

// A name with a portal, as one text: no field holds a line break.
std::string portal_entry(std::string_view name, std::string_view ip, std::string_view port) {
    std::string entry(name);
    entry += '\n';
    entry += ip;
    entry += '\n';
    entry += port;
    return entry;
}

// Both climbs start at the parent and give null as soon as a level is absent, so callers need to
// test only the adapter.
toka_node *function_of(toka_node *lhba) {
    return lhba != nullptr ? enclosing_group(lhba->parent, "iSCSIPhysicalHBA") : nullptr;
}

toka_node *adapter_of_lhba(toka_node *lhba) {
    toka_node *function = function_of(lhba);
    return function != nullptr ? enclosing_group(function->parent, "Quilmar") : nullptr;
}

}  // namespace

extern "C" {

// Returns the whole file as a terminated text in a toka_dmalloc buffer, which passes to the
// caller. Null means a bad argument, an empty file, one too large or a failed read; the two counts
// are then 0 if their pointers were given.
char *TOKA_get_file_data(FILE *file, uint32_t *size, uint32_t *lines) {
    if (file == nullptr || size == nullptr || lines == nullptr) return nullptr;
    *size = 0;
    *lines = 0;
    uint32_t count = 0;
    // Counts line breaks from the file's current position up to the end or the first 0xFF byte. A
    // last line without a break is not counted: "a\nb" gives 1.
    for (int c; (c = std::fgetc(file)) != EOF && c != 0xFF;)
        if (c == '\n') ++count;
    if (std::fseek(file, 0, SEEK_END) != 0) return nullptr;
    const long length = std::ftell(file);
    // The upper limit leaves room for the terminator: the largest length plus one is 0x7FFFFFFF.
    if (length <= 0 || length > 0x7FFFFFFE) return nullptr;
    char *text = static_cast<char *>(toka_dmalloc(static_cast<uint32_t>(length) + 1));
    if (text == nullptr) return nullptr;
    std::rewind(file);
    // A short read would leave part of the buffer unset, so it counts as a failure.
    if (std::fread(text, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        toka_dfree(text);
        return nullptr;
    }
    text[length] = '\0';
    *size = static_cast<uint32_t>(length);
    *lines = count;
    return text;
}

// Copies up to n fields of the line into slots and requires the first k of them to equal key. With
// n = 5, k = 3 and a matching line of four fields, four slots are written, the fifth keeps its old
// content and the result is 0.
uint32_t TOKA_get_iscsi_data_from_file(const char *line, char key[][TOKA_VALUE_LEN],
                                       char slots[][TOKA_VALUE_LEN], int32_t n, int32_t k) {
    if (line == nullptr || slots == nullptr || n < 0 || k < 0 || (k > 0 && key == nullptr)) return 1;
    const Fields fields = files::split(line);
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < fields.size(); ++i) {
        // The copy comes before the comparison, so on a mismatch the slots up to and including the
        // differing field are already overwritten.
        copy_value(slots[i], fields[static_cast<size_t>(i)]);
        if (i < k && !same_text(fields[static_cast<size_t>(i)], key[i])) return 1;
    }
    // A line too short to hold the whole key, or a key longer than n, was not fully compared and
    // so does not match.
    return static_cast<size_t>(k) > fields.size() || k > n ? 1 : 0;
}

// Returns 1 when a record exists and 0 otherwise, also for groups that give no key. Kind 0
// searches the target records and kind 1 the portal records, where name and isid are ignored;
// other kinds find nothing.
uint32_t TOKA_check_for_duplicate_tgt(toka_node *adapter, toka_node *function, toka_node *lhba,
                                      const char *name, const char *ip, const char *port, int32_t kind,
                                      uint32_t isid) {
    RecordKey key;
    if (!key_of_groups(adapter, function, lhba, key)) return 0;
    if (kind == 1)
        return file_holds(File::Portals, files::key_texts(key, {text_or_empty(ip), text_or_empty(port)}));
    if (kind == 0)
        return file_holds(File::Targets,
                          target_key(key, text_or_empty(name), text_or_empty(ip), text_or_empty(port), isid));
    return 0;
}

uint32_t TOKA_add_target_into_file(toka_node *lhba, toka_node *target, const char *name, const char *ip,
                                   const char *port, const char *, const char *persistence) {
    toka_node *adapter = adapter_of_lhba(lhba);
    if (adapter == nullptr || target == nullptr || name == nullptr || ip == nullptr || port == nullptr)
        return 1;
    // A record with any ISID counts as present, and adding the portal again is then a success that
    // writes nothing.
    if (TOKA_check_for_duplicate_tgt(adapter, function_of(lhba), lhba, name, ip, port, 0, TOKA_NO_ISID) == 1)
        return 0;
    std::string initiator, type;
    LoginTextValues texts;
    // A new target starts from the logical HBA's initiator login options, as it has none of its
    // own yet.
    if (!initiator_name(lhba, initiator) || !read_property(target, "TargetType", type) ||
        !read_login_texts(child_group(lhba, "InitiatorLoginOptions"), texts))
        return 1;
    RecordKey key;
    std::string line;
    // The empty ISID marks this as the record of the portal itself and not of one session.
    if (!record_key(lhba, key) ||
        target_record(key, name, ip, port, "", initiator, texts, type, text_or_empty(persistence), line) != 0)
        return 1;
    if (files::append_record(File::Targets, line) != 0) return 1;
    // The same texts go into the target's own options, so that tree and record agree. This follows
    // the append, so a failed write leaves the target's options unchanged.
    return store_login_texts(child_group(target, "TargetLoginOptions"), texts, false) ? 0 : 1;
}

// Adds the record of one session, which differs from the portal's own record by its ISID. A record
// already there with the same ISID is left as it stands, even if its login texts or type differ
// from the tree's.
uint32_t TOKA_update_tgt_entry(toka_node *lhba, toka_node *target, const char *ip, const char *port,
                               uint16_t isid, const char *persistence) {
    if (lhba == nullptr || target == nullptr || ip == nullptr || port == nullptr) return 1;
    std::string initiator, name, type;
    LoginTextValues texts;
    // The login texts come from the target's own options here, not from the logical HBA's.
    if (!initiator_name(lhba, initiator) || !read_property(target, "TargetISCSIName", name) ||
        !read_property(target, "TargetType", type) ||
        !read_login_texts(child_group(target, "TargetLoginOptions"), texts))
        return 1;
    if (TOKA_check_for_duplicate_tgt(adapter_of_lhba(lhba), function_of(lhba), lhba, name.c_str(), ip, port,
                                     0, isid) == 1)
        return 0;
    RecordKey key;
    std::string line;
    if (!record_key(lhba, key) || target_record(key, name, ip, port, std::to_string(isid), initiator, texts,
                                                type, text_or_empty(persistence), line) != 0)
        return 1;
    // The ISID was written in decimal, the base in which it is read back when persistent entries
    // are removed.
    return files::append_record(File::Targets, line);
}

uint32_t get_target_type(toka_node *target) {
    // With the software stack loaded the type is set to "Static" without consulting the records.
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return store_text(target, "TargetType", "Static") ? 0 : 1;
    std::string name;
    RecordKey key;
    if (!read_property(target, "TargetISCSIName", name) || !record_key(target->parent, key)) return 1;
    // The key's fields exactly, the name without regard to case: the lines of key and name without
    // regard to case, and of them those whose key is exact.
    const std::vector<std::string> k = files::key_texts(key);
    files::KeyLines named;
    // An unreadable file is no error: the type stored before stays in place.
    if (files::key_lines(File::Targets, files::key_texts(key, {name}), true, named) != 0) return 0;
    for (const auto &[number, line] : named.lines) {
        std::string_view type;
        // The first record with the exact key and a type field decides; later ones are not looked
        // at.
        if (!files::line_matches(line, k, false) || !files::field_at(line, kType, type)) continue;
        store_text(target, "TargetType", type);
        break;
    }
    return 0;
}

// Kind selects what goes: 0 the target records of one portal, 1 a record of the portals file, 2
// all target records of the logical HBA. Other kinds return 1 with the file untouched.
uint32_t TOKA_remove_entry_from_file(toka_node *lhba, const char *name, const char *ip, const char *port,
                                     int32_t isid, int32_t kind) {
    RecordKey key;
    if (!record_key(lhba, key)) return 1;
    std::vector<std::string> k;
    File file = File::Targets;
    if (kind == 0) {
        // Callers pass TOKA_NO_ISID through the signed parameter, and the cast back restores its
        // value, so it still means any ISID.
        k = target_key(key, text_or_empty(name), text_or_empty(ip), text_or_empty(port),
                       static_cast<uint32_t>(isid));
    } else if (kind == 1) {
        file = File::Portals;
        k = files::key_texts(key, {text_or_empty(ip), text_or_empty(port)});
    } else if (kind == 2) {
        k = files::key_texts(key);
    } else {
        return 1;
    }
    const uint32_t result = files::rewrite_lines(file, [&](std::string_view line, std::string &) {
        // Letter case is ignored here, while the duplicate check compares exactly, so a removal
        // can also drop a record differing only in case.
        return files::line_matches(line, k, true) ? files::Verdict::Drop : files::Verdict::Keep;
    });
    if (result != 0)
        pdebug(LOG_BACKEND, 3, "%s:Failed to acquire file lock for %s.\n", __func__,
               files::format(file).path);
    return result;
}

uint32_t check_for_stp_in_TOKA(toka_node *discovery, const char *ip, const char *port) {
    if (discovery == nullptr || ip == nullptr || port == nullptr) return 0;
    uint32_t found = 0;
    for_each_instance(discovery, "SendTargetPortal", [&](toka_node *portal) {
        std::string address, number;
        // An unreadable portal ends the search, and the result is then 0 even if a later one would
        // match.
        if (!read_property(portal, "IPAddress", address) || !read_property(portal, "PortNumber", number))
            return false;
        if (same_text(address, ip) && same_text(number, port)) found = 1;
        return found == 0;
    });
    return found;
}

uint32_t TOKA_sync_targets_with_file(toka_node *lhba) {
    RecordKey key;
    if (!record_key(lhba, key)) return 1;
    std::string text;
    bool exists = false;
    // Without a readable file the tree is left alone; going on with empty sets would delete every
    // target. A file that exists but holds no record for this logical HBA does have that effect.
    if (files::read_file(files::format(File::Targets).path, text, &exists) != 0 || !exists) return 0;
    // The names, and the names with a portal, that the logical HBA's records hold, compared exactly.
    const std::vector<std::string> k = files::key_texts(key);
    std::unordered_set<std::string> names, portals;
    for (std::string_view line : files::lines_of(text)) {
        std::string_view name, ip, port;
        if (line.empty() || !files::line_matches(line, k, false) || !files::field_at(line, kTargetName, name))
            continue;
        names.emplace(name);
        if (files::field_at(line, kTargetName + 1, ip) && files::field_at(line, kTargetName + 2, port))
            portals.insert(portal_entry(name, ip, port));
    }
    // Targets are collected and deleted only after the walk, so an unreadable name leaves every
    // target in place. Portals of targets already visited may be gone by then.
    std::vector<toka_node *> gone;
    bool failed = false;
    for_each_instance(lhba, "Target", [&](toka_node *target) {
        std::string name;
        // The assignment sets the flag, and its negation gives the false that stops the walk.
        if (!read_property(target, "TargetISCSIName", name)) return !(failed = true);
        if (names.count(name) == 0) {
            gone.push_back(target);
            return true;
        }
        for_each_instance(target, "TargetPortal", [&](toka_node *portal) {
            std::string ip, port;
            // Only a portal whose address and port were both read can be found absent from the
            // file; an unreadable one is kept.
            if (read_property(portal, "TargetIPAddress", ip) &&
                read_property(portal, "TargetPortNumber", port) &&
                portals.count(portal_entry(name, ip, port)) == 0)
                delete_group(portal);
            return true;
        });
        return true;
    });
    if (failed) return 1;
    for (toka_node *target : gone) delete_group(target);
    return 0;
}

// Only looks and changes nothing: 0 when the portals file holds this address and port, 1 when it
// does not, cannot be read or an argument is unusable. The search is made under "LogicalHBA0",
// whichever group is passed.
uint32_t TOKA_sync_stp_with_file(toka_node *adapter, toka_node *function, toka_node *, toka_node *,
                                 const char *ip, const char *port) {
    if (!is_instance_group(adapter) || !is_instance_group(function) || ip == nullptr || port == nullptr)
        return 1;
    const std::vector<std::string> k{"Quilmar" + std::to_string(instance_number(adapter)),
                                     "iSCSIPhysicalHBA" + std::to_string(instance_number(function)),
                                     "LogicalHBA0", ip, port};
    std::string text;
    if (files::read_file(files::format(File::Portals).path, text) != 0) return 1;
    for (std::string_view line : files::lines_of(text))
        if (files::line_matches(line, k, true)) return 0;
    return 1;
}

}  // extern "C"

uint32_t handle_target_type(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (property == nullptr || buffer == nullptr) return 1;
    // Other operations are accepted without effect, since the type comes from the records or the
    // software stack.
    if (op != TOKA_OP_GET) return 0;
    // The result is ignored on purpose of the get: if the refresh fails, the text stored earlier
    // is returned.
    get_target_type(property->parent);
    copy_stored(property, buffer);
    return 0;
}
