// The plug-in's frame: the exported operations every entry point stands on (life cycle, the id check,
// the status mapping, tree access, the log) and the small helpers the entry points share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toka/ima.h"
#include "toka/ima_frame.h"
#include "toka/toka.h"

namespace ima {

constexpr uint32_t kGroup = 1;
constexpr uint32_t kProperty = 2;
constexpr uint32_t kAction = 3;
// The most instances any group the plug-in lists can have, with room to spare.
constexpr size_t kMaxInstances = 1024;

constexpr uint32_t bit(uint32_t type) {
    return 1u << type;
}

// An id for the node the tag names: our owner id, the tag in the low word and the node's serial in the
// high word.
IMA_OID make_oid(uint32_t type, uint32_t tag);
inline uint32_t tag_of(const IMA_OID &id) {
    return static_cast<uint32_t>(id.objectSequenceNumber & 0xFFFFFFFFu);
}
IMA_STATUS check(const IMA_OID &id, uint32_t mask);

// Name lookups; each returns the tag-API result.
uint32_t find(uint32_t parent, const char *name, uint32_t kind, uint32_t *out);
uint32_t find_group(uint32_t parent, const char *name, uint32_t *out);
uint32_t parent_of(uint32_t tag, uint32_t *out);
// The tags of every instance of a named instance group, in instance order.
uint32_t children(uint32_t parent, const char *class_name, std::vector<uint32_t> &out);
// The same for each parent in turn, appended to out; the first failure ends the walk.
uint32_t children_of_each(const std::vector<uint32_t> &parents, const char *class_name,
                          std::vector<uint32_t> &out);
// The decimal number that follows the prefix in the node's display name; -1 when there is none.
int32_t instance_number(uint32_t tag, const char *prefix);
// A group's display name ("" on failure).
std::string name_of(uint32_t tag);

// A parameter block: every slot empty until set.
struct Params {
    char slots[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    void clear();
    void set(int slot, const char *text);  // slot numbered from 1
    void not_given(int slot);
};
// Every iSCSIPhysicalHBA of every adapter in instance order; lookups that fail are passed over. False
// when the adapters cannot be listed at all.
bool all_phbas(std::vector<uint32_t> &out);
// Looks the property up below the group and writes it through the engine's checks.
uint32_t set_property(uint32_t group, const char *name, const char *value);
// The maker's PCI vendor id as the PCI group shows it.
constexpr char kMakerVendorId[] = "0x7a51";

// Looks the action up below the group and runs it there.
uint32_t run_action(uint32_t group, const char *action, Params &params);

// The list handed out: exactly 4 + 16 x n bytes from the system allocator; NULL when that fails.
IMA_OID_LIST *make_list(uint32_t type, const std::vector<uint32_t> &tags);
// Makes the list and hands it to the caller through *list; on_failure, with *list untouched, when it
// cannot be made.
IMA_STATUS hand_out(uint32_t type, const std::vector<uint32_t> &tags, IMA_OID_LIST **list,
                    IMA_STATUS on_failure = IMA_ERROR_INVALID_PARAMETER);

// Text forms.
void ipv4_bytes(const char *text, uint8_t out[4]);
void mac_bytes(const char *text, uint8_t out[6]);
// An IPv6 text to sixteen bytes: the full eight-group form, the compressed form with one "::", or the
// empty text (all zero). False, with the bytes zero, for any other text.
bool ipv6_bytes(const char *text, uint8_t out[16]);
// A speed text ("10Gb", "100Mb", "0 (Link Down)") to Mb/s; 0 without a leading number.
uint32_t speed_mbps(const char *text);
// A target or portal address text to kind (1 IPv4, 0 IPv6) and sixteen bytes.
void address_of(const char *text, IMA_IP_ADDRESS *out);
// The text of a record address: dotted IPv4 for kind 1, else the eight lower-case groups.
std::string address_text(const IMA_IP_ADDRESS &address);
uint32_t decimal(const char *text);
// The value of a hexadecimal digit, -1 for any other character.
int hex_digit(char c);

// The log line a plug-in entry point writes; never passed a name, secret or record.
#define IMA_LOG(...) ppdebug(__VA_ARGS__)

}  // namespace ima
