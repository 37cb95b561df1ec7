// Profile replies as a port's channels read them: the input is the reply every profile read gets, and
// the channels of the first port are read, edited and rebuilt from it. No reply may make a read or an
// edit leave its buffers, hang on a descriptor without length, or send anything but one whole descriptor
// of the channel's type in a 184-byte request.
#include <cstring>
#include <vector>

#include "backend/tree_helpers.h"
#include "engine/node.h"
#include "engine/tree.h"
#include "port/handlers.h"
#include "sim/model_adapter.h"
#include "support/harness.h"
#include "toka/toka.h"

namespace {

toka_node *first_port_channels() {
    for (int32_t tag : toka::fuzz::tags_of_kind(NODE_GROUP)) {
        toka_node *g = get_node(tag);
        if (g != nullptr && g->name != nullptr && std::strcmp(g->name, "ChannelManagement") == 0 &&
            g->parent != nullptr && g->parent->name != nullptr &&
            std::strcmp(g->parent->name, "PortDiscoveryAndConfiguration") == 0)
            return g;
    }
    return nullptr;
}

void check_edits(toka::sim::Simulator &sim) {
    for (const auto &c : sim.commands(1, 0xA5)) {
        const std::vector<uint8_t> &p = c.payload;
        toka::fuzz::check(p.size() == 184, "an edit of another length");
        toka::fuzz::check(p[4] == 1 && p[5] == 0 && p[6] == 0 && p[7] == 0, "an edit of more than one");
        toka::fuzz::check(p[8] >= 0x51 && p[8] <= 0x53 && p[9] == 88, "an edit of another descriptor");
        for (size_t i = 96; i < p.size(); ++i) toka::fuzz::check(p[i] == 0, "bytes past the descriptor");
    }
    sim.clear_journal();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Session session("qm3");
    if (session.init_result() != 0) return 0;
    toka::sim::Simulator &sim = session.sim();
    toka_node *cm = first_port_channels();
    if (cm == nullptr) toka::fuzz::fail("no ChannelManagement group");
    // The channels stand as the default profile made them; every read from now on gets the input.
    toka::sim::adapter_model(sim.host().adapters[0]).profile.raw_reply =
        std::vector<uint8_t>(data, data + size);
    sim.set_journaling(true);
    for (toka_node *ch = get_first_instance(cm, "Channel"); ch != nullptr;
         ch = toka::backend::next_instance(ch)) {
        char value[TOKA_VALUE_LEN] = {};
        for (const char *name : {"MinBandWidth", "LogicalLinkState", "LPVID", "OuterVLANID"})
            internal_get_property(ch, name, value);
        toka_node *link = internal_get_node(ch, "LogicalLinkState", NODE_PROPERTY);
        char state[TOKA_VALUE_LEN] = "Disabled";
        if (link != nullptr) handle_LogicalLinkState(link, state, 1);
        char params[6][256] = {"10", "20"};
        do_ConfigureQoS(ch, ch, params);
        check_edits(sim);
    }
    group_Quilmar_PortDiscoveryAndConfiguration_ChannelManagement(cm);
    return 0;
}
