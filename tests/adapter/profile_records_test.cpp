// The profile read and the descriptor walk: what the read request carries, and that a walk over a
// malformed reply stops inside the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapter/exports.h"
#include "support/sim_fixture.h"

namespace toka::test {
namespace {

// Checks how a profile read is encoded, how a reply's descriptors are walked and how one
// descriptor becomes an edit request. The fixture tests call the library and look at the bytes the
// simulated adapter journaled. The walk and edit tests need no adapter: they hand replies built
// byte by byte to walk_profile, whose callback gets the accepted descriptors and returns whether
// to go on. A reply from TOKA_get_profile belongs to the caller, who releases it with toka_dfree.
constexpr uint8_t kCommon = 1, kGetProfile = 0xA4;

class ProfileRead : public SimTest {
  protected:
    ProfileRead() : SimTest("ferrox") {}
    toka_node *adapter() { return find_node("Quilmar0"); }
};

TEST_F(ProfileRead, RequestCarriesIdTypeAndIncludeAll) {
    struct Case {
        int32_t type, id, include_all;
        uint8_t byte0, byte1;
    };
    // Byte 0 is the low byte of the id, so 0x105 is sent as 5. Byte 1 holds the type, and
    // include_all with type 0 makes it 4.
    const Case cases[] = {{1, 5, 0, 5, 1}, {0, 0, 1, 0, 4}, {2, 0, 0, 0, 2}, {1, 0x105, 0, 5, 1}};
    for (const Case &c : cases) {
        sim.clear_journal();
        uint8_t *reply = TOKA_get_profile(adapter(), c.type, c.id, c.include_all);
        if (c.type == 1 && (c.id & 0xFF) == 5) {
            EXPECT_EQ(reply, nullptr);  // the simulated firmware has no profile 5
        } else {
            ASSERT_NE(reply, nullptr);
            toka_dfree(reply);
        }
        const auto sent = sim.commands(kCommon, kGetProfile);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].header.version, 1);
        EXPECT_EQ(sent[0].payload.size(), profile::kReadSize);
        EXPECT_EQ(sent[0].payload[0], c.byte0);
        EXPECT_EQ(sent[0].payload[1], c.byte1);
    }
}

TEST_F(ProfileRead, FailedReadSetsStatus278) {
    sim.fail_commands(kCommon, kGetProfile, 1, 2);
    EXPECT_EQ(TOKA_get_profile(adapter(), 0, 0, 0), nullptr);
    EXPECT_EQ(last_status().code, 278u);
}

TEST_F(ProfileRead, IncludeAllListsEveryFunction) {
    // Counts the PCIe descriptors of one reply. The null check is an EXPECT because gtest's ASSERT
    // macros need a void function and this lambda returns a number.
    auto count_pcie = [&](int32_t include_all) {
        uint8_t *reply = TOKA_get_profile(adapter(), 0, 0, include_all);
        EXPECT_NE(reply, nullptr);
        size_t n = 0;
        profile::walk_profile(reply, profile::kReadSize, [&](profile::Descriptor &d) {
            if (d.type == profile::kPcie) ++n;
            return true;
        });
        toka_dfree(reply);
        return n;
    };
    EXPECT_EQ(count_pcie(0), 4u);
    EXPECT_EQ(count_pcie(1), 8u);
}

// Replies built by hand: a count, then descriptors as given.
std::vector<uint8_t> reply_of(uint16_t count, const std::vector<std::vector<uint8_t>> &descriptors,
                              size_t size = profile::kReadSize) {
    // The count goes into bytes 0 and 1, low byte first, and need not match the list; descriptors
    // start at byte 4. One that runs past size is cut off there, which makes a truncated reply.
    std::vector<uint8_t> r(size, 0);
    r[0] = static_cast<uint8_t>(count);
    r[1] = static_cast<uint8_t>(count >> 8);
    size_t at = 4;
    for (const auto &d : descriptors) {
        for (size_t i = 0; i < d.size() && at + i < r.size(); ++i) r[at + i] = d[i];
        at += d.size();
    }
    return r;
}

std::vector<uint8_t> descriptor(uint8_t type, uint8_t length, uint8_t pf = 0) {
    // At least 8 bytes are allocated so that byte 6 can be written for any length, then the resize
    // cuts to the stated length. Length 0 still leaves two bytes, type and length, for the walk to
    // read.
    std::vector<uint8_t> d(length < 8 ? 8 : length, 0);
    d[0] = type;
    d[1] = length;
    d[6] = pf;
    d.resize(length < 2 ? 2 : length);
    return d;
}

TEST(ProfileWalk, StopsAtMalformedDescriptorsAndPassesUnknownOnes) {
    struct Case {
        const char *what;
        std::vector<uint8_t> reply;
        std::vector<uint8_t> types;  // what the walk visits
    };
    // With an 88-byte descriptor at offset 4, the 12-byte unknown one sits at 92 and the next at
    // 104, found only if the unknown length is honoured. In the last case the buffer has 132 bytes
    // and the second descriptor would run to 180. After a lone descriptor the buffer is zeros, so
    // a count of 9 meets a zero length.
    const std::vector<Case> cases = {
        {"empty profile", reply_of(0, {descriptor(0x50, 88)}), {}},
        {"zero-length descriptor ends the walk",
         reply_of(3, {descriptor(0x50, 88), descriptor(0x51, 0), descriptor(0x52, 88)}),
         {0x50}},
        {"descriptor shorter than its layout",
         reply_of(2, {descriptor(0x50, 88), descriptor(0x55, 40)}),
         {0x50}},
        {"multi-channel descriptor of 68 bytes",
         reply_of(2, {descriptor(0x56, 68), descriptor(0x50, 88)}),
         {0x56, 0x50}},
        {"unknown type passed over by its length",
         reply_of(3, {descriptor(0x50, 88), descriptor(0x7A, 12), descriptor(0x51, 88, 3)}),
         {0x50, 0x7A, 0x51}},
        {"count larger than the descriptors", reply_of(9, {descriptor(0x50, 88)}), {0x50}},
        {"descriptor past the buffer's end",
         reply_of(2, {descriptor(0x50, 88), descriptor(0x51, 88)}, 4 + 88 + 40),
         {0x50}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> seen;
        profile::walk_profile(c.reply.data(), c.reply.size(), [&](profile::Descriptor &d) {
            seen.push_back(d.type);
            EXPECT_LE(d.offset + d.bytes.size(), c.reply.size()) << c.what;
            return true;
        });
        EXPECT_EQ(seen, c.types) << c.what;
    }
}

TEST(ProfileWalk, FieldsOfTheLayouts) {
    std::vector<uint8_t> nic = descriptor(0x51, 88);
    nic[6] = 0x05;
    nic[7] = 0x02;  // pf_number 0x205: two high bits in byte 7
    nic[3] = 0x08;
    // Bit 6 is set as well, so reading without the 0x3F mask would give 0x41 instead of 1.
    nic[44] = 0x41;  // link number 1 in bits 0-5
    std::vector<uint8_t> port = descriptor(0x55, 88);
    port[4] = 3;
    port[16] = 0x34;
    // The upper half of byte 17 is filled to show that count12 keeps 12 bits: 0xF234 becomes
    // 0x234.
    port[17] = 0xF2;  // NIC PF count 0x234
    std::vector<uint8_t> r = reply_of(2, {nic, port});
    std::vector<uint16_t> pfs;
    std::vector<int32_t> links;
    std::vector<bool> templates;
    uint16_t nic_count = 0;
    profile::walk_profile(r.data(), r.size(), [&](profile::Descriptor &d) {
        if (d.type == profile::kNic) pfs.push_back(d.pf_number()), templates.push_back(d.vf_template());
        if (d.type == profile::kPort) nic_count = profile::count12(d.bytes, profile::port::kNicPfCount);
        links.push_back(profile::link_number(d));
        return true;
    });
    EXPECT_EQ(pfs, std::vector<uint16_t>{0x205});
    EXPECT_EQ(templates, std::vector<bool>{true});
    EXPECT_EQ(links, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(nic_count, 0x234);
}

TEST(ProfileEdit, FieldsTheEditDoesNotOwnAreAllOnes) {
    std::vector<uint8_t> r = reply_of(1, {descriptor(0x51, 88, 2)});
    r[4 + 3] = 0xC8;  // request flags and vf_template
    // Left uninitialised, so the values checked below must have been written by begin_edit.
    uint8_t request[profile::kEditSize];
    codec::View edit(nullptr, 0);
    profile::walk_profile(r.data(), r.size(), [&](profile::Descriptor &d) {
        edit = profile::begin_edit(request, sizeof request, d);
        return false;
    });
    ASSERT_TRUE(edit.ok());
    codec::View whole(request, sizeof request);
    EXPECT_EQ(whole.u32(4), 1u);
    EXPECT_EQ(edit.u8(0), 0x51);
    EXPECT_EQ(edit.u8(1), 88);
    EXPECT_EQ(edit.u8(3), 0x08);
    for (size_t word : {8, 18, 20, 28, 32, 38, 60, 62}) EXPECT_EQ(edit.u16(word), 0xFFFF) << word;
    EXPECT_EQ(edit.u8(47) & 0xF0, 0xF0);
    EXPECT_EQ(edit.u32(48), 0xFFFFFFFFu);
    EXPECT_EQ(edit.u32(52), 0xFFFFFFFFu);
    EXPECT_EQ(edit.u16(6), 2);
    // A header of 8 bytes, three function descriptors of 88 and one multi-channel descriptor of 68
    // make 340.
    EXPECT_EQ(profile::whole_write_size(3), 340u);
}

}  // namespace
}  // namespace toka::test
