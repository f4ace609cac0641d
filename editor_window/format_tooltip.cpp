/*
 * Builds the tooltip text for the format buttons from a file's line-break counts, its encoding and
 * its project's line policy. FormatToolTip joins three lines with newlines: a line-break summary,
 * an encoding line and a project line. Without loaded counts only the encoding line is returned.
 * The project line is left out when the policy names no format. ProjectPolicyOf turns a failed
 * project lookup into an empty policy, so the tooltip then has no project line.
 */
#include "editor_window/format_tooltip.h"

#include <QStringList>
#include <exception>

namespace tolvane {

namespace {

// Grouped by commas whatever the locale, like the example the tooltip was designed from.
QString Grouped(std::uint64_t value) {
    QString digits = QString::number(value);
    // Commas go in from the right every three digits: "1234567" (size 7) takes a comma at 4 and at
    // 1, giving "1,234,567". Numbers below 1000 have none.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

}  // namespace

QString LineBreakSummary(const LineBreakCounts& counts) {
    const std::pair<std::uint64_t, const char*> kinds[] = {
        {counts.lf, "LF"}, {counts.crlf, "CR LF"}, {counts.cr, "lone CR"}};
    QStringList parts;
    for (const auto& [count, kind] : kinds) {
        // Kinds with no breaks are skipped, so lf 0, crlf 2, cr 1 gives "2 CR LF line breaks, 1
        // lone CR".
        if (count == 0) continue;
        QString part = Grouped(count) + QLatin1Char(' ') + QLatin1String(kind);
        // The first kind names the thing counted; the others follow in short.
        if (parts.isEmpty()) part += count == 1 ? " line break" : " line breaks";
        parts << part;
    }
    // All three counts are zero.
    if (parts.isEmpty()) return QStringLiteral("No line breaks");
    QString summary = parts.join(QStringLiteral(", "));
    if (counts.Mixed()) summary += QStringLiteral(" (mixed)");
    return summary;
}

QString ProjectLine(const LinePolicy& policy, const LineBreakCounts& loaded) {
    if (!policy.format) return {};
    const bool pc = *policy.format == FileFormat::PC;
    QString line = QStringLiteral("The project asks for ") + (pc ? "CR LF" : "LF") + " (" +
                   QLatin1String(PolicySourceName(policy.source)) + ")";
    // A mixed file is not in the asked format even where its first kind is; a file without line
    // breaks is in any.
    const std::uint64_t other = loaded.cr + (pc ? loaded.lf : loaded.crlf);
    if (other > 0) line += QStringLiteral(" (differs)");
    return line;
}

LinePolicy ProjectPolicyOf(const std::string& file_path) {
    try {
        return ConfiguredFormat(file_path, kWindowGitTimeoutMs);
    } catch (const std::exception&) {
        // Any std::exception from the lookup gives an empty policy, which has no format.
        return {};
    }
}

QString FormatToolTip(const std::optional<LineBreakCounts>& loaded, EditorEncoding encoding,
                      const TextEncoding& file_encoding, const LinePolicy& policy) {
    QString encoding_line = QStringLiteral("Encoding: ");
    // A decoded file names its own unit form; otherwise the line names the editor's encoding.
    if (file_encoding.Decoded()) {
        if (file_encoding.Damaged()) encoding_line += QStringLiteral("damaged ");
        encoding_line += QLatin1String(UnitFormName(file_encoding.form));
        if (file_encoding.bom) encoding_line += QStringLiteral(" with BOM");
        if (file_encoding.Damaged()) {
            encoding_line += QStringLiteral(", ") + Grouped(file_encoding.unreadable) +
                             (file_encoding.unreadable == 1 ? " unit" : " units") +
                             " could not be read";
        }
    } else {
        encoding_line += encoding == EditorEncoding::Windows1252 ? "Windows-1252" : "UTF-8";
    }
    if (!loaded) return encoding_line;
    QString tip = LineBreakSummary(*loaded) + QLatin1Char('\n') + encoding_line;
    const QString project = ProjectLine(policy, *loaded);
    if (!project.isEmpty()) tip += QLatin1Char('\n') + project;
    return tip;
}

}  // namespace tolvane
