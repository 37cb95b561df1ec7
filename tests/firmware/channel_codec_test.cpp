// The record codec the channel and its callers read and write firmware records with.
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/codec.h"

namespace {

using toka::codec::View;

// The two fields touch, bytes 1 to 4 and 5 to 6, so the read-back also shows that neither write
// spills into the other. 0x11223344 puts 0x44 at byte 1 and 0x11 at byte 4.
TEST(ChannelCodecTest, FieldsAreLittleEndianAndUnaligned) {
    uint8_t bytes[8] = {};
    View v(bytes, sizeof bytes);
    v.put_u16(5, 0xBEEF);
    v.put_u32(1, 0x11223344);
    EXPECT_EQ(bytes[1], 0x44);
    EXPECT_EQ(bytes[4], 0x11);
    EXPECT_EQ(v.u16(5), 0xBEEF);
    EXPECT_EQ(v.u32(1), 0x11223344u);
    EXPECT_TRUE(v.ok());
}

TEST(ChannelCodecTest, AnAccessOutsideTheViewChangesNothingAndIsRemembered) {
    uint8_t bytes[8];
    memset(bytes, 0xAA, sizeof bytes);
    View v(bytes, sizeof bytes);
    // Bytes 6 to 9 run past the end at 8. Byte 6 itself lies inside, so its old value rules out a
    // partial write.
    v.put_u32(6, 0);
    EXPECT_FALSE(v.ok());
    EXPECT_EQ(bytes[6], 0xAA);
    View r(bytes, sizeof bytes);
    EXPECT_EQ(r.u32(5), 0u);
    EXPECT_EQ(r.u8(8), 0u);
    EXPECT_FALSE(r.ok());
    View big(bytes, sizeof bytes);
    // A check that added 4 and SIZE_MAX would wrap to 3 and accept the range.
    EXPECT_FALSE(big.fits(4, SIZE_MAX)) << "no wrap-around in the bounds check";
    uint8_t out[4] = {1, 2, 3, 4};
    big.get_bytes(6, out, 4);
    EXPECT_EQ(out[0], 0) << "an unreadable field reads as zero";
    View sub = View(bytes, sizeof bytes).sub(4, 8);
    EXPECT_FALSE(sub.ok());
    EXPECT_EQ(sub.size(), 0u);
}

TEST(ChannelCodecTest, TextsEndWithinTheirFieldAndTheReadersBuffer) {
    char field[8];
    memset(field, 'x', sizeof field);
    View v(field, sizeof field);
    v.put_text(0, 8, "a text longer than the field");
    EXPECT_EQ(strlen(field), 7u);
    memset(field, 'y', sizeof field);  // a sender that left no terminator
    char out[32];
    v.get_text(0, 8, out, sizeof out);
    EXPECT_EQ(strlen(out), 8u);
    char small[4];
    // Four bytes hold three characters and the terminator.
    v.get_text(0, 8, small, sizeof small);
    EXPECT_STREQ(small, "yyy");
}

}  // namespace
