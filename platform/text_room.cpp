// Room for a large file's text, made before any of it is read.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/editor_control.h"

namespace tolvane {

namespace {

// Below this the room is made at once: Scintilla fills it with zeros, which on a loaded machine
// has cost a second for every 40 MB to 1.4 GB.
constexpr std::uint64_t kRoomMadeAside = 64u << 20;
constexpr auto kProgressEvery = std::chrono::milliseconds(20);

constexpr long kDocumentOptions = QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE |
                                  QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE;

}  // namespace

EditorControl::~EditorControl() {
    if (room_thread_.joinable()) room_thread_.join();
}

// What a thread making a document's room shares with the window, which may give up on it.
struct EditorControl::RoomJob {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    bool abandoned = false;
    void* document = nullptr;
};

void EditorControl::MakeRoom(std::uint64_t room, std::uint64_t file_size,
                             const LoadProgress& progress) {
    // The thread of an earlier, cancelled load still owns the maker.
    if (room_thread_.joinable()) room_thread_.join();
    if (room < kRoomMadeAside || !progress) {
        SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(room));
        return;
    }
    // The user may give up before the first byte of room is made.
    progress(0, file_size);
    // A new document, made on a thread of its own by a control that nothing else touches, so
    // that the window paints and Cancel answers while the memory is filled.
    if (room_maker_ == nullptr) room_maker_ = std::make_unique<QsciScintillaBase>();
    auto job = std::make_shared<RoomJob>();
    QsciScintillaBase* maker = room_maker_.get();
    room_thread_ = std::thread([job, maker, room] {
        void* document = reinterpret_cast<void*>(maker->SendScintilla(
            SCI_CREATEDOCUMENT, static_cast<unsigned long>(room), kDocumentOptions));
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->abandoned && document != nullptr) {
            maker->SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
            document = nullptr;
        }
        job->document = document;
        job->done = true;
        job->done_changed.notify_all();
    });
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(job->mutex);
                if (job->done_changed.wait_for(lock, kProgressEvery, [&] { return job->done; })) {
                    break;
                }
            }
            progress(0, file_size);
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->abandoned = true;
        if (job->done && job->document != nullptr) {
            maker->SendScintilla(SCI_RELEASEDOCUMENT, 0UL, job->document);
        }
        throw;
    }
    room_thread_.join();
    // Scintilla notes a failed allocation in the maker's status and makes no document.
    if (job->document == nullptr) {
        room_maker_->SendScintilla(SCI_SETSTATUS, 0L);
        throw std::bad_alloc();
    }
    SendScintilla(SCI_SETDOCPOINTER, 0UL, job->document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, job->document);
    ConfigureDocument();
    // A load appends without undo records, as in the document it replaces.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
}

}  // namespace tolvane
