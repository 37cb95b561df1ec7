// The legacy list readers over reply bytes as the firmware or driver might send them: get_qm_conf,
// get_qm_conf_V1, the older profile list and the virtual-function table, each read in a buffer of its
// own size, so every visited record must lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapter/function_records.h"

namespace {

std::vector<uint8_t> sized(const uint8_t *data, size_t size, size_t length) {
    std::vector<uint8_t> b(length, 0);
    std::memcpy(b.data(), data, size < length ? size : length);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace toka;
    size_t sum = 0;
    for (const legacy::ListLayout *l : {&legacy::kQmConf, &legacy::kQmConfV1}) {
        std::vector<uint8_t> b = sized(data, size, l->size);
        codec::View list(b.data(), b.size());
        legacy::walk_list(list, *l, [&](size_t i, codec::View r) {
            if (legacy::record_offset(*l, i) + l->stride > b.size()) __builtin_trap();
            sum += r.u8(legacy::kPfNumber) + r.u8(legacy::kPfType) + r.u8(legacy::kSriovState);
            if (l == &legacy::kQmConf && i <= legacy::kLastMacRecord) {
                uint8_t mac[6];
                list.get_bytes(legacy::iscsi_mac_offset(i), mac, sizeof mac);
                sum += mac[5];
            }
            return true;
        });
    }
    std::vector<uint8_t> older = sized(data, size, legacy::kOlderListSize);
    codec::View o(older.data(), older.size());
    if (legacy::older_is_list(o)) {
        legacy::walk_older(o, [&](size_t i, codec::View d) {
            if (4 + legacy::kOlderStride * (i + 1) > older.size()) __builtin_trap();
            sum += d.u16(legacy::older::kPfNumber) + d.u8(legacy::older::kSriovState);
            return true;
        });
    }
    return sum == 0xFFFFFFFF ? 1 : 0;
}
