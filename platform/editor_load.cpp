/*
 * Loads a named file into the editor by passing LoadText to ReplaceWithLoad, which supplies the
 * sink it appends to.
 */
#include "platform/editor_load.h"

#include "platform/editor_control.h"
#include "platform/file_progress.h"

namespace tolvane {

LoadedDocument LoadIntoEditor(EditorControl& editor, const std::string& name,
                              FileProgress* progress) {
    // Left empty when no progress is given, so LoadText gets no callback to report to.
    LoadProgress told;
    if (progress != nullptr) {
        told = [progress](std::uint64_t read, std::uint64_t total) {
            progress->Update(read, total);
        };
    }
    return editor.ReplaceWithLoad([&](LoadSink& sink) { return LoadText(name, sink, told); });
}

}  // namespace tolvane
