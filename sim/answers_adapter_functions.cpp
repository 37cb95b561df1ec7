// The legacy function-configuration lists (81 reads, 82 writes; version 0 get_qm_conf, version 1
// get_qm_conf_V1) and the firmware configuration with each function's function_caps.
#include <algorithm>
#include <cstring>

#include "firmware/codec.h"
#include "sim/answers.h"
#include "sim/answers_adapter.h"

namespace toka::sim {

namespace {

using codec::View;

std::vector<uint8_t> &list_of(Command &c) {
    FunctionState &fs = adapter_model(*c.adapter).functions;
    return c.header.version == 1 ? fs.qm_conf_v1 : fs.qm_conf;
}

Answer read_list(Command &c) {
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
    std::memcpy(list.data(), c.payload.data(), list.size());
    return {};
}

// fw_config: the ASIC revision at 4, function_caps at 120 (bit 6: no SR-IOV state for the function).
Answer firmware_configuration(Command &c) {
    constexpr uint32_t kSize = 156;
    if (!fits(c, kSize)) return too_short(kSize);
    View r(c.payload.data(), kSize);
    r.fill(0, 0, kSize);
    r.put_u8(4, static_cast<uint8_t>(c.adapter->generation));
    const std::vector<uint8_t> &na = adapter_model(*c.adapter).functions.sriov_not_applicable;
    if (std::find(na.begin(), na.end(), c.function->function) != na.end()) r.put_u32(120, 1u << 6);
    return {};
}

}  // namespace

void install_adapter_function_answers(Simulator &sim) {
    sim.answer(1, 0x51, kAnyVersion, read_list);
    sim.answer(1, 0x52, kAnyVersion, write_list);
    sim.answer(1, 0x3A, kAnyVersion, firmware_configuration);
}

}  // namespace toka::sim
