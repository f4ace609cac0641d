#include "document/decoded_load.h"

#include "document/byte_file.h"
#include "document/failure.h"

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
        decoder.Feed(block, text);
        if (!text.empty()) sink.Append(text, bytes_read);
        return true;
    });
    text.clear();
    decoder.Finish(text);
    // Another count of units that do not read than the judge's: the file is another one now.
    if (decoder.unreadable() != encoding.unreadable) throw ChangedWhileRead(name);
    if (!text.empty()) sink.Append(text, bytes_read);
    return decoder.counts();
}

}  // namespace tolvane
