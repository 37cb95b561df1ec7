// UpgradeFlashROM: new firmware for the adapter's flash, from an image file (QM2, QM3, Ferrox) or an
// object file (Vondrel). The whole file is read and checked, and the whole plan made, before the first
// component goes out; the new firmware runs after a reboot.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "host/paths.h"
#include "maintenance/flash_image.h"
#include "maintenance/object_file.h"
#include "maintenance/quilmar.h"
#include "maintenance/route.h"
#include "maintenance/user_files.h"

namespace {

using toka::maintenance::FlashCheck;
using toka::maintenance::FlashFailure;
using toka::maintenance::FlashMethod;
using toka::maintenance::FlashPlan;
using toka::maintenance::FlashStep;
using toka::maintenance::Route;

constexpr char kUpdated[] =
    "Quilmar firmware has been updated. Please reboot your system for the changes to take effect.";
constexpr char kCannotOpen[] =
    "Cannot open the specified WBK file. Please make sure the WBK file is present in the specified path.";
constexpr char kIncompatible[] = "The WBK file given is not compatible with this controller.";
constexpr char kInvalidWbk[] = "Invalid WBK file format. Please use valid WBK file.";
constexpr char kFailed[] = "Failed to upgrade the firmware.";
constexpr char kTwice[] =
    "This special firmware release requires the download be performed twice. You must reboot the system "
    "and download the same firmware file again to complete the download process.";
constexpr char kBadSignature[] = "Failed to flash firmware image because of invalid digital signature.";
constexpr char kNoSignature[] =
    "Failed to flash firmware image because of digital signature missed in the given WBK.";
constexpr char kNoMemory[] = "Memory allocation failed. Please check for low memory conditions.";
constexpr char kInsufficientBuffer[] =
    "Insufficient buffer space obtained for the operation. Application internal error occurred. Please "
    "check toka2d.log file for more information.";

constexpr uint32_t kDownloadTwice = 318, kInvalidSignature = 336, kMissingSignature = 337;
constexpr uint32_t kFirmwareBusy = 2, kFirmwareRetry = 3;

constexpr size_t kFwConfigSize = 156, kAsicRevision = 4;
constexpr size_t kPhyDetailsSize = 24, kPhyType = 0, kInterfaceType = 2;
constexpr uint16_t kPhyTypeFlashed = 13, kInterfaceFlashed = 6;
constexpr uint32_t kReportOperation = 4;

// Whether the PHY firmware component is to be flashed: only for the one PHY that takes it, as the
// adapter's first function reports it.
bool phy_flashing_required(toka_node *adapter) {
    toka_node *function = get_first_instance(adapter, "iSCSIPhysicalHBA");
    uint32_t transport = TRANSPORT_ISCSI;
    if (function == nullptr) {
        function = get_first_instance(adapter, "NICPhysicalHBA");
        transport = TRANSPORT_NIC;
    }
    const int32_t port = get_port_number(function);
    if (function == nullptr || port < 0) return false;
    uint8_t details[kPhyDetailsSize] = {};
    if (ioctl_get_phy_details(static_cast<uint32_t>(port), details,
                              static_cast<uint8_t>(get_domain_id(function)),
                              static_cast<uint8_t>(get_phba_port_number(function)), transport) != 0)
        return false;
    toka::codec::View d(details, sizeof details);
    return d.u16(kPhyType) == kPhyTypeFlashed && d.u16(kInterfaceType) == kInterfaceFlashed;
}

// Ferrox firmware of the 10.0 line takes components under their own operation types.
bool ferrox_takes_own_types(toka_node *adapter) {
    char version[256] = {};
    if (internal_get_property(adapter, "ActiveFirmwareVersion", version) != 0) return false;
    return std::strstr(version, "10.0") != nullptr;
}

// The adapter's CRC word of a component: the firmware status of the report, the word in *word.
uint32_t report_crc(const Route &r, const FlashStep &step, uint32_t *word) {
    uint32_t record[6] = {kReportOperation, step.optype, 4, step.report_offset, 0, 0};
    const uint32_t status =
        ioctl_get_flash_component_details(r.port, record, r.domain, r.phba_port, r.transport);
    *word = record[4];
    return status;
}

enum class Verdict { Flash, Skip, Twice };

Verdict check_step(const Route &r, const FlashStep &step) {
    uint32_t word = 0;
    switch (step.check) {
        case FlashCheck::None:
            return Verdict::Flash;
        case FlashCheck::BootCode:
            return report_crc(r, step, &word) == 0 && word == step.file_crc ? Verdict::Skip : Verdict::Flash;
        case FlashCheck::Crc: {
            const uint32_t status = report_crc(r, step, &word);
            if (status == kFirmwareBusy || status == kFirmwareRetry) return Verdict::Twice;
            if (status != 0) return Verdict::Flash;
            return word == step.file_crc ? Verdict::Skip : Verdict::Flash;
        }
    }
    return Verdict::Flash;
}

// One component through the flash command: 0, the command's result, or 16 without memory.
uint32_t flash_step(const Route &r, const uint8_t *file, const FlashStep &step) {
    constexpr uint32_t kRequestHeader = 16;
    const uint32_t request_size = kRequestHeader + step.size;
    auto *request = static_cast<uint8_t *>(toka_dmalloc(request_size));
    if (request == nullptr) {
        toka_set_last_status(16, kNoMemory);
        return 16;
    }
    toka::codec::View q(request, request_size);
    q.put_u32(0, 1);
    q.put_u32(4, step.optype);
    q.put_u32(8, step.size);
    q.put_u32(12, step.flash_offset);
    q.put_bytes(kRequestHeader, file + step.file_offset, step.size);
    const uint32_t result = ioctl_upgrade_flash(r.port, request, request_size, r.domain, r.phba_port,
                                                r.transport, step.method == FlashMethod::Offset ? 1 : 0);
    toka_dfree(request);
    if (result != 0) pdebug(LOG_BACKEND, 3, "Flash Failed. Status = %d\n", static_cast<int>(result));
    return result;
}

// Runs the plan: 0 when every component went in, else what stops the update (318, 336, 337 or 1). A
// component whose failure does not stop the walk still fails the update once the walk is done.
uint32_t run_plan(const Route &r, const uint8_t *file, const FlashPlan &plan) {
    bool failed = false;
    for (uint32_t pass = 0; pass < plan.passes; ++pass) {
        for (const FlashStep &step : plan.steps) {
            const Verdict verdict = check_step(r, step);
            if (verdict == Verdict::Twice) return kDownloadTwice;
            if (verdict == Verdict::Skip) continue;
            const uint32_t result = flash_step(r, file, step);
            if (result == 0) continue;
            switch (step.failure) {
                case FlashFailure::PhyBusy:
                    if (result == kFirmwareBusy || result == kFirmwareRetry) continue;
                    return 1;
                case FlashFailure::Continue:
                    failed = true;
                    continue;
                case FlashFailure::Stop:
                    if (plan.generation != toka::pci::kQmTypeFerrox) return 1;
                    if (result == kInvalidSignature || result == kMissingSignature) return result;
                    return result == kFirmwareRetry ? kDownloadTwice : 1;
            }
        }
    }
    return failed ? 1 : 0;
}

uint32_t fail_with(uint32_t code, const char *text, uint32_t result = 1) {
    toka_set_last_status(code, text);
    return result;
}

uint32_t upgrade_vondrel(toka_node *adapter, const Route &r, const char *path) {
    toka::maintenance::FileImage file;
    const uint32_t read = file.read(path);
    if (read == toka::maintenance::kFileMissing) return fail_with(39, kCannotOpen);
    if (read != 0) return fail_with(31, kInsufficientBuffer);
    uint8_t header[toka::maintenance::kObjectHeaderSize];
    if (process_obj_file(file.data(), static_cast<uint32_t>(file.size()), header) != 0) return 1;
    const uint32_t result = flash_vondrel_image(
        adapter, r.port, file.data(), static_cast<uint32_t>(file.size()), r.domain, r.phba_port, r.transport);
    if (result == 0) return 0;
    if (result == 55) return fail_with(55, kUpdated, 0);
    return fail_with(166, kFailed);
}

}  // namespace

uint32_t do_UpgradeFlashROM(toka_node *group, toka_node *action, char params[6][256]) {
    if (vm_flag != 0)
        return fail_with(235, "Firmware update cannot be performed on a SR-IOV virtual function.");
    Route r;
    if (!toka::maintenance::route_through_first_function(group, action, &r)) return 1;
    char path[257];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    const uint32_t type = get_qm_type(group);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    if (type == toka::pci::kQmTypeVondrel) return upgrade_vondrel(group, r, path);

    toka::maintenance::FileImage file;
    uint32_t read = file.read(path);
    // QM2 images may also lie in the maker's directory, named there by their bare file name alone.
    char fallback[260];
    if (read == toka::maintenance::kFileMissing && type == toka::pci::kQmTypeQM2 &&
        std::strchr(path, '/') == nullptr &&
        std::snprintf(fallback, sizeof fallback, "%s%s", toka::paths::kVendorImageDir, path) <
            static_cast<int>(sizeof fallback))
        read = file.read(fallback);
    if (read == toka::maintenance::kFileMissing) return fail_with(39, kCannotOpen);
    if (read != 0) {
        toka_set_last_status(31, kInsufficientBuffer);
        return fail_with(166, kFailed);
    }
    const toka::maintenance::ImageKind kind = toka::maintenance::detect_image(file.data(), file.size(), type);
    if (kind.generation != type) return fail_with(162, kIncompatible);

    uint8_t config[kFwConfigSize] = {};
    if (ioctl_get_fw_config(r.port, config, r.domain, r.phba_port, r.transport) != 0) return 1;
    const uint8_t revision = config[kAsicRevision];

    toka::maintenance::AdapterFacts facts;
    facts.boot_code_checked = r.transport == TRANSPORT_ISCSI || r.transport == TRANSPORT_NIC;
    if (type == toka::pci::kQmTypeQM3) {
        facts.ncsi_required = is_ncsi_required(group) != 0;
        facts.phy_required = phy_flashing_required(group);
    } else if (type == toka::pci::kQmTypeFerrox) {
        facts.ferrox_plain = ferrox_takes_own_types(group);
    }
    FlashPlan plan;
    const uint32_t planned =
        toka::maintenance::read_image(file.data(), file.size(), type, revision, facts, &plan);
    if (planned == toka::maintenance::kImageIncompatible) return fail_with(162, kIncompatible);
    if (planned != 0) {
        toka_set_last_status(40, kInvalidWbk);
        return fail_with(166, kFailed);
    }

    const uint32_t result = run_plan(r, file.data(), plan);
    switch (result) {
        case 0:
            return fail_with(55, kUpdated, 0);
        case kDownloadTwice:
            return fail_with(kDownloadTwice, kTwice, result);
        case kInvalidSignature:
            return fail_with(kInvalidSignature, kBadSignature, result);
        case kMissingSignature:
            return fail_with(kMissingSignature, kNoSignature, result);
        default:
            return fail_with(166, kFailed, result);
    }
}
