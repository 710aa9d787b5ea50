#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/log.h"

namespace platform {

class Sound {
  public:
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    std::string path;
    bool deferred = false;  // not decoded yet (loadSoundOnFirstPlay)
    ~Sound() {
        if (chunk) Mix_FreeChunk(chunk);
        if (music) Mix_FreeMusic(music);
    }
};

namespace {

constexpr int kStreamSlot = -1;  // the mixer's single music stream, not a channel

// What the mixer's hooks report: which slot ended and whether it was asked to stop.
struct Finished {
    int slot;  // channel index, or kStreamSlot
    bool completed;
};

}  // namespace

struct Audio::Impl {
    bool open = false;
    int channels = 0;
    int reserved = 0;
    float masterVolume = 1.0f;
    float streamVolume = 1.0f;

    // Set by the loop thread around a requested stop, read by the mixer's hooks.
    std::unique_ptr<std::atomic<bool>[]> stopping;
    std::atomic<bool> streamStopping{false};
    // Plays started per slot, oldest first (loop thread only). The mixer ends the plays of one
    // slot in the order they started, so each report belongs to the oldest: no id needs to cross
    // threads, and a report that races with a new play on a just-freed channel still matches.
    std::map<int, std::deque<uint64_t>> started;
    int streamChannel = 0;  // 1-based channel the stream stands on, 0 none

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Finished> queue;

    struct Playing {
        int channel;
        SoundHandle sound;
        std::function<void(const AudioEvent&)> onComplete;
    };
    std::map<uint64_t, Playing> plays;
    uint64_t nextPlayId = 1;

    void push(int slot, bool completed) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back({slot, completed});
        }
        cv.notify_all();
    }
};

namespace {

// The mixer takes plain function hooks; only the one open Audio receives them.
std::mutex gActiveMutex;
Audio::Impl* gActive = nullptr;

void onChannelFinished(int ch) {
    Audio::Impl* a = gActive;
    if (!a || ch < 0 || ch >= a->channels) return;
    a->push(ch, !a->stopping[ch].load());
}

void onStreamFinished() {
    Audio::Impl* a = gActive;
    if (!a) return;
    a->push(kStreamSlot, !a->streamStopping.load());
}

// Said once, when the device fails to open; every later call is then silent.
void logUnavailable(const std::string& why) {
    logLine("audio: unavailable (" + why + "), sounds are off");
}

int toVolume(float v) {
    return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

}  // namespace

Audio::Audio(int channels) : impl_(std::make_unique<Impl>()) {
    std::lock_guard<std::mutex> lock(gActiveMutex);
    if (gActive) {
        logUnavailable("another audio device is open");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logUnavailable(SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logUnavailable(Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    impl_->channels = Mix_AllocateChannels(std::max(1, channels));
    impl_->stopping = std::make_unique<std::atomic<bool>[]>(impl_->channels);
    for (int i = 0; i < impl_->channels; ++i) {
        impl_->stopping[i] = false;
    }
    impl_->open = true;
    gActive = impl_.get();
    Mix_ChannelFinished(onChannelFinished);
    Mix_HookMusicFinished(onStreamFinished);
}

Audio::~Audio() {
    if (!impl_->open) return;
    // Stopping at shutdown reports nothing: callbacks may point at objects already gone.
    for (int i = 0; i < impl_->channels; ++i) impl_->stopping[i] = true;
    impl_->streamStopping = true;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    {
        std::lock_guard<std::mutex> lock(gActiveMutex);
        gActive = nullptr;
    }
    // Sounds still referenced by plays must be freed while the device is open.
    impl_->plays.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::available() const {
    return impl_->open;
}
int Audio::channelCount() const {
    return impl_->channels;
}

namespace {

Mix_Chunk* decode(const std::string& path) {
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) logLine("audio: cannot load " + path + ": " + Mix_GetError());
    return c;
}

}  // namespace

SoundHandle Audio::loadSound(const std::string& path) {
    if (!impl_->open) return nullptr;
    Mix_Chunk* c = decode(path);
    if (!c) return nullptr;
    auto s = std::make_shared<Sound>();
    s->chunk = c;
    s->path = path;
    return s;
}

SoundHandle Audio::loadSoundOnFirstPlay(const std::string& path) {
    if (!impl_->open) return nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        logLine("audio: cannot load " + path + ": no such file");
        return nullptr;
    }
    auto s = std::make_shared<Sound>();
    s->path = path;
    s->deferred = true;
    return s;
}

SoundHandle Audio::loadStream(const std::string& path) {
    if (!impl_->open) return nullptr;
    // Decode by content, not by the file name: a stream named ".mp3" may hold another format.
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    Mix_Music* m = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!m) {
        logLine("audio: cannot load " + path + ": " + Mix_GetError());
        return nullptr;
    }
    auto s = std::make_shared<Sound>();
    s->music = m;
    s->path = path;
    return s;
}

int Audio::reserveChannels(int count) {
    if (!impl_->open) return 0;
    impl_->reserved = Mix_ReserveChannels(std::clamp(count, 0, impl_->channels));
    return impl_->reserved;
}

bool Audio::isPlaying(int channel) const {
    if (!impl_->open || channel < 1 || channel > impl_->channels) return false;
    if (channel == impl_->streamChannel && Mix_PlayingMusic()) return true;
    return Mix_Playing(channel - 1) != 0;
}

bool Audio::isPaused(int channel) const {
    if (!impl_->open || channel < 1 || channel > impl_->channels) return false;
    if (channel == impl_->streamChannel && Mix_PlayingMusic()) return Mix_PausedMusic() != 0;
    return Mix_Playing(channel - 1) && Mix_Paused(channel - 1);
}

int Audio::play(const SoundHandle& sound, PlayOptions options) {
    if (!impl_->open || !sound) return 0;
    if (sound->deferred) {
        sound->deferred = false;
        sound->chunk = decode(sound->path);
    }
    if (!sound->chunk && !sound->music) return 0;
    int channel = options.channel;
    if (channel < 0 || channel > impl_->channels) return 0;
    if (channel == 0) {
        for (int c = impl_->reserved + 1; c <= impl_->channels && channel == 0; ++c)
            if (!isPlaying(c)) channel = c;
        if (channel == 0) return 0;
    } else {
        stop(channel);
    }
    uint64_t id = impl_->nextPlayId++;
    int ch = channel - 1;
    if (sound->chunk) {
        impl_->started[ch].push_back(id);
        if (Mix_PlayChannel(ch, sound->chunk, options.loops) < 0) {
            impl_->started[ch].pop_back();
            logLine("audio: cannot play " + sound->path + ": " + Mix_GetError());
            return 0;
        }
    } else {
        if (Mix_PlayingMusic() && impl_->streamChannel > 0) stop(impl_->streamChannel);
        impl_->started[kStreamSlot].push_back(id);
        if (Mix_PlayMusic(sound->music, options.loops < 0 ? -1 : options.loops + 1) < 0) {
            impl_->started[kStreamSlot].pop_back();
            logLine("audio: cannot play " + sound->path + ": " + Mix_GetError());
            return 0;
        }
        impl_->streamChannel = channel;
        Mix_VolumeMusic(toVolume(impl_->streamVolume * impl_->masterVolume));
    }
    impl_->plays[id] = {channel, sound, std::move(options.onComplete)};
    return channel;
}

void Audio::stop(int channel) {
    if (!impl_->open || channel < 0 || channel > impl_->channels) return;
    if (channel == 0) {
        for (int c = 1; c <= impl_->channels; ++c) stop(c);
        return;
    }
    if (channel == impl_->streamChannel) {
        impl_->streamStopping = true;
        Mix_HaltMusic();  // runs the stream hook on this thread
        impl_->streamStopping = false;
        impl_->streamChannel = 0;
    }
    impl_->stopping[channel - 1] = true;
    Mix_HaltChannel(channel - 1);
    impl_->stopping[channel - 1] = false;
}

void Audio::pause(int channel) {
    if (!impl_->open || channel < 0 || channel > impl_->channels) return;
    if (channel == 0 || channel == impl_->streamChannel) Mix_PauseMusic();
    Mix_Pause(channel == 0 ? -1 : channel - 1);
}

void Audio::resume(int channel) {
    if (!impl_->open || channel < 0 || channel > impl_->channels) return;
    if (channel == 0 || channel == impl_->streamChannel) Mix_ResumeMusic();
    Mix_Resume(channel == 0 ? -1 : channel - 1);
}

void Audio::setVolume(float volume) {
    impl_->masterVolume = std::clamp(volume, 0.0f, 1.0f);
    if (!impl_->open) return;
    Mix_MasterVolume(toVolume(impl_->masterVolume));
    // The stream is not covered by the master volume of the mixer.
    Mix_VolumeMusic(toVolume(impl_->streamVolume * impl_->masterVolume));
}

float Audio::volume() const {
    return impl_->masterVolume;
}

void Audio::setChannelVolume(int channel, float volume) {
    if (!impl_->open || channel < 1 || channel > impl_->channels) return;
    if (channel == impl_->streamChannel) {
        impl_->streamVolume = std::clamp(volume, 0.0f, 1.0f);
        Mix_VolumeMusic(toVolume(impl_->streamVolume * impl_->masterVolume));
    }
    Mix_Volume(channel - 1, toVolume(volume));
}

void Audio::poll() {
    if (!impl_->open) return;
    std::vector<Finished> events;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        events.swap(impl_->queue);
    }
    for (const auto& f : events) {
        auto& fifo = impl_->started[f.slot];
        if (fifo.empty()) continue;
        uint64_t id = fifo.front();
        fifo.pop_front();
        auto it = impl_->plays.find(id);
        if (it == impl_->plays.end()) continue;
        Impl::Playing p = std::move(it->second);
        impl_->plays.erase(it);
        if (impl_->streamChannel == p.channel && p.sound && p.sound->music && !Mix_PlayingMusic())
            impl_->streamChannel = 0;
        if (p.onComplete) p.onComplete(AudioEvent{p.channel, f.completed});
    }
}

void Audio::waitForEvent(int maxWaitMs) {
    if (!impl_->open) return;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->cv.wait_for(lock, std::chrono::milliseconds(std::max(0, maxWaitMs)),
                       [this] { return !impl_->queue.empty(); });
}

}  // namespace platform
