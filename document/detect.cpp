#include "document/detect.h"

#include <cstring>
#include <memory>

#include "document/byte_file.h"

namespace tolvane {

FileFormat DetectFileFormat(const std::string& name) {
    ByteReader file(name);
    const auto block = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        const std::size_t n = file.Read(block.get(), kBlockSize);
        if (n == 0) return FileFormat::Unix;
        if (std::memchr(block.get(), '\r', n) != nullptr) return FileFormat::PC;
    }
}

}  // namespace tolvane
