// An iSCSI configuration region as flash might hold it, and a session record as the firmware might send
// it: a region the check accepts stays whole through every edit, and no edit reads past what it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "iscsi/flash_region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace toka::iscsi::region;
    // The first bytes are a session record (zero-padded), the rest the region.
    uint8_t session[kSessionRecordSize] = {};
    const size_t taken = size < kSessionRecordSize ? size : kSessionRecordSize;
    std::memcpy(session, data, taken);
    Bytes region(data + taken, data + size);
    const int32_t area = checked_area(region);
    if (area < 0) return 0;
    // A region is its header and its area, as the region read keeps it; bytes beyond are not its own.
    region.resize(kHeaderSize + static_cast<size_t>(area));
    const auto whole = [](const Bytes &r) {
        if (checked_area(r) < 0) __builtin_trap();
    };
    const Bytes stripped = remove_pad(region);
    whole(stripped);
    whole(add_pad(stripped));
    whole(remove_boot_tlv(stripped, nullptr, 1));
    whole(remove_boot_tlv(stripped, session, 2));
    const Bytes no_chap = delete_initiator_chap_tlv(stripped);
    whole(no_chap);
    if (auto with = add_initiator_chap_tlv(no_chap, session)) whole(*with);
    if (auto entry = create_tlv(session)) {
        Bytes added = stripped;
        added.insert(added.end(), entry->begin(), entry->end());
        const int32_t grown = checked_area(stripped) + static_cast<int32_t>(entry->size());
        for (int i = 0; i < 4; ++i) added[4 + i] = static_cast<uint8_t>(grown >> (8 * i));
        whole(added);
        whole(remove_boot_tlv(added, session, 2));
    }
    return 0;
}
