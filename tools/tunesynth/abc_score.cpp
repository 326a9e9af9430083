/*
 * Parses ABC text line by line into a Score whose notes carry absolute times in whole notes.
 * readAbc feeds an AbcReader, which sends each line to a directive, field or music handler; music
 * is walked with an index that the read functions advance, and each note, chord or rest becomes a
 * Group that placeGroup puts at the current voice's time. A VoiceState per voice holds what is
 * needed only while reading. The first failure stops the reading and leaves its message in
 * score.error. finish must run last, as it compares the voices and sets the total length.
 */
#include "abc_score.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

// Tolerance for comparing times: lengths such as a triplet's 1/12 have no exact double, so their
// sums may miss the end of a bar by a rounding error.
const double EPSILON = 1e-9;

// Letters C D E F G A B as indices 0..6, and their semitones above C.
const int LETTER_SEMITONES[7] = {0, 2, 4, 5, 7, 9, 11};

int letterIndex(char letter) {
    static const char order[] = "CDEFGAB";
    for (int i = 0; i < 7; ++i)
        if (std::toupper(static_cast<unsigned char>(letter)) == order[i])
            return i;
    return -1;
}

bool isNoteLetter(char c) {
    return letterIndex(c) >= 0;
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "3/8" -> 0.375; "112" -> 112. False for anything else.
bool parseFraction(const std::string& text, double& value) {
    // value is written only on success. The number or fraction must reach the end of the text, so
    // "3/8x" is refused. The numerator may be zero or negative, so a caller that needs a positive
    // value has to test for it.
    char* end = nullptr;
    const double numerator = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return false;
    if (*end == '\0') {
        value = numerator;
        return true;
    }
    if (*end != '/')
        return false;
    const char* denominatorText = end + 1;
    const double denominator = std::strtod(denominatorText, &end);
    if (end == denominatorText || *end != '\0' || denominator <= 0)
        return false;
    value = numerator / denominator;
    return true;
}

// Reading state of one voice while its music is being read.
struct VoiceState {
    double time = 0;
    double barStart = 0;
    double velocity = 0.7;
    // An entry replaces the key signature for its letter; a natural is stored as 0, which differs
    // from having no entry.
    std::map<int, int> barAccidentals; // letter index -> semitones
    // Indices into the voice's notes, not pointers, because that vector grows while they are held.
    std::vector<size_t> lastGroup;     // notes of the previous note or chord
    double lastGroupLength = 0;
    bool haveLastGroup = false;
    std::vector<size_t> tiedForward; // notes that the next group continues
    double nextFactor = 1;           // set by a broken rhythm
    // Groups still to be scaled by tupletFactor; a chord or a rest counts as one.
    int tupletLeft = 0;
    double tupletFactor = 1;
    // This and accent apply to the next group alone and are reset by placeGroup, while velocity
    // stays until the next dynamic mark.
    bool staccato = false;
    double accent = 1;
};

// One parsed note or chord before it is placed in time.
struct Group {
    std::vector<int> pitches; // empty for a rest
    double length = 0;        // in whole notes
};

// Keeps a reference to the Score it fills, so the Score must outlive it. Methods that return false
// have recorded an error through fail, and their callers pass the false on. Those that take i
// start reading there and, on success, leave it just behind what they consumed.
class AbcReader {
  public:
    explicit AbcReader(Score& score) : score(score) {}

    bool readLine(const std::string& rawLine, int number);
    bool finish();

  private:
    bool fail(const std::string& message);
    bool readDirective(const std::string& line);
    bool readField(char field, const std::string& value);
    bool readKey(const std::string& value);
    bool selectVoice(const std::string& value);
    bool readMusic(const std::string& line);
    bool readDecoration(const std::string& name);
    bool readTuplet(const std::string& line, size_t& i);
    bool readBarLine(const std::string& line, size_t& i);
    bool readBrokenRhythm(char sign);
    bool readGroup(const std::string& line, size_t& i);
    bool readChord(const std::string& line, size_t& i, Group& group);
    bool readNote(const std::string& line, size_t& i, int& pitch, double& length, bool& rest);
    double readLength(const std::string& line, size_t& i);
    int pitchOf(char letter, int octave, int accidental, bool explicitAccidental);
    void placeGroup(const Group& group);
    ScoreVoice& voice() { return score.voices[current]; }
    VoiceState& state() { return states[current]; }

    Score& score;
    int lineNumber = 0;
    bool inBody = false;
    // Shared by the voices, as are keyShift and the measure: an L:, K: or M: field in the body
    // affects whichever voice is read after it.
    double unitLength = 1.0 / 8;
    int keyShift[7] = {};
    // Parallel to score.voices: states[i] belongs to voices[i].
    std::vector<VoiceState> states;
    size_t current = 0;
    bool haveVoice = false;
};

bool AbcReader::fail(const std::string& message) {
    // The first message wins. For !sfz! readDecoration reports the unsupported name, and the more
    // general message that readMusic then passes is dropped.
    if (score.error.empty())
        score.error = "line " + std::to_string(lineNumber) + ": " + message;
    return false;
}

bool AbcReader::readLine(const std::string& rawLine, int number) {
    lineNumber = number;
    std::string line = rawLine;
    // Tested before comments are cut, since the next step would erase a directive as a comment.
    if (line.compare(0, 2, "%%") == 0)
        return readDirective(trim(line.substr(2)));
    const size_t comment = line.find('%');
    if (comment != std::string::npos)
        line.erase(comment);
    line = trim(line);
    if (line.empty())
        return true;
    if (line.size() >= 2 && line[1] == ':' && std::isalpha(static_cast<unsigned char>(line[0])))
        return readField(line[0], trim(line.substr(2)));
    if (!inBody)
        return fail("music before the K: field that ends the header");
    return readMusic(line);
}

bool AbcReader::readDirective(const std::string& line) {
    std::istringstream words(line);
    std::string command, what;
    int value = 0;
    words >> command >> what >> value;
    if (command != "MIDI")
        return true; // layout directives mean nothing to a player
    // Without a selected voice, voice() would index an empty vector.
    if (!haveVoice)
        return fail("%%MIDI before any V: voice");
    if (what == "program")
        voice().program = value;
    else if (what == "channel")
        voice().percussion = value == 10;
    else
        return fail("unsupported %%MIDI " + what);
    return true;
}

bool AbcReader::readField(char field, const std::string& value) {
    switch (field) {
    case 'M':
        if (value == "C" || value == "C|") {
            score.measure = 1;
            return true;
        }
        if (!parseFraction(value, score.measure) || score.measure <= 0)
            return fail("unreadable meter '" + value + "'");
        return true;
    case 'L':
        if (!parseFraction(value, unitLength) || unitLength <= 0)
            return fail("unreadable unit length '" + value + "'");
        return true;
    case 'Q': {
        const size_t equals = value.find('=');
        // Without "=" the rate counts unit lengths, so L: has to come before such a Q:. For
        // "1/4=120" the beat is 0.25 and the result 30 whole notes a minute.
        double beat = unitLength, perMinute = 0;
        if (equals != std::string::npos && !parseFraction(trim(value.substr(0, equals)), beat))
            return fail("unreadable tempo '" + value + "'");
        const std::string rate = equals == std::string::npos ? value : value.substr(equals + 1);
        if (!parseFraction(trim(rate), perMinute) || perMinute <= 0)
            return fail("unreadable tempo '" + value + "'");
        score.wholeNotesPerMinute = beat * perMinute;
        return true;
    }
    case 'K':
        inBody = true;
        return readKey(value);
    case 'V':
        return selectVoice(value);
    case 'X':
    case 'T':
    case 'C':
    case 'O':
    case 'R':
    case 'N':
    case 'Z':
    case 'S':
    case 'A':
    case 'B':
    case 'D':
    case 'G':
    case 'H':
    case 'F':
    case 'W':
    case 'w':
        return true; // titles, credits and notes
    default:
        return fail(std::string("unsupported field ") + field + ":");
    }
}

// Key signatures from the tonic's place on the circle of fifths and the mode.
bool AbcReader::readKey(const std::string& value) {
    // Cleared first, so that a second K: does not add to the one before, and an empty key or
    // "none" leaves no accidentals.
    for (int& shift : keyShift)
        shift = 0;
    std::istringstream words(value);
    std::string key;
    words >> key;
    if (key.empty() || key == "none")
        return true;
    static const int tonicFifths[7] = {0, 2, 4, -1, 1, 3, 5}; // C D E F G A B
    const int tonic = letterIndex(key[0]);
    if (tonic < 0 || !std::isupper(static_cast<unsigned char>(key[0])))
        return fail("unreadable key '" + value + "'");
    // Sharps count as positive, flats as negative. "Dm" is 2 - 3 = -1, one flat; "F#m" is -1 + 7 -
    // 3 = 3 sharps; "Bb" is 5 - 7 = -2, two flats.
    int fifths = tonicFifths[tonic];
    size_t at = 1;
    if (at < key.size() && (key[at] == '#' || key[at] == 'b'))
        fifths += key[at++] == '#' ? 7 : -7;
    std::string mode = key.substr(at);
    for (char& c : mode)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Three letters identify a mode, so "minor" and "min" find the same entry. The mode must be
    // joined to the tonic: in "D minor" the second word is refused below.
    mode = mode.substr(0, 3);
    static const std::map<std::string, int> modeFifths = {
        {"", 0},     {"maj", 0},  {"ion", 0},  {"m", -3},  {"min", -3}, {"aeo", -3},
        {"mix", -1}, {"dor", -2}, {"phr", -4}, {"lyd", 1}, {"loc", -5}};
    const auto found = modeFifths.find(mode);
    if (found == modeFifths.end())
        return fail("unknown mode in key '" + value + "'");
    fifths += found->second;
    // The order strings below hold seven letters each, so this limit also keeps the loop inside
    // them.
    if (fifths > 7 || fifths < -7)
        return fail("key '" + value + "' needs more than seven accidentals");
    static const char sharpOrder[] = "FCGDAEB";
    static const char flatOrder[] = "BEADGCF";
    for (int i = 0; i < std::abs(fifths); ++i)
        keyShift[letterIndex(fifths > 0 ? sharpOrder[i] : flatOrder[i])] = fifths > 0 ? 1 : -1;
    std::string rest;
    // Words with "=" in them, such as clef=bass, are passed over; other words are refused.
    while (words >> rest)
        if (rest.find('=') == std::string::npos)
            return fail("unsupported key detail '" + rest + "'");
    return true;
}

bool AbcReader::selectVoice(const std::string& value) {
    // The first word is the name and the rest of the line is not read. Naming a known voice again
    // resumes it with its time, open bar and dynamics as they were.
    std::istringstream words(value);
    std::string id;
    words >> id;
    if (id.empty())
        return fail("V: without a voice name");
    for (size_t i = 0; i < score.voices.size(); ++i)
        if (score.voices[i].id == id) {
            current = i;
            haveVoice = true;
            return true;
        }
    // voices and states must grow together to keep their indices matching.
    score.voices.push_back(ScoreVoice());
    score.voices.back().id = id;
    states.push_back(VoiceState());
    current = score.voices.size() - 1;
    haveVoice = true;
    return true;
}

bool AbcReader::readMusic(const std::string& line) {
    // A tune without V: fields gets one voice named "1", so a later V:1 continues it.
    if (!haveVoice)
        selectVoice("1");
    size_t i = 0;
    // The order of the tests matters: "[|" has to be taken as a bar line before "[" can open a
    // chord. Text in quotes or between "!" marks is consumed whole, so its letters are not read as
    // notes.
    while (i < line.size()) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (c == ' ' || c == '\t' || c == '\\' || c == '`' || c == ')') {
            ++i;
        } else if (c == '"') {
            const size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                return fail("chord name without its closing quote");
            i = close + 1;
        } else if (c == '!') {
            const size_t close = line.find('!', i + 1);
            if (close == std::string::npos || !readDecoration(line.substr(i + 1, close - i - 1)))
                return fail("unreadable decoration");
            i = close + 1;
        } else if (c == '.') {
            state().staccato = true;
            ++i;
        } else if (c == '(') {
            if (!readTuplet(line, i))
                return false;
        } else if (c == '|' || (c == '[' && next == '|')) {
            if (!readBarLine(line, i))
                return false;
        } else if (c == ':') {
            return fail("repeats are not supported: write the music out");
        } else if (c == '-') {
            // Only remembers which notes are tied; placeGroup joins them once the pitches and
            // start of the next group are known.
            state().tiedForward = state().lastGroup;
            ++i;
        } else if (c == '>' || c == '<') {
            if (next == '>' || next == '<')
                return fail("only single broken rhythms (> or <) are supported");
            if (!readBrokenRhythm(c))
                return false;
            ++i;
        } else if (c == '[' || c == '^' || c == '_' || c == '=' || c == 'z' || c == 'x' ||
                   isNoteLetter(c)) {
            if (!readGroup(line, i))
                return false;
        } else {
            return fail(std::string("unexpected '") + c + "'");
        }
    }
    return true;
}

bool AbcReader::readDecoration(const std::string& name) {
    static const std::map<std::string, double> dynamics = {{"pp", 0.3}, {"p", 0.42}, {"mp", 0.55},
                                                           {"mf", 0.7}, {"f", 0.85}, {"ff", 1.0}};
    const auto found = dynamics.find(name);
    if (found != dynamics.end()) {
        state().velocity = found->second;
        return true;
    }
    if (name == "accent" || name == ">") {
        state().accent = 1.25;
        return true;
    }
    return fail("unsupported decoration !" + name + "!");
}

bool AbcReader::readTuplet(const std::string& line, size_t& i) {
    if (i + 1 >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
        ++i; // a slur: players of brass phrase it anyway
        return true;
    }
    const int count = line[i + 1] - '0';
    if (i + 2 < line.size() && line[i + 2] == ':')
        return fail("only the plain tuplets (2 (3 (4 are supported");
    // Two notes take the time of three, three that of two, and four that of three. In a triplet of
    // eighths each note lasts 2/3 of 0.125, so the three together fill 0.25.
    static const std::map<int, double> factors = {{2, 3.0 / 2}, {3, 2.0 / 3}, {4, 3.0 / 4}};
    const auto found = factors.find(count);
    if (found == factors.end())
        return fail("only the plain tuplets (2 (3 (4 are supported");
    state().tupletLeft = count;
    state().tupletFactor = found->second;
    i += 2;
    return true;
}

bool AbcReader::readBarLine(const std::string& line, size_t& i) {
    while (i < line.size() && (line[i] == '|' || line[i] == '[' || line[i] == ']')) {
        if (i + 1 < line.size() && line[i + 1] == ':')
            return fail("repeats are not supported: write the music out");
        ++i;
    }
    VoiceState& s = state();
    if (s.tupletLeft > 0)
        return fail("a tuplet runs over a bar line");
    const double barLength = s.time - s.barStart;
    if (barLength < EPSILON)
        return true; // a bar line right after another, or at the start of a line
    // Counted before the check, so the message numbers bars from 1. Three eighths in 2/4 are
    // reported as 0.375 / 0.5 = 0.75 of a measure.
    ++voice().bars;
    if (std::fabs(barLength - score.measure) > EPSILON)
        return fail("bar " + std::to_string(voice().bars) + " of voice " + voice().id + " holds " +
                    std::to_string(barLength / score.measure) + " of a measure");
    s.barStart = s.time;
    s.barAccidentals.clear();
    // Stops a broken rhythm from reaching back into the finished bar. lastGroup and tiedForward
    // stay, because a tie may cross the bar line.
    s.haveLastGroup = false;
    return true;
}

// a>b: the first is dotted, the second halved; a<b the other way round.
bool AbcReader::readBrokenRhythm(char sign) {
    VoiceState& s = state();
    if (!s.haveLastGroup)
        return fail(std::string("'") + sign + "' without a note before it");
    // With two eighths, a>b adds 0.0625 to a, giving 0.1875, and nextFactor makes b 0.125 * 0.5 =
    // 0.0625, so the pair still fills 0.25.
    const double change = (sign == '>' ? 0.5 : -0.5) * s.lastGroupLength;
    for (size_t index : s.lastGroup)
        voice().notes[index].length += change;
    // The voice's time has to move with the new end of the note, or the next group would overlap
    // it or leave a gap.
    s.time += change;
    s.nextFactor = sign == '>' ? 0.5 : 1.5;
    s.haveLastGroup = false;
    return true;
}

bool AbcReader::readGroup(const std::string& line, size_t& i) {
    Group group;
    if (line[i] == '[') {
        if (!readChord(line, i, group))
            return false;
    } else {
        int pitch = 0;
        bool rest = false;
        if (!readNote(line, i, pitch, group.length, rest))
            return false;
        if (!rest)
            group.pitches.push_back(pitch);
    }
    placeGroup(group);
    return true;
}

// A chord lasts as long as its first note, times the length written after it.
bool AbcReader::readChord(const std::string& line, size_t& i, Group& group) {
    if (i + 2 < line.size() && std::isalpha(static_cast<unsigned char>(line[i + 1])) &&
        line[i + 2] == ':')
        return fail("inline fields are not supported");
    ++i;
    bool first = true;
    while (i < line.size() && line[i] != ']') {
        int pitch = 0;
        double length = 0;
        bool rest = false;
        if (!readNote(line, i, pitch, length, rest))
            return false;
        if (rest)
            return fail("a rest inside a chord");
        group.pitches.push_back(pitch);
        if (first)
            group.length = length;
        first = false;
    }
    if (i >= line.size() || group.pitches.empty())
        return fail("chord without notes or without its ']'");
    ++i;
    // The first note's length already includes the unit length, so only a bare factor is applied:
    // in eighths, [D/F/]2 lasts 0.0625 * 2 = 0.125.
    group.length *= readLength(line, i);
    return true;
}

bool AbcReader::readNote(const std::string& line, size_t& i, int& pitch, double& length,
                         bool& rest) {
    int accidental = 0;
    bool explicitAccidental = false;
    // Signs add up, so "^^" is 2 and "__" is -2. "=" adds nothing but still counts as explicit,
    // which lets it cancel the key signature.
    while (i < line.size() && (line[i] == '^' || line[i] == '_' || line[i] == '=')) {
        accidental += line[i] == '^' ? 1 : line[i] == '_' ? -1 : 0;
        explicitAccidental = true;
        ++i;
    }
    if (i >= line.size())
        return fail("accidental without a note");
    const char letter = line[i++];
    rest = letter == 'z' || letter == 'x';
    if (rest && explicitAccidental)
        return fail("accidental on a rest");
    if (!rest && !isNoteLetter(letter))
        return fail(std::string("'") + letter + "' is not a note");
    // 0 is the octave of "C" and 1 that of "c". Each apostrophe or comma moves it by one, so "c'"
    // is 2 and "C,," is -2.
    int octave = !rest && std::islower(static_cast<unsigned char>(letter)) ? 1 : 0;
    while (i < line.size() && (line[i] == '\'' || line[i] == ',')) {
        octave += line[i] == '\'' ? 1 : -1;
        ++i;
    }
    length = unitLength * readLength(line, i);
    if (length <= 0)
        return fail("note without length");
    // For a rest, pitch keeps the caller's value, so callers must look at rest first.
    if (!rest)
        pitch = pitchOf(letter, octave, accidental, explicitAccidental);
    return true;
}

// "2" doubles, "/2" and "/" halve, "//" quarters, "3/2" is one and a half.
double AbcReader::readLength(const std::string& line, size_t& i) {
    // The result is a factor, not a time, and is 1 when no length is written.
    double numerator = 0;
    bool haveNumerator = false;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        numerator = numerator * 10 + (line[i++] - '0');
        haveNumerator = true;
    }
    double multiplier = haveNumerator ? numerator : 1;
    while (i < line.size() && line[i] == '/') {
        ++i;
        double denominator = 0;
        bool haveDenominator = false;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
            denominator = denominator * 10 + (line[i++] - '0');
            haveDenominator = true;
        }
        multiplier /= haveDenominator ? denominator : 2;
    }
    return multiplier;
}

// An accidental holds for the rest of its bar, in every octave: ABC's default,
// which other ABC players follow too.
int AbcReader::pitchOf(char letter, int octave, int accidental, bool explicitAccidental) {
    const int index = letterIndex(letter);
    const int memoryKey = index;
    VoiceState& s = state();
    int shift = keyShift[index];
    if (explicitAccidental) {
        // Replaces the key signature instead of adding to it: in D minor "^B" is 60 + 11 + 1 = 72,
        // not 71.
        s.barAccidentals[memoryKey] = accidental;
        shift = accidental;
    } else {
        const auto remembered = s.barAccidentals.find(memoryKey);
        if (remembered != s.barAccidentals.end())
            shift = remembered->second;
    }
    return 60 + LETTER_SEMITONES[index] + 12 * octave + shift;
}

void AbcReader::placeGroup(const Group& written) {
    VoiceState& s = state();
    double length = written.length * s.nextFactor;
    s.nextFactor = 1;
    if (s.tupletLeft > 0) {
        length *= s.tupletFactor;
        --s.tupletLeft;
    }
    std::vector<size_t> placed;
    for (int pitch : written.pitches) {
        bool continued = false;
        for (size_t index : s.tiedForward) {
            ScoreNote& tied = voice().notes[index];
            // A tie joins equal pitches, and only when the earlier note ends where this group
            // starts. In eighths, A2- | A2 gives one note of 0.25 + 0.25 = 0.5.
            if (tied.pitch == pitch && std::fabs(tied.start + tied.length - s.time) < EPSILON) {
                tied.length += length;
                // The joined note belongs to this group too, so a further tie or a broken rhythm
                // can change its length again.
                placed.push_back(index);
                continued = true;
                break;
            }
        }
        if (continued)
            continue;
        ScoreNote note;
        note.start = s.time;
        note.length = length;
        note.pitch = pitch;
        // An accented !ff! would reach 1.25, so the product is capped at 1.
        note.velocity = std::min(1.0, s.velocity * s.accent);
        note.staccato = s.staccato;
        voice().notes.push_back(note);
        placed.push_back(voice().notes.size() - 1);
    }
    // A tie that found no equal pitch is dropped here, and the earlier note keeps its length.
    s.tiedForward.clear();
    s.lastGroup = placed;
    s.lastGroupLength = length;
    s.haveLastGroup = true;
    s.staccato = false;
    s.accent = 1;
    s.time += length;
}

bool AbcReader::finish() {
    if (score.voices.empty())
        return fail("no music");
    for (size_t i = 0; i < score.voices.size(); ++i) {
        current = i;
        // Both times are equal right after a complete bar, so a difference means music behind the
        // last bar line.
        if (states[i].time - states[i].barStart > EPSILON)
            return fail("voice " + voice().id + " does not end with a bar line");
        if (voice().bars != score.voices.front().bars)
            return fail("voice " + voice().id + " has " + std::to_string(voice().bars) +
                        " bars, voice " + score.voices.front().id + " has " +
                        std::to_string(score.voices.front().bars));
    }
    score.length = states.front().time;
    return true;
}

} // namespace

Score readAbc(const std::string& text) {
    Score score;
    AbcReader reader(score);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // On failure the Score comes back as far as it was filled, so callers must test error before
    // using it.
    while (std::getline(lines, line))
        if (!reader.readLine(line, ++number))
            return score;
    reader.finish();
    return score;
}
