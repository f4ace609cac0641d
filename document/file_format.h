#pragma once

#include <cstdint>

namespace tolvane {

// The line-break convention a document is saved in, one byte as the window keeps it.
enum class FileFormat : std::uint8_t { PC = 0, Unix = 1 };

// How a written text ends. Kept and OneBreak leave an empty text empty: there is no line to end.
enum class TextEnd : std::uint8_t {
    Saved,     // as the editor's Save: a Unix file with one LF, an empty one too; PC as it is
    Kept,      // as the text ends: no line break added, none taken away
    OneBreak,  // with a line break of the format's kind, added where the text has none
};

}  // namespace tolvane
