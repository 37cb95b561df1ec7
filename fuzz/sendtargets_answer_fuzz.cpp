// SendTargets answers: a discovery portal of the simulated adapter answers with the input's bytes, and
// the library discovers through it on a Ferrox adapter. No answer may crash the library, keep memory or
// devices after TOKA_exit, put a target name with a comma or line break into the tree, or leave a
// savetgt.txt record of other than 22 fields.
//
// Input: the answer's bytes (at most the 64,000 of the SendTargets buffer).
#include <cstring>
#include <fstream>
#include <string>

#include "support/harness.h"
#include "toka/toka.h"

namespace {

uint32_t tag_of(uint32_t parent, const char *name) {
    uint32_t tag = 0;
    return TOKA_get_node_tag(static_cast<int32_t>(parent), name, &tag, 0) == 0 ? tag : 0xFFFFFFFFu;
}

uint32_t run(uint32_t group, const char *action, const char *first, const char *second) {
    char block[6][256];
    std::memset(block, 0, sizeof block);
    for (auto &slot : block) slot[0] = static_cast<char>(0xFF);
    if (first) std::strcpy(block[0], first);
    if (second) std::strcpy(block[1], second);
    return TOKA_do_action(group, static_cast<int32_t>(tag_of(group, action)), block, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64000) return 0;
    toka::fuzz::Session session("ferrox");
    if (session.init_result() != 0) return 0;
    for (toka::sim::Function &f : session.sim().host().adapters.at(0).functions) {
        if (f.kind != toka::sim::Kind::Iscsi) continue;
        toka::sim::SendTargetsPortal &p = f.sendtargets.portals.emplace_back();
        p.address = toka::sim::ipv4(10, 7, 7, 1);
        p.raw_answer = std::vector<uint8_t>(data, data + size);
        break;
    }
    const uint32_t lhba = tag_of(tag_of(tag_of(0, "Quilmar0"), "iSCSIPhysicalHBA0"), "LogicalHBA0");
    const uint32_t discovery = tag_of(lhba, "Discovery");
    if (run(discovery, "AddSendTargetPortal", "10.7.7.1", "3260") != 0) return 0;
    run(tag_of(discovery, "SendTargetPortal0"), "DiscoverTargets", nullptr, nullptr);

    uint32_t instances[256], count = 0;
    TOKA_get_valid_instances(static_cast<int32_t>(lhba), "Target", instances, &count);
    for (uint32_t i = 0; i < count && i < 256; ++i) {
        const std::string name = "Target" + std::to_string(instances[i]);
        const uint32_t target = tag_of(lhba, name.c_str());
        char value[256] = {};
        if (TOKA_get_property_val(target, static_cast<int32_t>(tag_of(target, "TargetISCSIName")), value,
                                  sizeof value) != 0)
            continue;
        toka::fuzz::check(std::strpbrk(value, ",\r\n") == nullptr, "a target name that breaks a record");
    }
    std::ifstream saved(toka::fuzz::host_root() + "/scratch/Tarvek/savetgt.txt");
    for (std::string line; std::getline(saved, line);) {
        size_t commas = 0;
        for (char c : line) commas += c == ',';
        toka::fuzz::check(commas == 21, "a saved target record of other than 22 fields");
    }
    return 0;
}
