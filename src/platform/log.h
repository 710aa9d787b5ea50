// One-line log sink of the platform layer. Lines go to stderr unless a test installs its own sink.
// The sink is process-wide and only swapped by tests; it is called on the thread that logs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

using LogSink = std::function<void(const std::string& line)>;

// Writes one line (a trailing newline is added by the default sink).
void logLine(const std::string& line);
// Replaces the sink; an empty function restores stderr. Returns the previous sink.
LogSink setLogSink(LogSink sink);

// Captures every line logged during its lifetime (tests); restores the previous sink after.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    // Number of captured lines that contain `fragment`.
    int count(const std::string& fragment) const;

  private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace platform
