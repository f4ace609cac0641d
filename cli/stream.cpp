#include "cli/stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/byte_file.h"
#include "document/io_failure.h"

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

// Passes each block of editor text to `emit`, counting the breaks.
template <typename Emit>
LineBreakCounts ConvertInput(ByteCounter& bytes, Emit emit) {
    std::vector<char> block(kBlockSize);
    std::string text;
    text.reserve(2 * block.size() + 2);
    EditorTextConverter converter;
    for (;;) {
        const std::size_t n = ReadSome(STDIN_FILENO, block.data(), block.size());
        bytes += n;
        text.clear();
        if (n == 0) {
            converter.Finish(text);
        } else {
            converter.Feed(std::string_view(block.data(), n), text);
        }
        if (!text.empty()) emit(text);
        if (n == 0) return converter.counts();
    }
}

}  // namespace

LineBreakCounts CountStandardInput(ByteCounter& bytes) {
    return ConvertInput(bytes, [](const std::string&) {});
}

void ConvertStandardInput(FileFormat format, ByteCounter& bytes) {
    if (format == FileFormat::PC) {
        ConvertInput(bytes, [](const std::string& text) { WriteAll(STDOUT_FILENO, text); });
        return;
    }
    char last = 0;
    std::string unix_text;
    ConvertInput(bytes, [&](const std::string& text) {
        unix_text.clear();
        for (const char c : text) {
            if (c != '\r') unix_text.push_back(c);
        }
        if (!unix_text.empty()) last = unix_text.back();
        WriteAll(STDOUT_FILENO, unix_text);
    });
    // As Save does: a Unix text ends with one line break, an empty one included.
    if (last != '\n') WriteAll(STDOUT_FILENO, "\n");
}

}  // namespace tolvane::cli
