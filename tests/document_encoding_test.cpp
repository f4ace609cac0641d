// Reading bytes as characters: the Windows-1252 code page, the UTF-8 check a load makes as the
// blocks pass, and the UTF-8 a save into UTF-16 reads as its pieces pass.
#include <gtest/gtest.h>

#include <string>

#include "document/text_encoding.h"
#include "document/utf8_validator.h"
#include "document/windows1252.h"

namespace tolvane {
namespace {

TEST(Windows1252, EveryByteComesBackAsItself) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char32_t character = Windows1252ToUnicode(static_cast<unsigned char>(byte));
        EXPECT_EQ(UnicodeToWindows1252(character), std::optional<unsigned char>(byte)) << byte;
    }
    EXPECT_EQ(Windows1252ToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(Windows1252ToUnicode(0x93), U'\u201C');
    EXPECT_EQ(Windows1252ToUnicode(0x9F), U'\u0178');
    EXPECT_EQ(Windows1252ToUnicode(0xE9), U'\u00E9');
    for (const unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(Windows1252ToUnicode(undefined), char32_t{undefined});
    }
    // What the code page cannot hold: the C1 controls it gave other characters, and beyond.
    for (const char32_t missing :
         {U'\u0080', U'\u009F', U'\u0100', U'\u03A9', U'\uFFFD', U'\U0001F600'}) {
        EXPECT_EQ(UnicodeToWindows1252(missing), std::nullopt) << std::uint32_t(missing);
    }
}

// The validator and the UTF-16 encoder carry a sequence over a block's end alike; the encoder
// also takes the units and bytes a damaged file's text keeps, which are no UTF-8.
TEST(Utf8Validator, JudgesTheStreamWhereverItIsSplit) {
    struct Case {
        std::string bytes;
        bool valid;
        bool kept = false;  // not UTF-8, but a kept unit or byte the encoder writes back
    } cases[] = {
        {"", true},
        {"plain text, long enough to pass the eight-byte steps\n", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xed\x9f\xbf", true},
        {std::string("nul\0nul", 7), true},
        {"caf\xe9", false},
        {"\x80", false},
        {"\xc3", false},  // a sequence left open at the end
        {"\xc3(", false},
        {"\xc0\xaf", false},            // overlong
        {"\xe0\x9f\xbf", false},        // overlong three-byte
        {"\xf0\x8f\xbf\xbf", false},    // overlong four-byte
        {"\xed\xa0\x80", false, true},  // a surrogate: a kept unit
        {"a\xf9\xa3", false, true},     // a kept byte of a unit cut short
        {"\xfc\x80\xfc\x91", false, true},
        {"\xed\xa0", false},  // a kept unit or a kept byte that lost a byte
        {"\xf9", false},
        {"\xf9\x41", false},
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"12345678\xe9"
         "abcdefgh",
         false},  // right after an ASCII run
    };
    for (const auto& c : cases) {
        std::string whole_units;
        EncodedTextEncoder whole({UnitForm::Utf16BE, false});
        whole.Feed(c.bytes, whole_units);
        whole.Finish(whole_units);
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            Utf8Validator validator;
            validator.Feed(std::string_view(c.bytes).substr(0, split));
            validator.Feed(std::string_view(c.bytes).substr(split));
            EXPECT_EQ(validator.Valid(), c.valid) << c.bytes << " split at " << split;

            EncodedTextEncoder encoder({UnitForm::Utf16BE, false});
            std::string units;
            const bool encoded = encoder.Feed(std::string_view(c.bytes).substr(0, split), units) &&
                                 encoder.Feed(std::string_view(c.bytes).substr(split), units) &&
                                 encoder.Finish(units);
            EXPECT_EQ(encoded, c.valid || c.kept) << c.bytes << " split at " << split;
            if (c.valid || c.kept) {
                EXPECT_EQ(units, whole_units) << c.bytes << " split at " << split;
            }
        }
    }
    Utf8Validator once_wrong;
    once_wrong.Feed("\xff");
    once_wrong.Feed("fine afterwards");
    EXPECT_FALSE(once_wrong.Valid());
}

}  // namespace
}  // namespace tolvane
