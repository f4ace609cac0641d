#include "document/detect.h"

#include <cstring>

#include "document/byte_file.h"
#include "document/text_encoding.h"

namespace tolvane {

FileFormat DetectFileFormat(const std::string& name) {
    ByteReader file(name);
    // In UTF-16 or UTF-32 the CR is a character, not a byte.
    const TextEncoding encoding = DetectTextEncoding(file);
    if (encoding.Decoded())
        return HoldsCrCharacter(file, encoding) ? FileFormat::PC : FileFormat::Unix;
    const bool no_cr = file.ForEachBlock([](std::string_view block) {
        return std::memchr(block.data(), '\r', block.size()) == nullptr;
    });
    return no_cr ? FileFormat::Unix : FileFormat::PC;
}

}  // namespace tolvane
