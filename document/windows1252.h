#pragma once

#include <optional>

namespace tolvane {

// The characters of the Windows-1252 code page. Bytes below 0x80 and from 0xA0 are Latin-1; the
// 27 defined bytes of 0x80..0x9F are typographic marks and letters (0x80 the euro sign); the five
// it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are taken as the Latin-1 control characters
// of the same value, so every byte has a character and every byte comes back unchanged.
char32_t Windows1252ToUnicode(unsigned char byte);

// The byte of a character, or nothing when the code page cannot hold it.
std::optional<unsigned char> UnicodeToWindows1252(char32_t character);

}  // namespace tolvane
