// The operations through which the entry points reach the tree, and the id and list helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ima/frame.h"
#include "ima/tree_api.h"

namespace ima {

// Wraps the tree's tag API so that callers can reach groups, properties and actions by name. An id
// made here packs a node's serial and tag into one number, which check() takes apart again. Reads,
// writes and actions share one pattern: look up the tag by name, return a failed lookup unchanged,
// then use the tag. Child nodes are found by building their names from a class and an instance
// number, and id lists are single blocks that pass to the caller.
IMA_OID make_oid(uint32_t type, uint32_t tag) {
    IMA_OID id{};
    id.objectType = type;
    id.ownerId = MyOwnerId;
    const uint64_t serial = tree().node_serial(static_cast<int32_t>(tag));
    // The serial takes the upper 32 bits and the tag the lower: serial 5 with tag 0x12 gives
    // 0x0000000500000012. The serial is held in 64 bits because a 32-bit value could not be
    // shifted that far.
    id.objectSequenceNumber = (serial << 32) | tag;
    return id;
}

// Undoes the packing of make_oid: the low half goes in as the tag, the high half as the serial.
// The mask has one bit for each object type the caller accepts.
IMA_STATUS check(const IMA_OID &id, uint32_t mask) {
    return CheckParameters(id.objectType, id.ownerId, static_cast<uint32_t>(id.objectSequenceNumber),
                           static_cast<uint32_t>(id.objectSequenceNumber >> 32), mask);
}

uint32_t find(uint32_t parent, const char *name, uint32_t kind, uint32_t *out) {
    return tree().get_node_tag(static_cast<int32_t>(parent), name, out, static_cast<int32_t>(kind));
}

uint32_t find_group(uint32_t parent, const char *name, uint32_t *out) {
    return find(parent, name, kGroup, out);
}

uint32_t parent_of(uint32_t tag, uint32_t *out) {
    return tree().get_parent_tag(static_cast<int32_t>(tag), out);
}

uint32_t children(uint32_t parent, const char *class_name, std::vector<uint32_t> &out) {
    // The call below is given no capacity, so the buffer must have room for the maximum before it
    // is filled.
    out.assign(kMaxInstances, 0);
    uint32_t count = 0;
    const uint32_t result = Toka_Get_Child_Tags(parent, class_name, out.data(), &count);
    // Cut to the entries really written. After a failure out is empty, even if some lookups had
    // succeeded.
    out.resize(result == 0 && count <= kMaxInstances ? count : 0);
    return result;
}

// Appends to out without clearing it, unlike children(). On failure out keeps what earlier parents
// gave, so the result must be checked before it is used.
uint32_t children_of_each(const std::vector<uint32_t> &parents, const char *class_name,
                          std::vector<uint32_t> &out) {
    for (uint32_t parent : parents) {
        std::vector<uint32_t> own;
        const uint32_t r = children(parent, class_name, own);
        if (r != 0) return r;
        out.insert(out.end(), own.begin(), own.end());
    }
    return 0;
}

std::string name_of(uint32_t tag) {
    char name[TOKA_NAME_LEN] = {};
    // A node without a readable name gives an empty string, which instance_number then turns into
    // -1.
    if (tree().get_node_name(static_cast<int32_t>(tag), name, 1) != 0) return {};
    name[sizeof name - 1] = '\0';
    return name;
}

// Reads the number behind a class name: "Session12" with the prefix "Session" gives 12. The rest
// must be digits only, so "TargetPortal3" with the prefix "Target" gives -1, as does a name with
// no number.
int32_t instance_number(uint32_t tag, const char *prefix) {
    const std::string name = name_of(tag);
    const size_t n = std::strlen(prefix);
    if (name.size() <= n || name.compare(0, n, prefix) != 0) return -1;
    int32_t value = 0;
    for (size_t i = n; i < name.size(); ++i) {
        // The limit is tested before multiplying: from 100000000 the next step gives at most
        // 1000000009, which still fits in 32 signed bits.
        if (name[i] < '0' || name[i] > '9' || value > 100000000) return -1;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

void Params::clear() {
    std::memset(slots, 0, sizeof slots);
}

// Slots count from 1, so slot 0 must not be passed. Longer text is cut to the slot's size, and
// null is stored as an empty text.
void Params::set(int slot, const char *text) {
    std::snprintf(slots[slot - 1], sizeof slots[0], "%s", text != nullptr ? text : "");
}

void Params::not_given(int slot) {
    std::memset(slots[slot - 1], 0, sizeof slots[0]);
    // A first byte of 0xFF sets the slot apart from one holding an empty text, which starts with
    // 0.
    slots[slot - 1][0] = static_cast<char>(0xFF);
}

// A missing action and a failed one come back through the same result; a caller that must tell
// them apart has to do the lookup itself. The slots are handed over directly, so they may have
// changed afterwards.
uint32_t run_action(uint32_t group, const char *action, Params &params) {
    uint32_t tag = 0;
    const uint32_t found = find(group, action, kAction, &tag);
    if (found != 0) return found;
    return tree().do_action(group, static_cast<int32_t>(tag), params.slots, nullptr);
}

uint32_t set_property(uint32_t group, const char *name, const char *value) {
    uint32_t property = 0;
    const uint32_t found = find(group, name, kProperty, &property);
    if (found != 0) return found;
    // The setter is told the full buffer size, so the value is first copied into a zeroed buffer
    // of that size; the caller's text may be shorter.
    char buffer[TOKA_VALUE_LEN] = {};
    std::snprintf(buffer, sizeof buffer, "%s", value != nullptr ? value : "");
    return tree().set_property_val(group, static_cast<int32_t>(property), buffer, sizeof buffer);
}

IMA_OID_LIST *make_list(uint32_t type, const std::vector<uint32_t> &tags) {
    // Room for the 4-byte count and exactly as many ids as there are tags; an empty list is just
    // the count, 0.
    const size_t bytes = 4 + sizeof(IMA_OID) * tags.size();
    auto *list = static_cast<IMA_OID_LIST *>(std::calloc(1, bytes));
    if (list == nullptr) return nullptr;
    list->oidCount = static_cast<IMA_UINT>(tags.size());
    // Written through the list's first entry and on by byte offset: the list is only as long as its
    // entries, which may be fewer than the one the declaration shows.
    auto *entries = reinterpret_cast<unsigned char *>(list) + offsetof(IMA_OID_LIST, oids);
    for (size_t i = 0; i < tags.size(); ++i) {
        const IMA_OID id = make_oid(type, tags[i]);
        std::memcpy(entries + i * sizeof(IMA_OID), &id, sizeof id);
    }
    return list;
}

// On success the caller owns the block. If the allocation fails, *list stays unchanged and the
// caller's chosen status is returned.
IMA_STATUS hand_out(uint32_t type, const std::vector<uint32_t> &tags, IMA_OID_LIST **list,
                    IMA_STATUS on_failure) {
    IMA_OID_LIST *made = make_list(type, tags);
    if (made == nullptr) return on_failure;
    *list = made;
    return IMA_STATUS_SUCCESS;
}

}  // namespace ima

extern "C" {

// The buffer must hold TOKA_VALUE_LEN bytes, as that size is passed on. If the property is not
// found, the buffer is left as it was.
IMA_API uint32_t GetTokaPropertyVal(uint32_t group, const char *name, char out[TOKA_VALUE_LEN]) {
    uint32_t property = 0;
    const uint32_t found = ima::find(group, name, ima::kProperty, &property);
    if (found != 0) return found;
    return ima::tree().get_property_val(group, static_cast<int32_t>(property), out, TOKA_VALUE_LEN);
}

IMA_API uint32_t GetTokaVal(uint32_t parent, const char *child, const char *name, char out[TOKA_VALUE_LEN]) {
    uint32_t group = 0;
    const uint32_t found = ima::find_group(parent, child, &group);
    if (found != 0) return found;
    return GetTokaPropertyVal(group, name, out);
}

IMA_API uint32_t SetTokaPropertyVal(uint32_t parent, const char *child, const char *name, const char *value) {
    uint32_t group = 0;
    uint32_t property = 0;
    uint32_t found = ima::find_group(parent, child, &group);
    // Runs only if the child group was found, since it searches inside that group.
    if (found == 0) found = ima::find(group, name, ima::kProperty, &property);
    if (found != 0) return found;
    char buffer[TOKA_VALUE_LEN] = {};
    std::snprintf(buffer, sizeof buffer, "%s", value != nullptr ? value : "");
    return ima::tree().set_property_val(group, static_cast<int32_t>(property), buffer, sizeof buffer);
}

// The caller's array must have room for kMaxInstances tags, as no capacity is passed. On failure
// *count tells how many leading entries are valid.
IMA_API uint32_t Toka_Get_Child_Tags(uint32_t parent, const char *class_name, uint32_t out[],
                                     uint32_t *count) {
    if (out == nullptr || count == nullptr || class_name == nullptr) return 1;
    uint32_t numbers[ima::kMaxInstances];
    uint32_t n = 0;
    const uint32_t listed =
        ima::tree().get_valid_instances(static_cast<int32_t>(parent), class_name, numbers, &n);
    if (listed != 0) {
        *count = 0;
        return listed;
    }
    // Keeps the loop within numbers and the caller's array.
    if (n > ima::kMaxInstances) n = ima::kMaxInstances;
    // Only entries whose lookup succeeded are counted: a caller never reads an entry left unwritten.
    for (uint32_t i = 0; i < n; ++i) {
        char name[TOKA_VALUE_LEN];
        // Instance numbers may have gaps: 0 and 2 of "TargetPortal" look up "TargetPortal0" and
        // "TargetPortal2" and fill out[0] and out[1].
        std::snprintf(name, sizeof name, "%s%u", class_name, numbers[i]);
        const uint32_t found = ima::find_group(parent, name, &out[i]);
        if (found != 0) {
            *count = i;
            return found;
        }
    }
    *count = n;
    return 0;
}

IMA_API uint32_t Toka_Get_TargetPortal_Tags(const uint32_t targets[], uint32_t out[], uint32_t count,
                                            uint32_t *out_count) {
    if (out_count == nullptr) return 1;
    // With no targets the arrays are not needed, so they may be null; this test must stay ahead of
    // the null check.
    if (count == 0) {
        *out_count = 0;
        return 0;
    }
    if (targets == nullptr || out == nullptr) return 1;
    uint32_t total = 0;
    for (uint32_t t = 0; t < count; ++t) {
        std::vector<uint32_t> portals;
        const uint32_t result = ima::children(targets[t], "TargetPortal", portals);
        // Leaves *out_count unset, although out may already hold portals of earlier targets.
        if (result != 0) return result;
        // Nothing limits total here, so out needs room for count times kMaxInstances tags.
        for (uint32_t p : portals) out[total++] = p;
    }
    *out_count = total;
    return 0;
}

IMA_API uint32_t Get_Target_tag(uint32_t tag, uint32_t *parent) {
    if (parent == nullptr) return 1;
    // Climbs one level and folds any failure into 1, so the engine's own code does not reach the
    // caller.
    return ima::parent_of(tag, parent) == 0 ? 0 : 1;
}

IMA_API uint32_t Covert_Hex_To_Bin(uint8_t out[], const char *text, int32_t length, int32_t capacity) {
    if (out == nullptr || text == nullptr) return IMA_STATUS_ERROR;
    if (capacity < 1 || length < 2) return 0;
    for (int32_t i = 0; i < capacity; ++i) {
        unsigned value = 0;
        for (int32_t k = 2 * i; k < 2 * i + 2; ++k) {
            const int digit = ima::hex_digit(text[k]);
            // A character that is no hexadecimal digit ends only its own byte: "5x" gives 5, and
            // the next pair is still read.
            if (digit < 0) break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out[i] = static_cast<uint8_t>(value);
        // Another byte needs 2 * i + 4 characters: with length 4 the loop goes on after byte 0 and
        // stops after byte 1. An odd last digit is dropped, so "0A1" gives only 0x0A, and bytes
        // beyond that are not written.
        if (length < 2 * i + 4) break;
    }
    return 0;
}

IMA_API uint32_t IMA_copy_ipv6_addr(char out[TOKA_VALUE_LEN], const IMA_IP_ADDRESS *address) {
    if (out == nullptr || address == nullptr) return 0;
    const uint8_t *b = address->ipAddress;
    // Writes all eight groups in full, without the "::" short form: the address ::1 ends in
    // "0000:0001" and takes 39 characters. The letters are lower case, which is why the portal
    // search ignores case.
    std::snprintf(out, TOKA_VALUE_LEN,
                  "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return 0;
}

}  // extern "C"
