#pragma once

#include <optional>
#include <string>

#include "document/editor_text.h"
#include "document/file_format.h"
#include "document/file_identity.h"
#include "document/load_text.h"
#include "document/text_encoding.h"
#include "project/line_policy.h"

namespace tolvane {

enum class DocumentKind {
    None,    // nothing to edit: at start-up, after Close File, after a failed load
    New,     // begun with New File and not yet saved under a name
    Loaded,  // read from a file, or saved under a name since
};

// Everything the window shows about its document, as one value: a command works out the next
// one and the window shows it (TNembra::ShowDocument), so that no control has to be kept in step
// with another by hand.
struct DocumentState {
    DocumentKind kind = DocumentKind::None;
    // Nothing has been opened or closed yet: the window keeps the caption and the editor colour it
    // starts with.
    bool at_start_up = true;
    // As the user gave it (shown in the caption and proposed by the Open dialog, so it stays after
    // Close File and New File) and as an absolute path for reading and writing, so that a name
    // relative to the start-up folder still means the same file after the file dialogs have moved
    // the current folder. Both are the bytes the file system knows the file by: no name is ever
    // decoded and encoded again on its way to a file operation.
    std::string file_name = "*.*";
    std::string file_path;
    // The line breaks the next save writes.
    FileFormat format = FileFormat::Unix;
    // The save buttons offer a save: the document was just loaded, or its text or format changed
    // since it was last saved. Off, they say that the disk holds what the editor shows.
    bool save_offered = false;
    // The text or the format was changed since the load or the last save.
    bool edited = false;
    // The document's file as it was loaded or last saved: another program's change shows as a
    // different identity.
    std::optional<FileIdentity> identity;
    // How the editor reads the document's bytes as characters.
    EditorEncoding encoding = EditorEncoding::Utf8;
    // The file's own encoding when it is UTF-16 or UTF-32 (or meant to be and damaged), which a
    // save writes back; Bytes for an 8-bit file and a new document.
    TextEncoding file_encoding;
    // The line breaks of the document's file as it is on disk, loaded or last saved; none for a
    // new document.
    std::optional<LineBreakCounts> breaks;
    // What the file's project asks for (.editorconfig, git), looked up when the document got its
    // file; told in the tooltip only, the format buttons keep showing the file.
    LinePolicy policy;

    bool open() const { return kind != DocumentKind::None; }
    // Save may write the file: a new document has none, Save as gives it one.
    bool saveable() const { return kind == DocumentKind::Loaded && save_offered; }

    // A document of `kind` with nothing in it yet: None after Close File or a failed load, New
    // after New File, Loaded as the start of FromLoad. The file name stays, as the Open dialog's
    // proposal.
    DocumentState Fresh(DocumentKind kind) const;
    // The document `loaded` from the file this state names, with what its project asks for.
    DocumentState FromLoad(const LoadedDocument& loaded, LinePolicy project) const;
};

// What the window shows beside its document.
struct ViewState {
    // From the Search button's click until the find dialog is on its way out.
    bool find_dialog_open = false;
};

}  // namespace tolvane
