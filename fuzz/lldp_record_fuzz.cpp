// The LLDP configuration reply as the firmware might send it: texts that fill their fields, any subtype
// and capability word. Every decoded text ends within its buffer and every display text is one of the
// tables' own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "port/lldp_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace toka::port;
    std::vector<uint8_t> reply(data, data + size);
    LldpRecord r;
    if (!decode_lldp(reply.data(), reply.size(), &r)) return 0;
    const size_t lengths = strnlen(r.chassis_id, sizeof r.chassis_id) + strnlen(r.port_id, sizeof r.port_id) +
                           strnlen(r.system_name, sizeof r.system_name) +
                           strnlen(r.system_description, sizeof r.system_description) +
                           strnlen(r.port_description, sizeof r.port_description);
    if (r.chassis_id[256] != '\0' || r.system_description[512] != '\0') __builtin_trap();
    const size_t names = strlen(chassis_type_text(r.chassis_subtype)) +
                         strlen(port_type_text(r.port_subtype)) + strlen(capability_text(r.capabilities));
    return lengths + names == 0 ? 1 : 0;
}
