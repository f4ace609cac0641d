#pragma once

#include <string_view>

namespace tolvane {

// Position of the first occurrence of `needle` in `haystack` at or after byte `from`, letter case
// ignored (Unicode simple case folding for UTF-8 letters), matching inside words; -1 when there is
// none or the needle is empty. Bytes that are not valid UTF-8 stand for themselves on both sides.
// `match_length`, when given, receives the length of the match in the haystack, which differs from
// the needle's when a letter's cases differ in length ("k" matches the three-byte Kelvin sign).
long FindCaseInsensitive(std::string_view haystack, std::string_view needle, long from,
                         long* match_length = nullptr);

// The same for a Windows-1252 text and needle, one byte a character: letters of the code page
// match either case ("CAF\xC9" finds "caf\xE9", "\x8A" finds "\x9A"); every other byte only
// itself. Matches are as long as the needle.
long FindCaseInsensitiveWindows1252(std::string_view haystack, std::string_view needle, long from,
                                    long* match_length = nullptr);

}  // namespace tolvane
