#include "document/text_loader.h"

#include <vector>

#include "document/byte_file.h"

namespace tolvane {

EditorFileFailure NotEnoughMemoryToOpen(const std::string& name) {
    return EditorFileFailure("Not enough memory to open \"" + FullPath(name) + "\".");
}

LoadedText ReadEditorText(const std::string& name, TextSink& sink) {
    ByteReader reader(name);
    LoadedText loaded;
    loaded.identity = IdentityOfOpenFile(reader.fd());
    sink.Begin(static_cast<std::uint64_t>(loaded.identity.size));

    std::vector<char> block(kBlockSize);
    std::string converted;
    // A block of lone LFs doubles; nothing grows more than that.
    converted.reserve(2 * block.size() + 2);
    EditorTextConverter converter;
    std::uint64_t bytes_read = 0;
    for (;;) {
        const std::size_t count = reader.Read(block.data(), block.size());
        bytes_read += count;
        converted.clear();
        if (count == 0) {
            converter.Finish(converted);
        } else {
            converter.Feed(std::string_view(block.data(), count), converted);
        }
        if (!converted.empty()) sink.Append(converted, bytes_read);
        if (count == 0) break;
    }
    loaded.breaks = converter.counts();
    return loaded;
}

}  // namespace tolvane
