/*
 * Imitates the host's virtual-function command against the simulator's adapters. Each run is
 * recorded first, then a scripted refusal or failure may end it, and only then are the arguments
 * parsed. Settings are gathered in a copy of the entry and stored together once every pair has
 * been accepted.
 */
#include "sim/vf_commands.h"

#include <cstdlib>

#include "sim/model_adapter.h"

namespace toka::sim {

namespace {

// Takes digits only, so signs and spaces fail. A value too large for strtoul comes back as
// ULONG_MAX and exceeds max.
bool number(const std::string &text, unsigned long max, unsigned long *out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::strtoul(text.c_str(), nullptr, 10);
    return *out <= max;
}

// The trailing %c must find nothing: six octets give 6 conversions, while one extra character
// makes 7 and is refused.
bool mac(const std::string &text, std::array<uint8_t, 6> *out) {
    unsigned v[6];
    char tail;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) (*out)[i] = static_cast<uint8_t>(v[i]);
    return true;
}

}  // namespace

int VfCommands::run(const std::vector<std::string> &argv, host::CommandResult &result) {
    runs_.push_back(argv);
    result = {};
    if (refuse_start_) return -1;
    result.exit_code = 1;
    if (failures_ > 0) {
        --failures_;
        result.exit_code = exit_code_;
        return 0;
    }
    // Eight words is the shortest form: ip link set IF vf N plus one key and its value.
    if (argv.size() < 8 || argv[0] != "ip" || argv[1] != "link" || argv[2] != "set" || argv[4] != "vf")
        return 0;
    unsigned long vf = 0;
    if (!number(argv[5], 63, &vf)) return 0;
    for (Adapter &a : sim_.host().adapters) {
        for (Function &f : a.functions) {
            if (f.kind != Kind::Nic || f.ifname != argv[3]) continue;
            std::vector<VfEntry> &vfs = adapter_model(a).functions.vfs[f.function];
            uint8_t table[976] = {};
            put_vf_table(a, f, table, sizeof table);  // makes the entries on first use
            if (vf >= vfs.size()) return 0;
            VfEntry &e = vfs[vf];
            VfEntry next = e;
            for (size_t i = 6; i + 1 < argv.size(); i += 2) {
                unsigned long n = 0;
                if (argv[i] == "mac" && mac(argv[i + 1], &next.mac)) continue;
                if (argv[i] == "vlan" && number(argv[i + 1], 4094, &n)) {
                    next.vlan = static_cast<uint16_t>(n);
                    continue;
                }
                if (argv[i] == "rate" && number(argv[i + 1], 100000, &n)) {
                    // Stored in tens: 2500 becomes 250, and the top value 100000 becomes 10000,
                    // which fits 16 bits.
                    next.qos = static_cast<uint16_t>(n / 10);
                    continue;
                }
                return 0;
            }
            e = next;
            result.exit_code = 0;
            return 0;
        }
    }
    return 0;
}

}  // namespace toka::sim
