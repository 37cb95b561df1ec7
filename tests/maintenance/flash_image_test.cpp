// The image reader on files in memory: generation detection, the directory scan and the entry search.
#include "maintenance/flash_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "firmware/pci_ids.h"
#include "maintenance/images.h"

namespace toka::test {
namespace {

using maintenance::detect_image;

// The result is cut to the fixed 128-byte header by default. The build character sits at byte 72
// and the support byte at 96, so a size of 80 keeps the first and loses the second.
Bytes header(char build, uint8_t support, size_t size = 128) {
    WbkSpec s;
    s.build = build;
    s.asic_support = support;
    Bytes b = wbk_image(s);
    b.resize(size);
    return b;
}

TEST(ImageKind, GenerationAndFlashType) {
    // Generation 65535 means the file does not suit the adapter, and flash_type then stays 0. The
    // 80-byte row has lost its 0x10 support byte, so it gets type 3 where the full header gets 4.
    struct Row {
        const char *name;
        Bytes file;
        uint32_t adapter, generation, flash_type;
    } rows[] = {
        {"QM3 0x10", header('3', 0x10), pci::kQmTypeQM3, 3, 4},
        {"QM3 0x11", header('3', 0x11), pci::kQmTypeQM3, 3, 11},
        {"QM3 0x20", header('3', 0x20), pci::kQmTypeQM3, 3, 3},
        {"Ferrox 0x20", header('4', 0x20), pci::kQmTypeFerrox, 5, 0x20},
        {"Ferrox 0x12 leaves the type", header('4', 0x12), pci::kQmTypeFerrox, 5, 0},
        {"QM3 file on a QM2 adapter", header('3', 0x10), pci::kQmTypeQM2, 65535, 0},
        {"QM2 file on a QM2 adapter", header('2', 0), pci::kQmTypeQM2, 2, 0},
        {"QM2 file elsewhere", header('2', 0), pci::kQmTypeQM3, 65535, 0},
        {"short file read as padded", header('3', 0x10, 80), pci::kQmTypeQM3, 3, 3},
        {"no signature", Bytes(128, 'x'), pci::kQmTypeQM3, 65535, 0},
        {"empty", Bytes{}, pci::kQmTypeFerrox, 65535, 0},
    };
    for (const Row &row : rows) {
        const maintenance::ImageKind k = detect_image(row.file.data(), row.file.size(), row.adapter);
        EXPECT_EQ(k.generation, row.generation) << row.name;
        EXPECT_EQ(k.flash_type, row.flash_type) << row.name;
    }
}

// The grid is counted from the start offset passed in, not from the start of the file. From base
// the directory is 64 bytes away, two steps of 32; from base + 8 it is 56 away, which the scan
// steps over.
TEST(ImageDirectory, FoundOnlyAtMultiplesOf32WithTheWholeDirectoryInside) {
    WbkSpec s;
    s.directory_at = 64;
    Bytes file = wbk_image(s);
    const uint64_t base = image_base(s);
    uint64_t at = 0;
    ASSERT_TRUE(maintenance::find_directory(file.data(), file.size(), base, 2240, &at));
    EXPECT_EQ(at, base + 64);
    EXPECT_FALSE(maintenance::find_directory(file.data(), file.size(), base + 8, 2240, &at))
        << "8 bytes off the grid";
    // This keeps 2239 of the directory's 2240 bytes, and the push_back below supplies the last
    // one.
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(base + 64 + 2239));
    EXPECT_FALSE(maintenance::find_directory(cut.data(), cut.size(), base, 2240, &at)) << "one byte short";
    cut.push_back(0);
    EXPECT_TRUE(maintenance::find_directory(cut.data(), cut.size(), base, 2240, &at)) << "exactly inside";
}

TEST(ImageDirectory, TheFirstEntryOfATypeIsReported) {
    WbkSpec s;
    s.entries = {{0x20, 1, 4}, {0xA0, 2, 4}, {0xA0, 3, 4}};
    Bytes file = wbk_image(s);
    const uint8_t *dir = file.data() + image_base(s);
    // The index starts at 99 so that a call which returns true without storing a position is
    // caught.
    uint32_t index = 99;
    ASSERT_TRUE(maintenance::is_comp_in_wbk(dir, 2240, 0xA0, &index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(maintenance::is_comp_in_wbk(dir, 2240, 0xB0, &index));
}

// Two of the three ids are 1, which gives two passes over a single list of steps. With three ids
// the base is 128 + 3 * 48 = 272, so the step's offset in the file is 272 + 0x1000 = 4368.
TEST(ImagePlan, EveryImageWithIdOneFlashesTheDirectoryOnce) {
    WbkSpec s;
    s.build = '4';
    s.asic_support = 0x20;
    s.image_ids = {1, 2, 1};
    s.entries = {{0xD1, 0x1000, 0x100}};
    const Bytes file = wbk_image(s);
    maintenance::FlashPlan plan;
    ASSERT_EQ(maintenance::read_image(file.data(), file.size(), pci::kQmTypeFerrox, 0x10, {}, &plan), 0u);
    EXPECT_EQ(plan.passes, 2u);
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_EQ(plan.steps[0].optype, 19u);
    EXPECT_EQ(plan.steps[0].file_offset, image_base(s) + 0x1000);

    // A file without id 1 is still read successfully. The plan is reused from above, so 0 here
    // also shows that read_image replaces the earlier count of 2.
    s.image_ids = {2};
    const Bytes none = wbk_image(s);
    ASSERT_EQ(maintenance::read_image(none.data(), none.size(), pci::kQmTypeFerrox, 0x10, {}, &plan), 0u);
    EXPECT_EQ(plan.passes, 0u) << "no image to flash";
}

}  // namespace
}  // namespace toka::test
