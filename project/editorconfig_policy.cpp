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

}  // namespace

std::optional<LinePolicy> EditorConfigPolicy(const std::string& path, CandidateGuard& guard) {
    bool present = false;
    const std::string refusal = guard.RefusalOnTheWay(path, &present);
    if (!refusal.empty()) return LeftAlone(refusal);
    // Most files of a batch are in folders without one: nothing for libeditorconfig to open.
    if (!present) return std::nullopt;
    const std::unique_ptr<void, int (*)(editorconfig_handle)> handle(editorconfig_handle_init(),
                                                                     editorconfig_handle_destroy);
    if (!handle) return LeftAlone("no memory to read .editorconfig");
    const int parsed = editorconfig_parse(path.c_str(), handle.get());
    if (parsed > 0) {
        const char* file = editorconfig_handle_get_err_file(handle.get());
        return LeftAlone(std::string(file != nullptr ? file : ".editorconfig") +
                         " cannot be read: a fault in line " + std::to_string(parsed));
    }
    if (parsed < 0) {
        return LeftAlone(std::string("cannot read .editorconfig: ") +
                         editorconfig_get_error_msg(parsed));
    }
    const int count = editorconfig_handle_get_name_value_count(handle.get());
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(handle.get(), i, &name, &value);
        if (name == nullptr || value == nullptr || std::string(name) != "end_of_line") continue;
        std::string eol = value;
        for (char& c : eol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        LinePolicy policy;
        policy.source = PolicySource::EditorConfig;
        if (eol == "lf") {
            policy.format = FileFormat::Unix;
        } else if (eol == "crlf") {
            policy.format = FileFormat::PC;
        } else if (eol == "cr") {
            policy.reason = "end_of_line = cr in .editorconfig is not supported";
            return policy;
        } else {
            // "unset", or a value EditorConfig does not define: as if none were given.
            return std::nullopt;
        }
        policy.reason = "end_of_line = " + eol + " in .editorconfig";
        return policy;
    }
    return std::nullopt;
}

}  // namespace tolvane::project
