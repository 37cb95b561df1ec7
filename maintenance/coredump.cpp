// RetrieveTrivantaCoreDump: the adapter's core dump into the file the user names.
//
// Segments are streamed: each piece the firmware returns goes straight to the temporary file, through
// an incremental deflate for the compressed rows, so no segment is ever held whole in memory (the DDR
// rows are 64 to 256 MiB). The header's length is patched once its entry is complete.
#include "maintenance/coredump.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/coredump_props.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"
#include "maintenance/coredump_templates.h"
#include "maintenance/handlers.h"
#include "maintenance/user_files.h"

namespace {

using toka::backend::Address;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::backend::same_text;
using toka::codec::View;
using toka::maintenance::kRecordSize;
using toka::maintenance::kSegmentHeaderSize;
using toka::maintenance::kSegmentPiece;
using toka::maintenance::kSegmentRequest;
using toka::maintenance::OutputFile;

// Recorded for a Vondrel adapter without asking the chip; its form "c0010a40" has 'a' as sixth
// character, the digit TOKA_get_asic_type maps to Vondrel.
constexpr uint32_t kVondrelInterface = 0xC0010A40;
// An exclusive bound: with 7 the component loop runs from 1 to 6. For an unreadable chip and an
// empty kind that leaves the templates of component 1 and the firmware's component 4, since 2, 3,
// 5 and 6 are skipped.
constexpr uint32_t kMaxComponentsDead = 7;

// coredump_props (firmware/coredump_props.h); coredump_comp_props: the request's component, the
// reply's segment count and status; coredump_seg_props: the request's component and segment, the
// reply's versions, status, instance count and length.
using namespace toka::coredump_props;
// Request and reply share one buffer, so the segment count lands where the component number stood;
// read the reply fields only after the command.
constexpr size_t kCompId = 0, kCompMaxSegment = 0, kCompStatus = 4;
constexpr size_t kSegPropsComponent = 0, kSegPropsSegment = 4, kSegPropsLowVersion = 0,
                 kSegPropsHighVersion = 1, kSegPropsStatus = 4, kSegPropsMaxInstance = 8,
                 kSegPropsMaxLength = 12;
// get_coredump_seg (maintenance/coredump.h)
namespace seg = toka::maintenance::seg;
// CORE_DUMP_HEADER, in front of each segment entry.
constexpr size_t kHeadMark = 0, kHeadComponent = 4, kHeadSegment = 8, kHeadCompress = 12,
                 kHeadLowVersion = 16, kHeadHighVersion = 17, kHeadPfNumber = 18, kHeadOffset = 20,
                 kHeadLength = 24, kHeadStatus = 28, kHeadMilliseconds = 32, kHeadSize = 36,
                 kHeadInstance = 40;
// RECORD_CORE_DUMP, the dump's closing record.
constexpr size_t kRecMark = 0, kRecOne = 9, kRecChipState = 10, kRecHost = 16, kRecHostWidth = 32,
                 kRecStart = 48, kRecKind = 64, kRecKindWidth = 256, kRecSegments = 320, kRecOsMajor = 324,
                 kRecOsMinor = 328, kRecOs = 336, kRecOsWidth = 32, kRecEnd = 368, kRecZhiIntf = 384,
                 kRecAsicId = 388, kRecFailure = 392, kRecLowVersion = 396, kRecHighVersion = 397;
// The raw length behind a compressed segment's stream.
constexpr size_t kTailRawLength = 0;

// The times a dump notes: year, month, day, hour, minute, second and the UTC bias in minutes.
struct DumpTime {
    // The order is the file format: write_record stores element i at 2 * i from the field's start,
    // 14 bytes in all.
    uint16_t fields[7] = {};
};

DumpTime now() {
    // The service hands out month before year and hour before day; the return below puts them into
    // DumpTime's order.
    uint16_t month = 0, year = 0, hour = 0, day = 0, second = 0, minute = 0, spare = 0, bias = 0;
    TOKA_get_system_time(&month, &year, &hour, &day, &second, &minute, &spare, &bias);
    return {{year, month, day, hour, minute, second, bias}};
}

// The initial values describe a chip whose properties could not be read: state 1 (dead) and no
// interface or ASIC id. A successful read replaces all six.
struct Props {
    uint8_t low_version = 1, high_version = 0, chip_state = 1;
    uint32_t zhi_intf = 0, asic_id = 0, max_components = kMaxComponentsDead;
};

// One dump: the output, its counters and the function segments are read through. The counters begin
// at zero with every dump.
struct Dump {
    toka_node *adapter = nullptr;
    OutputFile out;
    // Counts entries whose header was patched into the file, including one whose fetch broke off
    // early.
    uint32_t successful_segments = 0;
    bool failed = false;  // a segment fetch failed, or no PCI function 0 was found
    toka_node *function0 = nullptr;
    Address function0_address;  // its own addressing; the transport is always the NIC device's
    uint16_t pf_number = 0;
};

// The first NIC function whose PCI FunctionNumber reads 0. 1 when a function has no PCI group.
int find_function0(toka_node *adapter, toka_node **found, char number[TOKA_VALUE_LEN]) {
    *found = nullptr;
    // Stays 0 when the walk finds no function 0; the caller must then look at *found, which is
    // null, and the dump goes on without segments.
    int result = 0;
    toka::backend::for_each_instance(adapter, "NICPhysicalHBA", [&](toka_node *function) {
        toka_node *pci = toka::backend::child_group(function, "PCI");
        if (pci == nullptr) {
            pdebug(LOG_BACKEND, 3, "%s:Failed to get PCI Node.\n", "find_function0");
            result = 1;
            return false;
        }
        char value[TOKA_VALUE_LEN] = {};
        if (!toka::backend::read_property(pci, "FunctionNumber", value)) return true;
        if (!same_text(value, "0x0") && !same_text(value, "0")) return true;
        *found = function;
        // Copies the full TOKA_VALUE_LEN bytes, so the caller's buffer must be that large; the
        // text is parsed later by parse_pf_number.
        std::memcpy(number, value, sizeof value);
        return false;
    });
    return result;
}

// The function number of the header: a whole number that fits its 16 bits.
bool parse_pf_number(const char *text, uint16_t *out) {
    uint32_t value = 0;
    // 65536 is refused here; the cast below would turn it into function 0.
    if (!toka::backend::read_number(text, &value) || value > 0xFFFF) return false;
    *out = static_cast<uint16_t>(value);
    return true;
}

// Streams one entry's data: raw, or through deflate followed by the raw length.
class EntryData {
  public:
    // When deflate cannot be set up, compress_ drops to false and the entry is stored raw. Ask
    // compressing() for what was really done, not the argument.
    EntryData(OutputFile &out, bool compress) : out_(out), compress_(compress) {
        if (!compress_) return;
        // Zeroed allocator fields make zlib use its own allocation functions; deflateInit reads
        // them, so they must be set first.
        std::memset(&z_, 0, sizeof z_);
        compress_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK;
    }
    ~EntryData() {
        // compress_ is true only after a successful deflateInit, so the stream is released exactly
        // when it exists.
        if (compress_) deflateEnd(&z_);
    }
    bool compressing() const { return compress_; }
    uint64_t raw() const { return raw_; }

    bool add(const uint8_t *data, uint32_t length) {
        raw_ += length;
        if (!compress_) return out_.write(data, length);
        z_.next_in = const_cast<Bytef *>(data);
        z_.avail_in = length;
        // pump returns true only once the whole input is consumed, so the caller may overwrite the
        // same buffer with the next piece.
        return pump(Z_NO_FLUSH);
    }
    bool finish() {
        // A raw entry gets no tail; its length in the header is already the raw length.
        if (!compress_) return ok_;
        z_.next_in = nullptr;
        z_.avail_in = 0;
        if (!pump(Z_FINISH)) return false;
        uint8_t tail[4];
        // These four bytes follow the deflate stream and count towards the entry's length in the
        // header.
        View(tail, 4).put_u32(kTailRawLength, static_cast<uint32_t>(raw_));
        return out_.write(tail, sizeof tail);
    }

  private:
    // Runs deflate until the input is used up or, with Z_FINISH, until the stream ends, writing
    // each chunk of up to 16384 bytes as it is made.
    bool pump(int flush) {
        uint8_t chunk[16384];
        for (;;) {
            z_.next_out = chunk;
            z_.avail_out = sizeof chunk;
            const int r = deflate(&z_, flush);
            if (r == Z_STREAM_ERROR) return ok_ = false;
            const size_t made = sizeof chunk - z_.avail_out;
            if (made > 0 && !out_.write(chunk, made)) return ok_ = false;
            // Without Z_FINISH, a full chunk may mean that more output is pending even with no
            // input left, so the loop goes round again until deflate leaves room in the chunk.
            if (flush == Z_FINISH ? r == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out != 0) return true;
            // Reached only if the work is not done and deflate made no progress; without this exit
            // the loop would not end. The Z_BUF_ERROR for an empty input, or after an exactly
            // filled chunk, already counted as success above.
            if (r == Z_BUF_ERROR && made == 0) return ok_ = false;
        }
    }

    OutputFile &out_;
    bool compress_;
    bool ok_ = true;
    z_stream z_;
    uint64_t raw_ = 0;
};

// One segment read through function 0: false (status 269 or 31) when the command cannot be made.
bool read_piece(Dump &d, uint8_t *request, uint32_t component, uint32_t segment, uint32_t instance,
                uint32_t offset, uint32_t length, uint32_t words, const uint32_t *code) {
    // The reply comes back in this same buffer, so every piece needs the request cleared and built
    // anew.
    View r(request, kSegmentRequest);
    r.fill(0, 0, kSegmentRequest);
    r.put_u32(seg::kComponent, component);
    r.put_u32(seg::kId, segment);
    r.put_u32(seg::kInstance, instance);
    r.put_u32(seg::kOffset, offset);
    r.put_u32(seg::kLength, length);
    r.put_u32(seg::kCodeLength, words);
    // Only template segments carry a program; word i goes to byte 24 + 4 * i. Components described
    // by the firmware pass 0 words and no code.
    if (component == 1)
        for (uint32_t i = 0; i < words && code != nullptr; ++i)
            r.put_u32(seg::kCode + 4 * size_t{i}, code[i]);
    // The space behind kCode is 64008 - 24 = 63984 bytes, or 15996 words; a request whose fields
    // did not fit is not sent.
    if (!r.ok()) return false;
    const Address &a = d.function0_address;
    if (ioctl_get_coredump_seg(a.qm_port_number, request, kSegmentRequest, a.domain, a.phba_port,
                               TRANSPORT_NIC) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Failed for seg_id %d and instance %d\n", __func__,
               static_cast<int>(segment), static_cast<int>(instance));
        toka_set_status(toka::status::SegmentFailed);
        return false;
    }
    return true;
}

// TOKA_write_each_segment_data: one segment instance fetched and appended as an entry; 0 or 1.
uint32_t write_segment(Dump &d, uint32_t component, uint32_t segment, uint32_t instance, uint32_t offset,
                       uint32_t length, uint32_t words, const uint32_t *code, bool compress, uint8_t low,
                       uint8_t high) {
    // Sized for 8 bytes of reply header and one piece of 64000 data bytes, and reused for all
    // pieces of the segment.
    FwBuffer request(kSegmentRequest);
    if (!request) return toka::backend::allocation_failed();
    // Where this entry's header begins; the finished header is patched in here.
    const uint64_t at = d.out.size();
    uint8_t header[kSegmentHeaderSize] = {};
    View h(header, sizeof header);
    h.put_bytes(kHeadMark, "sEgM", 4);
    h.put_u32(kHeadComponent, component);
    h.put_u32(kHeadSegment, segment);
    h.put_u8(kHeadLowVersion, low);
    h.put_u8(kHeadHighVersion, high);
    h.put_u16(kHeadPfNumber, d.pf_number);
    h.put_u32(kHeadOffset, offset);
    h.put_u32(kHeadSize, kSegmentHeaderSize);
    h.put_u32(kHeadInstance, instance);
    // Reserves the header's 64 bytes. Compression, length, status and time are still 0, because
    // they are known only after the data has been streamed.
    bool written = d.out.write(header, sizeof header);

    EntryData data(d.out, compress);
    uint32_t status = 0;
    uint64_t asked = 0;
    View reply(request.data(), kSegmentRequest);
    // A segment of length 0 is still asked for once.
    do {
        // A length of 150000 gives pieces of 64000, 64000 and 22000 bytes at relative offsets 0,
        // 64000 and 128000.
        const uint64_t remaining = length - asked;
        const uint32_t piece = static_cast<uint32_t>(remaining < kSegmentPiece ? remaining : kSegmentPiece);
        // Added in 64 bits so that a sum beyond the request's 32-bit offset field is seen and ends
        // the segment instead of wrapping to a low offset.
        const uint64_t piece_offset = uint64_t{offset} + asked;
        if (piece_offset > UINT32_MAX ||
            !read_piece(d, request.data(), component, segment, instance, static_cast<uint32_t>(piece_offset),
                        piece, words, code)) {
            d.failed = true;
            pdebug(LOG_BACKEND, 3, "%s:Writing segid %d of instance %d is FAILED.\n", __func__,
                   static_cast<int>(segment), static_cast<int>(instance));
            // The data already fetched stays: the entry is still finished and patched below, and
            // d.failed marks the whole dump in the closing record.
            break;
        }
        // Overwritten by each piece, so the header carries the status of the last reply received.
        status = reply.u32(seg::kStatus);
        uint32_t got = reply.u32(seg::kRespLength);
        // Keeps the data within the buffer: at most 8 + 64000 bytes are read, whatever length the
        // reply claims.
        if (got > piece) got = piece;
        if (written) written = data.add(request.data() + seg::kData, got);
        // Advances by what was asked, not by what came, so an empty reply cannot keep the loop
        // going forever.
        asked += piece;
    } while (asked < length);
    if (written) written = data.finish();

    uint32_t milliseconds = 0;
    // The callers start this clock before each instance, so the time covers fetching, compressing
    // and writing.
    TOKA_stop_clock(d.adapter, &milliseconds);
    // Leaves out the 64-byte header but includes the tail: a deflate stream of 1000 bytes is
    // recorded as 1004.
    const uint64_t length_written = d.out.size() - at - kSegmentHeaderSize;
    h.put_u32(kHeadCompress, data.compressing() ? 1 : 0);
    h.put_u32(kHeadLength, static_cast<uint32_t>(length_written));
    h.put_u32(kHeadStatus, status);
    h.put_u32(kHeadMilliseconds, milliseconds);
    // A length that does not fit the header's 32 bits fails the entry, since a reader could not
    // find the next header from a truncated one.
    if (written) written = length_written <= UINT32_MAX && d.out.patch(at, header, sizeof header);
    if (!written) return fail(toka::status::DumpFileFailed);
    ++d.successful_segments;
    pdebug(LOG_BACKEND, 6, "%s:segid %d of instance %d written\n", __func__, static_cast<int>(segment),
           static_cast<int>(instance));
    return 0;
}

// TOKA_get_byte_code_info: the template rows of component 1.
uint32_t dump_templates(Dump &d, uint32_t asic_type, const char *kind, bool user_req_dump,
                        uint8_t chip_state) {
    if (asic_type == toka::pci::kQmTypeUnknown) {
        pdebug(LOG_BACKEND, 3, "%s:INVALID input parameters.\n", __func__);
        return 1;
    }
    // No template rows are dumped for this type, and that is no error.
    if (asic_type == toka::pci::kQmTypeVondrel) return 0;
    // A test kind selects the test table whatever the ASIC type is.
    const bool test = same_text(kind, "Test live") || same_text(kind, "Test Dead") || same_text(kind, "Test");
    const toka::maintenance::TemplateTable *table = toka::maintenance::template_table(asic_type, test);
    if (table == nullptr) return 1;
    char value[TOKA_VALUE_LEN] = {};
    toka_node *pci = toka::backend::child_group(d.function0, "PCI");
    if (pci == nullptr || !toka::backend::read_property(pci, "BusNumber", value) ||
        !toka::backend::read_property(pci, "DeviceNumber", value))
        return 1;
    // Selects which flag of a row counts. A chip in state 1 takes the dead rows even when the user
    // asked for "live".
    const bool dead = chip_state == 1 || user_req_dump;
    for (size_t i = 0; i < table->count; ++i) {
        const toka::maintenance::TemplateRow &row = table->rows[i];
        // Without a program the firmware has nothing to run for the row.
        if (row.words == 0 || row.byte_code == nullptr) continue;
        if (!(dead ? row.dead : row.live)) continue;
        // max_instance is inclusive, so 0 still gives one instance; the 64-bit counter lets the
        // loop end even at the largest 32-bit value.
        for (uint64_t instance = 0; instance <= row.max_instance; ++instance) {
            // Must come before write_segment, which stops the clock and stores the time in the
            // header.
            TOKA_start_clock(d.adapter);
            write_segment(d, 1, row.segment_id, static_cast<uint32_t>(instance), row.offset, row.seg_len,
                          row.words, row.byte_code, row.compress != 0, row.low_version, row.high_version);
        }
    }
    return 0;
}

// A component the firmware describes: its segments and their instances.
void dump_component(Dump &d, uint32_t component, const Address &a) {
    // Serves as request and reply of the command; the component number is gone once the reply is
    // in.
    toka::fw::coredump_comp_props props{};
    View p = props.view();
    p.put_u32(kCompId, component);
    if (ioctl_get_coredump_comp_props(a.qm_port_number, props, a.domain, a.phba_port, TRANSPORT_NIC) != 0) {
        toka_set_status(toka::status::ComponentPropsFailed);
        // Gives up this component only. The status is set, but d.failed is not, so the record's
        // failure field is unaffected.
        return;
    }
    const uint32_t max_segment = p.u32(kCompMaxSegment);
    if (p.u32(kCompStatus) != 0) return;
    for (uint32_t segment = 0; segment < max_segment; ++segment) {
        toka::fw::coredump_seg_props seg{};
        View s = seg.view();
        s.put_u32(kSegPropsComponent, component);
        s.put_u32(kSegPropsSegment, segment);
        if (ioctl_get_coredump_seg_props(a.qm_port_number, seg, a.domain, a.phba_port, TRANSPORT_NIC) != 0) {
            toka_set_status(toka::status::SegmentPropsFailed);
            // One segment without properties does not keep the following ones from being dumped.
            continue;
        }
        // Read as signed so that 0xFFFFFFFF becomes -1, which means no instances; 0 means the
        // single instance 0.
        const int32_t max_instance = static_cast<int32_t>(s.u32(kSegPropsMaxInstance));
        if (s.u32(kSegPropsStatus) != 0 || max_instance < 0) continue;
        for (int64_t instance = 0; instance <= max_instance; ++instance) {
            TOKA_start_clock(d.adapter);
            // Taken from offset 0 over its full length, raw and without byte code; the versions
            // are those the firmware reported for the segment.
            write_segment(d, component, segment, static_cast<uint32_t>(instance), 0,
                          s.u32(kSegPropsMaxLength), 0, nullptr, false, s.u8(kSegPropsLowVersion),
                          s.u8(kSegPropsHighVersion));
        }
    }
}

// RECORD_CORE_DUMP, then the rename over the user's file.
uint32_t write_record(Dump &d, uint8_t chip_state, uint32_t asic_id, uint32_t zhi_intf, uint8_t low,
                      uint8_t high, const DumpTime &start, const char *kind) {
    // Starts as zeros, so the gaps between fields and the unused rest of the 1024 bytes are zero
    // in the file.
    uint8_t record[kRecordSize] = {};
    View r(record, sizeof record);
    r.put_bytes(kRecMark, "cOrE", 4);
    r.put_u8(kRecOne, 1);
    r.put_u8(kRecChipState, chip_state);
    char host[TOKA_VALUE_LEN] = {};
    TOKA_get_system_name(host);
    r.put_text(kRecHost, kRecHostWidth, host);
    for (int i = 0; i < 7; ++i) r.put_u16(kRecStart + 2 * i, start.fields[i]);
    // The kind can still be empty when no function 0 was found, because the step that fills it in
    // was skipped; a failed dump is then recorded as "live".
    r.put_text(kRecKind, kRecKindWidth, d.failed && kind[0] == '\0' ? "live" : kind);
    r.put_u32(kRecSegments, d.successful_segments);
    uint32_t major = 0, minor = 0;
    char os[TOKA_VALUE_LEN] = {};
    TOKA_get_os_info(&major, &minor, os);
    r.put_u32(kRecOsMajor, major);
    r.put_u32(kRecOsMinor, minor);
    r.put_text(kRecOs, kRecOsWidth, os);
    // Taken here, after all segments are in the file, so that start and end span the whole dump.
    const DumpTime end = now();
    for (int i = 0; i < 7; ++i) r.put_u16(kRecEnd + 2 * i, end.fields[i]);
    r.put_u32(kRecZhiIntf, zhi_intf);
    r.put_u32(kRecAsicId, asic_id);
    r.put_u32(kRecFailure, d.failed ? 0xFFFFFFFFu : 0);
    r.put_u8(kRecLowVersion, low);
    r.put_u8(kRecHighVersion, high);
    // Cleared so that an EPERM seen below comes from this write or commit and not from an earlier
    // call.
    errno = 0;
    if (!d.out.write(record, sizeof record) || !d.out.commit())
        return fail(errno == EPERM ? toka::status::DirectoryNotWritable : toka::status::BadFileName);
    return 0;
}

}  // namespace

extern "C" {

uint32_t TOKA_get_asic_type(uint32_t zhi_intf, uint32_t *type, uint32_t asic_id) {
    if (type == nullptr) return 0;
    if (zhi_intf == 0) {
        *type = toka::pci::kQmTypeOther;
        return 0;
    }
    char digits[9];
    // Padding to eight digits keeps index 5 on bits 8 to 11: 0xC0010A40 gives "c0010a40" and 'a',
    // and a small value such as 0x100 gives "00000100" and '1'.
    std::snprintf(digits, sizeof digits, "%08x", zhi_intf);
    const bool ferrox_id = asic_id == 0x410 || asic_id == 0x411;
    switch (digits[5]) {
        case '0':
            *type = toka::pci::kQmTypeQM2;
            break;
        case '1':
            *type = toka::pci::kQmTypeQM3;
            break;
        case 'a':
        case 'b':
            *type = toka::pci::kQmTypeVondrel;
            break;
        case 'f':
            // With any other asic_id, *type keeps the caller's value, so callers must initialise
            // it.
            if (ferrox_id) *type = toka::pci::kQmTypeFerrox;
            if (asic_id == 0x500) *type = toka::pci::kQmTypePyx;
            break;
        case '2':
            if (ferrox_id) *type = toka::pci::kQmTypeFerrox;
            break;
        default:
            break;
    }
    return 0;
}

}  // extern "C"

// Property commands go through the first NIC function and segment reads through PCI function 0,
// which may be another one. Whatever could be gathered is closed by write_record; an early return
// before it leaves the file uncommitted.
uint32_t do_RetrieveTrivantaCoreDump(toka_node *group, toka_node *action,
                                     char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    Dump d;
    d.adapter = group;
    char path[TOKA_VALUE_LEN + 1], kind[TOKA_VALUE_LEN + 1];
    // The precision stops reading after 256 characters, even if a parameter fills its slot without
    // a terminator.
    std::snprintf(path, sizeof path, "%.256s", params[0]);
    std::snprintf(kind, sizeof kind, "%.256s", params[1]);
    // Opened before any command is sent, so a bad file name is reported without touching the
    // adapter.
    if (!d.out.open(path)) return fail(toka::status::BadFileName);
    const DumpTime start = now();

    // The dump is the closing record alone, with no segments, chip state 0 and a fixed interface
    // value.
    if (get_qm_type(group) == toka::pci::kQmTypeVondrel)
        return write_record(d, 0, 0, kVondrelInterface, 1, 0, start, kind);

    // The property commands go through the adapter's first NIC function, addressed as the action node.
    toka_node *nic = get_first_instance(group, "NICPhysicalHBA");
    const Address a = toka::backend::address_of(nic, action);
    if (nic == nullptr) return fail(toka::status::NoNicFunction);
    char pf_text[TOKA_VALUE_LEN] = {};
    if (toka::backend::instance_number(nic) < 0 || !a.has_device ||
        find_function0(group, &d.function0, pf_text) != 0)
        return fail(toka::status::DumpFileFailed);

    Props props;
    toka::fw::coredump_props reply{};
    // Properties that cannot be read are those of a dead chip, whose dump goes on: the failed read is
    // no failure of the dump.
    const toka::backend::SavedStatus before;
    // Result 1 can mean a dead chip or a lack of memory; a change in this counter across the
    // command tells them apart.
    const uint32_t failed_allocations = toka_failed_allocations();
    if (ioctl_get_coredump_props(a.qm_port_number, reply, a.domain, a.phba_port, TRANSPORT_NIC) != 1) {
        View r = reply.view();
        props = {r.u8(kLowVersion), r.u8(kHighVersion), r.u8(kChipState),
                 r.u32(kZhiIntf),   r.u32(kAsicId),     r.u32(kMaxComponents)};
    } else if (toka_failed_allocations() != failed_allocations) {
        // Wanting memory says nothing of the chip.
        return toka::backend::allocation_failed();
    } else {
        // Puts back the status from before the read; otherwise a dump that succeeds would still
        // report the failed command.
        before.restore();
    }

    uint32_t asic_type = 0;
    if (d.function0 == nullptr) {
        // Segments cannot be read without function 0, so only the record is written, with
        // 0xFFFFFFFF in its failure field.
        d.failed = true;
    } else {
        TOKA_get_asic_type(props.zhi_intf, &asic_type, props.asic_id);
        d.function0_address = toka::backend::address_of(d.function0);
        if (!d.function0_address.has_device || !parse_pf_number(pf_text, &d.pf_number)) {
            pdebug(LOG_BACKEND, 3, "%s: pf_num is invalid\n", __func__);
            return fail(toka::status::DumpFileFailed);
        }
    }

    if (d.function0 != nullptr && props.max_components != 0) {
        bool user_req_dump = true;
        // A kind left open is settled by the chip state: empty with state 0 becomes "live", and
        // "Test" with a nonzero state becomes "Test Dead". The result also goes into the record.
        if (kind[0] == '\0' || same_text(kind, "Test")) {
            const bool test = kind[0] != '\0';
            user_req_dump = props.chip_state != 0;
            std::snprintf(kind, sizeof kind, "%s%s", test ? "Test " : "", user_req_dump ? "Dead" : "live");
        } else {
            // Every other named kind counts as a request for a dead dump, which makes
            // dump_templates choose the dead rows.
            user_req_dump = !(same_text(kind, "live") || same_text(kind, "Test live"));
        }
        // A "Dead" request on a running chip is recorded as state 1 and can also lead to the
        // reboot status at the end; "Test Dead" leaves the state as read.
        if (same_text(kind, "Dead")) props.chip_state = 1;
        const bool dead_kind = same_text(kind, "Dead") || same_text(kind, "Test Dead");
        for (uint32_t component = 1; component < props.max_components; ++component) {
            if (component == 1) {
                // The result is not looked at: without a template table the remaining components
                // are still dumped.
                dump_templates(d, asic_type, kind, user_req_dump, props.chip_state);
            } else if (component == 5 || component == 6) {
                continue;
            } else if ((component == 2 || component == 3) && dead_kind) {
                // A dead dump leaves out components 2 and 3; a live one asks the firmware for
                // them.
                continue;
            } else {
                // The address passed here serves the property commands; the segment data itself is
                // read through d.function0_address.
                dump_component(d, component, a);
            }
        }
    }

    const uint32_t recorded = write_record(d, props.chip_state, props.asic_id, props.zhi_intf,
                                           props.low_version, props.high_version, start, kind);
    // Returned first so that the reboot status below cannot replace the reason the file was not
    // written.
    if (recorded != 0) return recorded;
    // The dump has succeeded and 0 is returned; the status only tells the user to reboot.
    if (props.chip_state == 1 && (asic_type == toka::pci::kQmTypeQM2 || asic_type == toka::pci::kQmTypeQM3 ||
                                  asic_type == toka::pci::kQmTypeFerrox))
        toka_set_status(toka::status::RebootImmediately);
    return 0;
}
