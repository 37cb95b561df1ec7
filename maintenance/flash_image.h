// The firmware image reader: what a WBK file of a QM2, QM3 or Ferrox adapter holds and in which order
// its components go to the flash.
//
// The reader works on the file's bytes in memory, read once, so the bytes it validates are the bytes
// that are flashed. Every header, the directory and every planned slot is checked against the file in
// 64-bit arithmetic before a single command is sent: a plan either lies wholly inside the file or is
// not made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace toka::maintenance {

// How a component's pieces carry their flash offset: the same offset on every piece, or the
// component's offset advanced by the bytes already sent.
enum class FlashMethod : uint8_t { Plain, Offset };

// What is asked of the adapter before a component is flashed.
enum class FlashCheck : uint8_t {
    None,
    // QM2 boot code: flashed unless the adapter reports the file's CRC word.
    BootCode,
    // Ferrox component with its own operation type: skipped when the adapter reports the file's CRC
    // word; a report status 2 or 3 asks for a second download.
    Crc,
};

// What a failure of the component does to the update.
enum class FlashFailure : uint8_t {
    Stop,      // the update stops with this failure
    PhyBusy,   // QM3 PHY firmware: firmware status 2 or 3 is passed over, others stop
    Continue,  // Ferrox component mapped from its image type: the walk goes on, the update fails
};

struct FlashStep {
    uint32_t optype = 0;
    FlashMethod method = FlashMethod::Plain;
    uint32_t flash_offset = 0;  // the request's data offset
    uint64_t file_offset = 0;   // where the slot starts in the file
    uint32_t size = 0;          // the slot's length, at least 4 (its last word is the CRC word)
    FlashCheck check = FlashCheck::None;
    uint32_t report_offset = 0;  // the flash offset the check asks about
    uint32_t file_crc = 0;       // the slot's last word in the file
    FlashFailure failure = FlashFailure::Stop;
};

struct FlashPlan {
    uint32_t generation = 0;  // qm_type of the file
    // How often the steps run: a QM3 or Ferrox file flashes its directory once per image header whose
    // image id is 1, a QM2 file once.
    uint32_t passes = 0;
    std::vector<FlashStep> steps;
};

// What the reader needs to know of the adapter besides its generation and revision.
struct AdapterFacts {
    bool ncsi_required = false;     // QM3: the NC-SI component (operation type 13) is flashed
    bool phy_required = false;      // QM3: the PHY component (operation type 99) is flashed
    bool ferrox_plain = false;      // Ferrox: the active firmware takes components by their own type
    bool boot_code_checked = true;  // QM2: the boot code is compared before it is flashed
};

// The file's generation (2, 3 or 5; 65535 when unrecognised) and, for QM3 and Ferrox files, the flash
// WBK type compared with the adapter's revision. A file shorter than its header reads as padded with
// zeros here; the plan refuses it.
struct ImageKind {
    uint32_t generation = 65535;
    uint32_t flash_type = 0;
};
ImageKind detect_image(const uint8_t *bytes, size_t size, uint32_t adapter_type);

// Whether an adapter of this generation and ASIC revision takes a file of this flash WBK type.
bool revision_accepts(uint32_t adapter_type, uint8_t asic_revision, uint32_t flash_type);

// Result codes of read_image.
constexpr uint32_t kImageIncompatible = 162;  // not a file of this adapter's generation or revision
constexpr uint32_t kImageMalformed = 40;      // headers, directory or slots outside the file

// Detects, checks and plans in one: 0 with the plan, or one of the codes above with an empty plan.
uint32_t read_image(const uint8_t *bytes, size_t size, uint32_t adapter_type, uint8_t asic_revision,
                    const AdapterFacts &facts, FlashPlan *plan);

// The QM2 validation and directory scans, exposed for the tests of their edge cases: the first cookie
// at a multiple of 32 bytes from the start whose whole directory lies inside the file.
bool find_directory(const uint8_t *bytes, size_t size, uint64_t start, uint64_t directory_length,
                    uint64_t *at);
// The index of the first of the 32 directory entries with this image type; false when none has it.
bool is_comp_in_wbk(const uint8_t *directory, size_t size, uint32_t image_type, uint32_t *index);

}  // namespace toka::maintenance
