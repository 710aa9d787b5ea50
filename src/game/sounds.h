// The game's audio: the button click, the named effects, the start-up jingle and the background
// music (three tracks in random order on the reserved channel 1). State lives in one Sounds
// object per run, made by loadSounds during start-up and dropped by unloadSounds; every call
// before loadSounds or after unloadSounds does nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace game {

// The effects table, in load order.
inline constexpr const char* soundFiles[] = {"award1",  "award2",    "button",     "cardblocks",
                                             "chairs",  "coins",     "cut",        "defeat",
                                             "levelup", "stat-drop", "stat-slide", "victory"};

// Channel 1 plays the music; 2 and 3 are reserved and stay silent.
inline constexpr int kMusicChannel = 1;

struct SoundState {
    int sound = 1;  // effects on
    int music = 1;  // music on
    platform::SoundHandle click;
    std::map<std::string, platform::SoundHandle> soundHandlers;
    std::vector<platform::SoundHandle> tracks;  // streams
    // What the game asked to play, in order: effect names, "logo" and "music1".."music3"
    // (also when the device is silent; tests and tools read it).
    std::vector<std::string> played;
};

// Loads everything into `audio` (which must outlive the state), reserves channels 1-3 and sets
// `sound` and `music` from the setting `nosound` (0: both, 1: none, 2: effects only).
void loadSounds(platform::Audio& audio);
void unloadSounds();
// The run's state; null before loadSounds.
SoundState* soundState();
platform::Audio* gameAudio();

// Flags for a value of `nosound`.
struct SoundFlags {
    int sound, music;
};
SoundFlags soundFlagsFor(long long nosound);

// The click, when effects are on.
void soundButtons();
// A named effect of the table, when effects are on; unknown names play nothing.
void soundPlay(const std::string& name);
// Stops channel 1; then, when music is on, plays a random track once with changeTrack after it.
void soundMusic();
// Completion of a track: a track that reached its end starts the next one while music is on.
void changeTrack(const platform::AudioEvent& event);
// The intro's jingle, streamed once, when effects are on.
void soundLogo();

}  // namespace game
