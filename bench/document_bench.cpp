// Detection and the save pipeline on 100 MB, each against the command-line tools doing the same.

#include <cstdio>

#include "bench/bench_util.h"
#include "document/detect.h"
#include "document/save_pipeline.h"

using namespace tolvane;
using namespace tolvane::bench;

int main() {
    const std::string dir = Folder();

    const std::string unix_file = dir + "/unix.txt";
    WriteFile(unix_file, GeneratedText(kBenchBytes, "\n"));
    ShellSeconds(1, "cat '" + unix_file + "' > /dev/null");  // both measured with a warm cache
    FileFormat format = FileFormat::PC;
    const double detect = BestSeconds(5, [&] { format = DetectFileFormat(unix_file); });
    if (format != FileFormat::Unix) std::fprintf(stderr, "detection went wrong\n");
    const double cat = ShellSeconds(5, "cat '" + unix_file + "' > /dev/null");
    Row("DetectFileFormat, no CR", kBenchMegabytes, detect, "cat > /dev/null", cat,
        std::to_string(static_cast<int>(kBenchMegabytes / detect)) + " MB/s");

    // The editor holds CR LF text; a Unix save drops the CRs and keeps a backup of the old file.
    const std::string text = GeneratedText(kBenchBytes, "\r\n");
    const std::string target = dir + "/save.txt";
    const std::string original = dir + "/original.txt";
    WriteFile(original, text);
    const std::string anchor_cmd = "cp '" + original + "' '" + target +
                                   ".bak' && dos2unix -q -n '" + original + "' '" + target + "'";
    const double anchor = ShellSeconds(3, anchor_cmd);

    const long before_kb = StatusKb("VmRSS");
    ResetPeak();
    long peak_kb = 0;
    const auto save = [&](Durability durability) {
        return BestSeconds(3, [&] {
            WriteFile(target, text);
            SavePipeline(target, target, FileFormat::Unix, text, durability);
            const long now = StatusKb("VmHWM");
            if (now > peak_kb) peak_kb = now;
        });
    };
    // The timed part includes rewriting the source each run; take it out again.
    const double rewrite = BestSeconds(3, [&] { WriteFile(target, text); });
    const double synced = save(Durability::Sync) - rewrite;
    const double unsynced = save(Durability::NoSync) - rewrite;
    char extra[64];
    std::snprintf(extra, sizeof extra, "%.1f MB beyond the text", (peak_kb - before_kb) / 1024.0);
    Row("SavePipeline Unix + backup, fsync", kBenchMegabytes, synced, "cp + dos2unix -n", anchor,
        extra);
    Row("SavePipeline Unix + backup, no fsync", kBenchMegabytes, unsynced, "cp + dos2unix -n",
        anchor, extra);
    return 0;
}
