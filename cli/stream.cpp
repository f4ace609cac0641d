#include "cli/stream.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/byte_file.h"
#include "document/failure.h"
#include "document/file_text.h"
#include "document/text_encoding.h"
#include "os/process.h"

namespace tolvane::cli {

namespace {

const std::string kStandardInput = "-";

std::size_t ReadInput(char* data, std::size_t size) {
    std::size_t got = 0;
    if (const os::Error err = os::ReadStandardInput(data, size, &got)) {
        ThrowIoFailure(err, kStandardInput);
    }
    return got;
}

void WriteOutput(std::string_view bytes) {
    if (const os::Error err = os::WriteStandardOutput(bytes)) ThrowIoFailure(err, kStandardInput);
}

struct InputText {
    LineBreakCounts breaks;
    TextEncoding encoding;
    ByteTextKind kind;
};

// Passes each block of editor text to `emit`, counting the breaks. How the input is read is
// judged on its first block, the most that is ever looked at before the text goes on; a binary
// byte or a code unit that does not read (when `refuse_binary`) is noticed there, before
// anything was emitted, or not at all (binary) or as a failure (damaged) later. Without
// `refuse_binary` units that do not read are kept as they are.
template <typename Emit>
InputText ConvertInput(ByteCounter& bytes, bool refuse_binary, Emit emit) {
    std::vector<char> block(kBlockSize);
    std::size_t head = 0;
    for (std::size_t n = 1; n != 0 && head < block.size(); head += n) {
        n = ReadInput(block.data() + head, block.size() - head);
    }
    const bool whole = head < block.size();
    InputText input;
    input.encoding = DetectTextEncodingOfStart(std::string_view(block.data(), head), whole);
    if (!input.encoding.Decoded()) input.kind.Feed(std::string_view(block.data(), head));
    if (refuse_binary && input.kind.Name(input.encoding) == "binary") throw BinaryTextSkipped();

    std::string text;
    text.reserve(2 * block.size() + 8);
    EncodedTextDecoder decoder(input.encoding);
    EditorTextConverter converter;
    const auto feed = [&](std::string_view data) {
        if (!input.encoding.Decoded()) {
            converter.Feed(data, text);
            return;
        }
        decoder.Feed(data, text);
        if (refuse_binary && decoder.unreadable() > 0) {
            throw EditorFileFailure(std::string("not valid ") + UnitFormName(input.encoding.form) +
                                    " past its start");
        }
    };
    std::size_t n = head;
    for (;;) {
        bytes += n;
        text.clear();
        if (n == 0) {
            if (!input.encoding.Decoded()) {
                converter.Finish(text);
            } else {
                decoder.Finish(text);
                if (refuse_binary && decoder.unreadable() > 0) {
                    throw EditorFileFailure(std::string("ends inside a ") +
                                            UnitFormName(input.encoding.form) + " character");
                }
            }
        } else {
            feed(std::string_view(block.data(), n));
        }
        if (!text.empty()) emit(text, input.encoding);
        if (n == 0) break;
        n = ReadInput(block.data(), block.size());
        if (!input.encoding.Decoded()) input.kind.Feed(std::string_view(block.data(), n));
    }
    input.breaks = input.encoding.Decoded() ? decoder.counts() : converter.counts();
    return input;
}

}  // namespace

TextFacts InfoOfStandardInput(ByteCounter& bytes) {
    TextFacts info;
    const InputText input =
        ConvertInput(bytes, false, [&](const std::string& text, const TextEncoding& encoding) {
            info.last = LastTextByte(encoding, text, info.last);
            info.empty = false;
        });
    info.breaks = input.breaks;
    info.encoding = input.kind.Name(input.encoding);
    return info;
}

void ConvertStandardInput(FileFormat format, TextEnd end, bool force, ByteCounter& bytes) {
    // Collected per block: one write of the output per block read.
    struct Collected {
        std::string bytes;
        void Write(std::string_view piece) { bytes.append(piece); }
        void Send() {
            if (!bytes.empty()) WriteOutput(bytes);
            bytes.clear();
        }
    } out;
    // How the text is written is known once its first block is judged.
    std::optional<EncodedTextWriter<Collected>> writer;
    const TextEncoding encoding =
        ConvertInput(bytes, !force, [&](const std::string& text, const TextEncoding& encoding) {
            if (!writer) writer.emplace(encoding, format, out, end);
            if (!writer->Write(text)) throw NotEncodable(encoding);
            out.Send();
        }).encoding;
    // An empty text still gets its mark.
    if (!writer) writer.emplace(encoding, format, out, end);
    if (!writer->Finish()) throw NotEncodable(encoding);
    out.Send();
}

}  // namespace tolvane::cli
