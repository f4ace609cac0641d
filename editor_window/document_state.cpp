/*
 * Works out the next document state from the current one. Fresh keeps only the file's names and
 * resets the rest; FromLoad starts from a fresh Loaded state and adds what the load found.
 */
#include "editor_window/document_state.h"

#include <utility>

#include "document/file_text.h"

namespace tolvane {

DocumentState DocumentState::Fresh(DocumentKind next_kind) const {
    DocumentState next;
    next.kind = next_kind;
    next.at_start_up = false;
    next.file_name = file_name;
    next.file_path = file_path;
    // Unix until a load's own line breaks say otherwise.
    next.format = FileFormat::Unix;
    next.save_offered = next_kind == DocumentKind::New;  // Save as only: no file yet
    return next;
}

DocumentState DocumentState::FromLoad(const LoadedDocument& loaded, LinePolicy project) const {
    DocumentState next = Fresh(DocumentKind::Loaded);
    next.save_offered = true;
    // The next save's line breaks follow the breaks the load counted in the file.
    next.format = FormatOfBreaks(loaded.breaks);
    next.identity = loaded.identity;
    next.breaks = loaded.breaks;
    next.encoding = loaded.encoding;
    next.file_encoding = loaded.file_encoding;
    next.policy = std::move(project);
    return next;
}

}  // namespace tolvane
