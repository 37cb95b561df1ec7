// The iSCSI configuration regions in flash: the TLV edits on their own, and the region operations
// against the simulated adapter's object store.
#include "iscsi/flash_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "backend/addressing.h"
#include "firmware/codec.h"
#include "net_fixture.h"
#include "schema/constructors_iscsi.h"

namespace toka::test {
namespace {

using iscsi::region::Bytes;
namespace region = iscsi::region;

// One type-length-value entry. The length is not stored, because make_region derives it from the
// value.
struct Entry {
    uint8_t type;
    Bytes value;
};

// Builds a region: a 16-byte header, then for each entry a type byte, a 16-bit length with the low
// byte first, and the value. The word at offset 4 is the area, the bytes behind the header. One
// entry with a 10-byte value gives an area of 13 and a region of 29 bytes.
Bytes make_region(const std::vector<Entry> &entries, uint32_t first_word = 0x11223344) {
    Bytes r(16, 0);
    codec::View h(r.data(), r.size());
    h.put_u32(0, first_word);
    for (const Entry &e : entries) {
        r.push_back(e.type);
        r.push_back(static_cast<uint8_t>(e.value.size()));
        r.push_back(static_cast<uint8_t>(e.value.size() >> 8));
        r.insert(r.end(), e.value.begin(), e.value.end());
    }
    // A new view is needed because push_back and insert may have moved the bytes that `h` was made
    // over.
    codec::View(r.data(), r.size()).put_u32(4, static_cast<uint32_t>(r.size() - 16));
    return r;
}

// Reads the area word as it stands, without comparing it with the region's size;
// region::checked_area is what does that. The region must hold at least 8 bytes.
int32_t area(const Bytes &r) {
    return static_cast<int32_t>(r[4] | (r[5] << 8) | (r[6] << 16) | (r[7] << 24));
}

// A firmware session record with the fields the entries are made of.
struct SessionSpec {
    std::string target = "iqn.2001-04.com.example:boot";
    // Goes with the length of `address`: 1 with 4 bytes, 16 with the 16 bytes of an IPv6 address.
    uint8_t address_type = 1;
    std::vector<uint8_t> address = {10, 0, 0, 9};
    uint16_t port = 3260;
    // The entry carries the two as one number with isid4 as the high byte, here 0x1234.
    uint8_t isid4 = 0x12, isid5 = 0x34;
    // With 0x100 the record counts as a boot session; with 0, remove_boot_tlv leaves the region
    // alone.
    uint32_t flags = 0x100;
    uint8_t chap = 0;
    uint32_t mutual = 0;
    std::string target_chap = "", target_secret = "", initiator_chap = "", initiator_secret = "";
};

// Lays the fields out at the record's fixed offsets. Names are cut at 256 bytes so that they end
// where the next field starts (612 + 256 = 868). Secrets are copied uncut and have 16 bytes of
// room (868 to 884, 1140 to 1156), so a longer one would run into its neighbour.
std::vector<uint8_t> session_record(const SessionSpec &s) {
    std::vector<uint8_t> r(region::kSessionRecordSize, 0);
    codec::View v(r.data(), r.size());
    v.put_u8(12, s.isid4);
    v.put_u8(13, s.isid5);
    v.put_u32(16, s.flags);
    v.put_text(24, 224, s.target.c_str());
    v.put_u16(502, s.port);
    v.put_u8(539, s.address_type);
    v.put_bytes(540, s.address.data(), s.address.size());
    v.put_u8(585, 1);
    v.put_u8(604, s.chap);
    v.put_u32(608, s.mutual);
    v.put_bytes(612, s.initiator_chap.data(), std::min<size_t>(s.initiator_chap.size(), 256));
    v.put_bytes(868, s.initiator_secret.data(), s.initiator_secret.size());
    v.put_bytes(884, s.target_chap.data(), std::min<size_t>(s.target_chap.size(), 256));
    v.put_bytes(1140, s.target_secret.data(), s.target_secret.size());
    // The lengths are those of the full strings, also where the copied bytes were cut.
    v.put_u16(1156, static_cast<uint16_t>(s.initiator_chap.size()));
    v.put_u16(1158, static_cast<uint16_t>(s.initiator_secret.size()));
    v.put_u16(1160, static_cast<uint16_t>(s.target_chap.size()));
    v.put_u16(1162, static_cast<uint16_t>(s.target_secret.size()));
    return r;
}

TEST(RegionTlv, PadsAlignTheAreaToFourBytes) {
    struct Case {
        size_t value_bytes;  // one entry of this value length: area = value + 3
        int32_t area_after;
    };
    // A pad is an entry itself and takes at least 3 bytes. Area 13 needs 3 and becomes 16. Area 14
    // lacks only 2, too few for an entry, so it gets 6 and becomes 20. Area 15 gets 5 and also
    // becomes 20. Area 16 is already aligned and gets none.
    for (const Case c : {Case{10, 16}, Case{11, 20}, Case{12, 20}, Case{13, 16}}) {
        const Bytes r = make_region({{2, Bytes(c.value_bytes, 'a')}});
        const Bytes padded = region::add_pad(r);
        EXPECT_EQ(area(padded), c.area_after) << "area " << area(r);
        EXPECT_EQ(region::checked_area(padded), c.area_after);
        EXPECT_EQ(padded.size(), 16u + static_cast<size_t>(c.area_after));
    }
    const Bytes r13 = region::add_pad(make_region({{2, Bytes(10, 'a')}}));
    EXPECT_EQ(r13[16 + 13], 0xFF);
    EXPECT_EQ(r13[16 + 14], 0) << "the 3-byte pad entry has value length 0";
}

TEST(RegionTlv, RemovingThePadCutsItsWholeEntry) {
    // The areas are 7 bytes for the first entry and 5 for the pad: 3 of type and length, 2 of
    // value.
    const Bytes r = make_region({{2, Bytes(4, 'n')}, {0xFF, Bytes(2, 0)}});
    const Bytes stripped = region::remove_pad(r);
    EXPECT_EQ(area(stripped), area(r) - 5);
    EXPECT_EQ(stripped.size(), r.size() - 5);
    EXPECT_EQ(stripped[0], 0x44) << "the header words are kept";
}

TEST(RegionTlv, RegionsThatAreNotWholeAreRefused) {
    Bytes over = make_region({{2, Bytes(4, 'n')}});
    codec::View(over.data(), over.size()).put_u32(4, 100);
    EXPECT_EQ(region::checked_area(over), -1) << "the header announces more than was read";
    Bytes entry = make_region({{2, Bytes(4, 'n')}});
    // Byte 17 is the low byte of the first entry's length, which now claims 200 bytes in an area
    // of 7.
    entry[17] = 200;
    EXPECT_EQ(region::checked_area(entry), -1) << "an entry runs past the area";
    EXPECT_EQ(region::checked_area(Bytes(10, 0)), -1);
    Bytes negative = make_region({});
    // As a signed number this is -16. Added to the 16 header bytes it gives 0, so a check of the
    // sum alone would let it through.
    codec::View(negative.data(), negative.size()).put_u32(4, 0xFFFFFFF0);
    EXPECT_EQ(region::checked_area(negative), -1);
}

TEST(RegionTlv, OneWayEntryLayout) {
    SessionSpec s;
    s.chap = 1;
    s.target_chap = "tgtuser";
    s.target_secret = "tgtsecret123";
    // Mutual CHAP is off, so this name must not appear in the entry nor count in its length.
    s.initiator_chap = "ignored";
    const auto entry = region::create_tlv(session_record(s).data());
    ASSERT_TRUE(entry.has_value());
    // 29 fixed bytes, 4 of address, the target name, 7 of CHAP name and 12 of secret. The name has
    // 28 characters, so v is 80 and the entry 83 bytes with its type and length.
    const size_t t = s.target.size(), v = 29 + 4 + t + 7 + 12;
    ASSERT_EQ(entry->size(), v + 3);
    const Bytes &e = *entry;
    EXPECT_EQ(e[0], 3);
    EXPECT_EQ(e[1] | (e[2] << 8), static_cast<int>(v));
    EXPECT_EQ((Bytes{e[3], e[4], e[5], e[6], e[7]}), (Bytes{3, 1, 1, 0, 1}));
    EXPECT_EQ(e[16], 1) << "one-way CHAP";
    EXPECT_EQ(e[17] | (e[18] << 8), 0x1234);
    EXPECT_EQ(e[19], 1) << "header digest";
    EXPECT_EQ(e[21] | (e[22] << 8), 3260);
    EXPECT_EQ(e[23], 0);
    // The three lengths stand before the address, so a reader can find where the name, the CHAP
    // name and the secret end.
    EXPECT_EQ((Bytes{e[24], e[25], e[26]}), (Bytes{static_cast<uint8_t>(t), 7, 12}));
    EXPECT_EQ((Bytes{e[27], e[28], e[29], e[30]}), (Bytes{10, 0, 0, 9}));
    EXPECT_EQ(std::string(e.begin() + 31, e.begin() + 31 + static_cast<long>(t)), s.target);
    EXPECT_EQ(std::string(e.begin() + 31 + static_cast<long>(t), e.begin() + 38 + static_cast<long>(t)),
              "tgtuser");
    EXPECT_EQ(Bytes(e.end() - 5, e.end()), Bytes(5, 0)) << "two zero lengths, then the three closing zeros";
}

TEST(RegionTlv, Ipv6EntryHasItsNameAt43AndIsFoundAgainForDeletion) {
    SessionSpec s;
    s.address_type = 16;
    s.address = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const auto record = session_record(s);
    const auto entry = region::create_tlv(record.data());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ((*entry)[23], 1);
    // The address starts at 27 and takes 16 bytes here, so the name moves from 31 to 43.
    EXPECT_EQ(std::string(entry->begin() + 43, entry->begin() + 43 + static_cast<long>(s.target.size())),
              s.target);

    Bytes r = make_region({{0x10, Bytes(3, 1)}});
    r.insert(r.end(), entry->begin(), entry->end());
    // The entry was appended by hand, so the area word must grow with it; otherwise the entry
    // would lie outside the area.
    codec::View(r.data(), r.size()).put_u32(4, static_cast<uint32_t>(r.size() - 16));
    SessionSpec other = s;
    // Only the low byte of the qualifier differs, 0x1235 against 0x1234, while target and address
    // stay the same.
    other.isid5 = 0x35;
    EXPECT_EQ(region::remove_boot_tlv(r, session_record(other).data(), 2), r) << "another qualifier is kept";
    other = s;
    other.flags = 0;
    EXPECT_EQ(region::remove_boot_tlv(r, session_record(other).data(), 2), r) << "not a boot session";
    const Bytes removed = region::remove_boot_tlv(r, record.data(), 2);
    // What remains is the 0x10 entry: 3 bytes of type and length and 3 of value.
    EXPECT_EQ(area(removed), 6);
}

TEST(RegionTlv, ChapNamesTheU8LengthsCannotCarryAreRefused) {
    SessionSpec s;
    s.chap = 1;
    s.mutual = 1;
    s.target_chap = std::string(256, 't');
    s.target_secret = "tgtsecret123";
    s.initiator_chap = "ini";
    s.initiator_secret = "inisecret123";
    EXPECT_FALSE(region::create_tlv(session_record(s).data()).has_value());
    // 255 is the most a one-byte length can hold; 256 would wrap to 0. The target's name is made
    // to fit first, so the last refusal can only come from the initiator's name.
    s.target_chap = std::string(255, 't');
    EXPECT_TRUE(region::create_tlv(session_record(s).data()).has_value());
    s.initiator_chap = std::string(256, 'i');
    EXPECT_FALSE(region::create_tlv(session_record(s).data()).has_value());
}

// ---- the operations against the simulated object store --------------------------------------------

class Regions : public IscsiNetTest {
  protected:
    // The base class sets up first, since the nodes made here hang below its tree. The session
    // gets the handle 0x77, and the simulator then answers the session query with a record made
    // from spec_.
    void SetUp() override {
        IscsiNetTest::SetUp();
        toka_node *phba_node = find_node(phba());
        toka_node *lhba = find_node(phba() + "/LogicalHBA0");
        // The base tree may already have the logical HBA, and then that one is used.
        if (lhba == nullptr) lhba = make(initialize_LogicalHBA, phba_node);
        toka_node *target = make(initialize_Target, lhba);
        session_ = make(initialize_Session, target);
        ASSERT_NE(session_, nullptr);
        port_ = static_cast<uint32_t>(get_port_number(phba_node));
        toka_attach_nhandle(session_, port_, 0x77);
        // The session record the firmware reports for handle 0x77.
        sim.answer(6, 0x0E, sim::kAnyVersion, [this](sim::Command &c) {
            // Built anew for each command, so a test can change spec_ after SetUp and the
            // operation sees the change.
            const auto record = session_record(spec_);
            std::memcpy(c.payload.data(), record.data(), std::min(record.size(), c.payload.size()));
            return sim::Answer{};
        });
    }
    // This is the simulator's own map, not a copy: what a test puts in is what the operation
    // reads, and what the operation writes shows up here. Indexing a name that is absent creates
    // an empty object.
    std::map<std::string, std::vector<uint8_t>> &objects() {
        return sim.host().adapters[0].maintenance.objects;
    }
    static std::string name(int n) { return "/iscsidata/Port0/Instance0/Region" + std::to_string(n); }

    SessionSpec spec_;
    toka_node *session_ = nullptr;
    uint32_t port_ = 0;
};

TEST_F(Regions, AddingABootTargetLeavesExactlyOneBootEntryAndPadsTheArea) {
    // Both kinds of boot entry and an old pad are present beforehand. The new entry has to replace
    // the two, and the 0x20 entry has to survive.
    objects()[name(3)] =
        make_region({{3, Bytes(20, 1)}, {4, Bytes(21, 2)}, {0x20, Bytes(5, 9)}, {0xFF, Bytes(2, 0)}});
    const Bytes region2 = objects()[name(2)];
    ASSERT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 0u);
    const Bytes &r = objects()[name(3)];
    ASSERT_GE(region::checked_area(r), 0);
    EXPECT_EQ(area(r) % 4, 0);
    int boot = 0, other = 0;
    // Each step skips 3 bytes of type and length plus the value. The walk relies on checked_area
    // having accepted the region just above.
    for (size_t at = 16; at < r.size();) {
        if (r[at] == 3 || r[at] == 4) ++boot;
        if (r[at] == 0x20) ++other;
        at += 3 + (r[at + 1] | (r[at + 2] << 8));
    }
    EXPECT_EQ(boot, 1);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(r[0], 0x44) << "the header is kept";
    EXPECT_EQ(objects()[name(2)], region2) << "no mutual CHAP: region 2 untouched";

    // Deleting it again through the session's record.
    const auto record = session_record(spec_);
    ASSERT_EQ(TOKA_delete_boottarget_tlv(port_, 0, 0, record.data()), 0u);
    const Bytes &after = objects()[name(3)];
    for (size_t at = 16; at < after.size(); at += 3 + (after[at + 1] | (after[at + 2] << 8)))
        EXPECT_NE(after[at], 3);
}

TEST_F(Regions, MutualChapFillsRegionTwoWithTheInitiatorsCredentials) {
    spec_.chap = 1;
    spec_.mutual = 1;
    spec_.target_chap = "tgt";
    spec_.target_secret = "tgtsecret123";
    spec_.initiator_chap = "ini";
    spec_.initiator_secret = "inisecret123";
    objects()[name(3)] = make_region({{0x20, Bytes(1, 9)}});
    // The old type 2 entry must be replaced, not joined by a second one, which is why "old" is
    // searched for below.
    objects()[name(2)] = make_region({{2, Bytes{3, 'o', 'l', 'd'}}, {0x21, Bytes(1, 7)}});
    ASSERT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 0u);
    const Bytes &r2 = objects()[name(2)];
    const std::string text(r2.begin(), r2.end());
    EXPECT_NE(text.find("\x03ini"), std::string::npos);
    // The byte 3 stands before the 12-character secret as well as before the 3-character name, so
    // it is not a length.
    EXPECT_NE(text.find("\x03inisecret123"), std::string::npos);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_EQ(area(r2) % 4, 0);
}

TEST_F(Regions, EmptyOrBrokenRegionsAndRefusedEntriesWriteNothing) {
    // A region of nothing but its header is refused too, although its area of 0 is consistent.
    objects()[name(3)] = make_region({});
    EXPECT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 1u);
    Bytes broken = make_region({{3, Bytes(4, 1)}});
    codec::View(broken.data(), broken.size()).put_u32(4, 400);
    objects()[name(3)] = broken;
    EXPECT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 1u);
    // This region is whole, so the refusal now comes from the 256-character CHAP name.
    objects()[name(3)] = make_region({{0x20, Bytes(1, 9)}});
    spec_.chap = 1;
    spec_.target_chap = std::string(256, 'c');
    spec_.target_secret = "tgtsecret123";
    EXPECT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 1u);
    // Checked once at the end, which covers all three refusals.
    EXPECT_TRUE(sim.host().adapters[0].maintenance.writes.empty());
}

TEST_F(Regions, TheWriteCarriesTheWholeRegionBehindTheObjectName) {
    objects()[name(3)] = make_region({{0x20, Bytes(1, 9)}});
    ASSERT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 0u);
    const auto writes = sim.commands(1, 0xAC);
    // Region 2 is not written without mutual CHAP, and region 3 goes out in a single command.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].header.version, 1u);
    const uint32_t word = le32(writes[0].payload, 0);
    EXPECT_EQ(word & 0x80000000u, 0x80000000u);
    // The low 24 bits hold the length of the region as stored, header and pad included.
    EXPECT_EQ(word & 0xFFFFFFu, objects()[name(3)].size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(writes[0].payload.data() + 8)), name(3));
    // When the write command fails, the operation must report it instead of returning 0.
    sim.fail_commands(1, 0xAC, 1, 2);
    EXPECT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 1u);
}

TEST_F(Regions, TheReadAsksForTheWholeObjectWithLengthAndOffsetZero) {
    objects()[name(3)] = make_region({{0x20, Bytes(1, 9)}});
    ASSERT_EQ(TOKA_add_boottarget_tlv(port_, 0, 0, session_), 0u);
    const auto reads = sim.commands(1, 0xAB);
    // Without this the loop below would pass with no reads at all.
    ASSERT_FALSE(reads.empty());
    for (const auto &read : reads) {
        EXPECT_EQ(read.header.version, 1u);
        EXPECT_EQ(le32(read.payload, 0), 0u) << "read length 0: the whole object";
        EXPECT_EQ(le32(read.payload, 4), 0u) << "read offset 0";
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reads[0].payload.data() + 8)), name(3));
}

}  // namespace
}  // namespace toka::test
