// .editorconfig through libeditorconfig, the EditorConfig project's own reader.
#include <editorconfig/editorconfig.h>

#include <cctype>
#include <memory>

#include "project/sources.h"

namespace tolvane::project {

const bool kEditorConfigRead = true;

namespace {

LinePolicy LeftAlone(std::string reason) {
    LinePolicy policy;
    policy.source = PolicySource::EditorConfig;
    policy.reason = std::move(reason);
    return policy;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A value as it was written, quotes and all, so that "lf" in quotes is told from lf.
std::string Quoted(const std::string& value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

void TakeEndOfLine(const std::string& value, EditorConfigAnswer& answer) {
    const std::string eol = Lower(value);
    LinePolicy policy;
    policy.source = PolicySource::EditorConfig;
    if (eol == "lf") {
        policy.format = FileFormat::Unix;
    } else if (eol == "crlf") {
        policy.format = FileFormat::PC;
    } else if (eol == "cr") {
        answer.decided = LeftAlone("end_of_line = cr in .editorconfig is not supported");
        return;
    } else {
        // EditorConfig ignores a value it does not know, and "unset" takes back an earlier one.
        if (eol != "unset") answer.ignored = "end_of_line " + Quoted(value) + " is not lf or crlf";
        return;
    }
    policy.reason = "end_of_line = " + eol + " in .editorconfig";
    answer.decided = policy;
}

}  // namespace

EditorConfigAnswer EditorConfigPolicy(const std::string& path, CandidateGuard& guard) {
    EditorConfigAnswer answer;
    bool present = false;
    const std::string refusal = guard.RefusalOnTheWay(path, &present);
    if (!refusal.empty()) {
        answer.decided = LeftAlone(refusal);
        return answer;
    }
    // Most files of a batch are in folders without one: nothing for libeditorconfig to open.
    if (!present) return answer;
    const std::unique_ptr<void, int (*)(editorconfig_handle)> handle(editorconfig_handle_init(),
                                                                     editorconfig_handle_destroy);
    if (!handle) {
        answer.failure = "no memory to read .editorconfig";
        return answer;
    }
    const int parsed = editorconfig_parse(path.c_str(), handle.get());
    // Its author's wish is unknown: no file it may cover is done as if it had none.
    if (parsed > 0) {
        const char* file = editorconfig_handle_get_err_file(handle.get());
        answer.failure = ".editorconfig line " + std::to_string(parsed) + " cannot be read (" +
                         (file != nullptr ? file : "?") + ")";
        return answer;
    }
    if (parsed < 0) {
        answer.failure =
            std::string(".editorconfig cannot be read: ") + editorconfig_get_error_msg(parsed);
        return answer;
    }
    const int count = editorconfig_handle_get_name_value_count(handle.get());
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
        if (name == nullptr || value == nullptr) continue;
        const std::string property = name;
        if (property == "end_of_line") {
            TakeEndOfLine(value, answer);
        } else if (property == "insert_final_newline") {
            // As editors read it: anything but true or false is no wish.
            const std::string wish = Lower(value);
            if (wish == "true") answer.final_newline = true;
            if (wish == "false") answer.final_newline = false;
        }
    }
    return answer;
}

}  // namespace tolvane::project
