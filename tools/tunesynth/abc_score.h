#pragma once
// Reads the part of ABC notation our tunes use into timed notes.
// Supported: header fields X T C M L Q K and V (voices); %%MIDI program and
// %%MIDI channel (10 = drums); notes with accidentals, octave marks and
// lengths; rests z and x; chords [CEG]; ties -; broken rhythms > and <;
// tuplets (2 (3 (4; staccato dots; the dynamics !pp! to !ff! and !accent!;
// chord names in quotes and slurs, which are ignored. Repeats and anything
// else are refused with the line number, so nothing is silently misread.
// Every bar must hold exactly one measure and every voice the same bars.
#include <string>
#include <vector>

struct ScoreNote {
    double start = 0;  // in whole notes from the start of the tune
    double length = 0; // in whole notes, ties joined
    int pitch = 60;    // MIDI key number, 60 = middle C (ABC "C")
    double velocity = 0.7;
    bool staccato = false;
};

struct ScoreVoice {
    std::string id;
    int program = 0;         // General MIDI instrument
    bool percussion = false; // MIDI channel 10: pitch picks the drum
    std::vector<ScoreNote> notes;
    int bars = 0;
};

struct Score {
    std::vector<ScoreVoice> voices;
    double wholeNotesPerMinute = 30; // from Q:, 1/4=120 by default
    double measure = 1;              // one bar in whole notes, from M:
    double length = 0;               // the whole tune in whole notes
    std::string error;               // empty when the score was read
};

Score readAbc(const std::string& text);
