/*
 * Finds, for a node of the property tree, what a firmware request needs to reach its device:
 * device index, adapter, port, domain and controller generation, mostly by climbing the parents to
 * the nearest group that knows the answer. The device index sits in a record hooked to a group;
 * one group owns the record, others may share the pointer, and a global list holds all records.
 * Attaching comes first, then sharing, and release must run while the groups still stand, because
 * it reads them. The port bitmap is a separate table in toka_glob that has to be filled from the
 * tree before lookups in it find a function.
 */
#include "backend/addressing.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/chain.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/cntr_attribs.h"
#include "firmware/codec.h"
#include "firmware/config_signature.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

// Non-zero makes handlers such as handle_VEPAState turn a request down before they reach the
// device.
uint8_t vm_flag = 0;

namespace toka::backend {

// Names match without regard to case. A null node gives false, so the result of a failed lookup
// can be passed in directly.
bool is_group_named(const toka_node *node, const char *name) {
    return node != nullptr && node->kind == NODE_GROUP && node->name != nullptr &&
           strcasecmp(node->name, name) == 0;
}

// Turns a hexadecimal DeviceID text, with or without 0x, into a controller generation. On false
// *qm_type keeps its old value.
bool device_id_generation(const char *text, uint32_t *qm_type) {
    if (text == nullptr || qm_type == nullptr) return false;
    const char *digits = text;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
    // strtoull would itself accept a leading space or sign, and would turn -1 into a huge number,
    // so these are refused first.
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return false;
    char *end = nullptr;
    errno = 0;
    // The whole text must be digits: 72g stops at the g and is refused. An id beyond 32 bits is
    // still well-formed and counts as kQmTypeOther below; cutting it down would turn 0x100000001
    // into id 1.
    const unsigned long long id = strtoull(digits, &end, 16);
    if (errno != 0 || end == digits || *end != '\0') return false;
    *qm_type = id > 0xFFFFFFFFull ? pci::kQmTypeOther : pci::qm_type_of(static_cast<uint32_t>(id));
    return true;
}

}  // namespace toka::backend

namespace {

using toka::backend::child_group;
using toka::backend::instance_number;
using toka::backend::is_group_named;
using toka::backend::read_property;

// Upward walks stop at ROOT; the bound guards against a damaged parent chain.
constexpr int kMaxDepth = 256;

bool is_root(const toka_node *n) {
    return n == nullptr || n->parent == n || (n->name != nullptr && strcasecmp(n->name, "ROOT") == 0);
}

// Returns the nearest group that `match` accepts, beginning with the node itself, or nullptr. The
// root is where the walk stops, so it is never offered to `match`.
template <typename Match>
toka_node *enclosing(toka_node *node, Match match) {
    int depth = 0;
    for (toka_node *n = node; !is_root(n) && depth < kMaxDepth; n = n->parent, ++depth) {
        if (n->kind == NODE_GROUP && n->payload != nullptr && match(n)) return n;
    }
    return nullptr;
}

// Goes by the self-pointing parent, not by the name ROOT. A chain that ends in a null parent gives
// nullptr, so a detached node belongs to no tree.
toka_node *root_of(toka_node *n) {
    for (int depth = 0; n != nullptr && n->parent != n && depth < kMaxDepth; ++depth) n = n->parent;
    return n;
}

// Takes the record off every group below (and including) `from` that holds it.
void unhook_everywhere(toka_node *from, const nhandle *record) {
    if (from == nullptr || from->kind != NODE_GROUP || from->payload == nullptr) return;
    group_payload *g = group_of(from);
    if (g->backend == record) g->backend = nullptr;
    // A child list closes on its group: the last child's next is the group itself, not null, and
    // the loop ends there.
    for (toka_node *c = g->first_child; c != from; c = c->next) unhook_everywhere(c, record);
}

// Depth-first over the subtree's groups, children before their group.
template <typename Visit>
void visit_groups(toka_node *group, Visit &visit) {
    if (group == nullptr || group->kind != NODE_GROUP || group->payload == nullptr) return;
    group_payload *g = group_of(group);
    for (toka_node *c = g->first_child; c != group;) {
        // The next sibling is read before the child is visited, so the walk does not depend on
        // what the visit does to that child.
        toka_node *next = c->next;
        visit_groups(c, visit);
        c = next;
    }
    visit(group);
}

// Every record, newest first.
nhandle *all_records = nullptr;

void enlist(nhandle *r) {
    toka::chain_push(all_records, r);
}

void delist(nhandle *r) {
    toka::chain_unlink(all_records, r);
}

// Notes the tag and serial beside the pointer, so that `stands` can later tell whether the group
// still exists without reading memory that may have been freed.
nhandle_holder holder(toka_node *group) {
    return nhandle_holder{group, group->tag, group->serial};
}

// The order of the tests matters: the tag must be in range before the table is indexed, and the
// table must still hold this pointer before the group is read. The serial then tells the group
// from a later one that got the same address and tag.
bool stands(const hm_hierarchy *h, const nhandle_holder &g) {
    return g.tag >= 0 && g.tag < h->capacity && h->table[g.tag] == g.group && g.group->serial == g.serial;
}

void let_go(toka_node *group, const nhandle *record) {
    if (group_of(group)->backend == record) group_of(group)->backend = nullptr;
}

// Releases the records of a whole tree from the list, reading only the groups that hold one. False,
// with nothing done, when the list cannot tell every holder (a group that no longer stands, or more
// than one sharer): the tree is walked then.
bool release_listed(toka_node *tree, uint32_t *released) {
    const hm_hierarchy *h = hm_find_hierarchy_by_node(tree);
    if (h == nullptr) return false;
    // This pass changes nothing. One record whose owner or sharer is not found in this hierarchy's
    // table is enough to answer false, so the caller can still do the full walk from an untouched
    // state.
    for (const nhandle *r = all_records; r != nullptr; r = r->next) {
        if (!stands(h, r->owned_by)) return false;
        if (r->sharers > 0 && (!r->sharer_known || !stands(h, r->sharer))) return false;
    }
    uint32_t count = 0;
    for (nhandle *r = all_records; r != nullptr;) {
        nhandle *next = r->next;
        const bool owned_here = root_of(r->owner) == tree;
        // The link to the sharer ends when either side is in this tree. If just the sharer is, the
        // record lives on with its owner elsewhere and counts no sharers.
        if (r->sharers > 0 && (owned_here || root_of(r->sharer.group) == tree)) {
            let_go(r->sharer.group, r);
            r->sharers = 0;
            r->sharer = nhandle_holder{};
        }
        if (owned_here) {
            let_go(r->owner, r);
            delist(r);
            toka_dfree(r);
            ++count;
        }
        r = next;
    }
    *released = count;
    return true;
}

}  // namespace

// Looks at this one group and does not climb; get_port_number does the climbing.
nhandle *toka_nhandle_of(const toka_node *group) {
    if (group == nullptr || group->kind != NODE_GROUP || group->payload == nullptr) return nullptr;
    return static_cast<nhandle *>(group_of(group)->backend);
}

// Returns nullptr as well when the group already has a record, so replacing one takes a release
// first. The group owns the new record; the returned pointer is valid until that release.
nhandle *toka_attach_nhandle(toka_node *group, uint32_t qm_port_number, uint32_t fw_handle, uint32_t spare,
                             uint32_t isid) {
    if (group == nullptr || group->kind != NODE_GROUP || group->payload == nullptr) return nullptr;
    if (group_of(group)->backend != nullptr) return nullptr;
    auto *record = static_cast<nhandle *>(toka_dmalloc(sizeof(nhandle)));
    if (record == nullptr) return nullptr;
    *record =
        nhandle{qm_port_number, fw_handle, spare, isid, group, 0, true, holder(group), {}, nullptr, nullptr};
    enlist(record);
    group_of(group)->backend = record;
    return record;
}

bool toka_share_nhandle(toka_node *group, nhandle *record) {
    if (record == nullptr || group == nullptr || group->kind != NODE_GROUP || group->payload == nullptr)
        return false;
    if (group_of(group)->backend != nullptr) return false;
    group_of(group)->backend = record;
    // The first sharer is remembered by name. A second raises the count to 2 and clears
    // sharer_known, after which release_listed declines and release walks the tree.
    if (record->owner != group && ++record->sharers == 1) {
        record->sharer = holder(group);
    } else if (record->owner != group) {
        record->sharer_known = false;
    }
    return true;
}

uint32_t toka_release_nhandles(toka_node *subtree) {
    // One walk: groups that only share a record let go of it, and the records the subtree owns are
    // collected. Once every sharer inside the subtree has let go, a record whose sharers all sat there
    // is released without looking at the rest of the tree.
    std::vector<nhandle *> owned;
    auto visit = [&](toka_node *g) {
        nhandle *record = static_cast<nhandle *>(group_of(g)->backend);
        if (record == nullptr) return;
        group_of(g)->backend = nullptr;
        if (record->owner == g) {
            owned.push_back(record);
        } else if (record->sharers > 0) {
            // Take sharers A, remembered, and B. If A leaves, one sharer remains but nobody knows
            // which, so sharer_known is cleared. When B leaves too, the count is 0 and the record
            // is fully known again.
            if (--record->sharers == 0) {
                record->sharer_known = true;
                record->sharer = nhandle_holder{};
            } else if (record->sharer.group == g) {
                record->sharer_known = false;
            }
        }
    };
    if (subtree == nullptr || subtree->kind != NODE_GROUP || subtree->payload == nullptr) return 0;
    uint32_t released = 0;
    // The shortcut through the list serves whole trees; a subtree below the root always takes the
    // walk.
    if (subtree->parent == subtree && release_listed(subtree, &released)) return released;
    visit_groups(subtree, visit);
    toka_node *tree = root_of(subtree);
    // Freeing waits until the walk is over, because a sharer visited after the owner still reads
    // the record.
    for (nhandle *record : owned) {
        // Groups elsewhere in the tree that share the record must not keep a pointer to it.
        if (record->sharers > 0) unhook_everywhere(tree, record);
        delist(record);
        toka_dfree(record);
    }
    return static_cast<uint32_t>(owned.size());
}

extern "C" {

// A record with device index 0 counts as none and the climb goes on past it. Without a match the
// answer is -1, which callers must test before casting to unsigned.
int32_t get_port_number(toka_node *node) {
    toka_node *g = enclosing(node, [](toka_node *n) {
        const nhandle *record = toka_nhandle_of(n);
        return record != nullptr && record->qm_port_number != 0;
    });
    return g != nullptr ? static_cast<int32_t>(toka_nhandle_of(g)->qm_port_number) : -1;
}

// 0 means adapter 0 and also that no numbered adapter group encloses the node.
int32_t get_qm_instance(toka_node *node) {
    toka_node *g = enclosing(node, [](toka_node *n) { return is_group_named(n, "Quilmar"); });
    return g != nullptr && instance_number(g) >= 0 ? instance_number(g) : 0;
}

int32_t get_phba_port_number(toka_node *node) {
    toka_node *g = enclosing(node, [](toka_node *n) {
        return is_group_named(n, "iSCSIPhysicalHBA") || is_group_named(n, "PortDiscoveryAndConfiguration") ||
               is_group_named(n, "NICPhysicalHBA");
    });
    if (g == nullptr) return 0;
    char text[TOKA_VALUE_LEN] = {};
    if (!read_property(g, "PortNumber", text)) return 0;
    int32_t value = 0;
    // Reads leading digits and stops at anything else, so N/A gives 0. The bound stops after nine
    // significant digits, at most 999999999, which still fits an int32_t.
    for (const char *c = text; *c >= '0' && *c <= '9' && value < 100000000; ++c)
        value = value * 10 + (*c - '0');
    return value;
}

// The full group name must match, so a node below NICLogicalHBA but outside a LogicalHBA gets 0.
int32_t get_domain_id(toka_node *node) {
    toka_node *g = enclosing(node, [](toka_node *n) { return is_group_named(n, "LogicalHBA"); });
    return g != nullptr && instance_number(g) >= 0 ? instance_number(g) : 0;
}

uint32_t get_port_bitmap(int32_t adapter, int32_t port) {
    if (adapter < 0 || adapter >= TOKA_MAX_ADAPTERS || port < 0 || port >= TOKA_MAX_PORTS)
        return TRANSPORT_NO_PHBA;
    const uint8_t bits = toka_glob.port_bitmap[adapter][port];
    // iSCSI is tested first, so it wins for a port with both bits set.
    if (bits & 1) return TRANSPORT_ISCSI;
    if (bits & 2) return TRANSPORT_NIC;
    return TRANSPORT_NO_PHBA;
}

void set_protocol(int32_t adapter, uint32_t protocol) {
    if (adapter < 0 || adapter >= TOKA_MAX_ADAPTERS || protocol < 1 || protocol > 3) return;
    // Protocols 1 to 3 take bits 0 to 2, and calls add up: 1 and then 3 leave the mask at 5.
    toka_glob.protocol_mask[adapter] |= static_cast<uint8_t>(1u << (protocol - 1));
}

// Finds the function with this PortNumber, trying iSCSI before NIC. Numbers are compared as text,
// so 01 does not match 1. In the callback false ends the search and true goes on; an unreadable
// PortNumber ends it with nullptr, even if a later function would match.
toka_node *get_valid_phba(toka_node *adapter, const char *port) {
    if (adapter == nullptr || port == nullptr) return nullptr;
    for (const char *kind : {"iSCSIPhysicalHBA", "NICPhysicalHBA"}) {
        toka_node *found = nullptr;
        bool unreadable = false;
        toka::backend::for_each_instance(adapter, kind, [&](toka_node *function) {
            char text[TOKA_VALUE_LEN] = {};
            if (!read_property(function, "PortNumber", text)) {
                unreadable = true;
                return false;
            }
            text[TOKA_VALUE_LEN - 1] = '\0';
            if (strcasecmp(text, port) != 0) return true;
            found = function;
            return false;
        });
        if (unreadable) return nullptr;
        if (found != nullptr) return found;
    }
    return nullptr;
}

// Bits are added and never cleared here, so those of an earlier run stay. The lookup returns one
// function per port, so a run sets at most one of the two bits.
void set_port_bitmap(void) {
    toka_node *root = get_node(0);
    toka::backend::for_each_instance(root, "Quilmar", [](toka_node *adapter) {
        const int32_t a = instance_number(adapter);
        if (a < 0 || a >= TOKA_MAX_ADAPTERS) return true;
        for (int32_t port = 0; port < TOKA_MAX_PORTS; ++port) {
            char text[8];
            snprintf(text, sizeof text, "%d", port);
            toka_node *function = get_valid_phba(adapter, text);
            if (is_group_named(function, "iSCSIPhysicalHBA")) toka_glob.port_bitmap[a][port] |= 1;
            if (is_group_named(function, "NICPhysicalHBA")) toka_glob.port_bitmap[a][port] |= 2;
        }
        return true;
    });
}

// Judges the adapter by its first iSCSI function, or its first NIC function if it has none. A
// missing function, PCI group or readable DeviceID also sets a status, so callers can simply
// return their failure.
uint32_t get_qm_type(toka_node *adapter) {
    toka_node *function = get_first_instance(adapter, "iSCSIPhysicalHBA");
    if (function == nullptr) function = get_first_instance(adapter, "NICPhysicalHBA");
    toka_node *pci = function != nullptr ? child_group(function, "PCI") : nullptr;
    char text[TOKA_VALUE_LEN] = {};
    uint32_t type = toka::pci::kQmTypeUnknown;
    bool known = pci != nullptr && read_property(pci, "DeviceID", text);
    if (known) known = toka::backend::device_id_generation(text, &type);
    if (!known) {
        toka_set_status(toka::status::ControllerTypeUnknown);
        return toka::pci::kQmTypeUnknown;
    }
    return type;
}

uint32_t TOKA_set_config_signature(uint32_t qm_port_number, int32_t adapter) {
    toka::fw::config_signature signature{};
    signature.view().put_u32(toka::config_signature::kSignature, toka::config_signature::kOwnSignature);
    return ioctl_set_config_sign(qm_port_number, signature, 0, 0, adapter);
}

uint32_t is_ncsi_required(toka_node *adapter) {
    char text[TOKA_VALUE_LEN] = {};
    if (adapter == nullptr || !read_property(adapter, "ActiveFirmwareVersion", text)) return 1;
    // Compared as version numbers, part by part: 10.2.0.0 is newer than 3.102.148.0.
    static constexpr uint32_t kThreshold[4] = {3, 102, 148, 0};
    const char *c = text;
    for (int part = 0; part < 4; ++part) {
        uint64_t value = 0;
        bool digits = false;
        for (; *c >= '0' && *c <= '9'; ++c) {
            digits = true;
            // The value stops growing once it reaches 32 bits' maximum, so a long run of digits
            // cannot wrap round to a small number.
            if (value < 0xFFFFFFFFull) value = value * 10 + static_cast<uint64_t>(*c - '0');
        }
        // Missing trailing parts count as 0; anything else that is no number counts as unreadable.
        if (!digits && !(*c == '\0' && part > 0)) return 1;
        if (value != kThreshold[part]) return value > kThreshold[part] ? 1 : 0;
        if (*c == '.') ++c;
    }
    return 0;
}

// Returns the number of logical HBAs from the controller attributes and writes the address texts
// the caller asked for; a null pointer skips one. On failure it returns 1 and leaves the texts
// untouched.
uint32_t get_lhba_count(toka_node *function, char bus[TOKA_VALUE_LEN], char device[TOKA_VALUE_LEN],
                        char pci_function[TOKA_VALUE_LEN], char port[TOKA_VALUE_LEN]) {
    const int32_t index = get_port_number(function);
    toka::fw::cntr_attribs attributes{};
    if (index < 0 ||
        ioctl_fetch_controller_attribs(static_cast<uint32_t>(index), attributes, 0, 0, TRANSPORT_ISCSI) != 0)
        return 1;
    toka::codec::View a = attributes.view();
    namespace ca = toka::cntr_attribs;
    if (bus != nullptr) snprintf(bus, TOKA_VALUE_LEN, "%d", a.u8(ca::kPciBus));
    if (device != nullptr) snprintf(device, TOKA_VALUE_LEN, "%d", a.u8(ca::kPciDevice));
    if (pci_function != nullptr) snprintf(pci_function, TOKA_VALUE_LEN, "%d", a.u8(ca::kPciFunction));
    if (port != nullptr) snprintf(port, TOKA_VALUE_LEN, "%d", a.u8(ca::kPort));
    return a.u8(ca::kLogicalHbas);
}

}  // extern "C"
