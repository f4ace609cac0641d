#include "cli/stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/byte_file.h"
#include "document/encoded_save.h"
#include "document/io_failure.h"
#include "document/text_encoding.h"

namespace tolvane::cli {

namespace {

const std::string kStandardInput = "-";

// Reads what there is, waiting when the descriptor was handed to us non-blocking.
std::size_t ReadSome(int fd, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, -1);
        } else if (errno != EINTR) {
            ThrowIoFailure(errno, kStandardInput);
        }
    }
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd wait{fd, POLLOUT, 0};
                ::poll(&wait, 1, -1);
                continue;
            }
            ThrowIoFailure(errno, kStandardInput);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

struct InputText {
    LineBreakCounts breaks;
    TextEncoding encoding;
    ByteTextKind kind;
};

// Passes each block of editor text to `emit`, counting the breaks. How the input is read is
// judged on its first block, the most that is ever looked at before the text goes on; a binary
// byte (when `refuse_binary`) or a code unit that does not decode is noticed there, before
// anything was emitted, or not at all (binary) or as a failure (damaged) later.
template <typename Emit>
InputText ConvertInput(ByteCounter& bytes, bool refuse_binary, Emit emit) {
    std::vector<char> block(kBlockSize);
    std::size_t head = 0;
    for (std::size_t n = 1; n != 0 && head < block.size(); head += n) {
        n = ReadSome(STDIN_FILENO, block.data() + head, block.size() - head);
    }
    const bool whole = head < block.size();
    InputText input;
    input.encoding = DetectTextEncodingOfStart(std::string_view(block.data(), head), whole);
    if (!input.encoding.Decoded()) input.kind.Feed(std::string_view(block.data(), head));
    if (refuse_binary && input.kind.Name(input.encoding) == "binary") throw BinarySkipped{};

    std::string text;
    text.reserve(2 * block.size() + 8);
    EncodedTextDecoder decoder(input.encoding);
    EditorTextConverter converter;
    const auto feed = [&](std::string_view data) {
        if (!input.encoding.Decoded()) {
            converter.Feed(data, text);
        } else if (!decoder.Feed(data, text)) {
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
            } else if (!decoder.Finish(text)) {
                throw EditorFileFailure(std::string("ends inside a ") +
                                        UnitFormName(input.encoding.form) + " character");
            }
        } else {
            feed(std::string_view(block.data(), n));
        }
        if (!text.empty()) emit(text, input.encoding);
        if (n == 0) break;
        n = ReadSome(STDIN_FILENO, block.data(), block.size());
        if (!input.encoding.Decoded()) input.kind.Feed(std::string_view(block.data(), n));
    }
    input.breaks = input.encoding.Decoded() ? decoder.counts() : converter.counts();
    return input;
}

}  // namespace

FileInfo InfoOfStandardInput(ByteCounter& bytes) {
    const InputText input =
        ConvertInput(bytes, false, [](const std::string&, const TextEncoding&) {});
    return {input.breaks, input.kind.Name(input.encoding)};
}

void ConvertStandardInput(FileFormat format, bool force, ByteCounter& bytes) {
    std::optional<EncodedTextEncoder> encoder;
    std::string encoded;
    char last = 0;
    std::string unix_text;
    const TextEncoding encoding =
        ConvertInput(bytes, !force, [&](const std::string& text, const TextEncoding& encoding) {
            if (encoding.Decoded()) {
                if (!encoder) encoder.emplace(encoding, format);
                encoded.clear();
                if (!encoder->Feed(text, encoded)) throw NotEncodable(encoding);
                WriteAll(STDOUT_FILENO, encoded);
                return;
            }
            if (format == FileFormat::PC) {
                WriteAll(STDOUT_FILENO, text);
                return;
            }
            unix_text.clear();
            for (const char c : text) {
                if (c != '\r') unix_text.push_back(c);
            }
            if (!unix_text.empty()) last = unix_text.back();
            WriteAll(STDOUT_FILENO, unix_text);
        }).encoding;
    if (encoding.Decoded()) {
        // An empty text still gets its mark, and a Unix one its line break.
        if (!encoder) encoder.emplace(encoding, format);
        encoded.clear();
        encoder->Finish(encoded);
        WriteAll(STDOUT_FILENO, encoded);
        return;
    }
    // As Save does: a Unix text ends with one line break, an empty one included.
    if (format == FileFormat::Unix && last != '\n') WriteAll(STDOUT_FILENO, "\n");
}

}  // namespace tolvane::cli
