// The ABC reader against small scores whose notes are known, and against the
// mistakes an editor of a tune makes, which must be refused with their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abc_score.h"

namespace {

const std::string HEADER = "X:1\nM:2/4\nL:1/8\nQ:1/4=120\nK:Dm\n";

// Times are in whole notes, so an eighth is 0.125.
struct Expected {
    double start, length;
    int pitch;
};

// what also becomes part of the test's name, so it has to stay unique after its spaces and commas
// have turned into underscores.
struct NotesCase {
    const char* what;
    std::string music;
    std::vector<Expected> notes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// NotesCase. It prints the description instead of raw bytes.
void PrintTo(const NotesCase& c, std::ostream* out) {
    *out << c.what;
}

class ReadsNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ReadsNotes, AtTheirTimesAndPitches) {
    const Score score = readAbc(HEADER + GetParam().music);
    // These assertions end the test on an error or a differing count, so the loop cannot index
    // past either list.
    ASSERT_EQ(score.error, "");
    ASSERT_EQ(score.voices.size(), 1u);
    const std::vector<ScoreNote>& notes = score.voices[0].notes;
    ASSERT_EQ(notes.size(), GetParam().notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        // This comparison allows a few units in the last place, which leaves room for rounding in
        // the triplet's sums.
        EXPECT_DOUBLE_EQ(notes[i].start, GetParam().notes[i].start) << "note " << i;
        EXPECT_DOUBLE_EQ(notes[i].length, GetParam().notes[i].length) << "note " << i;
        EXPECT_EQ(notes[i].pitch, GetParam().notes[i].pitch) << "note " << i;
    }
}

// In D minor B is flat; middle C is 60 and "c" an octave above it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsNotes,
    ::testing::Values(
        NotesCase{"octaves",
                  "C c C, c' |\n",
                  {{0, 0.125, 60}, {0.125, 0.125, 72}, {0.25, 0.125, 48}, {0.375, 0.125, 84}}},
        NotesCase{"key signature flattens every B",
                  "B b B, z |\n",
                  {{0, 0.125, 70}, {0.125, 0.125, 82}, {0.25, 0.125, 58}}},
        NotesCase{"accidental holds to the bar line, in every octave",
                  "^C C c =C | C4 |\n",
                  {{0, 0.125, 61},
                   {0.125, 0.125, 61},
                   {0.25, 0.125, 73},
                   {0.375, 0.125, 60},
                   {0.5, 0.5, 60}}},
        NotesCase{"lengths",
                  "A2 A/ A/ A | A3/2 A/2 A2 |\n",
                  {{0, 0.25, 69},
                   {0.25, 0.0625, 69},
                   {0.3125, 0.0625, 69},
                   {0.375, 0.125, 69},
                   {0.5, 0.1875, 69},
                   {0.6875, 0.0625, 69},
                   {0.75, 0.25, 69}}},
        NotesCase{
            "broken rhythms",
            "A>B c<d |\n",
            {{0, 0.1875, 69}, {0.1875, 0.0625, 70}, {0.25, 0.0625, 72}, {0.3125, 0.1875, 74}}},
        NotesCase{"triplet",
                  "(3ABc d2 |\n",
                  {{0, 0.25 / 3, 69},
                   {0.25 / 3, 0.25 / 3, 70},
                   {0.5 / 3, 0.25 / 3, 72},
                   {0.25, 0.25, 74}}},
        NotesCase{"chord takes its first note's length times its own",
                  "[FA]2 [D/F/]2 A |\n",
                  {{0, 0.25, 65},
                   {0, 0.25, 69},
                   {0.25, 0.125, 62},
                   {0.25, 0.125, 65},
                   {0.375, 0.125, 69}}},
        NotesCase{"tie joins across the bar line", "z2 A2- | A2 z2 |\n", {{0.25, 0.5, 69}}},
        NotesCase{"chord names, slurs and staccato take no time",
                  "\"Dm\" (.A B) c d |\n",
                  {{0, 0.125, 69}, {0.125, 0.125, 70}, {0.25, 0.125, 72}, {0.375, 0.125, 74}}}),
    [](const ::testing::TestParamInfo<NotesCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in the names of parameterized
        // tests.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(ReadsScores, VoicesInstrumentsTempoAndDynamics) {
    // Each %%MIDI line applies to the voice selected just before it. A4 and C,,4 each last half a
    // whole note, one bar of 2/4, so the voices have equal bars.
    const Score score = readAbc(HEADER + "V:lead\n%%MIDI program 56\n!f! A4 |\n"
                                         "V:kit\n%%MIDI channel 10\nC,,4 |\n");
    ASSERT_EQ(score.error, "");
    ASSERT_EQ(score.voices.size(), 2u);
    EXPECT_EQ(score.voices[0].program, 56);
    EXPECT_FALSE(score.voices[0].percussion);
    EXPECT_TRUE(score.voices[1].percussion);
    EXPECT_DOUBLE_EQ(score.voices[0].notes[0].velocity, 0.85);
    EXPECT_DOUBLE_EQ(score.wholeNotesPerMinute, 30);
    EXPECT_DOUBLE_EQ(score.measure, 0.5);
    EXPECT_DOUBLE_EQ(score.length, 0.5);
}

TEST(ReadsScores, KeysAcrossTheCircleOfFifths) {
    struct KeyCase {
        const char* key;
        // 65 is F natural, 66 F sharp and 64 F flat; 71 is B natural and 70 B flat.
        int f, b; // the pitch of F and of B under it
    };
    // F is the first letter to be sharpened and B the first to be flattened, so the pair shows
    // which way a key goes. Cb has seven flats, so its F is lowered too.
    const KeyCase cases[] = {{"C", 65, 71},    {"G", 66, 71},   {"Am", 65, 71}, {"F", 65, 70},
                             {"Bb", 65, 70},   {"F#m", 66, 71}, {"D", 66, 71},  {"Cb", 64, 70},
                             {"Edor", 66, 71}, {"none", 65, 71}};
    for (const KeyCase& c : cases) {
        // Builds its own header because HEADER already sets a key; with L:1/4 the two notes fill
        // the bar.
        const Score score = readAbc(std::string("X:1\nM:2/4\nL:1/4\nK:") + c.key + "\nF B |\n");
        ASSERT_EQ(score.error, "") << c.key;
        EXPECT_EQ(score.voices[0].notes[0].pitch, c.f) << c.key;
        EXPECT_EQ(score.voices[0].notes[1].pitch, c.b) << c.key;
    }
}

TEST(RefusesScores, WithTheLineOfTheMistake) {
    struct ErrorCase {
        std::string music;
        // Only the start is compared, since std::to_string writes 0.75 as 0.750000.
        const char* expected; // the start of the error
    };
    const ErrorCase cases[] = {
        {"A B c |\n", "line 6: bar 1 of voice 1 holds 0.75"},
        {"A B c d |\nA4 | A2\n", "line 7: voice 1 does not end with a bar line"},
        {"|: A4 :|\n", "line 6: repeats are not supported"},
        {"A B c d |\n!sfz! A4 |\n", "line 7: unsupported decoration !sfz!"},
        {"A2 (3AB | c A2 |\n", "line 6: a tuplet runs over a bar line"},
        {"A4 |\nP:B\n", "line 7: unsupported field P:"},
        {"A B c H |\n", "line 6: unexpected 'H'"},
        {"V:1\nA4 |\nV:2\nA4 | A4 |\n", "line 9: voice 2 has 2 bars, voice 1 has 1"},
        {">A B c d |\n", "line 6: '>' without a note before it"},
    };
    for (const ErrorCase& c : cases) {
        const Score score = readAbc(HEADER + c.music);
        // An empty error does not match either, so a score that is accepted by mistake fails the
        // test.
        EXPECT_EQ(score.error.compare(0, std::string(c.expected).size(), c.expected), 0)
            << "got \"" << score.error << "\" for " << c.music;
    }
    EXPECT_EQ(readAbc("X:1\nA4 |\n").error,
              "line 2: music before the K: field that ends the header");
}

} // namespace
