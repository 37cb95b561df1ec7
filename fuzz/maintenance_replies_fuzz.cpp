// Maintenance replies: the simulated QM3 adapter answers as usual, and the input then changes bytes of
// what the driver hands back during one maintenance job: a core dump (its components, segment lists and
// segment data), the FAT data, the ARM log (string table and entries), a firmware CLI answer, or the
// trace configuration block behind the extended-trace groups. No reply may crash the library, make it
// keep memory or devices after TOKA_exit, leave an unterminated value or status text, or make it write
// outside the output it was asked for.
//
// Input: one byte choosing the job and its variant, then records of five bytes: u16 request number
// (counted from 0 from the start of the job), u16 byte offset (modulo the buffer's length), the byte's
// new value.
#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"
#include "toka/toka.h"

namespace {

void fill(toka::sim::Adapter &adapter) {
    adapter.fat.assign(3000, 0);
    for (size_t i = 0; i < adapter.fat.size(); ++i) adapter.fat[i] = static_cast<uint8_t>(i * 7);
    adapter.maintenance.coredump.cli["ps"] = "task list\n";
    auto &logs = adapter.maintenance.logs;
    logs.string_table.assign(700, 'S');
    logs.ram_log.assign(64 * 12, 0x11);
    logs.flash_log.assign(64 * 3, 0x22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    toka::fuzz::Input in(data, size);
    const uint8_t job = in.byte();
    const std::vector<toka::fuzz::ReplyMutator::Change> changes = toka::fuzz::read_changes(in);

    toka::fuzz::Session session("qm3", &changes);
    if (session.init_result() != 0) return 0;
    fill(session.sim().host().adapters.at(0));
    session.mutator()->restart();
    static const char *const kDumpKinds[] = {"live", "Dead", "Test", "Test live", "Test Dead"};
    static const char *const kArmModes[] = {"RAM", "DDR", "FLASH"};
    switch (job % 5) {
        case 0:
            if ((job >> 3) % 6 == 5)
                toka::fuzz::run_action("Quilmar0", "RetrieveTrivantaCoreDump", {"/scratch/core.bin"});
            else
                toka::fuzz::run_action("Quilmar0", "RetrieveTrivantaCoreDump",
                                       {"/scratch/core.bin", kDumpKinds[(job >> 3) % 6 % 5]});
            break;
        case 1:
            toka::fuzz::run_action("Quilmar0/FATData", "RetrieveFATData", {"/scratch/fat.bin"});
            break;
        case 2:
            toka::fuzz::run_action("Quilmar0/ExtFATData", "RetrieveARMLog",
                                   {"/scratch/arm.log", kArmModes[(job >> 3) % 3]});
            break;
        case 3:
            toka::fuzz::run_action("Quilmar0", "RetrieveFwCliData",
                                   {"/scratch/cli.txt", (job & 8) != 0 ? "ps" : "nonsense"});
            break;
        case 4:
            toka::fuzz::read_properties_below("Quilmar0/ExtFATData");
            break;
    }
    return 0;
}
