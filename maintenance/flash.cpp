// UpgradeFlashROM: new firmware for the adapter's flash, from an image file (QM2, QM3, Ferrox) or an
// object file (Vondrel). The whole file is read and checked, and the whole plan made, before the first
// component goes out; the new firmware runs after a reboot.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/fw_config.h"
#include "firmware/pci_ids.h"
#include "firmware/phy_details.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "host/paths.h"
#include "maintenance/flash_image.h"
#include "maintenance/handlers.h"
#include "maintenance/object_file.h"
#include "maintenance/user_files.h"

namespace {

using toka::backend::Address;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::maintenance::FlashCheck;
using toka::maintenance::FlashFailure;
using toka::maintenance::FlashMethod;
using toka::maintenance::FlashPlan;
using toka::maintenance::FlashStep;

constexpr uint32_t kDownloadTwice = toka::status::DownloadTwice.code;
using toka::fw::result::kInvalidSignature;
using toka::fw::result::kMissingSignature;
constexpr uint32_t kFirmwareBusy = 2, kFirmwareRetry = 3;

constexpr uint16_t kPhyTypeFlashed = 13, kInterfaceFlashed = 6;
// flash_component: six u32, the request's operation, operation type, length and offset, the reply's CRC
// word at 16.
constexpr size_t kReportOperationWord = 0, kReportType = 4, kReportLength = 8, kReportOffset = 12,
                 kReportCrc = 16;
constexpr uint32_t kReportOperation = 4;
// The flash write request: u32 operation, operation type, total length and start offset, then the data.
constexpr size_t kWriteOperation = 0, kWriteType = 4, kWriteLength = 8, kWriteOffset = 12, kWriteData = 16;

// Whether the PHY firmware component is to be flashed: only for the one PHY that takes it, as the
// adapter's first function reports it.
bool phy_flashing_required(toka_node *adapter) {
    toka_node *function = toka::backend::first_function(adapter);
    const Address a = toka::backend::address_of(function);
    if (function == nullptr || !a.has_device) return false;
    // The function's own device: the iSCSI port device of an iSCSI function, else the NIC device.
    const uint32_t transport =
        toka::backend::is_group_named(function, "iSCSIPhysicalHBA") ? TRANSPORT_ISCSI : TRANSPORT_NIC;
    toka::fw::phy_details details{};
    if (ioctl_get_phy_details(a.qm_port_number, details, a.domain, a.phba_port, transport) != 0) return false;
    toka::codec::View d = details.view();
    return d.u16(toka::phy_details::kPhyType) == kPhyTypeFlashed &&
           d.u16(toka::phy_details::kInterfaceType) == kInterfaceFlashed;
}

// Ferrox firmware of the 10.0 line takes components under their own operation types.
bool ferrox_takes_own_types(toka_node *adapter) {
    char version[TOKA_VALUE_LEN] = {};
    if (!toka::backend::read_property(adapter, "ActiveFirmwareVersion", version)) return false;
    return std::strstr(version, "10.0") != nullptr;
}

// The adapter's CRC word of a component: the firmware status of the report, the word in *word.
uint32_t report_crc(const Address &a, const FlashStep &step, uint32_t *word) {
    toka::fw::flash_component record{};
    toka::codec::View r = record.view();
    r.put_u32(kReportOperationWord, kReportOperation);
    r.put_u32(kReportType, step.optype);
    r.put_u32(kReportLength, 4);
    r.put_u32(kReportOffset, step.report_offset);
    const uint32_t status =
        ioctl_get_flash_component_details(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    *word = r.u32(kReportCrc);
    return status;
}

enum class Verdict { Flash, Skip, Twice };

Verdict check_step(const Address &a, const FlashStep &step) {
    uint32_t word = 0;
    switch (step.check) {
        case FlashCheck::None:
            return Verdict::Flash;
        case FlashCheck::BootCode:
            return report_crc(a, step, &word) == 0 && word == step.file_crc ? Verdict::Skip : Verdict::Flash;
        case FlashCheck::Crc: {
            const uint32_t status = report_crc(a, step, &word);
            if (status == kFirmwareBusy || status == kFirmwareRetry) return Verdict::Twice;
            if (status != 0) return Verdict::Flash;
            return word == step.file_crc ? Verdict::Skip : Verdict::Flash;
        }
    }
    return Verdict::Flash;
}

// One component through the flash command: 0, the command's result, or 16 without memory.
uint32_t flash_step(const Address &a, const uint8_t *file, const FlashStep &step) {
    const uint32_t request_size = kWriteData + step.size;
    FwBuffer request(request_size);
    if (!request) return fail(toka::status::NoMemory, toka::status::NoMemory.code);
    toka::codec::View q(request.data(), request_size);
    q.put_u32(kWriteOperation, 1);
    q.put_u32(kWriteType, step.optype);
    q.put_u32(kWriteLength, step.size);
    q.put_u32(kWriteOffset, step.flash_offset);
    q.put_bytes(kWriteData, file + step.file_offset, step.size);
    const uint32_t result =
        ioctl_upgrade_flash(a.qm_port_number, request.data(), request_size, a.domain, a.phba_port,
                            a.transport, step.method == FlashMethod::Offset ? 1 : 0);
    if (result != 0) pdebug(LOG_BACKEND, 3, "Flash Failed. Status = %d\n", static_cast<int>(result));
    return result;
}

// Runs the plan: 0 when every component went in, else what stops the update (318, 336, 337 or 1). A
// component whose failure does not stop the walk still fails the update once the walk is done.
uint32_t run_plan(const Address &a, const uint8_t *file, const FlashPlan &plan) {
    bool failed = false;
    for (uint32_t pass = 0; pass < plan.passes; ++pass) {
        for (const FlashStep &step : plan.steps) {
            const Verdict verdict = check_step(a, step);
            if (verdict == Verdict::Twice) return kDownloadTwice;
            if (verdict == Verdict::Skip) continue;
            const uint32_t result = flash_step(a, file, step);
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

uint32_t upgrade_vondrel(toka_node *adapter, const Address &a, const char *path) {
    toka::maintenance::FileImage file;
    if (process_vondrel_flash(path, &file) != 0)
        return toka::backend::name_failure(1, toka::status::FirmwareUpdateFailed);
    const uint32_t result =
        flash_vondrel_image(adapter, a.qm_port_number, file.data(), static_cast<uint32_t>(file.size()),
                            a.domain, a.phba_port, a.transport);
    if (result == 0) return 0;
    if (result == toka::status::FirmwareUpdated.code) {
        // A flash done: the status tells the user that the new firmware runs after the next reboot.
        toka_set_status(toka::status::FirmwareUpdated);
        return 0;
    }
    return fail(toka::status::FirmwareUpdateFailed);
}

}  // namespace

uint32_t do_UpgradeFlashROM(toka_node *group, toka_node *action,
                            char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (vm_flag != 0) return fail(toka::status::FlashOnVirtualFunction);
    Address a;
    if (!toka::backend::adapter_address(group, action, &a)) return fail(toka::status::FirmwareUpdateFailed);
    char path[TOKA_VALUE_LEN + 1];
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    const uint32_t type = get_qm_type(group);
    if (type == toka::pci::kQmTypeUnknown) return 1;
    if (type == toka::pci::kQmTypeVondrel) return upgrade_vondrel(group, a, path);

    toka::maintenance::FileImage file;
    uint32_t read = file.read(path);
    // QM2 images may also lie in the maker's directory, named there by their bare file name alone.
    char fallback[260];
    if (read == toka::maintenance::kFileMissing && type == toka::pci::kQmTypeQM2 &&
        std::strchr(path, '/') == nullptr &&
        std::snprintf(fallback, sizeof fallback, "%s%s", toka::paths::kVendorImageDir, path) <
            static_cast<int>(sizeof fallback))
        read = file.read(fallback);
    if (read == toka::maintenance::kFileMissing) return fail(toka::status::WbkNotFound);
    if (read != 0) {
        return fail(toka::status::FirmwareUpdateFailed);
    }
    const toka::maintenance::ImageKind kind = toka::maintenance::detect_image(file.data(), file.size(), type);
    if (kind.generation != type) return fail(toka::status::WbkIncompatible);

    toka::fw::fw_config config{};
    if (ioctl_get_fw_config(a.qm_port_number, config, a.domain, a.phba_port, a.transport) != 0)
        return toka::backend::name_failure(1, toka::status::FirmwareUpdateFailed);
    const uint8_t revision = config.view().u8(toka::fw_config::kAsicRevision);

    toka::maintenance::AdapterFacts facts;
    facts.boot_code_checked = a.transport == TRANSPORT_ISCSI || a.transport == TRANSPORT_NIC;
    if (type == toka::pci::kQmTypeQM3) {
        facts.ncsi_required = is_ncsi_required(group) != 0;
        facts.phy_required = phy_flashing_required(group);
    } else if (type == toka::pci::kQmTypeFerrox) {
        facts.ferrox_plain = ferrox_takes_own_types(group);
    }
    FlashPlan plan;
    const uint32_t planned =
        toka::maintenance::read_image(file.data(), file.size(), type, revision, facts, &plan);
    if (planned == toka::maintenance::kImageIncompatible) return fail(toka::status::WbkIncompatible);
    if (planned != 0) {
        return fail(toka::status::FirmwareUpdateFailed);
    }

    const uint32_t result = run_plan(a, file.data(), plan);
    switch (result) {
        case 0:
            toka_set_status(toka::status::FirmwareUpdated);
            return 0;
        case kDownloadTwice:
            return fail(toka::status::DownloadTwice, result);
        case kInvalidSignature:
            return fail(toka::status::InvalidSignature, result);
        case kMissingSignature:
            return fail(toka::status::MissingSignature, result);
        default:
            return fail(toka::status::FirmwareUpdateFailed, result);
    }
}
