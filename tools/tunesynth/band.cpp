/*
 * Renders a score into a stereo loop by adding up synthesised sounds, one per note. playScore
 * sizes the loop first, then sends each note to playBrass or playDrum; both step through time
 * sample by sample and hand their values to a LoopWriter, which pans them and wraps positions
 * round the loop. Brass is frequency modulation shaped by brassEnvelope, while drums mix decaying
 * sines with filtered noise. checkInstruments has to run first and return an empty string, because
 * the players use their lookups without testing for failure.
 */
#include "band.h"

#include <cmath>
#include <cstdint>

namespace {

const double TWO_PI = 6.283185307179586;

// A brass-like tone by frequency modulation: the modulator runs at the note's
// own frequency, so every harmonic is present, and the modulation index
// follows the loudness, so the tone brightens as it swells, as brass does.
struct BrassTone {
    double brightness; // modulation index at full loudness
    double attack;     // seconds to the first peak
    double decay;      // seconds from the peak to the sustained level
    double sustain;    // sustained level, the peak being 1
    double release;    // seconds for the sound to die after the note ends
    double gain;
    double pan;         // -1 left .. +1 right
    double vibrato;     // depth as a fraction of the frequency
    double detuneCents; // a second player slightly apart, 0 for one
};

const BrassTone TRUMPET = {5.0, 0.025, 0.08, 0.78, 0.07, 0.42, 0.15, 0.004, 0};
// The 7 cents make this the one tone with two players: the second sounds at 2^(7/1200), about
// 1.004 times the pitch, so at 220 Hz the pair beats slightly less than once a second.
const BrassTone TROMBONES = {2.6, 0.035, 0.10, 0.70, 0.08, 0.36, -0.3, 0, 7};
const BrassTone TUBA = {1.8, 0.030, 0.12, 0.75, 0.08, 0.50, 0.0, 0, 0};
const BrassTone HORN = {1.5, 0.060, 0.12, 0.85, 0.12, 0.26, -0.4, 0.003, 0};

const BrassTone* brassFor(int program) {
    switch (program) {
    case 56:
        return &TRUMPET;
    case 57:
        return &TROMBONES;
    case 58:
        return &TUBA;
    case 60:
        return &HORN;
    default:
        return nullptr;
    }
}

// The order is also the index into the tables in playDrum, which have no entry for NO_DRUM.
enum Drum { BASS_DRUM, SNARE, CLOSED_HAT, CRASH, NO_DRUM };

Drum drumFor(int pitch) {
    switch (pitch) {
    case 35:
    case 36:
        return BASS_DRUM;
    case 38:
    case 40:
        return SNARE;
    case 42:
    case 44:
        return CLOSED_HAT;
    case 49:
    case 57:
        return CRASH;
    default:
        return NO_DRUM;
    }
}

class LoopWriter {
  public:
    // Constant-power panning: the angle runs from 0 to a quarter turn, so the squared gains add up
    // to 2 wherever the sound sits. Centre gives 1 and 1, hard left about 1.41 and 0.
    LoopWriter(StereoLoop& loop, double pan) : loop(loop) {
        const double angle = (pan + 1) * TWO_PI / 8;
        leftGain = static_cast<float>(std::cos(angle) * std::sqrt(2.0));
        rightGain = static_cast<float>(std::sin(angle) * std::sqrt(2.0));
    }
    void add(long position, double value) {
        const long size = static_cast<long>(loop.left.size());
        // The second remainder is for negative positions, whose first remainder is negative in
        // C++: with 100 frames, -3 becomes 97 and 205 becomes 5. The loop must already have its
        // frames.
        const size_t at = static_cast<size_t>(((position % size) + size) % size);
        loop.left[at] += leftGain * static_cast<float>(value);
        loop.right[at] += rightGain * static_cast<float>(value);
    }

  private:
    StereoLoop& loop;
    float leftGain, rightGain;
};

// Brings a dying sound to exactly zero over its last fifth.
double tailTaper(double t, double length) {
    const double taperStart = length * 0.8;
    if (t <= taperStart)
        return 1;
    // Half a cosine: with a length of 1, the factor is 1 at 0.8, 0.5 at 0.9 and 0 at 1.
    return 0.5 + 0.5 * std::cos(TWO_PI / 2 * (t - taperStart) / (length - taperStart));
}

double brassEnvelope(const BrassTone& tone, double t, double hold) {
    // The squared sine climbs to 1 at the end of the attack, where the decay also starts from 1,
    // so the two pieces join without a step.
    auto held = [&tone](double at) {
        if (at < tone.attack) {
            const double rise = std::sin(TWO_PI / 4 * at / tone.attack);
            return rise * rise;
        }
        return tone.sustain + (1 - tone.sustain) * std::exp(-(at - tone.attack) / tone.decay);
    };
    if (t < hold)
        return held(t);
    // The release starts from whatever level the hold reached, so the end of the note makes no
    // jump.
    return held(hold) * std::exp(-(t - hold) / tone.release);
}

void playBrass(const BrassTone& tone, const ScoreNote& note, double secondsPerWhole,
               StereoLoop& loop) {
    const int rate = loop.sampleRate;
    const double frequency = 440 * std::pow(2.0, (note.pitch - 69) / 12.0);
    const double written = note.length * secondsPerWhole;
    // A note written as 0.5 s is held for 0.46 s, or 0.225 s when staccato. The attack time is the
    // floor, so even the shortest notes reach their peak.
    const double hold = std::max(tone.attack, written * (note.staccato ? 0.45 : 0.92));
    const double length = hold + tone.release * 8;
    const double loudness = std::pow(note.velocity, 1.3) * tone.gain;
    const double brightness = tone.brightness * (0.55 + 0.45 * note.velocity);
    const int players = tone.detuneCents > 0 ? 2 : 1;
    LoopWriter out(loop, tone.pan);
    const long first = std::lround(note.start * secondsPerWhole * rate);
    // The second player starts a quarter cycle ahead, so the two are not in step at the first
    // sample.
    double phase[2] = {0, 0.25};
    for (long n = 0; n < std::lround(length * rate); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double envelope = brassEnvelope(tone, t, hold) * tailTaper(t, length);
        // Lips find the note from a little below; a singing vibrato comes later.
        const double scoop = 1 - 0.012 * std::exp(-t / 0.02);
        const double vibrato = t > 0.2 ? tone.vibrato * std::sin(TWO_PI * 5.3 * t) : 0;
        double value = 0;
        for (int p = 0; p < players; ++p) {
            const double cents = p == 0 ? 0 : tone.detuneCents;
            const double f = frequency * scoop * (1 + vibrato) * std::pow(2.0, cents / 1200);
            // The phase is summed step by step because f changes during the note; the vibrato's
            // entry after 0.2 s then bends the pitch without a jump in the waveform.
            phase[p] += f / rate;
            const double carrier = TWO_PI * phase[p];
            value += std::sin(carrier + brightness * envelope * std::sin(carrier));
        }
        out.add(first + n, value * envelope * loudness / players);
    }
}

// A small noise source of our own, so every build makes the same drums.
class Noise {
  public:
    // Xorshift can never leave zero, so the lowest bit is forced on.
    explicit Noise(uint32_t seed) : state(seed | 1u) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1;
    }

  private:
    uint32_t state;
};

// One-pole low-pass; the high-pass is what the low-pass leaves out.
class OnePole {
  public:
    OnePole(double cutoff, int rate) : k(1 - std::exp(-TWO_PI * cutoff / rate)) {}
    // Each call moves the filter on by one sample, so a sample goes through either low or high,
    // once, and not through both.
    double low(double x) { return y += k * (x - y); }
    double high(double x) { return x - low(x); }

  private:
    double k;
    double y = 0;
};

double drumSample(Drum drum, double t, Noise& noise, OnePole& filterA, OnePole& filterB) {
    switch (drum) {
    case BASS_DRUM: {
        // The integral of a frequency that falls from 120 Hz towards 50 Hz: its slope is 50 + 70 *
        // exp(-t / 0.025).
        const double pitchPhase = 50 * t + 70 * 0.025 * (1 - std::exp(-t / 0.025));
        const double body = std::sin(TWO_PI * pitchPhase) * std::exp(-t / 0.22);
        const double beater = filterA.low(noise.next()) * std::exp(-t / 0.004);
        return 0.95 * body + 0.5 * beater;
    }
    case SNARE: {
        // A high-pass followed by a low-pass leaves the band between the two cutoffs, 1200 and
        // 7500 Hz as playDrum sets them.
        const double wires = filterB.low(filterA.high(noise.next())) * std::exp(-t / 0.075);
        const double shell = std::sin(TWO_PI * 190 * t) * std::exp(-t / 0.04);
        return 0.55 * wires + 0.35 * shell;
    }
    case CLOSED_HAT:
        return 0.35 * filterA.high(noise.next()) * std::exp(-t / 0.025);
    case CRASH: {
        const double shimmer = filterA.high(noise.next());
        return 0.28 * shimmer * (0.6 * std::exp(-t / 0.7) + 0.4 * std::exp(-t / 0.08));
    }
    case NO_DRUM:
        break;
    }
    return 0;
}

void playDrum(const ScoreNote& note, double secondsPerWhole, StereoLoop& loop) {
    const Drum drum = drumFor(note.pitch);
    static const double lengths[] = {0.8, 0.45, 0.18, 2.6};
    static const double pans[] = {0.0, -0.2, 0.3, 0.35};
    static const double cutoffsA[] = {2500, 1200, 7000, 4500};
    const int rate = loop.sampleRate;
    const long first = std::lround(note.start * secondsPerWhole * rate);
    // Seeding from the start frame and the key makes a repeated render identical, while hits at
    // different places mostly get different noise.
    Noise noise(static_cast<uint32_t>(first * 31 + note.pitch));
    OnePole filterA(cutoffsA[drum], rate), filterB(7500, rate);
    LoopWriter out(loop, pans[drum]);
    const double length = lengths[drum];
    // The kit sits behind the brass: it keeps the march, the trumpet sings.
    const double kitLevel = 0.45;
    const double loudness = kitLevel * std::pow(note.velocity, 1.3);
    for (long n = 0; n < std::lround(length * rate); ++n) {
        const double t = static_cast<double>(n) / rate;
        out.add(first + n,
                loudness * tailTaper(t, length) * drumSample(drum, t, noise, filterA, filterB));
    }
}

} // namespace

std::string checkInstruments(const Score& score) {
    for (const ScoreVoice& voice : score.voices) {
        if (!voice.percussion && brassFor(voice.program) == nullptr)
            return "voice " + voice.id + ": no instrument of ours for MIDI program " +
                   std::to_string(voice.program) + " (we play 56 57 58 60)";
        if (voice.percussion)
            for (const ScoreNote& note : voice.notes)
                if (drumFor(note.pitch) == NO_DRUM)
                    return "voice " + voice.id + ": no drum of ours for key " +
                           std::to_string(note.pitch) + " (we play 35 36 38 40 42 44 49 57)";
    }
    return "";
}

StereoLoop playScore(const Score& score, int sampleRate) {
    StereoLoop loop;
    loop.sampleRate = sampleRate;
    const double secondsPerWhole = 60 / score.wholeNotesPerMinute;
    const size_t frames =
        static_cast<size_t>(std::lround(score.length * secondsPerWhole * sampleRate));
    // LoopWriter wraps by this size, so both channels get their full length before the first note
    // is played.
    loop.left.assign(frames, 0);
    loop.right.assign(frames, 0);
    for (const ScoreVoice& voice : score.voices)
        for (const ScoreNote& note : voice.notes) {
            if (voice.percussion)
                playDrum(note, secondsPerWhole, loop);
            else
                playBrass(*brassFor(voice.program), note, secondsPerWhole, loop);
        }
    return loop;
}
