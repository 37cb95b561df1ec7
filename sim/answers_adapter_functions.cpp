// The legacy function-configuration lists (81 reads, 82 writes; version 0 get_qm_conf, version 1
// get_qm_conf_V1).
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_adapter.h"

namespace toka::sim {

namespace {

using codec::View;

// Returns a reference into the adapter's model, so writes last for later reads; any version but 1
// gets qm_conf.
std::vector<uint8_t> &list_of(Command &c) {
    FunctionState &fs = adapter_model(*c.adapter).functions;
    return c.header.version == 1 ? fs.qm_conf_v1 : fs.qm_conf;
}

Answer read_list(Command &c) {
    // Tested before the size, so an adapter without these lists refuses even a short payload.
    if (!adapter_model(*c.adapter).functions.legacy_lists) return {1, 30, std::nullopt};
    std::vector<uint8_t> &list = list_of(c);
    if (!fits(c, list.size())) return too_short(static_cast<uint32_t>(list.size()));
    std::memcpy(c.payload.data(), list.data(), list.size());
    return {};
}

Answer write_list(Command &c) {
    if (!adapter_model(*c.adapter).functions.legacy_lists) return {1, 30, std::nullopt};
    std::vector<uint8_t> &list = list_of(c);
    if (!fits(c, list.size())) return too_short(static_cast<uint32_t>(list.size()));
    // The stored list keeps its size: of a 600-byte payload for a 512-byte list, the last 88 bytes
    // are ignored.
    std::memcpy(list.data(), c.payload.data(), list.size());
    return {};
}

}  // namespace

void install_adapter_function_answers(Simulator &sim) {
    // Both take any version because list_of picks the list.
    sim.answer(1, 0x51, kAnyVersion, read_list);
    sim.answer(1, 0x52, kAnyVersion, write_list);
}

}  // namespace toka::sim
