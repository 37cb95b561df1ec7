// The WBK image reader. All fields are little-endian; offsets are named after the fields they hold.
#include "maintenance/flash_image.h"

#include <cstring>

#include "firmware/codec.h"
#include "firmware/pci_ids.h"

namespace toka::maintenance {

namespace {

constexpr char kSignature[] = "Pellingworths Corp";
// The length leaves out the terminating NUL, so a file may carry any byte after the name.
constexpr size_t kSignatureLength = 18;
constexpr size_t kBuildCharacter = 72;
constexpr size_t kImageCount = 68;
// QM3 and Ferrox files keep a header byte here, while in a QM2 file the header already ends at 96,
// so this field must not be read for QM2.
constexpr size_t kAsicSupport = 96;
constexpr size_t kQm2Header = 96;
constexpr size_t kHeader = 128;
constexpr size_t kImageHeader = 48;

// "*** XR FLAS", five NUL bytes, "H DIRECTORY *** ".
constexpr uint8_t kCookie[32] = {'*', '*', '*', ' ', 'X', 'R', ' ', 'F', 'L', 'A', 'S',
                                 0,   0,   0,   0,   0,   'H', ' ', 'D', 'I', 'R', 'E',
                                 'C', 'T', 'O', 'R', 'Y', ' ', '*', '*', '*', ' '};
// 192 bytes before the entries plus 32 entries of 64 bytes make 2240, so a directory of this
// length holds its last entry in full.
constexpr uint64_t kDirectoryLength = 2240;
constexpr uint64_t kQm2DirectoryLength = 2256;
constexpr size_t kNumOfImages = 44;
constexpr size_t kEntries = 192, kEntrySize = 64, kEntryCount = 32;
constexpr size_t kEntryImageType = 0, kEntryOffset = 4, kEntryMaxSize = 8, kEntryOptype = 24;
constexpr uint16_t kNoOptype = 0xFFFF;
constexpr uint32_t kOffsetMethodOptype = 7;

// Offsets count from the end of the 96-byte header: plan_qm2 adds kQm2Header to each.
struct Qm2Slot {
    uint32_t optype, offset, size;
};
// In flashing order; the boot code (operation type 1) only when the adapter lacks it.
constexpr Qm2Slot kQm2Slots[] = {
    {0, 0x100000, 0x140000}, {9, 0x240000, 0x140000}, {10, 0x380000, 0x140000}, {11, 0x4C0000, 0x140000},
    {1, 0, 0x40000},         {2, 0x700000, 0x40000},  {8, 0x80000, 0x40000},    {3, 0x780000, 0x40000},
};
constexpr uint32_t kBootCodeOptype = 1;
// The last word of the boot code slot: it starts at flash offset 0 and is 0x40000 long, so its CRC
// word lies at 0x40000 - 4.
constexpr uint32_t kBootCodeReport = 0x3FFFC;

// Only image_type is looked up in the file's directory; offset and size come from this table,
// counted from the end of the image headers.
struct Qm3Row {
    uint32_t offset, optype, size, image_type;
};
constexpr Qm3Row kQm3Rows[] = {
    {0x200000, 0, 0x200000, 0xA0},  {0x40000, 1, 0x100000, 0xE0},   {0xC00000, 2, 0x80000, 0x22},
    {0xC80000, 3, 0x80000, 0x20},   {0xD00000, 8, 0x80000, 0x21},   {0x400000, 9, 0x200000, 0xB0},
    {0x600000, 10, 0x200000, 0xA2}, {0x800000, 11, 0x200000, 0xB2}, {0xF40000, 13, 0x40000, 0x10},
    {0x140000, 99, 0x40000, 0xC0},
};
constexpr uint32_t kNcsiOptype = 13, kPhyOptype = 99;

// Used just for directory entries that carry no operation type of their own.
struct FerroxType {
    uint32_t image_type, optype;
};
constexpr FerroxType kFerroxTypes[] = {
    {0xA0, 0},  {0xE0, 1}, {0x22, 2},  {0x20, 3},  {0x21, 8},  {0x10, 13},
    {0x30, 22}, {0xB0, 9}, {0xC0, 21}, {0xD0, 18}, {0xD1, 19}, {0xD2, 23},
};

// The view takes a mutable pointer, but callers hand in const bytes, so nothing may be written
// through it.
codec::View view_of(const uint8_t *bytes, size_t size) {
    return codec::View(const_cast<uint8_t *>(bytes), size);
}

bool has_signature(const uint8_t *bytes, size_t size) {
    return size >= kSignatureLength && std::memcmp(bytes, kSignature, kSignatureLength) == 0;
}

// A slot of the plan: inside the file and long enough to end in its CRC word.
bool add_slot(const uint8_t *bytes, size_t size, uint64_t file_offset, uint32_t length, FlashStep step,
              FlashPlan *plan) {
    // The order matters: once file_offset is known to be within size, the subtraction cannot wrap.
    // With size 1000 and file_offset 900, a length of 100 passes and its CRC word is read at 996;
    // 101 is refused.
    if (length < 4 || file_offset > size || length > size - file_offset) return false;
    step.file_offset = file_offset;
    step.size = length;
    step.file_crc = view_of(bytes, size).u32(static_cast<size_t>(file_offset + length - 4));
    plan->steps.push_back(step);
    return true;
}

// The directory only has to exist; its position is not used, as the slots come from the fixed
// table. Every slot is required, so the file must reach the end of the furthest one, 96 + 0x780000
// + 0x40000 bytes.
uint32_t plan_qm2(const uint8_t *bytes, size_t size, const AdapterFacts &facts, FlashPlan *plan) {
    uint64_t directory = 0;
    if (size < kQm2Header || !find_directory(bytes, size, kQm2Header, kQm2DirectoryLength, &directory))
        return kImageMalformed;
    for (const Qm2Slot &slot : kQm2Slots) {
        FlashStep step;
        step.optype = slot.optype;
        // Without the check the boot code is still planned, but with FlashCheck::None.
        if (slot.optype == kBootCodeOptype && facts.boot_code_checked) {
            step.check = FlashCheck::BootCode;
            step.report_offset = kBootCodeReport;
        }
        if (!add_slot(bytes, size, kQm2Header + uint64_t{slot.offset}, slot.size, step, plan))
            return kImageMalformed;
    }
    plan->passes = 1;
    return 0;
}

// Steps follow the order of the table, not that of the directory. A component the directory lacks
// is skipped, whereas one that is listed but does not fit in the file fails the whole plan.
uint32_t plan_qm3(const uint8_t *bytes, size_t size, uint64_t base, const uint8_t *directory,
                  const AdapterFacts &facts, FlashPlan *plan) {
    for (const Qm3Row &row : kQm3Rows) {
        uint32_t index = 0;
        if (!is_comp_in_wbk(directory, kDirectoryLength, row.image_type, &index)) continue;
        if (row.optype == kNcsiOptype && !facts.ncsi_required) continue;
        if (row.optype == kPhyOptype && !facts.phy_required) continue;
        FlashStep step;
        step.optype = row.optype;
        step.failure = row.optype == kPhyOptype ? FlashFailure::PhyBusy : FlashFailure::Stop;
        if (!add_slot(bytes, size, base + row.offset, row.size, step, plan)) return kImageMalformed;
    }
    return 0;
}

// Leaves *optype untouched when the type is not in the table.
bool ferrox_optype(uint32_t image_type, uint32_t *optype) {
    for (const FerroxType &t : kFerroxTypes) {
        if (t.image_type != image_type) continue;
        *optype = t.optype;
        return true;
    }
    return false;
}

// Here the directory itself supplies order, offsets and lengths, so its entries are walked as they
// stand.
uint32_t plan_ferrox(const uint8_t *bytes, size_t size, uint64_t base, const uint8_t *directory,
                     const AdapterFacts &facts, FlashPlan *plan) {
    codec::View d = view_of(directory, kDirectoryLength);
    uint32_t count = d.u32(kNumOfImages);
    // The count comes from the file; the cap keeps the walk inside the directory, whose entry 31
    // starts at 2176 and ends at 2240.
    if (count > kEntryCount) count = kEntryCount;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = kEntries + kEntrySize * i;
        const uint32_t image_type = d.u32(entry + kEntryImageType);
        const uint32_t offset = d.u32(entry + kEntryOffset);
        const uint32_t length = d.u32(entry + kEntryMaxSize);
        const uint16_t own = d.u16(entry + kEntryOptype);
        FlashStep step;
        if (own != kNoOptype) {
            step.check = FlashCheck::Crc;
            if (facts.ferrox_plain) {
                step.optype = own;
                // In this mode the offset is relative to the component. A length below 4 wraps
                // here, but add_slot refuses that same length before the step is stored.
                step.report_offset = length - 4;
            } else {
                step.optype = kOffsetMethodOptype;
                step.method = FlashMethod::Offset;
                step.flash_offset = offset;
                // In the offset method the CRC word is addressed in the whole flash. The sum is
                // made in 64 bits because it may pass 32: offset 0xFFFFFFF0 with length 0x20 gives
                // 0x10000000C, which is refused rather than cut to 0xC.
                const uint64_t report = uint64_t{offset} + length - 4;
                if (report > UINT32_MAX) return kImageMalformed;
                step.report_offset = static_cast<uint32_t>(report);
            }
        } else {
            // An unmapped type is passed over before its offset and length are checked, so such an
            // entry cannot make the file malformed.
            if (!ferrox_optype(image_type, &step.optype)) continue;
            step.failure = FlashFailure::Continue;
        }
        if (!add_slot(bytes, size, base + offset, length, step, plan)) return kImageMalformed;
    }
    return 0;
}

// Steps may already be in the plan when this fails; read_image clears them.
uint32_t plan_image(const uint8_t *bytes, size_t size, uint32_t generation, const AdapterFacts &facts,
                    FlashPlan *plan) {
    if (generation == pci::kQmTypeQM2) return plan_qm2(bytes, size, facts, plan);
    if (size < kHeader) return kImageMalformed;
    codec::View file = view_of(bytes, size);
    const uint32_t count = file.u32(kImageCount);
    // Computed in 64 bits so that no count can wrap it. Three image headers give 128 + 3 * 48 =
    // 272, where the component offsets start counting.
    const uint64_t base = kHeader + uint64_t{kImageHeader} * count;
    // This also bounds count, so the loop below reads image headers that lie inside the file.
    if (base > size) return kImageMalformed;
    uint32_t passes = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (file.u32(kHeader + size_t{kImageHeader} * i) == 1) ++passes;
    // Success with no steps and no passes, returned before a directory is looked for.
    if (passes == 0) return 0;

    uint64_t at = 0;
    if (!find_directory(bytes, size, base, kDirectoryLength, &at)) return kImageMalformed;
    // find_directory has matched all 2240 bytes against the file's size, which is what lets the
    // planners read entries without further checks.
    const uint8_t *directory = bytes + at;
    const uint32_t result = generation == pci::kQmTypeQM3
                                ? plan_qm3(bytes, size, base, directory, facts, plan)
                                : plan_ferrox(bytes, size, base, directory, facts, plan);
    if (result == 0) plan->passes = passes;
    return result;
}

}  // namespace

// directory_length must be at least the 32 bytes of the cookie, since it is the only bound on the
// comparison. *at is written only on success.
bool find_directory(const uint8_t *bytes, size_t size, uint64_t start, uint64_t directory_length,
                    uint64_t *at) {
    // Testing offset against size first keeps the subtraction from wrapping. With size 5000, start
    // 272 and length 2240, the last offset tried is 2736, as 2768 would leave only 2232 bytes.
    for (uint64_t offset = start; offset <= size && directory_length <= size - offset; offset += 32) {
        if (std::memcmp(bytes + offset, kCookie, sizeof kCookie) != 0) continue;
        *at = offset;
        return true;
    }
    return false;
}

bool is_comp_in_wbk(const uint8_t *directory, size_t size, uint32_t image_type, uint32_t *index) {
    codec::View d = view_of(directory, size);
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        const size_t entry = kEntries + kEntrySize * i;
        // A directory too short for the next entry ends the search as not found.
        if (!d.fits(entry, kEntrySize)) return false;
        if (d.u32(entry + kEntryImageType) != image_type) continue;
        *index = i;
        return true;
    }
    return false;
}

ImageKind detect_image(const uint8_t *bytes, size_t size, uint32_t adapter_type) {
    uint8_t header[kHeader] = {};
    // Working on a zeroed copy lets the fixed offsets below be read for a null, empty or short
    // input.
    if (bytes != nullptr && size > 0) std::memcpy(header, bytes, size < kHeader ? size : kHeader);
    ImageKind kind;
    if (!has_signature(header, sizeof header)) return kind;
    const uint8_t build = header[kBuildCharacter];
    // The adapter type picks the layout: build '2' is recognised only for a QM2 adapter, and such
    // an adapter recognises nothing else.
    if (adapter_type == pci::kQmTypeQM2) {
        if (build == '2') kind.generation = pci::kQmTypeQM2;
        return kind;
    }
    const uint8_t support = header[kAsicSupport];
    if (build == '3') {
        kind.generation = pci::kQmTypeQM3;
        kind.flash_type = support == 0x10 ? 4 : support == 0x11 ? 11 : 3;
    } else if (build == '4') {
        kind.generation = pci::kQmTypeFerrox;
        // Any other support byte leaves flash_type at 0, which revision_accepts then takes only
        // for ASIC revision 0.
        if (support == 0x10 || support == 0x11 || support == 0x20) kind.flash_type = support;
    }
    return kind;
}

// Of the QM3 types detect_image yields (3, 4 and 11), revision 0x11 and up takes only 11, 0x10
// takes 4 and 11, and lower ones take all. Ferrox compares by number: revision 0x11 takes 0x11 and
// 0x20 but not 0x10.
bool revision_accepts(uint32_t adapter_type, uint8_t asic_revision, uint32_t flash_type) {
    if (adapter_type == pci::kQmTypeQM3) {
        if (asic_revision >= 0x11) return flash_type != 3 && flash_type != 4;
        if (asic_revision == 0x10) return flash_type != 3;
        return true;
    }
    if (adapter_type == pci::kQmTypeFerrox) return flash_type >= asic_revision;
    return true;
}

uint32_t read_image(const uint8_t *bytes, size_t size, uint32_t adapter_type, uint8_t asic_revision,
                    const AdapterFacts &facts, FlashPlan *plan) {
    *plan = FlashPlan{};
    if (bytes == nullptr) size = 0;
    static const uint8_t kNothing = 0;
    // Gives the functions below a valid pointer even when there are no bytes.
    if (size == 0) bytes = &kNothing;
    const ImageKind kind = detect_image(bytes, size, adapter_type);
    // The first test refuses kQmTypeOther even if the adapter's own type has that value and the
    // comparison would match.
    if (kind.generation == pci::kQmTypeOther || kind.generation != adapter_type ||
        !revision_accepts(adapter_type, asic_revision, kind.flash_type))
        return kImageIncompatible;
    plan->generation = kind.generation;
    const uint32_t result = plan_image(bytes, size, kind.generation, facts, plan);
    // The planners add steps as they go, so a bad later slot leaves earlier ones behind; dropping
    // them keeps a partial plan from being flashed.
    if (result != 0) *plan = FlashPlan{};
    return result;
}

}  // namespace toka::maintenance
