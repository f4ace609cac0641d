#pragma once

#include <cstdint>

namespace tolvane {

// The line-break convention a document is saved in. Stored as one byte; only 1 means Unix, so a
// value that came from anywhere else can never turn a PC file into a Unix one by accident.
enum class FileFormat : std::uint8_t { PC = 0, Unix = 1 };

inline FileFormat FileFormatFromByte(std::uint8_t value) {
    return value == 1 ? FileFormat::Unix : FileFormat::PC;
}

}  // namespace tolvane
