/*
 * Reads a file into editor text through a TextSink. The file's identity is taken at open and its
 * encoding is detected. A UTF-16 or UTF-32 file goes through ReadDecodedText, and any other file
 * goes block by block through an EditorTextConverter. The checked entry points then compare the
 * reader's identity after the read with the identity taken at open. The unchecked one leaves that
 * comparison to its caller.
 */
#include "document/text_loader.h"

#include "document/byte_file.h"
#include "document/decoded_load.h"

namespace tolvane {

EditorFileFailure ChangedWhileRead(const std::string& name) {
    return EditorFileFailure("The file \"" + FullPath(name) + "\" changed while it was read.");
}

namespace {

// Shared by both the checked and the unchecked entry points.
LoadedText ReadText(ByteReader& reader, const std::string& name, TextSink& sink) {
    LoadedText loaded;
    // Kept in the result so that CheckUnchangedWhileRead can compare the end of the read against
    // this start.
    loaded.identity = reader.identity_at_open();
    loaded.encoding = DetectTextEncoding(reader);
    // Must come before Begin, since the sink's contract calls Decoding first so that it can scale
    // the size it is given.
    if (loaded.encoding.Decoded()) sink.Decoding(loaded.encoding);
    sink.Begin(static_cast<std::uint64_t>(loaded.identity.size));
    if (loaded.encoding.Decoded()) {
        loaded.breaks = ReadDecodedText(reader, name, loaded.encoding, sink);
        return loaded;
    }

    // Reused for every block, so each block's text is appended without a fresh allocation.
    std::string converted;
    // A block of lone LFs doubles; nothing grows more than that.
    converted.reserve(2 * kBlockSize + 2);
    EditorTextConverter converter;
    std::uint64_t bytes_read = 0;
    reader.ForEachBlock([&](std::string_view block) {
        // The running total is what Append reports, so a sink can show progress against the size
        // passed to Begin.
        bytes_read += block.size();
        sink.Bytes(block);
        converted.clear();
        converter.Feed(block, converted);
        // A block whose bytes the converter holds back yields no text, and the sink is not called
        // for it.
        if (!converted.empty()) sink.Append(converted, bytes_read);
        return true;
    });
    // Flushes whatever the converter still holds once the input has ended, reported at the full
    // byte count.
    converted.clear();
    converter.Finish(converted);
    if (!converted.empty()) sink.Append(converted, bytes_read);
    loaded.breaks = converter.counts();
    return loaded;
}

}  // namespace

LoadedText ReadEditorTextUnchecked(ByteReader& reader, const std::string& name, TextSink& sink) {
    return ReadText(reader, name, sink);
}

void CheckUnchangedWhileRead(const ByteReader& reader, const std::string& name,
                             const LoadedText& loaded) {
    // A file cut or rewritten while it was read gave a text that no version of it ever held.
    if (!reader.identity().SameContents(loaded.identity)) throw ChangedWhileRead(name);
}

LoadedText ReadEditorText(ByteReader& reader, const std::string& name, TextSink& sink) {
    LoadedText loaded = ReadText(reader, name, sink);
    CheckUnchangedWhileRead(reader, name, loaded);
    return loaded;
}

LoadedText ReadEditorText(const std::string& name, TextSink& sink) {
    ByteReader reader(name);
    return ReadEditorText(reader, name, sink);
}

}  // namespace tolvane
