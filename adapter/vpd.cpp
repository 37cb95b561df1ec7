// Vital product data: each physical function's first 1,024 VPD bytes, read once at start-up, and the
// board's FRU VPD, read again whenever a client reads FRUVPDData0. Both are shown as hexadecimal dumps
// cut into properties of 127 bytes, since a value holds at most 255 characters.
#include "adapter/vpd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "adapter/handlers.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/conversions.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

// The VPD request: the u16 function (or port selector) and, over the iSCSI device, a flag byte of 1.
constexpr size_t kVpdRequestSize = 1032;
constexpr size_t kVpdFunction = 0, kVpdIscsiFlag = 2;
constexpr size_t kVpdShown = 1024;
// The FRU VPD request: the u32 size and u32 offset of the block read.
constexpr size_t kFruBlockSize = 1024;
constexpr size_t kFruSize = 0, kFruOffset = 4;
constexpr size_t kBytesPerProperty = 127;

// Dumps `bytes` (the block's bytes from `first`) into properties prefix<first_index>.. of the group:
// property k takes the bytes up to 127 × (k + 1) of the block, the last one the rest up to `end`; each
// text is cut at 255 digits.
void dump_block(toka_node *group, const char *prefix, uint32_t first_index, uint32_t count,
                const uint8_t *block, size_t end) {
    size_t from = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t to = k + 1 == count ? end : std::min(end, kBytesPerProperty * (k + 1));
        char text[TOKA_VALUE_LEN];
        // 255 digits at most: room for one digit only takes the high digit of the next byte.
        toka_hex_digits(block + from, to > from ? to - from : 0, text, 255);
        char name[TOKA_NAME_LEN];
        snprintf(name, sizeof name, "%s%u", prefix, first_index + k);
        set_prop_val(group, name, "%s", text);
        from = to;
    }
}

}  // namespace

namespace toka::adapter {

void dump_vpd(toka_node *vpd, const uint8_t block[1024]) {
    dump_block(vpd, "VPDData", 0, 9, block, kVpdShown);
}

}  // namespace toka::adapter

extern "C" {

uint32_t get_vpd_data(uint32_t qm_port_number, uint32_t domain, uint32_t phba_port, toka_node *vpd,
                      uint32_t transport, uint32_t function_number) {
    using namespace toka;
    toka_node *adapter = backend::ancestor(vpd, 2);
    if (adapter == nullptr) return 1;
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    backend::FwBuffer request(kVpdRequestSize);
    if (!request) return backend::allocation_failed();
    const uint8_t d = static_cast<uint8_t>(domain), p = static_cast<uint8_t>(phba_port);
    if (type == pci::kQmTypeVondrel) {
        if (ioctl_get_vondrel_vpd_data(qm_port_number, request.data(), kVpdRequestSize, d, p, transport) ==
            0) {
            adapter::dump_vpd(vpd, request.data());
            return 0;
        }
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_vondrel_vpd_data failed, trying the ordinary request\n",
               __func__);
        std::memset(request.data(), 0, kVpdRequestSize);
    }
    codec::View r(request.data(), kVpdRequestSize);
    if (transport == TRANSPORT_NIC) {
        uint16_t selector = static_cast<uint16_t>(function_number);
        if (type == pci::kQmTypeQM2) selector = phba_port == 0 ? 2 : phba_port == 1 ? 3 : 0;
        r.put_u16(kVpdFunction, selector);
    } else {
        r.put_u16(kVpdFunction, static_cast<uint16_t>(function_number));
        r.put_u8(kVpdIscsiFlag, 1);
    }
    const uint32_t status =
        ioctl_get_vpd_data(qm_port_number, request.data(), kVpdRequestSize, d, p, transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_get_vpd_data failed with status = %u\n", __func__, status);
        return status;
    }
    adapter::dump_vpd(vpd, request.data());
    return 0;
}

uint32_t TOKA_update_vpd_data(toka_node *function, uint32_t qm_port_number, uint32_t transport) {
    using namespace toka;
    if (function == nullptr || function->parent == nullptr) return 1;
    toka_node *vpd = backend::child_group(function, "VPD");
    char text[TOKA_VALUE_LEN];
    uint32_t number = 0;
    if (vpd == nullptr || !backend::function_number_text(function, text) ||
        !backend::read_number(text, &number)) {
        pdebug(LOG_BACKEND, 3, "%s: pf_num is invalid\n", __func__);
        return 1;
    }
    return get_vpd_data(qm_port_number, static_cast<uint32_t>(get_domain_id(function)),
                        static_cast<uint32_t>(get_phba_port_number(function)), vpd, transport, number);
}

uint32_t TOKA_read_FRU_VPD(uint32_t offset, uint32_t size, uint32_t block, toka_node *fru,
                           toka_node *adapter) {
    using namespace toka;
    if (fru == nullptr || adapter == nullptr) return 1;
    backend::Address a;
    if (!backend::first_function_address(adapter, &a)) return 1;
    backend::FwBuffer request(kFruBlockSize);
    if (!request) return backend::allocation_failed();
    codec::View r(request.data(), kFruBlockSize);
    r.put_u32(kFruSize, size);
    r.put_u32(kFruOffset, offset);
    const uint32_t status = ioctl_read_fruvpd_data(a.qm_port_number, request.data(), kFruBlockSize, a.domain,
                                                   a.phba_port, a.transport);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:ioctl_read_fruvpd_data failed with status = %u\n", __func__, status);
        return 1;
    }
    if (block == 0) {
        dump_block(fru, "FRUVPDData", 0, 9, request.data(), kFruBlockSize);
    } else {
        dump_block(fru, "FRUVPDData", 9, 2, request.data(), size < kFruBlockSize ? size : kFruBlockSize);
    }
    return 0;
}

}  // extern "C"

uint32_t handle_fru_vpd_data(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    using namespace toka;
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    toka_node *fru = backend::ancestor(property, 1);
    toka_node *adapter = backend::ancestor(fru, 1);
    if (adapter == nullptr || get_qm_type(adapter) == pci::kQmTypeUnknown) return 1;
    if (TOKA_read_FRU_VPD(0, 1024, 0, fru, adapter) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Reading Block Zero Data Failed.\n", __func__);
        return 1;
    }
    if (TOKA_read_FRU_VPD(1024, 256, 1, fru, adapter) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Reading Block One Data Failed.\n", __func__);
        return 1;
    }
    return backend::copy_stored(property, buffer);
}
