// Build tool: synthesises every sound of the sound manifest as 16-bit mono PCM.
//
//   quorvane-soundgen MANIFEST OUTDIR STAMP
//
// The game names its sounds ".mp3"; we still write RIFF WAVE data under those names, because
// SDL_mixer identifies a file by its content, not its extension, and a WAVE encoder needs no
// codec library. Everything is computed from fixed formulas and a seeded noise source, so the
// output is byte-identical on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

// Xorshift generator with a fixed seed. The state must stay non-zero: from zero the shifts would
// give zero for ever and next() would return -1 every time. A non-zero state never reaches zero.
struct Noise {
    uint32_t s = 0x2545f491u;
    double next() {  // -1..1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s / 4294967295.0) * 2 - 1;
    }
};

// Equal temperament with note 69 at 440 Hz; 12 notes double the frequency, so 81 gives 880 Hz.
// Fractional notes work too.
double midiHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Adds a tone with a quick attack and exponential decay; `shape` 0 sine, 1 soft square.
void tone(Buffer& b, double start, double dur, double hz, double gain, double decay = 6, int shape = 0,
          double hzEnd = -1) {
    // Times become sample counts, cut to whole samples. The loop also stops at the end of the
    // buffer, so a recipe longer than the manifest's duration is cut short instead of writing past
    // it. A negative start is not checked for, so callers must pass zero or more.
    int s0 = int(start * kRate), n = int(dur * kRate);
    double phase = 0;
    for (int i = 0; i < n && s0 + i < int(b.size()); ++i) {
        double t = double(i) / kRate;
        // A positive hzEnd glides linearly in Hz over the duration; the default -1 keeps the pitch
        // constant.
        double f = hzEnd > 0 ? hz + (hzEnd - hz) * (t / dur) : hz;
        // The phase is accumulated step by step because the frequency may change. Computing
        // sin(2*pi*f*t) from the current f would make a glide sweep too far.
        phase += 2 * kPi * f / kRate;
        // Three factors: a 5 ms linear attack, the decay, and a 10 ms linear fade at the end. At t
        // = 0.0025 the attack factor is 0.5. Without the two ramps the tone would start or stop
        // with a jump, heard as a click.
        double env = std::min(1.0, t / 0.005) * std::exp(-decay * t) * std::min(1.0, (dur - t) / 0.01);
        double v =
            shape == 0 ? std::sin(phase) : std::tanh(3 * std::sin(phase)) * 0.7 + 0.3 * std::sin(2 * phase);
        // Adding instead of assigning lets overlapping tones mix. The sum may pass 1.0; main
        // scales the finished buffer down.
        b[s0 + i] += gain * env * v;
    }
}

// Noise through a one-pole low-pass filter. Unlike tone() it has no attack ramp, so it starts
// abruptly like a hit. Each sample draws one value from the shared generator, so changing the
// length of a burst also changes the later noise in the same sound.
void noiseBurst(Buffer& b, double start, double dur, double gain, double decay, double lowpass,
                Noise& noise) {
    int s0 = int(start * kRate), n = int(dur * kRate);
    double y = 0;
    for (int i = 0; i < n && s0 + i < int(b.size()); ++i) {
        double t = double(i) / kRate;
        // y moves a fraction `lowpass` of the way to each new value: 1 would pass the noise
        // unchanged, while values near 0 give a duller, quieter sound.
        y += lowpass * (noise.next() - y);
        b[s0 + i] += gain * y * std::exp(-decay * t) * std::min(1.0, (dur - t) / 0.01);
    }
}

void chord(Buffer& b, double start, double dur, std::initializer_list<double> notes, double gain,
           double decay) {
    for (double n : notes) tone(b, start, dur, midiHz(n), gain, decay);
}

// A looping tune: bass, chords and a melody over a four-chord progression. The loop ends on a
// silent sample so a restart does not click.
void music(Buffer& b, const std::vector<std::vector<double>>& progression, const std::vector<double>& melody,
           double bpm, Noise& noise) {
    double beat = 60.0 / bpm;
    double length = double(b.size()) / kRate;
    int bar = 0;
    // Only whole bars are played. At 96 bpm a bar lasts 2.5 s, so a 21 s buffer gets 8 bars and
    // one silent second. The small tolerance keeps rounding in the sum from dropping a last bar
    // that fits exactly.
    for (double t = 0; t + 4 * beat <= length + 1e-6; t += 4 * beat, ++bar) {
        const auto& ch = progression[bar % progression.size()];
        // The first note of each chord is its bass, played an octave lower as a soft square; the
        // loop below starts at index 1 and plays the rest.
        tone(b, t, 4 * beat, midiHz(ch[0] - 12), 0.22, 1.2, 1);
        for (int k = 0; k < 4; ++k) {
            for (size_t i = 1; i < ch.size(); ++i) tone(b, t + k * beat, beat * 0.9, midiHz(ch[i]), 0.07, 3);
            // Even beats get a louder, duller hit, odd beats a softer, brighter one.
            noiseBurst(b, t + k * beat, 0.05, k % 2 ? 0.12 : 0.2, 60, k % 2 ? 0.9 : 0.3, noise);
        }
        for (int k = 0; k < 8; ++k) {
            // Eight half-beat steps per bar. A 16-entry melody spans two bars, so it plays twice
            // over a four-chord progression. An entry of 0 is a rest.
            double n = melody[(bar * 8 + k) % melody.size()];
            if (n > 0) tone(b, t + k * beat / 2, beat / 2 * 0.95, midiHz(n), 0.12, 2.5);
        }
    }
}

using Recipe = std::function<void(Buffer&, Noise&)>;

// Maps the manifest's recipe word to its synthesiser. The table is built on the first call and
// then reused, so iterators into it stay valid between calls.
const std::map<std::string, Recipe>& recipes() {
    static const std::map<std::string, Recipe> table = {
        {"click",
         [](Buffer& b, Noise& n) {
             tone(b, 0, 0.06, 1800, 0.5, 70);
             noiseBurst(b, 0, 0.02, 0.3, 200, 0.8, n);
         }},
        {"coins",
         [](Buffer& b, Noise&) {
             double t = 0;
             // Notes start 0.08 s apart but ring for 0.25 s, so they overlap; the full sound needs
             // 3 * 0.08 + 0.25 = 0.49 s.
             for (double note : {88.0, 93.0, 91.0, 96.0}) {
                 tone(b, t, 0.25, midiHz(note), 0.3, 12);
                 tone(b, t, 0.25, midiHz(note + 12), 0.12, 14);
                 t += 0.08;
             }
         }},
        {"sparkle",
         [](Buffer& b, Noise&) {
             double t = 0;
             for (double note : {84.0, 88.0, 91.0, 96.0, 100.0, 103.0}) {
                 tone(b, t, 0.4, midiHz(note), 0.2, 8);
                 t += 0.07;
             }
         }},
        {"chime",
         [](Buffer& b, Noise&) {
             chord(b, 0, 1.15, {72, 76, 79, 84}, 0.14, 3);
             tone(b, 0.1, 1.0, midiHz(96), 0.1, 4);
         }},
        {"thuds",
         [](Buffer& b, Noise& n) {
             for (int i = 0; i < 3; ++i) {
                 // Each thud falls to 70 Hz, from starts of 140, 125 and 110 Hz.
                 tone(b, i * 0.15, 0.18, 140 - i * 15, 0.6, 25, 0, 70);
                 noiseBurst(b, i * 0.15, 0.06, 0.25, 60, 0.2, n);
             }
         }},
        {"knocks",
         [](Buffer& b, Noise& n) {
             for (int i = 0; i < 4; ++i) {
                 tone(b, i * 0.14, 0.1, 420 + 30 * (i % 2), 0.45, 45);
                 noiseBurst(b, i * 0.14, 0.04, 0.2, 90, 0.5, n);
             }
         }},
        {"swoosh",
         [](Buffer& b, Noise& n) {
             int len = int(b.size());
             double y = 0;
             for (int i = 0; i < len; ++i) {
                 // Here t is the fraction of the buffer, not seconds, so the sweep fits any
                 // duration. The filter opens from 0.05 to 0.65 while the sine envelope rises from
                 // silence and falls back.
                 double t = double(i) / len;
                 double cut = 0.05 + 0.6 * t;
                 y += cut * (n.next() - y);
                 b[i] += 0.6 * y * std::sin(kPi * t);
             }
         }},
        {"drop", [](Buffer& b, Noise&) { tone(b, 0, 0.33, 900, 0.45, 6, 0, 200); }},
        {"slide", [](Buffer& b, Noise&) { tone(b, 0, 0.48, 300, 0.35, 2, 0, 1200); }},
        {"levelup",
         [](Buffer& b, Noise&) {
             double t = 0;
             for (double note : {67.0, 71.0, 74.0, 79.0}) {
                 tone(b, t, 0.3, midiHz(note), 0.3, 5, 1);
                 t += 0.1;
             }
             chord(b, 0.42, 0.75, {79, 83, 86}, 0.18, 3);
         }},
        {"fanfare",
         [](Buffer& b, Noise&) {
             struct N {
                 double at, dur, note;
             };
             for (N x : {N{0, 0.18, 72}, N{0.2, 0.18, 72}, N{0.4, 0.18, 72}, N{0.6, 0.5, 77}, N{1.1, 0.2, 76},
                         N{1.3, 0.65, 81}}) {
                 tone(b, x.at, x.dur, midiHz(x.note), 0.3, 2, 1);
                 tone(b, x.at, x.dur, midiHz(x.note - 12), 0.15, 2, 1);
             }
             chord(b, 1.3, 0.68, {65, 69, 72}, 0.1, 2);
         }},
        {"defeat",
         [](Buffer& b, Noise&) {
             double t = 0;
             for (double note : {67.0, 66.0, 65.0}) {
                 tone(b, t, 0.38, midiHz(note), 0.3, 2, 1);
                 t += 0.4;
             }
             // After the loop t is 1.2, so the last note follows the three others and slides down
             // two semitones until 1.95 s.
             tone(b, t, 0.75, midiHz(64), 0.3, 1.5, 1, midiHz(62));
         }},
        {"jingle",
         [](Buffer& b, Noise& n) {
             double t = 0;
             for (double note : {60.0, 64.0, 67.0, 72.0, 76.0}) {
                 tone(b, t, 0.5, midiHz(note), 0.22, 4);
                 t += 0.16;
             }
             chord(b, 0.9, 2.05, {60, 64, 67, 72, 79}, 0.09, 1.3);
             noiseBurst(b, 0.9, 0.6, 0.08, 5, 0.95, n);
         }},
        {"music1",
         [](Buffer& b, Noise& n) {
             music(b, {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}},
                   {72, 0, 76, 79, 77, 76, 74, 0, 72, 74, 76, 0, 74, 72, 71, 0}, 96, n);
         }},
        {"music2",
         [](Buffer& b, Noise& n) {
             music(b, {{62, 65, 69, 74}, {58, 62, 65, 70}, {60, 64, 67, 72}, {57, 61, 64, 69}},
                   {74, 77, 81, 0, 79, 77, 76, 74, 72, 0, 74, 76, 77, 0, 76, 0}, 120, n);
         }},
        {"music3",
         [](Buffer& b, Noise& n) {
             music(b, {{55, 59, 62, 67}, {52, 55, 59, 64}, {48, 52, 55, 60}, {50, 54, 57, 62}},
                   {67, 71, 74, 0, 72, 71, 69, 67, 66, 0, 67, 69, 71, 0, 69, 0}, 108, n);
         }},
    };
    return table;
}

// Integers are written byte by byte, low byte first as WAVE requires, so the output does not
// depend on the host's byte order.
bool writeWave(const fs::path& file, const Buffer& samples) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        out.put(char(v & 0xff));
        out.put(char(v >> 8));
    };
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts all that follows it: 4 bytes for "WAVE", 24 for the format chunk and 8
    // for the data chunk header make 36, plus the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    // Clamping comes before the conversion, so the rounded value lies within -32000..32000 and
    // cannot overflow int16_t.
    for (double v : samples) u16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000))));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " MANIFEST OUTDIR STAMP\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    int count = 0, lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream ls(line);
        std::string path, recipe;
        double seconds = 0;
        // A missing recipe leaves an empty word that is not in the table, and a missing or
        // unreadable duration leaves 0, so the check below rejects both.
        ls >> path >> recipe >> seconds;
        auto it = recipes().find(recipe);
        // The first bad entry ends the run with no stamp written, though files from earlier lines
        // remain.
        if (it == recipes().end() || seconds <= 0 || seconds > 60 || path.find("..") != std::string::npos) {
            std::cerr << argv[1] << ":" << lineNo << ": bad entry: " << line << "\n";
            return 1;
        }
        Buffer samples(size_t(seconds * kRate), 0.0);
        // A fresh generator for each entry keeps a sound independent of its place in the manifest.
        Noise noise;
        it->second(samples, noise);
        // Keep the loudest peak just under full scale.
        double peak = 0;
        for (double v : samples) peak = std::max(peak, std::abs(v));
        // Only loud sounds are scaled: a peak of 1.9 halves every sample, while quieter ones keep
        // their level.
        if (peak > 0.95)
            for (double& v : samples) v *= 0.95 / peak;
        fs::path file = fs::path(argv[2]) / path;
        fs::create_directories(file.parent_path());
        if (!writeWave(file, samples)) {
            std::cerr << "cannot write " << file << "\n";
            return 1;
        }
        ++count;
    }
    // Written last, so a run that fails on an entry leaves the stamp untouched.
    std::ofstream(argv[3]) << count << " sounds\n";
    return 0;
}
