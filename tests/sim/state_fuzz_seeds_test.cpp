// The fuzz target of the state file runs over its seed corpus, so the seeds stay valid inputs and the
// target's own checks hold on every ordinary build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define LLVMFuzzerTestOneInput sim_state_fuzz_one
#include "fuzz/sim_state_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace toka::test {
namespace {

TEST(StateFuzzSeeds, EverySeedRunsThroughTheTarget) {
    const std::string here = __FILE__;
    const std::filesystem::path corpus = here.substr(0, here.rfind("/tests/")) + "/fuzz/corpus/sim_state";
    size_t seeds = 0;
    for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        EXPECT_EQ(sim_state_fuzz_one(bytes.data(), bytes.size()), 0) << entry.path();
        ++seeds;
    }
    EXPECT_GE(seeds, 4u);

    // The seed of a whole file is a file a host writes and reads.
    std::ifstream in(corpus / "whole_mixed_host", std::ios::binary);
    const std::string seed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(seed.empty());
    sim::Host host = base();
    std::vector<std::string> carried;
    std::string problem;
    EXPECT_TRUE(sim::apply_state(host, seed.substr(1), &carried, &problem)) << problem;
}

}  // namespace
}  // namespace toka::test
