#include "game/sounds.h"

#include <memory>

#include "game/context.h"
#include "game/run_state.h"
#include "game/settings_store.h"
#include "platform/system.h"

namespace game {

namespace {

struct Slot {
    platform::Audio* audio = nullptr;
    std::unique_ptr<SoundState> state;
};

Slot& slot() {
    return runSlot<Slot>();
}

// Sound files live among the resources.
std::string resource(const std::string& name) {
    return platform::Folders::join(ctx().folders->resources, name);
}

int play(const platform::SoundHandle& sound, platform::PlayOptions options = {}) {
    auto* audio = slot().audio;
    return audio ? audio->play(sound, std::move(options)) : 0;
}

}  // namespace

SoundFlags soundFlagsFor(long long nosound) {
    if (nosound == 1) return {0, 0};
    if (nosound == 2) return {1, 0};
    return {1, 1};
}

void loadSounds(platform::Audio& audio) {
    auto state = std::make_unique<SoundState>();
    // Effects decode on their first play; each takes well under a frame, all of them at once a
    // good part of the start.
    state->click = audio.loadSoundOnFirstPlay(resource("sounds/button.mp3"));
    for (const char* name : soundFiles)
        state->soundHandlers[name] = audio.loadSoundOnFirstPlay(resource(std::string("sounds/") + name + ".mp3"));
    // Streamed, not decoded whole: decoding the three tracks cost more than the rest of the
    // start-up together, and only one of them plays at a time.
    for (int i = 1; i <= 3; ++i)
        state->tracks.push_back(audio.loadStream(resource("sounds/music/music" + std::to_string(i) + ".mp3")));
    audio.reserveChannels(3);
    SoundFlags flags = soundFlagsFor(getSetting("nosound").number());
    state->sound = flags.sound;
    state->music = flags.music;
    slot().audio = &audio;
    slot().state = std::move(state);
}

void unloadSounds() {
    auto& s = slot();
    if (s.audio) s.audio->stop(kMusicChannel);
    s.state.reset();
    s.audio = nullptr;
}

SoundState* soundState() {
    return slot().state.get();
}
platform::Audio* gameAudio() {
    return slot().audio;
}

void soundButtons() {
    auto* st = soundState();
    if (!st || st->sound <= 0) return;
    st->played.push_back("button");
    play(st->click);
}

void soundPlay(const std::string& name) {
    auto* st = soundState();
    if (!st || st->sound <= 0) return;
    auto it = st->soundHandlers.find(name);
    if (it == st->soundHandlers.end()) return;
    st->played.push_back(name);
    play(it->second);
}

void soundMusic() {
    auto* st = soundState();
    if (!st) return;
    // The stopped track reports completed = false, so it starts no second chain.
    if (slot().audio) slot().audio->stop(kMusicChannel);
    if (st->music != 1 || st->tracks.empty()) return;
    auto pick = static_cast<size_t>(ctx().random.between(1, static_cast<long long>(st->tracks.size())));
    st->played.push_back("music" + std::to_string(pick));
    platform::PlayOptions options;
    options.channel = kMusicChannel;
    options.onComplete = changeTrack;
    play(st->tracks[pick - 1], std::move(options));
}

void changeTrack(const platform::AudioEvent& event) {
    auto* st = soundState();
    if (!st || st->music != 1 || !event.completed) return;
    soundMusic();
}

void soundLogo() {
    auto* st = soundState();
    if (!st || st->sound != 1) return;
    st->played.push_back("logo");
    if (auto* audio = slot().audio) audio->play(audio->loadStream(resource("sounds/logo.mp3")));
}

}  // namespace game
