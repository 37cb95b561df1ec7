// The simulated host's state file, which a host reads from its root at every start: outside input as
// much as any file a user hands the library. No file may crash the reader, and a file it accepts must be
// written again as it reads back: applied to the host, written, read by a second host and written again,
// the two texts are the same. Its records merge with the ones written from them without harm, and the
// adapters then power on from what was read.
//
// Input: the first byte picks the form. Even: the file as it stands (frame, version, checksums and the
// batches appended after the first part are checked like the records). Odd: the lines of a file's first
// part, framed with the version line and their own correct checksum, so that the records themselves are
// reached.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "sim/state.h"

namespace {

// A broken promise aborts, so the fuzzer keeps the input (and a test that runs the seeds fails).
void check(bool holds, const char *what) {
    if (holds) return;
    std::fprintf(stderr, "sim_state_fuzz: %s\n", what);
    std::abort();
}

// A host with an adapter of every generation, its lazily built parts made.
const toka::sim::Host &base() {
    static const toka::sim::Host host = [] {
        toka::sim::Simulator s;
        s.load("mixed");
        toka::sim::settle_state(s.host());
        return s.host();
    }();
    return host;
}

std::string framed(const std::string &lines) {
    std::string text = "toka-sim-state 2\n" + lines;
    if (!text.empty() && text.back() != '\n') text += '\n';
    char line[32];
    std::snprintf(line, sizeof line, "checksum %08lx\n",
                  crc32(0L, reinterpret_cast<const Bytef *>(text.data()), static_cast<uInt>(text.size())));
    return text + line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::string file = (data[0] & 1) != 0 ? framed(input) : input;

    toka::sim::Host host = base();
    std::vector<std::string> carried;
    std::string problem;
    if (!toka::sim::apply_state(host, file, &carried, &problem)) {
        check(!problem.empty(), "a refused file without a reason");
        return 0;
    }
    toka::sim::settle_state(host);
    const std::string written = toka::sim::render_state(host, carried);

    toka::sim::Host again = base();
    std::vector<std::string> carried_again;
    check(toka::sim::apply_state(again, written, &carried_again, &problem),
          "a file the simulator wrote is refused");
    toka::sim::settle_state(again);
    check(toka::sim::render_state(again, carried_again) == written, "a file read back is written otherwise");
    // A record another process changed too is merged setting by setting: whatever the records hold, the
    // merge of this file's record with the one written from it (either side the base) is one a host
    // takes or refuses whole.
    toka::sim::StateRecords records, rewritten;
    size_t good_end = 0;
    if (toka::sim::read_records(file, records, &good_end, &problem) &&
        toka::sim::read_records(written, rewritten, &good_end, &problem)) {
        for (const auto &[key, r] : records.by_key) {
            const auto other = rewritten.by_key.find(key);
            if (other == rewritten.by_key.end()) continue;
            for (const std::string &merged :
                 {toka::sim::merge_record(other->second.text, r.text, other->second.text),
                  toka::sim::merge_record(r.text, other->second.text, r.text)}) {
                toka::sim::Host merged_host = again;
                toka::sim::apply_record(merged_host, key, &merged);
            }
        }
    }
    toka::sim::power_on(host);
    return 0;
}
