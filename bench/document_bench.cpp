// Detection of 100 MB and a save with backup, each against the command-line tools doing the same,
// in interleaved runs. usage: document_bench [SAVE_MEGABYTES] (default 100).
#include <cstdio>
#include <cstdlib>

#include "bench/bench_util.h"
#include "document/detect.h"
#include "document/save_pipeline.h"

using namespace tolvane;
using namespace tolvane::bench;

namespace {

std::string SizeText(std::size_t bytes) {
    return bytes >= (1u << 30) ? std::to_string(bytes >> 30) + " GB"
                               : std::to_string(bytes >> 20) + " MB";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = Folder();
    const std::size_t save_bytes =
        argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) << 20 : kBenchBytes;

    const std::string unix_file = dir + "/unix.txt";
    WriteFile(unix_file, GeneratedText(kBenchBytes, "\n"));
    long detect_peak_kb = 0;
    const auto detect = [&] {
        const long before = StatusKb("VmRSS");
        ResetPeak();
        FileFormat format = FileFormat::PC;
        const double s = Seconds([&] { format = DetectFileFormat(unix_file); });
        if (format != FileFormat::Unix) std::fprintf(stderr, "detection went wrong\n");
        detect_peak_kb = std::max(detect_peak_kb, StatusKb("VmHWM") - before);
        return s;
    };
    const std::string cat = "cat '" + unix_file + "' > /dev/null";
    const Interleaved detection = RunInterleaved(5, {detect, [&] { return ShellSeconds(cat); }});
    Row("DetectFileFormat, no CR (in process)", SizeText(kBenchBytes), detection.seconds[0],
        "cat > /dev/null", detection.seconds[1], detection.ratio_to_first[1].median,
        "+" + MegabytesText(detect_peak_kb));
    std::remove(unix_file.c_str());

    // The editor holds CR LF text; a Unix save drops the CRs and keeps a backup of the old file.
    const std::string text = GeneratedText(save_bytes, "\r\n");
    const std::string target = dir + "/save.txt";
    const std::string original = dir + "/original.txt";
    WriteFile(original, text);
    // The save flushes both files to disk; so does the anchor, or it would time the page cache.
    const std::string anchor = "cp '" + original + "' '" + target + ".bak' && dos2unix -q -n '" +
                               original + "' '" + target + "' && sync '" + target + "' '" + target +
                               ".bak'";
    long save_peak_kb = 0;
    const auto save = [&] {
        WriteFile(target, text);  // the file the save replaces and backs up, not timed
        const long before = StatusKb("VmRSS");
        ResetPeak();
        SaveRequest request;
        request.target = target;
        request.backup_source = target;
        request.format = FileFormat::Unix;
        request.text = text;
        const double s = Seconds([&] { SavePipeline(request); });
        save_peak_kb = std::max(save_peak_kb, StatusKb("VmHWM") - before);
        return s;
    };
    const Interleaved saving = RunInterleaved(save_bytes > kBenchBytes ? 3 : 5,
                                              {save, [&] { return ShellSeconds(anchor); }});
    Row("save Unix with backup, fsync (in process)", SizeText(save_bytes), saving.seconds[0],
        "cp + dos2unix -n + sync", saving.seconds[1], saving.ratio_to_first[1].median,
        "+" + MegabytesText(save_peak_kb) + " beyond the text");
    for (const std::string& name : {target, target + ".bak", original}) std::remove(name.c_str());
    return 0;
}
