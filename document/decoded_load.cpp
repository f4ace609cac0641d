#include "document/decoded_load.h"

#include "document/byte_file.h"
#include "document/io_failure.h"

namespace tolvane {

LineBreakCounts ReadDecodedText(ByteReader& reader, const std::string& name,
                                const TextEncoding& encoding, TextSink& sink) {
    std::string text;
    // A UTF-16 unit of a lone LF gives three bytes of editor text; a UTF-32 one fewer.
    text.reserve(2 * kBlockSize + 8);
    EncodedTextDecoder decoder(encoding);
    std::uint64_t bytes_read = 0;
    reader.ForEachBlock([&](std::string_view block) {
        bytes_read += block.size();
        sink.Bytes(block);
        text.clear();
        if (!decoder.Feed(block, text)) throw ChangedWhileRead(name);
        if (!text.empty()) sink.Append(text, bytes_read);
        return true;
    });
    text.clear();
    if (!decoder.Finish(text)) throw ChangedWhileRead(name);
    if (!text.empty()) sink.Append(text, bytes_read);
    return decoder.counts();
}

}  // namespace tolvane
