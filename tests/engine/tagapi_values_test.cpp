// Reading and writing property values through the tag API, and the internal calls handlers use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/status.h"
#include "engine/tree.h"
#include "tagapi_tree.h"
#include "toka/toka.h"

namespace {

using tagapi::recorder;
using tagapi::TagApiTest;
using toka::test::last_status;
using toka::test::stored_value;

// The helpers look nodes up by path for each call, so a test names paths and the engine still gets
// tags. An empty group path means ROOT.
class Values : public TagApiTest {
  protected:
    // Reads the property at the path through its parent, as clients do.
    static uint32_t get(const std::string &group, const std::string &property, std::string *value,
                        int32_t length = 256) {
        // The buffer is 256 bytes whatever length is claimed to the engine, and it starts zeroed,
        // so a call that writes nothing yields an empty value.
        char buffer[256] = {};
        const uint32_t result =
            TOKA_get_property_val(static_cast<uint32_t>(tag(group)), tag(property), buffer, length);
        *value = std::string(buffer, strnlen(buffer, sizeof buffer));
        return result;
    }

    static uint32_t set(const std::string &group, const std::string &property, const std::string &value,
                        uint32_t length = 256) {
        char buffer[256] = {};
        // At most 255 bytes are copied, which keeps the last byte as the NUL. The engine may
        // rewrite this buffer, but it is dropped here; tests that look at the rewritten text call
        // the engine themselves.
        std::memcpy(buffer, value.data(), value.size() < 255 ? value.size() : 255);
        return TOKA_set_property_val(static_cast<uint32_t>(tag(group)), tag(property), buffer, length);
    }
};

// ---- reading ------------------------------------------------------------------------------------

TEST_F(Values, GetRunsTheHandlerOfTheChildProperty) {
    std::string value;
    ASSERT_EQ(get("Box0", "Box0/Name", &value), 0u);
    EXPECT_EQ(value, "box");
    ASSERT_EQ(recorder.property_calls.size(), 1u);
    EXPECT_EQ(recorder.property_calls[0].node, node("Box0/Name"));
    // Op 0 is a read and op 1, in the write tests, a write.
    EXPECT_EQ(recorder.property_calls[0].op, 0u);

    ASSERT_EQ(get("", "TOKAServiceVersion", &value), 0u);
    EXPECT_EQ(value, "0");
    ASSERT_EQ(get("Box0", "Box0/Bare", &value), 0u);
    EXPECT_EQ(value, "bare") << "a property without handler gives its stored value";
}

// Both the group and the property may be links. The target of the property must be a direct child
// of the resolved group: BoxLink leads to Box1, which is the parent of Box1/Serial, whereas
// ForeignName leads to Box1/Name, which is not below Box0. A grandchild such as Settings/Level is
// refused for the same reason.
TEST_F(Values, GetFollowsLinksWithinTheGroupOnly) {
    struct Case {
        std::string group, property;
        uint32_t result;
        const char *value;
    } cases[] = {
        {"Box0", "Box0/AliasName", 0, "box"},
        {"BoxLink", "Box1/Serial", 0, "SN-1"},
        {"Box0", "Box0/ForeignName", 1, ""},  // its target is no child of Box0
        {"Box0", "Box1/Name", 1, ""},
        {"Box0", "Box0/Settings/Level", 1, ""},
        {"Box0/Settings", "Box0/Settings/Level", 0, "3"},
        {"Box0", "Box0/Reset", 1, ""},
        {"Box0/Name", "Box0/Name", 1, ""},
        {"Box0", "Box0", 1, ""},
    };
    for (const Case &c : cases) {
        std::string value;
        EXPECT_EQ(get(c.group, c.property, &value), c.result) << c.group << " " << c.property;
        EXPECT_EQ(value, c.value) << c.property;
    }
    char buffer[256];
    EXPECT_EQ(TOKA_get_property_val(tag("Box0"), 9999, buffer, 256), 1u);
    EXPECT_EQ(TOKA_get_property_val(tag("Box0"), tag("Box0/Name"), nullptr, 256), 1u);
}

// The length counts the NUL: of the 255 characters read, a length of 10 leaves nine and a length
// of 1 leaves none. Zero and negative lengths succeed without writing, and 257, one more than a
// value buffer holds, is refused.
TEST_F(Values, GetNeverWritesMoreThanTheStatedLength) {
    struct Case {
        int32_t length;
        uint32_t result;
        size_t written;  // characters before the NUL
    } cases[] = {{256, 0, 255}, {10, 0, 9}, {1, 0, 0}, {0, 0, 0}, {-5, 0, 0}, {257, 1, 0}};
    for (const Case &c : cases) {
        // Larger than the largest length tried, and filled with a marker, so that a byte written
        // just past the limit shows up instead of landing outside the array.
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        const uint32_t result =
            TOKA_get_property_val(static_cast<uint32_t>(tag("Box0")), tag("Box0/Long"), buffer, c.length);
        EXPECT_EQ(result, c.result) << c.length;
        // The first byte that must still hold the marker. The sign is tested before the cast
        // because -5 as size_t would be a huge number; a refused call must leave the whole buffer
        // alone.
        const size_t limit = c.length > 0 && c.result == 0 ? static_cast<size_t>(c.length) : 0;
        if (limit > 0) {
            EXPECT_EQ(strnlen(buffer, limit), c.written) << c.length;
            EXPECT_EQ(std::string(buffer, c.written), std::string(c.written, 'L'));
        }
        for (size_t i = limit; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written with length " << c.length;
        }
    }
}

TEST_F(Values, ASecretReadsMaskedThroughTheClientCallAndInClearInside) {
    std::string value;
    ASSERT_EQ(get("Box0", "Box0/Secret", &value), 0u);
    EXPECT_EQ(value, "") << "no secret set";

    ASSERT_EQ(set("Box0", "Box0/Secret", "s3cr3t-value"), 0u);
    ASSERT_EQ(get("Box0", "Box0/Secret", &value), 0u);
    // The mask has eight stars for a secret of eleven characters, so it does not give the length
    // away; an empty value still tells a client that no secret is set. A length of 4 cuts the mask
    // to three stars and the NUL.
    EXPECT_EQ(value, "********");
    ASSERT_EQ(get("Box0", "Box0/Secret", &value, 4), 0u);
    EXPECT_EQ(value, "***");

    char buffer[256] = {};
    ASSERT_EQ(internal_get_property(node("Box0"), "Secret", buffer), 0u);
    EXPECT_STREQ(buffer, "s3cr3t-value");
}

TEST_F(Values, AHandlersFailurePassesThrough) {
    recorder.property_result = 77;
    std::string value;
    EXPECT_EQ(get("Box0", "Box0/Name", &value), 77u);
    EXPECT_EQ(last_status().code, 77u);
    EXPECT_EQ(last_status().text, "handler said no");
    // "other" meets the length rule of Name, so the write gets as far as the handler, and its 77
    // comes back unchanged rather than as the 1 of a refused value.
    EXPECT_EQ(set("Box0", "Box0/Name", "other"), 77u);
    EXPECT_EQ(last_status().code, 77u);
}

// ---- writing ------------------------------------------------------------------------------------

struct SetCase {
    const char *property;  // below Box0
    const char *value;
    uint32_t result;
    uint32_t code;
    const char *message;
    const char *handler_saw;  // nullptr: the handler did not run
};

// The rows run in order on one tree, so a good row right after a refused one, such as "0x0A" after
// the name of seventeen characters, also proves that a call clears the old status. The handler
// sees the checked form, "012" as "10", but a list value keeps the client's spelling, "disable"
// for "Disable". AliasSerial is refused because its target is read-only.
TEST_F(Values, SetValidatesBeforeTheHandlerRuns) {
    const SetCase cases[] = {
        {"Name", "crate", 0, 0, "", "crate"},
        {"Name", "", 1, 8, "Number of characters should be from 1 to 16.", nullptr},
        {"Name", "seventeen chars!!", 1, 8, "Number of characters should be from 1 to 16.", nullptr},
        {"Count", "0x0A", 0, 0, "", "10"},
        {"Count", "012", 0, 0, "", "10"},
        {"Count", " +7", 0, 0, "", "7"},
        {"Count", "11", 1, 7, "Value out of range. Valid range is from 1 to 10.", nullptr},
        {"Count", "12345678901", 1, 7, "Value out of range. Valid range is from 1 to 10.", nullptr},
        {"Count", "5 ", 1, 6, "Invalid value.", nullptr},
        {"Count", "", 1, 6, "Invalid value.", nullptr},
        {"Count", "1e3", 1, 6, "Invalid value.", nullptr},
        {"Address", "10.1.2.3", 0, 0, "", "10.1.2.3"},
        {"Address", "1..2.3", 0, 0, "", "1.0.2.3"},
        {"Address", "127.0.0.1", 1, 6, "Invalid value.", nullptr},
        {"Address", "fe80::1", 0, 0, "", "FE80:0000:0000:0000:0000:0000:0000:0001"},
        {"Address", "fe80::1::2", 1, 6, "Invalid value.", nullptr},
        {"Mask", "255.255.255.0", 0, 0, "", "255.255.255.0"},
        {"Mask", "255.0.255.0", 1, 6, "Invalid value.", nullptr},
        {"Mode", "disable", 0, 0, "", "disable"},
        {"Mode", "Enabled", 1, 6, "Invalid value.", nullptr},
        {"Raw", "anything goes", 0, 0, "", "anything goes"},
        {"Serial", "new", 1, 10, "Read only property", nullptr},
        {"AliasSerial", "new", 1, 10, "Read only property", nullptr},
        {"AliasName", "via link", 0, 0, "", "via link"},
        {"Long", "x", 1, 10, "Read only property", nullptr},
    };
    for (const SetCase &c : cases) {
        recorder.property_calls.clear();
        const std::string path = std::string("Box0/") + c.property;
        EXPECT_EQ(set("Box0", path, c.value), c.result) << c.property << " = '" << c.value << "'";
        EXPECT_EQ(last_status().code, c.code) << c.property << " = '" << c.value << "'";
        EXPECT_EQ(last_status().text, c.message) << c.property << " = '" << c.value << "'";
        if (c.handler_saw == nullptr) {
            EXPECT_TRUE(recorder.property_calls.empty()) << c.property << " = '" << c.value << "'";
        } else {
            ASSERT_EQ(recorder.property_calls.size(), 1u) << c.property;
            EXPECT_EQ(recorder.property_calls[0].op, 1u);
            EXPECT_EQ(recorder.property_calls[0].value, c.handler_saw);
            // For a link the handler is given the target, not the link node.
            EXPECT_EQ(recorder.property_calls[0].node, final_target(node(path)));
        }
    }
}

TEST_F(Values, TheRootPropertiesKeepTheirRules) {
    EXPECT_EQ(set("", "TOKAServiceVersion", "9.9.9.9"), 1u);
    EXPECT_EQ(last_status().code, 10u);
    EXPECT_EQ(last_status().text, "Read only property");
    EXPECT_EQ(stored_value("TOKAServiceVersion"), "0");
    EXPECT_EQ(set("", "TOKADebugLevel", "7"), 1u);
    EXPECT_EQ(last_status().code, 6u);
    EXPECT_EQ(last_status().text, "Invalid value.");
    EXPECT_EQ(set("", "TOKADebugLevel", "5"), 0u);
    EXPECT_EQ(stored_value("TOKADebugLevel"), "5");
}

// Calls that name the wrong nodes or buffers return 1 and leave the status at 0, which separates
// them from values refused by a rule. The name of 14 characters is stored in full although the
// length says 10, and it is the value still there after the refused writes that follow.
TEST_F(Values, SetRefusesMalformedCallsWithoutAStatus) {
    EXPECT_EQ(set("Box0", "Box0/Name", "crate", 257), 1u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(set("Box0", "Box0/Name", std::string(14, 'x'), 10), 0u) << "the length does not bound the text";
    EXPECT_EQ(set("Box0", "Box1/Name", "crate"), 1u);
    EXPECT_EQ(set("Box0", "Box0/ForeignName", "crate"), 1u);
    EXPECT_EQ(set("Box0", "Box0/Reset", "crate"), 1u);
    EXPECT_EQ(TOKA_set_property_val(tag("Box0"), tag("Box0/Name"), nullptr, 256), 1u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(stored_value("Box0/Name"), std::string(14, 'x'));

    // A value without a NUL in its 256 bytes is refused, never read past.
    char unterminated[256];
    std::memset(unterminated, 'a', sizeof unterminated);
    recorder.property_calls.clear();
    EXPECT_EQ(TOKA_set_property_val(tag("Box0"), tag("Box0/Raw"), unterminated, 256), 1u);
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_TRUE(recorder.property_calls.empty());

    EXPECT_EQ(set("Box0", "Box0/Bare", "x"), 3u) << "no handler";
    EXPECT_EQ(last_status().code, 0u);
    EXPECT_EQ(stored_value("Box0/Bare"), "bare");
}

TEST_F(Values, AValidAddressOrNumberComesBackInItsOneFormAndARefusedOneAsWritten) {
    const struct {
        const char *property, *given, *after;
        uint32_t result;
    } cases[] = {
        {"Box0/Address", "fe80::1", "FE80:0000:0000:0000:0000:0000:0000:0001", 0},
        {"Box0/Address", "fe80::1::2", "fe80::1::2", 1},
        {"Box0/Count", " 0x0A", "10", 0},
        {"Box0/Count", "0x0B", "0x0B", 1},
    };
    for (const auto &c : cases) {
        char value[256] = {};
        // Each text is copied into a full buffer of 256 bytes, as the call writes the accepted
        // form back into it: 40 bytes for an IPv6 address. "0x0B" is 11, above the limit of 10,
        // and so stays as written.
        std::snprintf(value, sizeof value, "%s", c.given);
        EXPECT_EQ(TOKA_set_property_val(tag("Box0"), tag(c.property), value, 256), c.result) << c.given;
        EXPECT_STREQ(value, c.after);
    }

    // Where the client vouches for fewer bytes than the full form needs, its buffer is left alone;
    // the handler still gets the full form.
    char short_buffer[12];
    std::memset(short_buffer, '#', sizeof short_buffer);
    // Seven characters and the NUL, exactly the length stated to the call; the byte at index 8 is
    // the first that the client did not offer.
    std::memcpy(short_buffer, "fe80::2", 8);
    recorder.property_calls.clear();
    ASSERT_EQ(TOKA_set_property_val(tag("Box0"), tag("Box0/Address"), short_buffer, 8), 0u);
    EXPECT_STREQ(short_buffer, "fe80::2");
    EXPECT_EQ(short_buffer[8], '#');
    ASSERT_EQ(recorder.property_calls.size(), 1u);
    EXPECT_EQ(recorder.property_calls[0].value, "FE80:0000:0000:0000:0000:0000:0000:0002");
}

// ---- internal calls -----------------------------------------------------------------------------

TEST_F(Values, InternalCallsSkipTheClientChecks) {
    // A status planted beforehand: neither the successful nor the failing internal calls below may
    // change it.
    toka_set_last_status(42, "kept");
    char buffer[256] = "new serial";
    // The name is given in lower case, so the lookup ignores case.
    EXPECT_EQ(internal_set_property(node("Box0"), "serial", buffer), 0u) << "no read-only test";
    EXPECT_EQ(stored_value("Box0/Serial"), "new serial");
    // 11 is above the maximum of 10, so a handler that uses this call has to check its values
    // itself.
    char huge[256] = "11";
    EXPECT_EQ(internal_set_property(node("Box0"), "Count", huge), 0u) << "no validation";
    EXPECT_EQ(stored_value("Box0/Count"), "11");
    EXPECT_EQ(internal_set_property(node("Box0"), "AliasName", buffer), 0u) << "a link child is followed";
    EXPECT_EQ(stored_value("Box0/Name"), "new serial");
    EXPECT_EQ(last_status().code, 42u) << "no reset";

    char out[256] = {};
    EXPECT_EQ(internal_get_property(node("BoxLink"), "serial", out), 0u);
    EXPECT_STREQ(out, "SN-1");
    EXPECT_EQ(internal_get_property(node("Box0"), "Missing", out), 1u);
    EXPECT_EQ(internal_get_property(node("Box0"), "Settings", out), 1u);
    EXPECT_EQ(internal_set_property(node("Box0"), "Missing", buffer), 1u);
    EXPECT_EQ(internal_get_property(node("Box0"), "Bare", out), 0u);
    EXPECT_STREQ(out, "bare");
    EXPECT_EQ(internal_set_property(node("Box0"), "Bare", buffer), 3u);
    EXPECT_EQ(last_status().code, 42u);
}

TEST_F(Values, SetCachePropValFormatsWithoutTheHandler) {
    toka_node *count = node("Box0/Count");
    // The result is the length of the formatted text, as with snprintf, and not what was stored:
    // below, 300 comes back while 255 characters are kept. The value type is not checked either,
    // so the integer property takes "7-x".
    EXPECT_EQ(SET_CACHE_PROP_VAL(count, "%d-%s", 7, "x"), 3);
    EXPECT_EQ(stored_value("Box0/Count"), "7-x");
    EXPECT_TRUE(recorder.property_calls.empty());
    const std::string long_text(300, 'z');
    EXPECT_EQ(SET_CACHE_PROP_VAL(count, "%s", long_text.c_str()), 300);
    EXPECT_EQ(stored_value("Box0/Count"), std::string(255, 'z'));
    EXPECT_EQ(SET_CACHE_PROP_VAL(node("Box0"), "%d", 1), -1);
    EXPECT_EQ(SET_CACHE_PROP_VAL(nullptr, "%d", 1), -1);
}

TEST_F(Values, TheStoredValueHandlerKeeps255Characters) {
    toka_node *raw = node("Box0/Raw");
    char text[300];
    std::memset(text, 'q', sizeof text);
    text[299] = '\0';
    EXPECT_EQ(handle_internal_property(raw, text, 1), 0u);
    EXPECT_EQ(stored_value("Box0/Raw"), std::string(255, 'q'));
    char out[256];
    EXPECT_EQ(handle_internal_property(raw, out, 0), 0u);
    EXPECT_EQ(std::string(out), std::string(255, 'q'));
    char other[256] = "ignored";
    // Op 2, neither read nor write, succeeds and leaves the value alone.
    EXPECT_EQ(handle_internal_property(raw, other, 2), 0u);
    EXPECT_EQ(stored_value("Box0/Raw"), std::string(255, 'q'));
}

// Values are kept at their length: each write replaces the last whatever the two lengths, the text may
// be the stored value itself, and a long value that cannot get its memory fails the write and leaves
// the value as it was. The fixture's teardown checks that no value's memory outlives the tree.
TEST_F(Values, AValueKeepsWhatWasWrittenWhateverItsLength) {
    toka_node *raw = node("Box0/Raw");
    const std::string sizes[] = {"",  std::string(30, 'a'),  std::string(31, 'b'), std::string(255, 'c'),
                                 "d", std::string(200, 'e'), std::string(40, 'f'), ""};
    for (const std::string &text : sizes) {
        char buffer[256] = {};
        std::memcpy(buffer, text.data(), text.size());
        ASSERT_EQ(handle_internal_property(raw, buffer, 1), 0u) << text.size();
        EXPECT_EQ(stored_value("Box0/Raw"), text) << text.size();
    }
    const std::string long_text(100, 'g');
    EXPECT_EQ(SET_CACHE_PROP_VAL(raw, "%s", long_text.c_str()), 100);
    // The argument points into the value that is being replaced, so the new text must be finished
    // before the old memory is given up.
    EXPECT_EQ(SET_CACHE_PROP_VAL(raw, "%s", prop_of(raw)->value.c_str()), 100) << "its own value";
    EXPECT_EQ(stored_value("Box0/Raw"), long_text);

    char longer[256] = {};
    std::memset(longer, 'h', 120);
    // Makes the next allocation fail. The old value can only survive if the new memory is obtained
    // before the old is released.
    toka_fail_allocation(1);
    EXPECT_EQ(handle_internal_property(raw, longer, 1), static_cast<uint32_t>(TOKA_ERR_NO_MEMORY));
    EXPECT_EQ(stored_value("Box0/Raw"), long_text);
    char shorter[256] = "short";
    toka_fail_allocation(1);
    EXPECT_EQ(handle_internal_property(raw, shorter, 1), 0u) << "a short value needs no memory";
    EXPECT_EQ(stored_value("Box0/Raw"), "short");
    // The short write did not use up the armed failure; left on, it could hit an allocation in a
    // later test.
    toka_fail_allocation(0);
}

}  // namespace
