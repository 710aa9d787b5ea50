/*
 * Sends log lines to one replaceable sink, or to stderr while none is set. A mutex guards the
 * slot, and LogCapture borrows it for its lifetime.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& sinkSlot() {
    static LogSink sink;
    return sink;
}

}  // namespace

void logLine(const std::string& line) {
    LogSink sink;
    {
        // The sink is copied under the lock and called after it, so a sink may itself log or swap
        // sinks without deadlock.
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    LogSink previous = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return previous;
}

LogCapture::LogCapture() {
    // The sink holds this, so nested captures must end in reverse order.
    previous_ = setLogSink([this](const std::string& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() {
    setLogSink(std::move(previous_));
}

int LogCapture::count(const std::string& fragment) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace platform
