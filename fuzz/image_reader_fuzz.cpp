// The firmware image reader over arbitrary files: the first byte picks the adapter's generation, the
// second its ASIC revision, the third the adapter facts; the rest is the file. A plan lies wholly inside
// the file, every slot holds at least its CRC word, and a refusal leaves no plan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "firmware/pci_ids.h"
#include "maintenance/flash_image.h"

namespace image_reader_fuzz {

constexpr uint32_t kGenerations[] = {toka::pci::kQmTypeQM2, toka::pci::kQmTypeQM3, toka::pci::kQmTypeFerrox,
                                     toka::pci::kQmTypeVondrel};

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace image_reader_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace image_reader_fuzz;
    if (size < 3) return 0;
    const uint32_t generation = kGenerations[data[0] % 4];
    const uint8_t revision = data[1];
    toka::maintenance::AdapterFacts facts;
    facts.ncsi_required = data[2] & 1;
    facts.phy_required = data[2] & 2;
    facts.ferrox_plain = data[2] & 4;
    facts.boot_code_checked = data[2] & 8;
    const uint8_t *file = data + 3;
    const size_t length = size - 3;

    toka::maintenance::FlashPlan plan;
    const uint32_t result = toka::maintenance::read_image(file, length, generation, revision, facts, &plan);
    if (result != 0) {
        check(plan.steps.empty() && plan.passes == 0);
        return 0;
    }
    check(plan.generation == generation);
    for (const toka::maintenance::FlashStep &step : plan.steps) {
        check(step.size >= 4);
        check(step.file_offset <= length && step.size <= length - step.file_offset);
        // The CRC word is the slot's last word as the file holds it.
        const uint8_t *w = file + step.file_offset + step.size - 4;
        check(step.file_crc ==
              (uint32_t{w[0]} | uint32_t{w[1]} << 8 | uint32_t{w[2]} << 16 | uint32_t{w[3]} << 24));
    }
    return 0;
}
