#include "document/read_ahead.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tolvane {

namespace {

// Enough to keep the reader busy while the sink takes a part, little beside a large file.
constexpr std::size_t kPartsAhead = 4;

struct Part {
    std::optional<TextEncoding> encoding;    // set: Decoding, not a part of the text
    std::optional<std::uint64_t> file_size;  // set: Begin, not a part of the text
    std::string text;
    std::uint64_t bytes_read = 0;
};

// What the reader and the sink share; every member under `mutex`.
struct Channel {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Part> parts;
    std::vector<std::string> spare;  // texts already taken, kept for their capacity
    bool stop = false;               // the sink gave up: the reader ends
    bool done = false;               // the reader has ended
    bool begun = false;              // the sink's Begin returned
    std::exception_ptr failure;
    LoadedText result;
};

// The reader's end of the stop: raised inside ReadEditorText, never seen outside this file.
struct Stopped {};

class QueueSink : public TextSink {
public:
    explicit QueueSink(Channel& channel) : channel_(channel) {}
    void Decoding(const TextEncoding& encoding) override {
        Part part;
        part.encoding = encoding;
        Push(std::move(part));
    }
    void Begin(std::uint64_t file_size) override {
        Part part;
        part.file_size = file_size;
        Push(std::move(part));
        std::unique_lock<std::mutex> lock(channel_.mutex);
        channel_.changed.wait(lock, [&] { return channel_.stop || channel_.begun; });
        if (channel_.stop) throw Stopped();
    }
    void Append(std::string_view text, std::uint64_t bytes_read) override {
        Part part;
        {
            std::lock_guard<std::mutex> lock(channel_.mutex);
            if (!channel_.spare.empty()) {
                part.text = std::move(channel_.spare.back());
                channel_.spare.pop_back();
            }
        }
        part.text.assign(text.data(), text.size());
        part.bytes_read = bytes_read;
        Push(std::move(part));
    }

private:
    void Push(Part part) {
        std::unique_lock<std::mutex> lock(channel_.mutex);
        channel_.changed.wait(lock,
                              [&] { return channel_.stop || channel_.parts.size() < kPartsAhead; });
        if (channel_.stop) throw Stopped();
        channel_.parts.push_back(std::move(part));
        channel_.changed.notify_all();
    }

    Channel& channel_;
};

// `read` runs ReadEditorText on the reading thread with the sink it is given.
template <class Read>
LoadedText ReadAhead(TextSink& sink, Read read) {
    Channel channel;
    std::thread reader([&channel, &read] {
        QueueSink queue(channel);
        std::exception_ptr failure;
        std::optional<LoadedText> result;
        try {
            result = read(queue);
        } catch (const Stopped&) {
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(channel.mutex);
        if (result) channel.result = *result;
        channel.failure = failure;
        channel.done = true;
        channel.changed.notify_all();
    });
    // However the sink leaves this function, the reader is told to stop and is waited for.
    struct Join {
        Channel& channel;
        std::thread& reader;
        ~Join() {
            {
                std::lock_guard<std::mutex> lock(channel.mutex);
                channel.stop = true;
                channel.changed.notify_all();
            }
            reader.join();
        }
    } join{channel, reader};

    for (;;) {
        Part part;
        {
            std::unique_lock<std::mutex> lock(channel.mutex);
            channel.changed.wait(lock, [&] { return !channel.parts.empty() || channel.done; });
            if (channel.parts.empty()) break;
            part = std::move(channel.parts.front());
            channel.parts.pop_front();
            channel.changed.notify_all();
        }
        if (part.encoding) {
            sink.Decoding(*part.encoding);
        } else if (part.file_size) {
            sink.Begin(*part.file_size);
            std::lock_guard<std::mutex> lock(channel.mutex);
            channel.begun = true;
            channel.changed.notify_all();
        } else {
            sink.Append(part.text, part.bytes_read);
        }
        std::lock_guard<std::mutex> lock(channel.mutex);
        channel.spare.push_back(std::move(part.text));
    }
    std::lock_guard<std::mutex> lock(channel.mutex);
    if (channel.failure) std::rethrow_exception(channel.failure);
    return channel.result;
}

}  // namespace

LoadedText ReadEditorTextAhead(const std::string& name, TextSink& sink) {
    return ReadAhead(sink, [&name](TextSink& queue) { return ReadEditorText(name, queue); });
}

LoadedText ReadEditorTextAhead(ByteReader& reader, const std::string& name, TextSink& sink) {
    return ReadAhead(sink, [&](TextSink& queue) { return ReadEditorText(reader, name, queue); });
}

}  // namespace tolvane
