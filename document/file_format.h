#pragma once

#include <cstdint>

namespace tolvane {

// The line-break convention a document is saved in, one byte as the window keeps it.
enum class FileFormat : std::uint8_t { PC = 0, Unix = 1 };

}  // namespace tolvane
