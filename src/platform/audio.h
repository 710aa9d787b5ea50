// Sound effects and music on SDL2_mixer. One Audio opens the mixer for its lifetime (one at a time
// per process; a second one, or one whose device cannot open, is a silent no-op that logs once).
// Channels are numbered from 1; channel 0 in a call means "any free unreserved channel" (play)
// or "every channel" (stop, pause, resume). Completion callbacks run only from poll(), on the
// loop thread, although the mixer reports the end of a sound on its own audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct AudioEvent {
    int channel = 0;
    bool completed = false;  // true at the natural end, false when stopped
};

// A loaded sound, whole in memory or streamed from its file. Shared: a sound stays loaded while
// a channel plays it, even when the caller drops its handle. An empty handle plays nothing.
class Sound;
using SoundHandle = std::shared_ptr<Sound>;

struct PlayOptions {
    int channel = 0;  // 0: the first free unreserved channel
    int loops = 0;    // extra repeats; -1 repeats until stopped
    std::function<void(const AudioEvent&)> onComplete;
};

class Audio {
  public:
    explicit Audio(int channels = 32);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool available() const;
    int channelCount() const;

    // Missing or undecodable files log one line and give an empty handle.
    SoundHandle loadSound(const std::string& path);
    // As loadSound, but decoded when first played: a short effect decodes in well under a frame,
    // while decoding a dozen at once would hold up the start. A missing file still gives an
    // empty handle at once; an undecodable one logs one line at its first play and plays nothing.
    SoundHandle loadSoundOnFirstPlay(const std::string& path);
    // Streamed: decoded while it plays. Only one stream plays at a time; a new one stops the old.
    SoundHandle loadStream(const std::string& path);

    // Plays and returns the channel used, or 0 when nothing plays (empty handle, no free
    // channel, no audio). A sound already on the given channel is stopped first.
    int play(const SoundHandle& sound, PlayOptions options = {});
    // Keeps channels 1..count out of the automatic choice of play(). Returns the number reserved.
    int reserveChannels(int count);
    void stop(int channel = 0);
    void pause(int channel = 0);
    void resume(int channel = 0);
    bool isPlaying(int channel) const;  // true while playing or paused
    bool isPaused(int channel) const;

    // 0..1, applied to everything.
    void setVolume(float volume);
    float volume() const;
    void setChannelVolume(int channel, float volume);
    // Mixing with other apps' audio is how a desktop always behaves.
    void setAmbientMixMode() {}

    // Delivers the completion events that arrived since the last poll.
    void poll();
    // Waits up to maxWaitMs for a completion event (headless loops, tests); runs no callback.
    void waitForEvent(int maxWaitMs);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
