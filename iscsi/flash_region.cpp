/*
 * Edits boot-target and CHAP entries in iSCSI flash regions by reading a whole region, changing a
 * copy in memory and writing it back. The read refuses a region whose lengths do not add up, which
 * is why the later passes over its entries do no bounds checks of their own. Each edit takes the
 * pad out first, changes the entries and pads again, because the pad depends on the final area
 * length. Adding a boot target starts from the session record fetched from the firmware, while
 * deleting one works on a record the caller supplies. With mutual CHAP both go on to region 2 once
 * region 3 is written, so a failure there is reported with region 3 already changed.
 */
#include "iscsi/flash_region.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/object_params.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "toka/login_options.h"

using toka::codec::View;

namespace toka::iscsi::region {

namespace {

// Offsets in the firmware session record (iscsi/session_records.h) and its one connection entry: the
// ISID's qualifier is its last two bytes.
namespace sr = toka::iscsi::records;
// The high byte comes first: record bytes 0x12 0x34 are the qualifier 0x1234, both when an entry
// is built and when one is matched.
constexpr size_t kIsidQualifierHigh = sr::kSrIsid + 4, kIsidQualifierLow = sr::kSrIsid + 5,
                 kFlags = sr::kSrFlags, kTargetName = sr::kSrTargetName, kNameField = sr::kSrNameField;
// Connection offsets are counted from the start of the session record, so one view over the record
// reaches session and connection fields alike.
constexpr size_t kConnection = sr::kSrConnection, kDestinationPort = kConnection + sr::kCpDestinationPort,
                 kDestinationType = kConnection + sr::kCpDestinationType,
                 kDestinationAddress = kConnection + sr::kCpDestination;
// The connection's login options (toka/login_options.h) within it.
constexpr size_t kLogin = kConnection + sr::kCpOptions, kHeaderDigest = kLogin + TOKA_LOC_HEADER_DIGEST,
                 kDataDigest = kLogin + TOKA_LOC_DATA_DIGEST, kChapEnabled = kLogin + TOKA_LOC_CHAP_ENABLED,
                 kMutual = kLogin + TOKA_LOC_MUTUAL_CHAP,
                 kInitiatorName = kLogin + TOKA_LOC_INITIATOR_CHAP_NAME,
                 kInitiatorSecret = kLogin + TOKA_LOC_INITIATOR_SECRET,
                 kTargetChapName = kLogin + TOKA_LOC_TARGET_CHAP_NAME,
                 kTargetSecret = kLogin + TOKA_LOC_TARGET_SECRET,
                 kInitiatorNameLength = kLogin + TOKA_LOC_INITIATOR_CHAP_NAME_LEN,
                 kInitiatorSecretLength = kLogin + TOKA_LOC_INITIATOR_SECRET_LEN,
                 kTargetNameLength = kLogin + TOKA_LOC_TARGET_CHAP_NAME_LEN,
                 kTargetSecretLength = kLogin + TOKA_LOC_TARGET_SECRET_LEN;
// These widths are the upper limits for the lengths the record states; they are compared before
// any name or secret is copied out.
constexpr size_t kChapNameField = TOKA_LO_CHAP_NAME_FIELD, kSecretField = TOKA_LO_SECRET_FIELD;
// This is the type code in the session record. The entry's kind byte uses another coding: 1 for
// IPv6 and 0 otherwise.
constexpr uint8_t kIpv6Type = 16;

// Offsets in a boot-target entry: its type, its u16 length, five bytes of fixed values, then the fields.
constexpr size_t kEntryType = 0, kEntryLength = 1, kEntryConstants = 3;
// These fill offsets 3 to 7. Offsets 8 to 15 are not written at all and keep the zeros the entry
// is created with.
constexpr uint8_t kEntryConstantBytes[] = {3, 1, 1, 0, 1};
// Offsets count from the type byte. From 27 on the layout is variable: address, target name, CHAP
// name and secret follow each other without separators, so each start depends on the lengths
// before it.
constexpr size_t kEntryAuth = 16, kEntryQualifier = 17, kEntryHeaderDigest = 19, kEntryDataDigest = 20,
                 kEntryPort = 21, kEntryKind = 23, kEntryNameLength = 24, kEntryChapNameLength = 25,
                 kEntrySecretLength = 26, kEntryAddress = 27;
constexpr size_t kEntryFixed = 29;  // the fields up to the target address and the two mutual lengths

// The const_cast is there because View takes a mutable pointer; the views made here are only read.
// No size is passed in, so the caller must own a full kSessionRecordSize bytes.
View record_view(const uint8_t *session) {
    return View(const_cast<uint8_t *>(session), kSessionRecordSize);
}

// Type 1 gives 4 bytes and IPv6 gives 16. Any other type gives 0, so create_tlv stores no address
// and belongs_to compares none.
size_t address_length(uint8_t type) {
    return type == 1 ? 4 : type == kIpv6Type ? 16 : 0;
}

// The length is taken as the header states it, unchecked. It is signed so that checked_area can
// refuse a value with the top bit set as negative.
int32_t area_of(const Bytes &region) {
    View r(const_cast<uint8_t *>(region.data()), region.size());
    return static_cast<int32_t>(r.u32(kTlvLength));
}

// Only the header changes. The caller must add or remove the matching bytes itself, or the next
// walk will start or stop in the wrong place.
void set_area(Bytes &region, int32_t area) {
    View(region.data(), region.size()).put_u32(kTlvLength, static_cast<uint32_t>(area));
}

// Calls f(offset, type, entry size) for every entry of a checked region, in order.
template <typename F>
void walk(const Bytes &region, F &&f) {
    // The end comes from the header and not from the vector's size, so bytes behind the area are
    // not visited.
    const size_t end = kHeaderSize + static_cast<size_t>(area_of(region));
    for (size_t at = kHeaderSize; at < end;) {
        const uint8_t type = region[at];
        // The length is little-endian and leaves out the three bytes of type and length. Bytes
        // 0x34 0x01 mean 308 value bytes and an entry of 311. As the size is at least 3, the loop
        // advances even over an empty entry.
        const size_t size = 3 + (region[at + 1] | (region[at + 2] << 8));
        f(at, type, size);
        at += size;
    }
}

// The region with the entries keep() refuses left out and the area length reduced by their bytes.
template <typename Keep>
Bytes filter(const Bytes &region, Keep &&keep) {
    // The header is copied whole, so its other fields survive every edit; only the area length is
    // rewritten at the end.
    Bytes out(region.begin(), region.begin() + kHeaderSize);
    int32_t dropped = 0;
    walk(region, [&](size_t at, uint8_t type, size_t size) {
        if (keep(at, type, size)) {
            out.insert(out.end(), region.begin() + static_cast<long>(at),
                       region.begin() + static_cast<long>(at + size));
        } else {
            dropped += static_cast<int32_t>(size);
        }
    });
    // Dropping a 5-byte entry from an area of 100 leaves 95. The result ends exactly where its
    // area ends, which appending relies on.
    set_area(out, area_of(region) - dropped);
    return out;
}

// The value goes to the end of the vector, so the vector must end with its area. Only 16 bits of
// the length are stored, which limits a value to 65535 bytes. A 2-byte value gets the length 2 but
// adds 5 to the area.
void append_entry(Bytes &region, uint8_t type, const Bytes &value) {
    region.push_back(type);
    region.push_back(static_cast<uint8_t>(value.size()));
    region.push_back(static_cast<uint8_t>(value.size() >> 8));
    region.insert(region.end(), value.begin(), value.end());
    set_area(region, area_of(region) + static_cast<int32_t>(value.size() + 3));
}

// A boot-target entry belongs to the session when name, ISID qualifier, address kind and address agree.
bool belongs_to(const Bytes &region, size_t at, size_t size, const uint8_t *session) {
    View s = record_view(session);
    View e(const_cast<uint8_t *>(region.data() + at), size);
    const uint8_t type = s.u8(kDestinationType);
    const size_t a = address_length(type);
    const size_t t = e.u8(kEntryNameLength);
    // The address and name lengths come from different places, the record and the entry, so their
    // sum is tested against this entry before either is read from it.
    if (!e.fits(kEntryAddress, a + t)) return false;
    char name[kNameField + 1];
    s.get_text(kTargetName, kNameField, name, sizeof name);
    // Equal lengths are required first, because strncasecmp over t characters alone would accept a
    // record name that merely begins with the entry's name.
    if (std::strlen(name) != t ||
        strncasecmp(name, reinterpret_cast<const char *>(e.data() + kEntryAddress + a), t) != 0)
        return false;
    // Both qualifiers are compared as four hex digits: 0x0012 becomes "0012" on either side. The
    // padding to full width keeps the leading zeros, without which the texts could differ for
    // equal values.
    char mine[8], theirs[8];
    snprintf(mine, sizeof mine, "%04x", e.u16(kEntryQualifier));
    snprintf(theirs, sizeof theirs, "%02x%02x", s.u8(kIsidQualifierHigh), s.u8(kIsidQualifierLow));
    if (strcasecmp(mine, theirs) != 0) return false;
    if (e.u8(kEntryKind) != (type == kIpv6Type ? 1 : 0)) return false;
    // The copy takes the full 16 bytes whatever the type, but only the first a bytes are compared,
    // so what follows an IPv4 address does not matter.
    uint8_t address[16];
    s.get_bytes(kDestinationAddress, address, sizeof address);
    return std::memcmp(e.data() + kEntryAddress, address, a) == 0;
}

// A length field of the session record that must fit its field.
bool length_within(View &s, size_t offset, size_t field, size_t *out) {
    *out = s.u16(offset);
    // A length equal to the field width is accepted. The value is stored even when the test fails,
    // so callers must leave before using it.
    return *out <= field;
}

}  // namespace

int32_t checked_area(const Bytes &region) {
    // This has to come first: the length lies inside the header, and the subtraction below would
    // wrap around for a shorter region.
    if (region.size() < kHeaderSize) return -1;
    const int32_t area = area_of(region);
    // The sign is tested before the cast, which would turn a negative length into a huge unsigned
    // one.
    if (area < 0 || static_cast<size_t>(area) > region.size() - kHeaderSize) return -1;
    const size_t end = kHeaderSize + static_cast<size_t>(area);
    for (size_t at = kHeaderSize; at < end;) {
        // One or two leftover bytes cannot hold a type and a length, and reading them as an entry
        // would run past the area.
        if (end - at < 3) return -1;
        const size_t size = 3 + (region[at + 1] | (region[at + 2] << 8));
        if (size > end - at) return -1;
        at += size;
    }
    return area;
}

// The first pad entry is taken out where it stands. It is normally the last one, but cutting its length
// off the end of a region whose pad is not last would cut another entry instead.
Bytes remove_pad(const Bytes &region) {
    // The lambda captures this by reference, so the flag lasts across the walk and a second pad
    // entry is kept.
    bool found = false;
    return filter(region, [&](size_t, uint8_t type, size_t) {
        if (found || type != kPadType) return true;
        found = true;
        return false;
    });
}

Bytes add_pad(const Bytes &region) {
    // The index is the area length modulo 4 and the value is the pad's value length; its three
    // header bytes make up the rest. An area of 38 leaves 2, takes 3 value bytes and grows by 6 to
    // 44. Zero still means a bare 3-byte entry, so -1 stands for no pad.
    static constexpr int kPadValue[4] = {-1, 0, 3, 2};
    Bytes out = region;
    const int value = kPadValue[area_of(region) % 4];
    if (value >= 0) append_entry(out, kPadType, Bytes(static_cast<size_t>(value), 0));
    return out;
}

Bytes remove_boot_tlv(const Bytes &region, const uint8_t *session, int mode) {
    // Mode 1 works without a record, so a null session is legal here and merely gives no flags.
    const uint32_t flags = session != nullptr ? record_view(session).u32(kFlags) : 0;
    return filter(region, [&](size_t at, uint8_t type, size_t size) {
        if (type != kBootTargetType && type != kSecondBootTargetType) return true;
        // Adding a boot target uses this mode: entries of both boot types go, whichever session
        // they describe.
        if (mode == 1) {
            pdebug(LOG_BACKEND, 6, "%s:boot tlv detected continuing to next tlv and boot_length = %d\n",
                   "remove_boot_tlv", static_cast<int>(size));
            return false;
        }
        if (mode != 2 || session == nullptr) return true;
        // The record's flags choose which type may be removed: bit 8 opens type 3 and bit 10 opens
        // type 4. With neither set, the region comes back with its entries unchanged.
        const bool examined =
            type == kBootTargetType ? (flags & kBootSessionFlag) != 0 : (flags & kSecondBootFlag) != 0;
        return !(examined && belongs_to(region, at, size, session));
    });
}

std::optional<Bytes> create_tlv(const uint8_t *session) {
    if (session == nullptr) return std::nullopt;
    View s = record_view(session);
    const bool chap = s.u8(kChapEnabled) == 1;
    // The mutual setting counts only while CHAP itself is on; a leftover value in the record is
    // ignored otherwise.
    const bool mutual = chap && s.u32(kMutual) == 1;
    const uint8_t type = s.u8(kDestinationType);
    const size_t a = address_length(type);
    char name[kNameField + 1];
    s.get_text(kTargetName, kNameField, name, sizeof name);
    const size_t t = std::strlen(name);
    // Lengths that are not read stay zero, so without CHAP the copies below add nothing and the
    // length bytes read 0.
    size_t u = 0, k = 0, m = 0, p = 0;
    // The checks run only for the credentials in use, so leftover lengths in a record without CHAP
    // cannot make the call fail.
    if (chap && (!length_within(s, kTargetNameLength, kChapNameField, &u) ||
                 !length_within(s, kTargetSecretLength, kSecretField, &k)))
        return std::nullopt;
    if (mutual && (!length_within(s, kInitiatorNameLength, kChapNameField, &m) ||
                   !length_within(s, kInitiatorSecretLength, kSecretField, &p)))
        return std::nullopt;
    // The entry keeps each length in one byte: a 256-character CHAP name would wrap and corrupt the region.
    if (u > 255 || m > 255) return std::nullopt;
    // The two mutual length bytes are counted even without mutual CHAP and then stay zero. An IPv4
    // target with a 20-character name and no CHAP gives 29 + 4 + 20 = 53, in a buffer of 56 bytes.
    const size_t v = kEntryFixed + a + t + u + k + (mutual ? m + p : 0);
    if (v > 0xFFFF) return std::nullopt;
    Bytes entry(v + 3, 0);
    View e(entry.data(), entry.size());
    e.put_u8(kEntryType, kBootTargetType);
    e.put_u16(kEntryLength, static_cast<uint16_t>(v));
    e.put_bytes(kEntryConstants, kEntryConstantBytes, sizeof kEntryConstantBytes);
    // 2 stands for mutual CHAP, 1 for one-way CHAP and 0 for none. The order of the tests matters,
    // since chap is true in the mutual case too.
    e.put_u8(kEntryAuth, mutual ? 2 : chap ? 1 : 0);
    e.put_u16(kEntryQualifier,
              static_cast<uint16_t>((s.u8(kIsidQualifierHigh) << 8) | s.u8(kIsidQualifierLow)));
    e.put_u8(kEntryHeaderDigest, s.u8(kHeaderDigest));
    e.put_u8(kEntryDataDigest, s.u8(kDataDigest));
    e.put_u16(kEntryPort, s.u16(kDestinationPort));
    e.put_u8(kEntryKind, type == kIpv6Type ? 1 : 0);
    e.put_u8(kEntryNameLength, static_cast<uint8_t>(t));
    e.put_u8(kEntryChapNameLength, static_cast<uint8_t>(u));
    e.put_u8(kEntrySecretLength, static_cast<uint8_t>(k));
    // The cursor moves by the lengths just stored. A reader finds each part by adding them up, so
    // the order here is part of the format.
    size_t at = kEntryAddress;
    e.put_bytes(at, s.data() + kDestinationAddress, a);
    at += a;
    e.put_bytes(at, name, t);
    at += t;
    e.put_bytes(at, s.data() + kTargetChapName, u);
    at += u;
    e.put_bytes(at, s.data() + kTargetSecret, k);
    at += k;
    // The mutual part brings its own two length bytes, placed after the variable fields. With m =
    // 8 the name starts at at + 2 and the secret at at + 10.
    if (mutual) {
        e.put_u8(at, static_cast<uint8_t>(m));
        e.put_u8(at + 1, static_cast<uint8_t>(p));
        e.put_bytes(at + 2, s.data() + kInitiatorName, m);
        e.put_bytes(at + 2 + m, s.data() + kInitiatorSecret, p);
    }
    if (!e.ok()) return std::nullopt;
    return entry;
}

Bytes delete_initiator_chap_tlv(const Bytes &region) {
    return filter(region, [](size_t, uint8_t type, size_t size) {
        // Type 3 is a CHAP secret in region 2 but a boot target in region 3, so this filter must
        // never be run on region 3.
        if (type != kChapNameType && type != kChapSecretType) return true;
        pdebug(LOG_BACKEND, 6, "%s:chap tlv detected continuing to next tlv and chap_tlv_length = %d\n",
               "delete_initiator_chap_tlv", static_cast<int>(size));
        return false;
    });
}

std::optional<Bytes> add_initiator_chap_tlv(const Bytes &region, const uint8_t *session) {
    if (session == nullptr) return std::nullopt;
    View s = record_view(session);
    size_t n = 0, p = 0;
    if (!length_within(s, kInitiatorNameLength, kChapNameField, &n) ||
        !length_within(s, kInitiatorSecretLength, kSecretField, &p))
        return std::nullopt;
    Bytes out = region;
    // Braces make a vector with the single element 3, where parentheses would make three zero
    // bytes. That byte leads the value and is counted in its length: an 8-character name gives a
    // value of 9 and an entry of 12 bytes.
    Bytes name{3}, secret{3};
    name.insert(name.end(), s.data() + kInitiatorName, s.data() + kInitiatorName + n);
    secret.insert(secret.end(), s.data() + kInitiatorSecret, s.data() + kInitiatorSecret + p);
    append_entry(out, kChapNameType, name);
    append_entry(out, kChapSecretType, secret);
    return out;
}

// The port is printed in hex and the region in decimal: phba 10 and region 3 give
// "/iscsidata/Porta/Instance0/Region3".
void object_name(uint32_t phba, uint32_t region, char out[104]) {
    snprintf(out, 104, "/iscsidata/Port%x/Instance0/Region%u", phba, region);
}

}  // namespace toka::iscsi::region

using namespace toka::iscsi::region;
using toka::backend::FwBuffer;

namespace {

// The region travels as an object (firmware/object_params.h).
namespace object = toka::object_params;
constexpr size_t kReadRequestSize = object::kReadRequest, kReadData = object::kReadData,
                 kObjectName = object::kName, kObjectNameField = object::kNameLength,
                 kWriteData = object::kWriteData;
// The read tests this bit in the reply, and the write sets it in the length word.
constexpr uint32_t kEndOfObject = object::kEof;

// The boot edits go with region 3 and the CHAP edits with region 2. The pairing is left to the
// callers and matters because type 3 means something different in each.
enum class Edit { AddBoot, DeleteBoot, UpdateChap, DeleteChap };

// Reads, checks, edits and writes back one region: 0 or 1.
uint32_t edit_region(uint32_t port, uint32_t domain, uint32_t phba, uint32_t number, Edit edit,
                     const uint8_t *session, const Bytes *entry) {
    Bytes region;
    if (!TOKA_read_iscsi_region(port, domain, phba, number, &region)) {
        pdebug(LOG_BACKEND, 3, "%s: Could not read iscsi region\n", __func__);
        return 1;
    }
    // A region with a header but no entries is refused for every edit, AddBoot included, so a
    // first entry cannot be put into an empty region.
    if (area_of(region) == 0) {
        pdebug(LOG_BACKEND, 3,
               "%s: The Length from iSCSI Region header is zero, means there are no TLV's present.\n",
               __func__);
        return 1;
    }
    // An entry appended behind the pad would leave it in the middle of the list, with a length
    // worked out for the old area.
    Bytes edited = remove_pad(region);
    switch (edit) {
        case Edit::AddBoot:
            edited = remove_boot_tlv(edited, nullptr, 1);
            // The entry already carries its type and length, so it is inserted as it stands and
            // the area grows by its full size. AddBoot is the one edit that needs a non-null
            // entry.
            edited.insert(edited.end(), entry->begin(), entry->end());
            set_area(edited, area_of(edited) + static_cast<int32_t>(entry->size()));
            break;
        case Edit::DeleteBoot:
            edited = remove_boot_tlv(edited, session, 2);
            break;
        case Edit::UpdateChap: {
            // The old credentials are dropped only in the copy, so a record whose lengths do not
            // fit leaves the flash as it was.
            std::optional<Bytes> with = add_initiator_chap_tlv(delete_initiator_chap_tlv(edited), session);
            if (!with) {
                pdebug(LOG_BACKEND, 3, "%s: Failed to add chap tlv's to the iscsi region\n", __func__);
                return 1;
            }
            edited = std::move(*with);
            break;
        }
        case Edit::DeleteChap:
            edited = delete_initiator_chap_tlv(edited);
            break;
    }
    edited = add_pad(edited);
    if (TOKA_write_iscsi_region(port, domain, phba, number, &edited) != 0) {
        pdebug(LOG_BACKEND, 3, "%s: Could not write iscsi region\n", __func__);
        return 1;
    }
    return 0;
}

// This is the same test that create_tlv makes, so region 2 is touched exactly when the boot entry
// carries a mutual part.
bool mutual_chap(const uint8_t *session) {
    View s(const_cast<uint8_t *>(session), kSessionRecordSize);
    return s.u8(kChapEnabled) == 1 && s.u32(kMutual) == 1;
}

}  // namespace

extern "C" {

// The caller's vector is assigned only after every check has passed; on failure it keeps its old
// content.
bool TOKA_read_iscsi_region(uint32_t port, uint32_t domain, uint32_t phba, uint32_t number, Bytes *out) {
    if (out == nullptr) return false;
    FwBuffer request(kReadRequestSize);
    if (!request.ok()) {
        toka_set_status(toka::status::InsufficientBuffer);
        return false;
    }
    char name[kObjectNameField];
    object_name(phba, number, name);
    View r(request.data(), request.size());
    // Read length 0 and offset 0: the whole region object in one transfer.
    r.put_u32(object::kLength, 0);
    r.put_text(kObjectName, kObjectNameField, name);
    const uint32_t status = ioctl_common_read_object_version1(
        port, request.data(), static_cast<uint32_t>(request.size()), static_cast<uint8_t>(domain),
        static_cast<uint8_t>(phba), TRANSPORT_ISCSI);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_common_read_object_version1 failed with status = %d\n", __func__,
               static_cast<int>(status));
        return false;
    }
    // The reply states how many bytes came back. The count must lie within the buffer behind
    // kReadData before it is used to copy.
    const uint32_t length = r.u32(object::kActualLength);
    if (length == 0 || length > request.size() - kReadData) return false;
    // Without the end mark the object goes on beyond this transfer, and writing back an edited
    // fragment would lose the rest.
    if ((r.u32(object::kEofWord) & kEndOfObject) == 0) {
        pdebug(LOG_BACKEND, 3, "%s: eof not reached\n", __func__);
        return false;
    }
    Bytes region(request.data() + kReadData, request.data() + kReadData + length);
    // A header that announces more TLV bytes than were read, or an entry that runs past the area, is never
    // walked: the region is refused whole.
    const int32_t area = checked_area(region);
    if (area < 0) {
        pdebug(LOG_BACKEND, 3, "%s: region %u is not whole\n", __func__, number);
        return false;
    }
    // Bytes behind the area are cut off so that the vector ends with its last entry, where new
    // entries are appended.
    region.resize(kHeaderSize + static_cast<size_t>(area));
    *out = std::move(region);
    return true;
}

uint32_t TOKA_write_iscsi_region(uint32_t port, uint32_t domain, uint32_t phba, uint32_t number,
                                 const Bytes *data) {
    if (data == nullptr) return 1;
    // The edited region is checked again before it goes out, so an edit that left area and bytes
    // out of step is not written.
    const int32_t area = checked_area(*data);
    if (area < 0) return 1;
    const size_t length = kHeaderSize + static_cast<size_t>(area);
    FwBuffer request(kWriteData + length);
    if (!request.ok()) return toka::backend::fail(toka::status::InsufficientBuffer);
    char name[kObjectNameField];
    object_name(phba, number, name);
    View r(request.data(), request.size());
    // The length takes the low 24 bits and shares the word with the end mark, which tells the
    // firmware that this one transfer is the whole object.
    r.put_u32(object::kLength, (static_cast<uint32_t>(length) & 0xFFFFFF) | kEndOfObject);
    r.put_text(kObjectName, kObjectNameField, name);
    r.put_bytes(kWriteData, data->data(), length);
    const uint32_t status = ioctl_common_write_object_version1(
        port, request.data(), static_cast<uint32_t>(request.size()), static_cast<uint8_t>(domain),
        static_cast<uint8_t>(phba), TRANSPORT_ISCSI);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_common_write_object_version1 failed with status = %d\n", __func__,
               static_cast<int>(status));
        // The firmware's status is passed on as it is; edit_region turns any nonzero value into 1.
        return status;
    }
    pdebug(LOG_BACKEND, 6, "%s: wrote %u bytes, change status %u\n", __func__, r.u32(object::kLength),
           r.u32(object::kChangeStatus));
    return 0;
}

uint32_t TOKA_add_boottarget_tlv(uint32_t port, uint32_t domain, uint32_t phba, toka_node *session) {
    const nhandle *record = toka_nhandle_of(session);
    if (record == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s:Failed: Invalid session handle.\n", __func__);
        return 1;
    }
    FwBuffer params(kSessionRecordSize);
    if (!params.ok()) return 1;
    // The handle tells the firmware which session is wanted. The reply comes back in the same
    // buffer, which then serves as the session record.
    View(params.data(), params.size()).put_u32(toka::iscsi::records::kSrHandle, record->fw_handle);
    if (ioctl_get_a_session(port, params.data(), static_cast<uint32_t>(params.size()),
                            static_cast<uint8_t>(domain), static_cast<uint8_t>(phba)) != 0) {
        pdebug(LOG_BACKEND, 3, "%s: could not get session info\n", __func__);
        return 1;
    }
    const std::optional<Bytes> entry = create_tlv(params.data());
    if (!entry) {
        pdebug(LOG_BACKEND, 3, "%s: could not get new_boot_tlv\n", __func__);
        return 1;
    }
    if (edit_region(port, domain, phba, 3, Edit::AddBoot, params.data(), &*entry) != 0) return 1;
    // Region 2 gets the initiator's credentials only after the boot entry is in flash, and only
    // for mutual CHAP.
    if (mutual_chap(params.data()) &&
        TOKA_update_initiator_chap_region(port, domain, phba, params.data()) != 0) {
        pdebug(LOG_BACKEND, 3, "%s: Could not update iscsi region 2\n", __func__);
        return 1;
    }
    return 0;
}

uint32_t TOKA_delete_boottarget_tlv(uint32_t port, uint32_t domain, uint32_t phba,
                                    const uint8_t *session_record) {
    if (session_record == nullptr) return 1;
    if (edit_region(port, domain, phba, 3, Edit::DeleteBoot, session_record, nullptr) != 0) return 1;
    // Here all CHAP entries of region 2 go, without comparing them with the session's own name or
    // secret.
    if (mutual_chap(session_record) && TOKA_delete_initiator_chap_region(port, domain, phba) != 0) {
        pdebug(LOG_BACKEND, 3, "%s: Could not delete iscsi region 2\n", __func__);
        return 1;
    }
    return 0;
}

uint32_t TOKA_update_initiator_chap_region(uint32_t port, uint32_t domain, uint32_t phba,
                                           const uint8_t *session_record) {
    // Tested up front, so that a missing record costs no flash read.
    if (session_record == nullptr) return 1;
    return edit_region(port, domain, phba, 2, Edit::UpdateChap, session_record, nullptr);
}

uint32_t TOKA_delete_initiator_chap_region(uint32_t port, uint32_t domain, uint32_t phba) {
    // The null record is fine because this edit selects entries by type alone.
    return edit_region(port, domain, phba, 2, Edit::DeleteChap, nullptr, nullptr);
}

}  // extern "C"
