// Session replies: a Ferrox adapter whose first function holds boot sessions to a target of its own
// list, started with the replies changed as the input says. The start-up brings the sessions in, then
// every property of the tree is read and each session's iSCSIBoot cleared, which reads the session
// records, the active list, the session attributes in batches and the boot-target region. No reply may
// crash the library, make it keep memory or devices after TOKA_exit, or leave an unterminated value.
//
// Input: records of five bytes: u16 request number (counted from 0 over every driver request of the
// run, both start-ups included), u16 byte offset (modulo the buffer's length), the byte's new value.
#include <cstring>
#include <string>

#include "engine/node.h"
#include "engine/tree.h"
#include "sim/sim.h"
#include "support/harness.h"
#include "toka/toka.h"

namespace {

void give_sessions(toka::sim::Simulator &sim) {
    for (toka::sim::Function &f : sim.host().adapters.at(0).functions) {
        if (f.kind != toka::sim::Kind::Iscsi) continue;
        toka::sim::KnownTarget t;
        t.id = 0x100;
        t.name = "iqn.2001-05.com.example:boot";
        toka::sim::TargetPortal portal;
        portal.address = toka::sim::ipv4(10, 4, 4, 4);
        t.portals.push_back(portal);
        f.initiator.targets.push_back(t);
        for (uint16_t n = 0; n < 3; ++n) {
            toka::sim::Session s;
            s.handle = 0x2000u + n;
            s.connection_handle = 0xA000u + n;
            s.target = t.name;
            s.initiator = f.initiator.name;
            s.isid = n;
            s.flags = 0x100;
            s.state = n == 0 ? 0x01 : 0x20;
            s.destination = portal.address;
            s.alias = "boot";
            f.initiator.sessions.push_back(s);
        }
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Input in(data, size);
    const std::vector<toka::fuzz::ReplyMutator::Change> changes = toka::fuzz::read_changes(in);

    toka::fuzz::Session session("ferrox", &changes);
    give_sessions(session.sim());
    TOKA_exit();
    if (TOKA_init() != 0) return 0;
    for (int32_t tag : toka::fuzz::tags_of_kind(NODE_PROPERTY)) {
        const toka_node *property = get_node(tag);
        // An earlier read may have rebuilt the tree: the tags of the old one then name other nodes.
        if (property == nullptr || property->kind != NODE_PROPERTY) continue;
        char value[TOKA_VALUE_LEN];
        std::memset(value, 0x5A, sizeof value);
        const uint32_t group = static_cast<uint32_t>(property->parent->tag);
        // Taken before the read: the read itself may rebuild the tree and free the node.
        const bool boot = std::strcmp(property->name, "iSCSIBoot") == 0;
        if (TOKA_get_property_val(group, tag, value, sizeof value) != 0) continue;
        toka::fuzz::check(std::memchr(value, '\0', sizeof value) != nullptr, "a value read without its end");
        if (boot) {
            char cleared[] = "False";
            TOKA_set_property_val(group, tag, cleared, sizeof cleared);
        }
    }
    return 0;
}
