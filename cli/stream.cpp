#include "cli/stream.h"

#include <string>
#include <string_view>
#include <vector>

#include "document/byte_file.h"
#include "document/file_text.h"
#include "document/io_failure.h"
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

// Passes each block of editor text to `emit`, counting the breaks.
template <typename Emit>
LineBreakCounts ConvertInput(ByteCounter& bytes, Emit emit) {
    std::vector<char> block(kBlockSize);
    std::string text;
    text.reserve(2 * block.size() + 2);
    EditorTextConverter converter;
    for (;;) {
        const std::size_t n = ReadInput(block.data(), block.size());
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
    // Collected per block: one write of the output per block read.
    struct Collected {
        std::string bytes;
        void Write(std::string_view piece) { bytes.append(piece); }
        void Send() {
            if (!bytes.empty()) WriteOutput(bytes);
            bytes.clear();
        }
    } out;
    FileTextWriter<Collected> writer(format, out);
    ConvertInput(bytes, [&](const std::string& text) {
        writer.Write(text);
        out.Send();
    });
    writer.Finish();
    out.Send();
}

}  // namespace tolvane::cli
