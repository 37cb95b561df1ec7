// Replies of remote SCSI units: the REPORT LUNS list, READ CAPACITY (10) and (16), standard INQUIRY data
// and the unit serial number page, each read from the same bytes. Nothing may be read beyond the reply,
// no entry beyond what it holds may be taken, and every text must stay within its field.
//
// Input: the reply bytes.
#include <cmath>
#include <cstring>
#include <string>

#include "iscsi/scsi.h"
#include "support/harness.h"

namespace s = toka::iscsi::scsi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the input's length, so that the sanitizer sees any read past it.
    std::string bytes(reinterpret_cast<const char *>(data), size);
    const auto *reply = reinterpret_cast<const uint8_t *>(bytes.data());

    const s::LunList list = s::read_lun_list(reply, size, 255);
    toka::fuzz::check(list.entries.size() <= 255, "more entries than asked for");
    toka::fuzz::check(size < 8 || list.entries.size() <= (size - 8) / 8, "an entry beyond the reply");
    toka::fuzz::check(list.entries.size() <= list.listed, "an entry the header does not list");

    uint64_t last = 0;
    uint32_t length = 0;
    toka::fuzz::check(s::read_capacity10(reply, size, &last, &length) == (size >= 8), "capacity (10) length");
    if (size >= 8) toka::fuzz::check(last <= 0xFFFFFFFFu, "a 32-bit block address above 32 bits");
    if (s::read_capacity16(reply, size, &last, &length)) {
        const std::string text = s::capacity_text((static_cast<long double>(last) + 1.0L) * length);
        toka::fuzz::check(!text.empty() && text.size() < 64, "a capacity text out of its buffer");
    }

    s::Identity id;
    if (s::read_identity(reply, size, &id)) {
        toka::fuzz::check(id.vendor.size() <= 8 && id.model.size() <= 16, "an identity beyond its field");
        toka::fuzz::check(id.vendor.find('\0') == std::string::npos, "a vendor with a zero byte");
        toka::fuzz::check(id.device_type < 0x20, "a device type with the qualifier bits");
    }
    std::string serial;
    if (s::read_serial(reply, size, &serial))
        toka::fuzz::check(serial.size() <= size - 4 && serial.size() <= reply[3], "a serial beyond its page");
    return 0;
}
