// What the player hears, taken from the mixer's real output: the game runs
// with SDL's disk audio driver, which writes every mixed buffer to a file, and
// the test looks for the music and the menu's sounds in it by their samples.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "game/resource_files.h"
#include "support/build_tree.h"
#include "support/game_flow.h"
#include "support/game_process.h"

using namespace GameFlow;

namespace {

// The game's mixer: 44.1 kHz, signed 16-bit, stereo, interleaved.
constexpr int RATE = 44100;
constexpr size_t BYTES_PER_FRAME = 4;
constexpr double GROWTH_SECONDS = 60.0;
// The disk driver waits this long after each 1024-frame buffer (23 ms of
// sound): a little faster than real time, so the file stays small.
constexpr const char* WRITE_DELAY_MS = "20";
// stdio holds back a few kilobytes of what the driver has written.
constexpr size_t WRITE_SLACK_FRAMES = 4096;

using Samples = std::vector<Sint16>;

size_t frames(const Samples& samples) {
    return samples.size() / 2;
}

std::string built(const std::string& resourcePath) {
    return buildFolder() + "/" + resourcePath;
}

// A sound effect as the mixer plays it: loaded from its WAV file and
// converted to the mixer's format.
Samples effectSamples(const std::string& resourcePath) {
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(built(resourcePath).c_str(), &spec, &buffer, &length) == nullptr)
        throw std::runtime_error("cannot read " + resourcePath + ": " + SDL_GetError());
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16LSB, 2, RATE) < 0)
        throw std::runtime_error("no conversion for " + resourcePath);
    std::vector<Uint8> work(static_cast<size_t>(length) * std::max(cvt.len_mult, 1));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0)
        throw std::runtime_error("conversion of " + resourcePath + " failed");
    const int converted = cvt.needed ? cvt.len_cvt : static_cast<int>(length);
    Samples samples(static_cast<size_t>(converted) / 2);
    std::memcpy(samples.data(), work.data(), samples.size() * 2);
    return samples;
}

// The music decoded by the mixer itself, in this process, through a mixer
// opened on the dummy driver in the game's format. Once per process: the
// mixer does not come up cleanly a second time after Mix_Quit.
Samples decodeMusic() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(SDL_GetError());
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(RATE, AUDIO_S16LSB, 2, 1024) != 0)
        throw std::runtime_error(Mix_GetError());
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromFile(built(ResourceFiles::MUSIC).c_str(), "rb"), 1);
    Samples samples;
    if (chunk != nullptr) {
        const Sint16* begin = reinterpret_cast<const Sint16*>(chunk->abuf);
        samples.assign(begin, begin + chunk->alen / 2);
        Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (samples.empty())
        throw std::runtime_error("the mixer cannot decode " + std::string(ResourceFiles::MUSIC));
    return samples;
}

const Samples& musicSamples() {
    static const Samples music = decodeMusic();
    return music;
}

size_t firstSoundingFrame(const Samples& samples, size_t from) {
    for (size_t f = from; f < frames(samples); ++f)
        if (samples[2 * f] != 0 || samples[2 * f + 1] != 0)
            return f;
    return frames(samples);
}

// Normalised cross-correlation of the template with the output at one frame
// offset: 1 where the output holds the template alone, lower the more else
// sounds there, near 0 where it is absent.
double correlationAt(const Samples& output, size_t frame, const Samples& pattern) {
    double dot = 0, outputEnergy = 0, patternEnergy = 0;
    const size_t count =
        std::min(pattern.size(), output.size() - std::min(output.size(), 2 * frame));
    for (size_t i = 0; i < count; ++i) {
        const double o = output[2 * frame + i], p = pattern[i];
        dot += o * p;
        outputEnergy += o * o;
        patternEnergy += p * p;
    }
    if (count < pattern.size() || outputEnergy == 0 || patternEnergy == 0)
        return 0;
    return dot / std::sqrt(outputEnergy * patternEnergy);
}

struct Peak {
    double value = 0;
    size_t frame = 0;
    double gain = 0; // how loud the match sounds, where it is asked
};

// The best match of the template starting anywhere in [first, last).
Peak bestCorrelation(const Samples& output, size_t first, size_t last, const Samples& pattern) {
    Peak peak;
    for (size_t frame = first; frame < last; ++frame) {
        const double value = correlationAt(output, frame, pattern);
        if (value > peak.value)
            peak = Peak{value, frame};
    }
    return peak;
}

Samples leading(const Samples& samples, size_t frameCount) {
    return Samples(samples.begin(), samples.begin() + std::min(samples.size(), 2 * frameCount));
}

// The output with the music taken out, sample for sample: the music starts
// with the first sound of the run, and what is left is every other sound.
// The music plays at the gain given (its volume over the mixer's full one).
Samples withoutMusic(const Samples& mixed, const Samples& music, double gain = 1.0) {
    Samples rest = mixed;
    const size_t outputStart = firstSoundingFrame(mixed, 0);
    const size_t musicStart = firstSoundingFrame(music, 0);
    for (size_t f = outputStart; f < frames(mixed); ++f) {
        const size_t m = f - outputStart + musicStart;
        if (m >= frames(music))
            break;
        for (size_t channel = 0; channel < 2; ++channel)
            rest[2 * f + channel] = static_cast<Sint16>(
                std::clamp(static_cast<int>(
                               std::lround(mixed[2 * f + channel] - gain * music[2 * m + channel])),
                           -32768, 32767));
    }
    return rest;
}

// How loud the music plays over the output's frames [first, first + count):
// the gain that, times the music aligned as withoutMusic aligns it, comes
// closest to the output. 1 at full volume, 0 for silence.
double musicGain(const Samples& mixed, const Samples& music, size_t first, size_t count) {
    const size_t outputStart = firstSoundingFrame(mixed, 0);
    const size_t musicStart = firstSoundingFrame(music, 0);
    double dot = 0, musicEnergy = 0;
    for (size_t f = first; f < first + count && f < frames(mixed); ++f) {
        if (f < outputStart)
            continue;
        const size_t m = f - outputStart + musicStart;
        if (m >= frames(music))
            break;
        for (size_t channel = 0; channel < 2; ++channel) {
            dot += static_cast<double>(mixed[2 * f + channel]) * music[2 * m + channel];
            musicEnergy += static_cast<double>(music[2 * m + channel]) * music[2 * m + channel];
        }
    }
    return musicEnergy == 0 ? -1 : dot / musicEnergy;
}

// How loud the pattern sounds where it starts at the frame.
double gainAt(const Samples& output, size_t frame, const Samples& pattern) {
    double dot = 0, patternEnergy = 0;
    for (size_t i = 0; i < pattern.size() && 2 * frame + i < output.size(); ++i) {
        dot += static_cast<double>(output[2 * frame + i]) * pattern[i];
        patternEnergy += static_cast<double>(pattern[i]) * pattern[i];
    }
    return patternEnergy == 0 ? -1 : dot / patternEnergy;
}

bool isSilent(const Samples& output, size_t first, size_t count) {
    for (size_t i = 2 * first; i < 2 * (first + count) && i < output.size(); ++i)
        if (output[i] != 0)
            return false;
    return true;
}

// The mixer's volume steps (0..128) for the settings' volumes (0..100).
double mixerGain(int volume) {
    return (volume * MIX_MAX_VOLUME / 100) / static_cast<double>(MIX_MAX_VOLUME);
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!missingGameFiles(buildFolder()).empty())
            FAIL() << "game files not built yet";
        capturePath = folder.file("mixed.raw");
        if (!settingsFile().empty()) {
            std::filesystem::create_directories(folder.file("config/corrivane"));
            std::ofstream(settingsPath()) << settingsFile();
        }
        game = std::make_unique<GameProcess>(
            display, std::vector<std::string>{},
            tracedEnvironment(1, {{"SDL_AUDIODRIVER", "disk"},
                                  {"SDL_DISKAUDIOFILE", capturePath},
                                  {"SDL_DISKAUDIODELAY", WRITE_DELAY_MS},
                                  {"XDG_CONFIG_HOME", folder.file("config")}}));
    }
    // What the settings file says when the game starts; empty: no file.
    virtual std::string settingsFile() const { return ""; }
    std::string settingsPath() const { return folder.file("config/corrivane/corrivane.conf"); }
    std::string settingsText() const { return fileText(settingsPath()); }

    // Frames the driver has written so far.
    size_t writtenFrames() const {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(capturePath, error);
        return error ? 0 : static_cast<size_t>(bytes) / BYTES_PER_FRAME;
    }
    // Waits until the driver has written the given frames.
    bool waitForFrames(size_t wanted) {
        const double deadline = monotonicSeconds() + GROWTH_SECONDS;
        while (writtenFrames() < wanted) {
            if (monotonicSeconds() > deadline || !game->isRunning())
                return false;
            usleep(20000);
        }
        return true;
    }
    Samples output() const {
        Samples samples(writtenFrames() * 2);
        FILE* file = std::fopen(capturePath.c_str(), "rb");
        if (file == nullptr)
            return {};
        samples.resize(std::fread(samples.data(), 2, samples.size(), file));
        std::fclose(file);
        return samples;
    }
    // Up to the controls picture; the frames written before the key that
    // hands over to the menu.
    size_t reachControls() {
        EXPECT_TRUE(waitForTracePrefix(*game, "first frame drawn", 0, START_SECONDS))
            << game->transcript();
        game->waitForWindow(START_SECONDS);
        EXPECT_TRUE(waitForTrace(*game, "intro shows the credits")) << game->transcript();
        EXPECT_TRUE(pressAndExpect(*game, "space", "intro shows the controls"));
        return writtenFrames();
    }

    // Up to the menu with its music playing for a second.
    void reachMenuWithMusic() {
        reachControls();
        ASSERT_TRUE(pressAndExpect(*game, "space", "menu opens"));
        ASSERT_TRUE(waitForTracePrefix(*game, "menu takes keys")) << game->transcript();
        ASSERT_TRUE(waitForFrames(writtenFrames() + RATE));
    }
    // Presses the key, waits for its trace, and gives back the frames of a
    // stretch of output that was all mixed after the key had acted.
    std::pair<size_t, size_t> afterKey(const std::string& key, const std::string& trace) {
        EXPECT_TRUE(pressAndExpect(*game, key, trace));
        const size_t first = writtenFrames() + SETTLE_FRAMES;
        EXPECT_TRUE(waitForFrames(first + STRETCH_FRAMES + WRITE_SLACK_FRAMES))
            << game->transcript();
        return {first, STRETCH_FRAMES};
    }
    // Where an effect the key plays sounds best: it is searched for from
    // the frames written before the key to a second after.
    Peak effectAfterKey(const std::string& key, const std::string& trace, const Samples& pattern,
                        double musicGain) {
        const size_t pressedAt = writtenFrames();
        EXPECT_TRUE(pressAndExpect(*game, key, trace));
        EXPECT_TRUE(waitForFrames(pressedAt + RATE + WRITE_SLACK_FRAMES)) << game->transcript();
        const Samples heard = withoutMusic(output(), musicSamples(), musicGain);
        const size_t from = pressedAt - WRITE_SLACK_FRAMES;
        Peak peak = bestCorrelation(heard, from, from + RATE, pattern);
        peak.gain = gainAt(heard, peak.frame, pattern);
        return peak;
    }
    // Frames the mixer may have mixed before a change, beyond what is written.
    static constexpr size_t SETTLE_FRAMES = WRITE_SLACK_FRAMES + 4096;
    static constexpr size_t STRETCH_FRAMES = RATE / 2;

    XServer display;
    TempFolder folder;
    std::string capturePath;
    std::unique_ptr<GameProcess> game;
};

// M silences the music alone, so an effect still sounds at its full
// volume; M again brings the music back where it has got to.
TEST_F(SoundTest, MMutesTheMusicAndUnmutesIt) {
    const Samples& music = musicSamples();
    reachMenuWithMusic();
    const size_t before = writtenFrames() - WRITE_SLACK_FRAMES - STRETCH_FRAMES;
    EXPECT_NEAR(musicGain(output(), music, before, STRETCH_FRAMES), 1.0, 0.02);

    const auto [mutedFrom, mutedFrames] = afterKey("m", "music muted");
    EXPECT_TRUE(isSilent(output(), mutedFrom, mutedFrames)) << "music after M";
    EXPECT_NE(settingsText().find("music_muted = true\n"), std::string::npos) << settingsText();

    const Samples pattern = leading(effectSamples(ResourceFiles::MENU_MOVE_SOUND), 4096);
    const Peak moved = effectAfterKey("Down", "menu highlights option 1", pattern, 0.0);
    EXPECT_GT(moved.value, 0.99) << "the move sound is not alone while the music is off";
    EXPECT_NEAR(moved.gain, 1.0, 0.02);

    const auto [backFrom, backFrames] = afterKey("m", "music unmuted");
    EXPECT_NEAR(musicGain(output(), music, backFrom, backFrames), 1.0, 0.02);
    EXPECT_NE(settingsText().find("music_muted = false\n"), std::string::npos) << settingsText();
}

// Each - turns the music and the effects down by 10 of 100, = up again; the
// file keeps the volumes.
TEST_F(SoundTest, MinusAndEqualsTurnTheMusicAndTheEffectsDownAndUpByTen) {
    const Samples& music = musicSamples();
    reachMenuWithMusic();
    for (int volume = 90; volume > 50; volume -= 10) {
        const std::string level = std::to_string(volume);
        ASSERT_TRUE(
            pressAndExpect(*game, "minus", "effects volume " + level + ", music volume " + level));
    }
    const auto [halfFrom, halfFrames] = afterKey("minus", "effects volume 50, music volume 50");
    EXPECT_NEAR(musicGain(output(), music, halfFrom, halfFrames), mixerGain(50), 0.02);

    const Samples pattern = leading(effectSamples(ResourceFiles::MENU_MOVE_SOUND), 4096);
    const Peak moved = effectAfterKey("Down", "menu highlights option 1", pattern, mixerGain(50));
    EXPECT_GT(moved.value, 0.95) << "the move sound after -";
    EXPECT_NEAR(moved.gain, mixerGain(50), 0.03);

    const auto [upFrom, upFrames] = afterKey("equal", "effects volume 60, music volume 60");
    EXPECT_NEAR(musicGain(output(), music, upFrom, upFrames), mixerGain(60), 0.02);
    EXPECT_NE(settingsText().find("effects_volume = 60\n"), std::string::npos) << settingsText();
    EXPECT_NE(settingsText().find("music_volume = 60\n"), std::string::npos) << settingsText();
}

// The volumes a settings file gives are the ones the music starts at.
class SoundFromSettingsTest : public SoundTest {
    std::string settingsFile() const override { return "music_volume = 30\n"; }
};

TEST_F(SoundFromSettingsTest, TheMusicStartsAtTheFilesVolume) {
    const Samples& music = musicSamples();
    reachMenuWithMusic();
    const size_t first = firstSoundingFrame(output(), 0);
    EXPECT_NEAR(musicGain(output(), music, first, RATE / 2), mixerGain(30), 0.02);
}

TEST_F(SoundTest, TheIntroIsSilentAndTheMusicStartsAsTheMenuOpens) {
    const Samples& music = musicSamples();
    const size_t beforeMenu = reachControls();
    // The opening picture's three seconds and the credits have gone by.
    EXPECT_GT(beforeMenu, static_cast<size_t>(2 * RATE)) << "the mixer wrote little or nothing";
    ASSERT_TRUE(pressAndExpect(*game, "space", "menu opens"));
    ASSERT_TRUE(waitForFrames(writtenFrames() + 3 * RATE)) << game->transcript();
    const Samples mixed = output();

    const size_t sounding = firstSoundingFrame(mixed, 0);
    EXPECT_GE(sounding, beforeMenu) << "sound before the menu opened, at frame " << sounding;
    ASSERT_LT(sounding, frames(mixed)) << "nothing but silence after the menu opened";
    // What sounds from then on is the music from its beginning.
    const size_t musicStart = firstSoundingFrame(music, 0);
    const Samples fromFirstNote(music.begin() + 2 * musicStart,
                                music.begin() + 2 * (musicStart + 2 * RATE));
    EXPECT_GT(correlationAt(mixed, sounding, fromFirstNote), 0.99)
        << "the output after the menu opened is not the music";
    EXPECT_LT(correlationAt(mixed, sounding + RATE / 2, fromFirstNote), 0.5)
        << "the check would find the music anywhere";
}

struct EffectCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> before; // (key, trace) to get there
    std::string key;
    std::string trace;
    std::string effect;
};

void PrintTo(const EffectCase& c, std::ostream* out) {
    *out << c.name;
}

class EffectTest : public SoundTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectTest, IsMixedIntoTheOutputWhenItsKeyIsPressed) {
    const EffectCase& c = GetParam();
    const Samples& music = musicSamples();
    // Enough of the effect to know it by, short enough to search quickly.
    const Samples pattern = leading(effectSamples(c.effect), 4096);
    reachControls();
    ASSERT_TRUE(pressAndExpect(*game, "space", "menu opens"));
    ASSERT_TRUE(waitForTracePrefix(*game, "menu takes keys")) << game->transcript();
    for (const auto& [key, trace] : c.before)
        ASSERT_TRUE(pressAndExpect(*game, key, trace));
    // A stretch of music alone, where the search must find nothing.
    ASSERT_TRUE(waitForFrames(writtenFrames() + 3 * RATE / 2));
    const size_t pressedAt = writtenFrames();
    ASSERT_TRUE(pressAndExpect(*game, c.key, c.trace));
    ASSERT_TRUE(waitForFrames(writtenFrames() + RATE)) << game->transcript();
    const Samples heard = withoutMusic(output(), music);

    const size_t from = pressedAt - WRITE_SLACK_FRAMES;
    const Peak after = bestCorrelation(heard, from, from + RATE, pattern);
    const Peak before = bestCorrelation(heard, from - RATE, from, pattern);
    EXPECT_GT(after.value, 0.95) << c.effect << " not found after " << c.key << " (best "
                                 << after.value << " at frame " << after.frame << ", pressed at "
                                 << pressedAt << ")";
    EXPECT_LT(before.value, 0.2) << c.effect << " found before " << c.key << " was pressed, at "
                                 << before.frame;
}

INSTANTIATE_TEST_SUITE_P(Menu, EffectTest,
                         ::testing::Values(EffectCase{"MoveSoundOnDown",
                                                      {},
                                                      "Down",
                                                      "menu highlights option 1",
                                                      ResourceFiles::MENU_MOVE_SOUND},
                                           EffectCase{"ConfirmSoundOnReturn",
                                                      {{"Down", "menu highlights option 1"},
                                                       {"Down", "menu highlights option 2"}},
                                                      "Return",
                                                      "address window open",
                                                      ResourceFiles::MENU_CONFIRM_SOUND}),
                         [](const ::testing::TestParamInfo<EffectCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
