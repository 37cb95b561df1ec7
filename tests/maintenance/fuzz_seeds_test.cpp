// The fuzz targets of the maintenance readers run over their seed corpora, so the seeds stay valid
// inputs and the targets' own checks hold on every ordinary build.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define LLVMFuzzerTestOneInput image_reader_fuzz_one
#include "fuzz/image_reader_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput object_file_fuzz_one
#include "fuzz/object_file_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput event_log_fuzz_one
#include "fuzz/event_log_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace toka::test {
namespace {

using Target = int (*)(const uint8_t *, size_t);

std::string corpus_dir(const std::string &name) {
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/")) + "/fuzz/corpus/" + name;
}

// Runs the target over every seed; returns how many there were.
size_t run_corpus(const std::string &name, Target target) {
    size_t seeds = 0;
    DIR *d = ::opendir(corpus_dir(name).c_str());
    if (d == nullptr) return 0;
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(corpus_dir(name) + "/" + e->d_name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        EXPECT_EQ(target(bytes.data(), bytes.size()), 0) << e->d_name;
        ++seeds;
    }
    ::closedir(d);
    return seeds;
}

TEST(MaintenanceFuzzSeeds, ImageReader) {
    EXPECT_GT(run_corpus("image_reader", image_reader_fuzz_one), 0u);
}

TEST(MaintenanceFuzzSeeds, ObjectFile) {
    EXPECT_GT(run_corpus("object_file", object_file_fuzz_one), 0u);
}

TEST(MaintenanceFuzzSeeds, EventLog) {
    EXPECT_GT(run_corpus("event_log", event_log_fuzz_one), 0u);
}

}  // namespace
}  // namespace toka::test
