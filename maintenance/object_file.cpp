/*
 * Checks a firmware object file and moves objects to and from the adapter in pieces.
 * process_vondrel_flash loads the file into the caller's FileImage and has process_obj_file check
 * its header; flash_vondrel_image does not look at the header, so that check has to come first. In
 * the other direction vondrel_get_read_object asks for an object's length, then writes its pieces
 * to an output file that is committed at the end. Both transfers use one buffer for request and
 * reply, clear it before each request and advance by the count the firmware reports, not by the
 * count asked.
 */
#include "maintenance/object_file.h"

#include <cstring>
#include <utility>

#include "backend/toolkit.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/object_params.h"
#include "firmware/wrappers.h"
#include "maintenance/user_files.h"

namespace {

using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::codec::View;
using toka::maintenance::kObjectHeaderSize;
using toka::maintenance::kObjectPiece;

// obj_file_hdr
constexpr size_t kFileSize = 0, kMagic1 = 4, kMagic2 = 6, kType = 11;
constexpr uint16_t kMagicWord1 = 1, kMagicWord2 = 0xFEAA;
constexpr uint8_t kObjectType = 0xF7;

// pcommon_write_params and pcommon_read_params (firmware/object_params.h)
using namespace toka::object_params;

// Either word is enough; a header fails only when both differ.
bool magic_ok(View &h) {
    return h.u16(kMagic1) == kMagicWord1 || h.u16(kMagic2) == kMagicWord2;
}

uint32_t invalid(const char *why) {
    pdebug(LOG_BACKEND, 3, "%s: %s\n", "process_obj_file", why);
    return fail(toka::status::InvalidObjectFile);
}

const char *object_name(uint32_t selector) {
    switch (selector) {
        case 1:
            return "/dbg/dump.bin";
        case 2:
            return "/vpd/ntr_pf.vpd";
        default:
            return "";
    }
}

}  // namespace

extern "C" {

// Reverses each 32-bit word in place, so 01 02 03 04 becomes 04 03 02 01. The length must be a
// multiple of 4, since a shorter last word would still be swapped as four bytes. The 64-bit
// counter cannot wrap near the largest length.
void swap32_buffer(uint8_t *buffer, uint32_t length) {
    if (buffer == nullptr) return;
    for (uint64_t i = 0; i < length; i += 4) {
        std::swap(buffer[i], buffer[i + 3]);
        std::swap(buffer[i + 1], buffer[i + 2]);
    }
}

// Works on the caller's copy of the header, so the image stays as read and the header comes back
// in the byte order that passed the check.
uint32_t process_obj_file(const uint8_t *image, uint32_t size, uint8_t header[184]) {
    if (image == nullptr || header == nullptr || size < kObjectHeaderSize) return invalid("Invalid size");
    std::memcpy(header, image, kObjectHeaderSize);
    View h(header, kObjectHeaderSize);
    if (!magic_ok(h)) {
        // Written in the other byte order: the first three words turn round.
        swap32_buffer(header, 12);
        // The swap also moves fields within a word: the type byte, read at 11, is the one that
        // stood at 8 in the file. The size and type tests must therefore follow this step.
        if (!magic_ok(h)) return invalid("Invalid Magic Number");
    }
    if (h.u32(kFileSize) != size) return invalid("Invalid FileSize");
    if (h.u8(kType) != kObjectType) return invalid("Invalid FileType");
    return 0;
}

// The bytes stay in the caller's FileImage for later use; the header copy serves only the check
// and is dropped.
uint32_t process_vondrel_flash(const char *path, toka::maintenance::FileImage *file) {
    const uint32_t read = file->read(path);
    if (read == toka::maintenance::kFileMissing) return fail(toka::status::WbkNotFound);
    if (read != 0) return fail(toka::status::InsufficientBuffer);
    uint8_t header[kObjectHeaderSize];
    return process_obj_file(file->data(), static_cast<uint32_t>(file->size()), header);
}

// Returns 0 when the object is written and needs no restart, kRebootNeeded when the firmware
// reports a change status other than 0, and 1 on failure. Pieces already taken are not undone
// here.
uint32_t flash_vondrel_image(toka_node *, uint32_t port, const uint8_t *data, uint32_t size, uint8_t domain,
                             uint8_t phba_port, uint32_t transport) {
    if (size == 0 || data == nullptr) return 1;
    FwBuffer request(kWriteRequest, FwBuffer::kNotZeroed);  // zeroed for every piece
    if (!request) {
        pdebug(LOG_BACKEND, 3, "%s: no memory for the write request\n", __func__);
        return 1;
    }
    View r(request.data(), kWriteRequest);
    uint32_t offset = 0;
    while (offset < size) {
        const uint32_t remaining = size - offset;
        const uint32_t piece = remaining < kObjectPiece ? remaining : kObjectPiece;
        const bool eof = piece == remaining;
        r.fill(0, 0, kWriteRequest);
        // The end flag shares a word with the piece's length.
        r.put_u32(kLength, piece | (eof ? kEof : 0));
        r.put_u32(kOffset, offset);
        r.put_text(kName, kNameLength, "/prg");
        r.put_bytes(kWriteData, data + offset, piece);
        if (ioctl_common_write_object_v1(port, request.data(), kWriteRequest, domain, phba_port, transport) !=
            0) {
            pdebug(LOG_BACKEND, 3, "%s: object write failed at offset %u\n", __func__, offset);
            return 1;
        }
        // The reply has overwritten the request, so this count is the firmware's. Zero has to stop
        // the loop, which would otherwise send the same piece forever.
        const uint32_t taken = r.u32(kActualLength);
        if (taken == 0) {
            pdebug(LOG_BACKEND, 3, "%s: No data has been written\n", __func__);
            return 1;
        }
        // Accepting more than was sent would move the offset past bytes that never went out.
        if (taken > piece) {
            pdebug(LOG_BACKEND, 3, "%s: the firmware took %u bytes of %u\n", __func__, taken, piece);
            return 1;
        }
        // The end of the object counts only once the firmware took all of it.
        if (eof && taken == piece) return r.u8(kChangeStatus) == 0 ? 0 : toka::fw::result::kRebootNeeded;
        // A piece taken in part is continued from where the firmware stopped: if 600 of a final
        // 1000 bytes are taken, the next round sends the other 400, again with the end flag.
        offset += taken;
    }
    return 1;
}

// The output file is opened before the firmware is asked, so a bad path costs no request. Every
// failure returns before commit.
uint32_t vondrel_get_read_object(toka_node *, uint32_t port, const char *path, uint8_t domain,
                                 uint8_t phba_port, uint32_t transport, uint32_t selector) {
    toka::maintenance::OutputFile out;
    if (!out.open(path, true)) {
        pdebug(LOG_BACKEND, 3, "%s: %s does not open\n", __func__, path != nullptr ? path : "");
        return 1;
    }
    FwBuffer request(kReadRequest, FwBuffer::kNotZeroed);  // zeroed for every request
    if (!request) return toka::backend::allocation_failed();
    View r(request.data(), kReadRequest);
    const char *name = object_name(selector);
    // Fills the whole request anew each time, because the buffer still holds the previous reply.
    auto ask = [&](uint32_t length, uint32_t offset) {
        r.fill(0, 0, kReadRequest);
        r.put_u32(kLength, length);
        r.put_u32(kOffset, offset);
        r.put_text(kName, kNameLength, name);
        return ioctl_common_read_object_v1(port, request.data(), kReadRequest, domain, phba_port, transport);
    };
    // A request for 0 bytes transfers no data; the actual length in its reply is taken as the size
    // of the object.
    if (ask(0, 0) != 0) return fail(toka::status::FatRetrieveFailed);
    if (r.u32(kActualLength) == 0) return fail(toka::status::NoObjectData);
    uint32_t remaining = r.u32(kActualLength);
    uint32_t offset = 0;
    for (;;) {
        const uint32_t asked = remaining < kObjectPiece ? remaining : kObjectPiece;
        if (ask(asked, offset) != 0) return fail(toka::status::FatRetrieveFailed);
        const uint32_t got = r.u32(kActualLength);
        // Without this stop an empty answer would leave offset and remaining unchanged and repeat
        // the request endlessly.
        if (got == 0) {
            pdebug(LOG_BACKEND, 3, "%s: No data has been read\n", __func__);
            return fail(toka::status::NoObjectData);
        }
        // A larger count would write bytes beyond those asked for and make the unsigned remaining
        // wrap.
        if (got > asked) {
            pdebug(LOG_BACKEND, 3, "%s: %u bytes answered for %u asked\n", __func__, got, asked);
            return fail(toka::status::FatRetrieveFailed);
        }
        if (!out.write(request.data() + kReadData, got)) return 1;
        offset += got;
        remaining -= got;
        // Either condition ends the read. If 1000 bytes were announced and the end flag comes with
        // the first 600, those 600 are committed as the complete object.
        if (remaining == 0 || (r.u32(kEofWord) & kEof) != 0) break;
    }
    return out.commit() ? 0 : 1;
}

}  // extern "C"
