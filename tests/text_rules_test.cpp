// The rules about text that need no widget: the case-insensitive search over the raw text, in
// UTF-8 and in Windows-1252, and the escaping of bytes for display.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "text_rules/display_text.h"
#include "text_rules/text_search.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// Case-insensitive search

struct SearchCase {
    const char* what;
    std::string haystack;
    std::string needle;
    long from;
    long position;
    long length;
};

class SearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, FindsTheFirstMatchFromThePosition) {
    const SearchCase& c = GetParam();
    long length = -7;
    EXPECT_EQ(FindCaseInsensitive(c.haystack, c.needle, c.from, &length), c.position);
    EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchTest,
    ::testing::Values(
        SearchCase{"UpperFindsLowerInsideAWord", "xabcx", "ABC", 0, 1, 3},
        SearchCase{"LowerFindsUpper", "say HELLO", "hello", 0, 4, 5},
        SearchCase{"Utf8Letters", "CAF\xc3\x89 caf\xc3\xa9", "caf\xc3\xa9", 1, 6, 5},
        SearchCase{"Utf8CapitalNeedle", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", 0, 0, 5},
        SearchCase{"GreekFinalSigma", "\xce\x9f\xce\x94\xce\x9f\xce\xa3",
                   "\xce\xbf\xce\xb4\xce\xbf\xcf\x82", 0, 0, 8},
        SearchCase{"KelvinSignIsLongerThanK", "5 \xe2\x84\xaa!", "k!", 0, 2, 4},
        SearchCase{"FromSkipsEarlierMatches", "abc abc", "ABC", 1, 4, 3},
        SearchCase{"FromAtAMatch", "abc abc", "abc", 4, 4, 3},
        SearchCase{"NeedleAtTheVeryEnd", "xxxxab", "AB", 0, 4, 2},
        SearchCase{"AfterSeveralCrLf", "one\r\ntwo\r\nthree\r\nfind me", "FIND", 0, 17, 4},
        SearchCase{"AcrossALineBreak", "end\r\nStart", "D\r\ns", 0, 2, 4},
        SearchCase{"InvalidBytesStandForThemselves", "a\xff\xfe\0b"s, "\xff\xfe\0B"s, 0, 1, 4},
        SearchCase{"NotFound", "abcab", "abc", 1, -1, 0},
        SearchCase{"CutOffByTheEnd", "xxab", "abc", 0, -1, 0},
        SearchCase{"AccentIsNotIgnored", "cafe", "caf\xc3\xa9", 0, -1, 0},
        SearchCase{"EmptyNeedle", "abc", "", 0, -1, 0},
        SearchCase{"FromAtTheEnd", "abc", "c", 3, -1, 0},
        SearchCase{"FromPastTheEnd", "abc", "a", 9, -1, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// The fast path reads the text in blocks: a match must be found wherever it falls, among near
// misses, up to the very last byte.
TEST(SearchBlocks, FindsAMatchAtEveryPosition) {
    for (const std::string& needle : {"q"s, "QuIt"s, "qu\xc3\x89ue"s, "K-k"s}) {
        for (std::size_t size = needle.size(); size < 80; ++size) {
            for (std::size_t at = 0; at + needle.size() <= size; ++at) {
                std::string text(size, 'u');
                for (std::size_t i = 0; i < size; i += 3) text[i] = 'q';
                text.replace(at, needle.size(), needle);
                long length = 0;
                const long found = FindCaseInsensitive(text, needle, 0, &length);
                // A filler 'q' before the placed needle can start an earlier match of "q" only.
                if (needle == "q") {
                    EXPECT_EQ(found, 0);
                } else {
                    ASSERT_EQ(found, static_cast<long>(at)) << needle << " in " << text;
                    EXPECT_EQ(length, static_cast<long>(needle.size()));
                }
            }
            std::string miss(size, 'q');
            EXPECT_EQ(FindCaseInsensitive(miss, needle + "!", 0, nullptr), -1);
        }
    }
}

TEST(AnsiSearch, FoldsTheCodePagesLettersAndNothingElse) {
    struct Case {
        std::string haystack, needle;
        long from, found;
    } cases[] = {
        {"caf\xe9", "CAF\xc9", 0, 0},
        {"xCAF\xc9", "caf\xe9", 0, 1},
        {"\x9a\x9c\x9e\xff", "\x8a\x8c\x8e\x9f", 0, 0},  // Šš Œœ Žž Ÿÿ
        {"\xd7\xf7", "\xf7", 0, 1},                      // × and ÷ are no pair
        {"\xb5", "\xcc", 0, -1},                         // µ folds to a Greek mu: only itself
        {"\xdf", "SS", 0, -1},                           // ß is one letter, not two
        {"\x80 5", "\x80 5", 0, 0},
        {"e\xe9", "\xc9", 0, 1},
        {"abcABC", "abc", 1, 3},
        {"abcABC", "abc", 4, -1},
        {"abc", "abcd", 0, -1},
        {"abc", "", 0, -1},
        {"abc", "c", 3, -1},
        {"abc", "C", 2, 2},
        {"aaaab", "AAB", 0, 2},
        {std::string("a\0b", 3), std::string("\0B", 2), 0, 1},
    };
    for (const auto& c : cases) {
        long length = -1;
        EXPECT_EQ(FindCaseInsensitiveWindows1252(c.haystack, c.needle, c.from, &length), c.found)
            << c.haystack << " / " << c.needle;
        EXPECT_EQ(length, c.found < 0 ? 0 : long(c.needle.size()));
    }
}

// ---------------------------------------------------------------------------------------------
// Escaping for display

TEST(DisplayText, ValidUtf8AsCharactersEverythingElseEscaped) {
    struct Case {
        std::string bytes;
        QString shown;
    } cases[] = {
        {"/home/a b/notes.txt", "/home/a b/notes.txt"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80",
         QString::fromUtf8("caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80")},
        {"caf\xe9.txt", "caf\\xE9.txt"},
        {"\xc0\xaf", "\\xC0\\xAF"},                      // overlong "/"
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},             // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},    // past U+10FFFF
        {"\xe2\x82", "\\xE2\\x82"},                      // cut short at the end
        {"a\nb\tc\x7f\x1b", "a\\x0Ab\\x09c\\x7F\\x1B"},  // no control character acts
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText(c.bytes).toStdString(), c.shown.toStdString());
}

}  // namespace
}  // namespace tolvane
