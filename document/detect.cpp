#include "document/detect.h"

#include <cstring>

#include "document/byte_file.h"

namespace tolvane {

FileFormat DetectFileFormat(const std::string& name) {
    ByteReader file(name);
    const bool no_cr = file.ForEachBlock([](std::string_view block) {
        return std::memchr(block.data(), '\r', block.size()) == nullptr;
    });
    return no_cr ? FileFormat::Unix : FileFormat::PC;
}

}  // namespace tolvane
