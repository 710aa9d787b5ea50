/*
 * Exercises the mixer behind platform::Audio with WAV files generated on the spot, from loading
 * through play, stop and pause to the completion callbacks. A play or stop only causes a report;
 * the callback runs later, inside poll(), so the tests check that nothing arrives before that
 * call. Tests that await a natural end loop through the fixture's pollUntil, while those that cut
 * a sound short need a single poll(). Channels count from 1, and play() returns 0 when nothing was
 * started.
 */
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/log.h"

namespace fs = std::filesystem;
using platform::Audio;
using platform::AudioEvent;
using platform::PlayOptions;

namespace {

// A mono 16-bit PCM WAV of a quiet tone.
void writeWav(const fs::path& path, int milliseconds) {
    // The sample count uses integer arithmetic: 40 ms gives 22050 * 40 / 1000 = 882 samples and
    // 1764 data bytes, 3000 ms gives 66150 samples.
    const uint32_t rate = 22050;
    const uint32_t samples = rate * milliseconds / 1000;
    const uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the value's bytes as they lie in memory, which matches WAV's
    // little-endian fields only on a little-endian host.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36, plus the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    // A square wave of 50 samples per period, so 22050 / 50 = 441 Hz.
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i % 50) < 25 ? 2000 : -2000));
}

// Gives each test fresh files in a folder named after the process id, so test processes running
// side by side don't overwrite each other. The 40 ms file is for sounds that must end by
// themselves; the 3000 ms one is for sounds that must still be playing when a test inspects or
// stops them.
class AudioTest : public ::testing::Test {
  protected:
    // The final 0 keeps a driver already set in the environment, so the suite can be run against a
    // real device.
    static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("audio_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        writeWav(dir_ / "short.wav", 40);
        writeWav(dir_ / "long.wav", 3000);
        std::ofstream(dir_ / "garbage.mp3") << "this is not audio at all";
    }
    // An Audio is local to a test's body, so it is already destroyed when its files are deleted
    // here.
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Runs the loop until `done`; waits on the mixer's thread, never sleeps.
    template <typename Pred>
    static bool pollUntil(Audio& a, Pred done) {
        // Bounded to 200 rounds so a lost report fails the test instead of hanging it.
        for (int i = 0; i < 200 && !done(); ++i) {
            a.waitForEvent(50);
            a.poll();
        }
        // Asked once more because the last poll() may have delivered the event.
        return done();
    }

    fs::path dir_;
};

TEST_F(AudioTest, ShortSoundReportsNaturalCompletionFromPoll) {
    Audio audio;
    ASSERT_TRUE(audio.available());
    auto sound = audio.loadSound(path("short.wav"));
    ASSERT_TRUE(sound);
    std::vector<AudioEvent> events;
    // Channel 0 in the options lets the mixer choose a free channel.
    int ch = audio.play(sound, {0, 0, [&](const AudioEvent& e) { events.push_back(e); }});
    EXPECT_GE(ch, 1);
    EXPECT_TRUE(events.empty());  // never inside play()
    sound.reset();                // the playing channel keeps it loaded
    ASSERT_TRUE(pollUntil(audio, [&] { return !events.empty(); }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].channel, ch);
    EXPECT_TRUE(events[0].completed);
    EXPECT_FALSE(audio.isPlaying(ch));
}

TEST_F(AudioTest, StoppedSoundReportsNotCompleted) {
    Audio audio;
    auto sound = audio.loadSound(path("long.wav"));
    ASSERT_TRUE(sound);
    std::vector<AudioEvent> events;
    int ch = audio.play(sound, {0, 0, [&](const AudioEvent& e) { events.push_back(e); }});
    ASSERT_GE(ch, 1);
    EXPECT_TRUE(audio.isPlaying(ch));
    // Stopping frees the channel but leaves the report to the next poll().
    audio.stop(ch);
    EXPECT_TRUE(events.empty());
    audio.poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].channel, ch);
    EXPECT_FALSE(events[0].completed);
    audio.stop(ch);  // again: nothing more
    audio.poll();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(AudioTest, ReservedChannelsAreSkippedAndAGivenChannelIsTakenOver) {
    Audio audio;
    auto sound = audio.loadSound(path("long.wav"));
    EXPECT_EQ(audio.reserveChannels(3), 3);
    // With 1 to 3 reserved, automatic choice starts at 4. Naming a reserved channel, as the plays
    // on 1 below do, still works.
    EXPECT_EQ(audio.play(sound), 4);
    EXPECT_EQ(audio.play(sound), 5);

    std::vector<AudioEvent> first, second;
    EXPECT_EQ(audio.play(sound, {1, 0, [&](const AudioEvent& e) { first.push_back(e); }}), 1);
    EXPECT_EQ(audio.play(sound, {1, 0, [&](const AudioEvent& e) { second.push_back(e); }}), 1);
    audio.poll();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].completed);
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(audio.isPlaying(1));

    // Every unreserved channel busy: nothing plays.
    for (int c = 6; c <= audio.channelCount(); ++c) audio.play(sound, {c, 0, {}});
    // Channels 2 and 3 are idle here, yet the answer is 0, since automatic choice must not fall
    // back on reserved ones.
    EXPECT_EQ(audio.play(sound), 0);
    audio.stop();
    audio.poll();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].completed);
    for (int c = 1; c <= audio.channelCount(); ++c) EXPECT_FALSE(audio.isPlaying(c)) << c;
}

TEST_F(AudioTest, PauseAndResumeAChannel) {
    Audio audio;
    auto sound = audio.loadSound(path("long.wav"));
    int ch = audio.play(sound);
    audio.pause(ch);
    EXPECT_TRUE(audio.isPaused(ch));
    // A paused channel still counts as playing; only a stop or the sound's end clears that.
    EXPECT_TRUE(audio.isPlaying(ch));
    audio.resume(ch);
    EXPECT_FALSE(audio.isPaused(ch));
    EXPECT_TRUE(audio.isPlaying(ch));
}

TEST_F(AudioTest, StreamPlaysOnItsChannelAndReportsTheSameWay) {
    Audio audio;
    auto music = audio.loadStream(path("short.wav"));
    ASSERT_TRUE(music);
    audio.reserveChannels(3);
    std::vector<AudioEvent> events;
    EXPECT_EQ(audio.play(music, {1, 0, [&](const AudioEvent& e) { events.push_back(e); }}), 1);
    ASSERT_TRUE(pollUntil(audio, [&] { return !events.empty(); }));
    EXPECT_EQ(events[0].channel, 1);
    EXPECT_TRUE(events[0].completed);

    auto longMusic = audio.loadStream(path("long.wav"));
    // Both callbacks append to the same vector, so the first stream's report has to go before the
    // count below.
    events.clear();
    audio.play(longMusic, {1, 0, [&](const AudioEvent& e) { events.push_back(e); }});
    EXPECT_TRUE(audio.isPlaying(1));
    EXPECT_FALSE(audio.isPlaying(2));
    audio.stop(1);
    audio.poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].completed);
    EXPECT_FALSE(audio.isPlaying(1));
}

TEST_F(AudioTest, MissingOrUndecodableFilesLogOneLineAndPlayNothing) {
    Audio audio;
    for (const char* name : {"missing.mp3", "garbage.mp3"}) {
        platform::LogCapture log;
        auto s = audio.loadSound(path(name));
        EXPECT_FALSE(s) << name;
        EXPECT_EQ(log.lines().size(), 1u) << name;
        // Playing the null result is allowed and adds no second log line.
        EXPECT_EQ(audio.play(s), 0);
        EXPECT_EQ(log.lines().size(), 1u) << name;
    }
    platform::LogCapture log;
    EXPECT_FALSE(audio.loadStream(path("missing.mp3")));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(AudioTest, SoundDecodedOnFirstPlayPlaysLikeALoadedOne) {
    Audio audio;
    auto sound = audio.loadSoundOnFirstPlay(path("short.wav"));
    ASSERT_TRUE(sound);
    for (int round = 0; round < 2; ++round) {  // decoded by the first play, reused by the second
        std::vector<AudioEvent> events;
        int ch = audio.play(sound, {0, 0, [&](const AudioEvent& e) { events.push_back(e); }});
        EXPECT_GE(ch, 1);
        ASSERT_TRUE(pollUntil(audio, [&] { return !events.empty(); }));
        EXPECT_TRUE(events[0].completed);
    }

    // A missing file is known at once; a file that does not decode says so at its first play.
    platform::LogCapture log;
    EXPECT_FALSE(audio.loadSoundOnFirstPlay(path("missing.mp3")));
    EXPECT_EQ(log.lines().size(), 1u);
    auto garbage = audio.loadSoundOnFirstPlay(path("garbage.mp3"));
    // Non-null although the content is no audio, because only the file's existence has been
    // checked so far.
    ASSERT_TRUE(garbage);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(audio.play(garbage), 0);
    EXPECT_EQ(log.lines().size(), 2u);
    // The failed decoding is remembered: a second play returns 0 without logging again.
    EXPECT_EQ(audio.play(garbage), 0);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(AudioTest, VolumeIsClamped) {
    Audio audio;
    EXPECT_EQ(audio.volume(), 1.0f);
    audio.setVolume(0.4f);
    EXPECT_FLOAT_EQ(audio.volume(), 0.4f);
    audio.setVolume(7);
    EXPECT_EQ(audio.volume(), 1.0f);
    audio.setVolume(-1);
    EXPECT_EQ(audio.volume(), 0.0f);
    audio.setAmbientMixMode();
}

TEST_F(AudioTest, BadChannelNumbersAreHarmless) {
    Audio audio;
    auto sound = audio.loadSound(path("short.wav"));
    // 0 is absent from the list because it is a valid request for any free channel.
    for (int bad : {-1, audio.channelCount() + 1, 1000}) {
        EXPECT_EQ(audio.play(sound, {bad, 0, {}}), 0) << bad;
        audio.stop(bad);
        audio.pause(bad);
        audio.resume(bad);
        EXPECT_FALSE(audio.isPlaying(bad));
    }
}

TEST_F(AudioTest, WithoutADeviceEveryCallIsANoOpThatLoggedOnce) {
    platform::LogCapture log;
    Audio first;
    // Only one mixer per process: a second Audio stands in as a silent one.
    Audio second;
    EXPECT_FALSE(second.available());
    EXPECT_EQ(log.lines().size(), 1u);
    // Silent even though loading fails: the one line logged at construction covers all later
    // calls.
    EXPECT_FALSE(second.loadSound(path("short.wav")));
    EXPECT_EQ(second.play(nullptr), 0);
    second.stop();
    second.pause(1);
    second.resume(1);
    second.setVolume(0.5f);
    second.poll();
    second.waitForEvent(10);
    EXPECT_EQ(second.reserveChannels(3), 0);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(AudioTest, CallbackMayPlayAgainOnTheSameChannel) {
    Audio audio;
    auto sound = audio.loadSound(path("short.wav"));
    int completions = 0;
    // Spelled as std::function because the lambda names itself, which auto would not allow.
    // Completions 1 and 2 start another play and the third does not, so exactly three sounds run.
    std::function<void(const AudioEvent&)> chain = [&](const AudioEvent& e) {
        if (e.completed && ++completions < 3) audio.play(sound, {e.channel, 0, chain});
    };
    audio.reserveChannels(1);
    audio.play(sound, {1, 0, chain});
    ASSERT_TRUE(pollUntil(audio, [&] { return completions >= 3; }));
    EXPECT_EQ(completions, 3);
}

TEST_F(AudioTest, EachPlayReportsOnceInOrderWhenAChannelIsTakenOverRepeatedly) {
    Audio audio;
    auto sound = audio.loadSound(path("short.wav"));
    std::vector<std::pair<int, bool>> reports;  // (play number, completed)
    for (int i = 0; i < 5; ++i)
        audio.play(sound,
                   {2, 0, [&reports, i](const AudioEvent& e) { reports.emplace_back(i, e.completed); }});
    ASSERT_TRUE(pollUntil(audio, [&] { return reports.size() == 5; }));
    // Plays 0 to 3 are each cut off by the next one, so only play 4 reaches its end.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reports[i], std::make_pair(i, false));
    EXPECT_EQ(reports[4], std::make_pair(4, true));
    // One more poll() would reveal a duplicate report that arrived late.
    audio.poll();
    EXPECT_EQ(reports.size(), 5u);
}

}  // namespace
