/*
 * Reads a file the way the editor loads it to gather its --info facts, and builds and runs
 * conversion requests. A CountingSink takes the loader's callbacks: raw blocks go to git's
 * text=auto test, decoded text goes to ByteTextKind and the last-byte tracking, and running read
 * totals go to the shared byte counter. InfoOfFileUpTo then copies those into TextFacts.
 * RequestFor fills a ConversionRequest from the options, and ConvertFile hands it to the save.
 */
#include "cli/convert_file.h"

#include <cctype>
#include <limits>
#include <optional>
#include <string_view>

#include "document/byte_file.h"
#include "document/failure.h"
#include "document/file_text.h"
#include "document/git_text.h"
#include "document/text_loader.h"

namespace tolvane::cli {

void ByteTextKind::Feed(std::string_view bytes) {
    // Empty blocks are skipped, so the mark test below sees the first block that has bytes in it.
    if (bytes.empty()) return;
    if (!started_) {
        started_ = true;
        // Only the first three bytes of that first block are compared, so a first block shorter
        // than three bytes never matches.
        bom_ = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    }
    // Once a block has shown a binary byte, the flag stays set for the rest of the file.
    if (!binary_) binary_ = HoldsBinaryByte(bytes);
    utf8_.Feed(bytes);
}

std::string ByteTextKind::Name(const TextEncoding& encoding) const {
    // The order of precedence is a damaged decoding, then a decoded unit form, then binary bytes,
    // then invalid UTF-8, then UTF-8 with or without the mark.
    if (encoding.Damaged()) return "binary";
    if (encoding.Decoded()) {
        std::string name = UnitFormName(encoding.form);
        // A form named UTF-16LE, say, becomes UTF16LE, then utf16le, then utf-16le.
        name.erase(name.find('-'), 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name.insert(3, "-");
    }
    if (binary_) return "binary";
    if (!utf8_.Valid()) return "windows-1252";
    return bom_ ? "utf-8-bom" : "utf-8";
}

namespace {

class CountingSink : public TextSink {
public:
    CountingSink(ByteCounter& bytes, bool git_auto) : git_auto(git_auto), bytes_(bytes) {}
    void Decoding(const TextEncoding& encoding) override { encoding_ = encoding; }
    void Bytes(std::string_view block) override {
        // Only raw blocks feed the git test, and only until it has decided.
        if (git_auto && !git.Decided()) git.Feed(block);
    }
    void Append(std::string_view text, std::uint64_t bytes_read) override {
        // Editor text of an 8-bit file has the file's own bytes, CR LF aside.
        kind.Feed(text);
        // last is recomputed from each nonempty block together with the previous value; empty
        // stays true only if no block carried text.
        if (!text.empty()) last = LastTextByte(encoding_, text, last), empty = false;
        Count(bytes_read);
    }
    ByteTextKind kind;
    char last = 0;
    bool empty = true;
    const bool git_auto;
    GitTextTest git;

protected:
    // bytes_read is the file's running total, and only its increase since the last call is added:
    // totals of 100 then 250 add 100 and then 150, so the shared counter gets each byte once.
    void Count(std::uint64_t bytes_read) {
        bytes_ += bytes_read - seen_;
        seen_ = bytes_read;
    }

private:
    ByteCounter& bytes_;
    std::uint64_t seen_ = 0;
    TextEncoding encoding_;
};

}  // namespace

TextFacts InfoOfFile(const std::string& name, ByteCounter& bytes, bool git_auto) {
    // With the largest possible limit no file is too big, so the optional always holds facts and
    // can be dereferenced.
    return *InfoOfFileUpTo(name, bytes, git_auto, std::numeric_limits<std::uint64_t>::max());
}

std::optional<TextFacts> InfoOfFileUpTo(const std::string& name, ByteCounter& bytes, bool git_auto,
                                        std::uint64_t most) {
    ByteReader reader(name);
    // The size known at open is compared before any text is loaded, so a file over the limit adds
    // nothing to the counter.
    if (static_cast<std::uint64_t>(reader.identity_at_open().size) > most) return std::nullopt;
    CountingSink sink(bytes, git_auto);
    const LoadedText loaded = ReadEditorText(reader, name, sink);
    TextFacts info;
    info.breaks = loaded.breaks;
    info.encoding = sink.kind.Name(loaded.encoding);
    info.last = sink.last;
    info.empty = sink.empty;
    // git_binary is set only where the git test ran.
    info.git_binary = git_auto && sink.git.Binary();
    return info;
}

ConversionRequest RequestFor(const Options& options, std::size_t i, FileFormat format,
                             ByteCounter& bytes) {
    ConversionRequest request;
    request.source = options.files[i];
    // A new_files entry that is missing or empty means the file is rewritten in place.
    const bool elsewhere = i < options.new_files.size() && !options.new_files[i].empty();
    request.target = elsewhere ? options.new_files[i] : request.source;
    request.format = format;
    request.backup = options.backup;
    request.force = options.force;
    request.keep_date = options.keep_date;
    // The lambda keeps a reference to `bytes`, which must outlive every use of the request.
    request.read = [&bytes](std::uint64_t more) { bytes += more; };
    return request;
}

Conversion ConvertFile(const ConversionRequest& request, std::string& warning) {
    // A version that changed or moved since the read is told apart by the save itself, on the
    // file it opens: a link put in its place says where it points.
    return ConvertFileText(request, warning);
}

}  // namespace tolvane::cli
