// The replay file as written and read back, and what the reader refuses; a
// match the session recorded played again and checked; the folder kept to
// its newest twenty. None of it needs a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>
#include <vector>
#include <zlib.h>

#include "engine/resource_path.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/network_events.h"
#include "game/pilots.h"
#include "game/replay_file.h"
#include "game/replay_folder.h"
#include "net/messages.h"
#include "support/build_tree.h"

namespace {

ReplayHeader someHeader() {
    ReplayHeader header;
    header.gameVersion = "1.0.0";
    header.date = 1800000000;
    header.kind = 0;
    header.arena = 2;
    header.seed = 4242;
    header.pilots = 4;
    header.pilotLevel = 1;
    return header;
}

ReplayPass pass(double step, uint8_t commands = 0, uint8_t keysOfSlot0 = 0) {
    ReplayPass p;
    p.step = step;
    p.commands = commands;
    p.keys.held[0] = HeldKeys::fromBits(keysOfSlot0);
    p.keys.held[3] = HeldKeys::fromBits(static_cast<uint8_t>(keysOfSlot0 ^ 63));
    return p;
}

// Passes of every kind the writer shortens, three seconds of them.
std::vector<ReplayEntry> someEntries() {
    std::vector<ReplayEntry> entries;
    const ReplayPass passes[] = {
        pass(0.0),
        pass(0.001),
        pass(0.001),
        pass(0.0, 0, 5),
        pass(0.0, 0, 5),
        pass(0.0, 0, 5),
        pass(0.016),
        pass(1.0 / 60, 0, 5),
        pass(0.5, COMMAND_PAUSE),
        pass(0.033, 0, 40),
        pass(0.2, COMMAND_HAND_OVER * 5),
        pass(65.535, 0, 40),
    };
    uint32_t second = 0;
    for (const ReplayPass& p : passes) {
        ReplayEntry entry;
        entry.kind = ReplayEntry::PASS;
        entry.pass = p;
        entries.push_back(entry);
        if (entries.size() % 4 == 0) {
            ReplayEntry mark;
            mark.kind = ReplayEntry::SECOND;
            mark.second = ++second;
            mark.fingerprint = 0x0123456789abcdefull * second;
            entries.push_back(mark);
        }
    }
    return entries;
}

// What a hosted game's network did: a newcomer seated, its report taken,
// a bull created; put among the passes, between two alike too.
std::vector<ReplayEntry> someNetworkEntries() {
    MoveMessage report;
    report.id = 1;
    report.isPlayer = true;
    report.tileX = 4;
    report.tileY = 7;
    report.speed = 4.0f;
    const WireRecord move = pack(report);
    const std::vector<std::vector<uint8_t>> events = {
        {1},
        {2, 1, 1, 0, 0, 127, 0x39, 0x30},
        [&] {
            std::vector<uint8_t> event = {13};
            event.insert(event.end(), move.bytes, move.bytes + move.size);
            return event;
        }(),
        {14, 0, 0, 0, 0},
    };
    std::vector<ReplayEntry> entries = someEntries();
    for (size_t i = 0; i < events.size(); ++i) {
        ReplayEntry entry;
        entry.kind = ReplayEntry::NETWORK;
        entry.event = events[i];
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(1 + 2 * i), entry);
    }
    return entries;
}

ReplayHeader hostedHeader() {
    ReplayHeader header = someHeader();
    header.kind = 1;
    return header;
}

void writeReplay(const std::string& path, const ReplayHeader& header,
                 const std::vector<ReplayEntry>& entries) {
    ReplayWriter writer;
    ASSERT_TRUE(writer.open(path, header));
    for (const ReplayEntry& entry : entries) {
        if (entry.kind == ReplayEntry::PASS)
            writer.pass(entry.pass);
        else if (entry.kind == ReplayEntry::NETWORK)
            writer.networkEvent(entry.event);
        else if (entry.kind == ReplayEntry::SECOND)
            writer.second(entry.second, entry.fingerprint);
    }
    writer.finish();
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<ReplayEntry> readAll(ReplayReader& reader) {
    std::vector<ReplayEntry> entries;
    ReplayEntry entry;
    while (reader.next(entry))
        entries.push_back(entry);
    return entries;
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                 static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The same file as version 1 wrote it: each part stored as it is.
std::vector<uint8_t> asFirstVersion(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> plain(file.begin(), file.begin() + 10);
    plain[8] = 1;
    for (size_t at = 10; at < file.size();) {
        const uint32_t size = u32At(file, at);
        std::vector<uint8_t> part(ReplayFormat::MOST_CHUNK_BYTES);
        uLongf length = static_cast<uLongf>(part.size());
        EXPECT_EQ(uncompress(part.data(), &length, file.data() + at + 4, size), Z_OK);
        part.resize(length);
        putU32(plain, static_cast<uint32_t>(part.size()));
        plain.insert(plain.end(), part.begin(), part.end());
        putU32(plain, crc32Of(part.data(), part.size()));
        at += 8 + size;
    }
    return plain;
}

bool samePass(const ReplayPass& a, const ReplayPass& b) {
    for (int slot = 0; slot < SlotKeys::SLOTS; ++slot)
        if (a.keys.held[slot].toBits() != b.keys.held[slot].toBits())
            return false;
    return a.step == b.step && a.commands == b.commands;
}

TEST(ReplayFile, WhatIsWrittenReadsBackEntryForEntry) {
    const TempFolder folder;
    const struct {
        ReplayHeader header;
        std::vector<ReplayEntry> entries;
    } games[] = {{someHeader(), someEntries()}, {hostedHeader(), someNetworkEntries()}};
    for (const auto& game : games) {
        writeReplay(folder.file("a.replay"), game.header, game.entries);
        ReplayReader reader;
        std::string problem;
        ASSERT_TRUE(reader.open(folder.file("a.replay"), problem)) << problem;
        const ReplayHeader& header = reader.getHeader();
        EXPECT_EQ(header.gameVersion, "1.0.0");
        EXPECT_EQ(header.date, 1800000000);
        EXPECT_EQ(header.kind, game.header.kind);
        EXPECT_EQ(header.arena, 2);
        EXPECT_EQ(header.seed, 4242u);
        EXPECT_EQ(header.pilots, 4);
        EXPECT_EQ(header.pilotLevel, 1);
        EXPECT_EQ(reader.getSeconds(), 3u);
        const std::vector<ReplayEntry>& written = game.entries;
        for (int round = 0; round < 2; ++round) {
            const std::vector<ReplayEntry> read = readAll(reader);
            ASSERT_EQ(read.size(), written.size());
            for (size_t i = 0; i < read.size(); ++i) {
                ASSERT_EQ(read[i].kind, written[i].kind) << i;
                if (read[i].kind == ReplayEntry::PASS)
                    EXPECT_TRUE(samePass(read[i].pass, written[i].pass)) << "pass " << i;
                else if (read[i].kind == ReplayEntry::NETWORK)
                    EXPECT_EQ(read[i].event, written[i].event) << i;
                else
                    EXPECT_EQ(read[i].fingerprint, written[i].fingerprint) << i;
            }
            reader.rewind();
        }
    }
}

// Files of the first version, which stored its parts as they are, still
// play; such a part in a file that says it is of the second is caught.
TEST(ReplayFile, AFileOfTheFirstVersionReadsAsItWasWritten) {
    const TempFolder folder;
    const std::vector<ReplayEntry> written = someEntries();
    writeReplay(folder.file("a.replay"), someHeader(), written);
    const std::vector<uint8_t> plain = asFirstVersion(bytesOf(folder.file("a.replay")));
    ReplayReader reader;
    std::string problem;
    ASSERT_TRUE(reader.parse(plain.data(), plain.size(), problem)) << problem;
    const std::vector<ReplayEntry> read = readAll(reader);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].kind, written[i].kind) << i;
        EXPECT_TRUE(read[i].kind != ReplayEntry::PASS || samePass(read[i].pass, written[i].pass))
            << "pass " << i;
    }

    std::vector<uint8_t> mislabelled = plain;
    mislabelled[8] = 2;
    EXPECT_FALSE(reader.parse(mislabelled.data(), mislabelled.size(), problem));
    EXPECT_EQ(problem, "corrupted: the part at byte 10 cannot be unpacked");
}

// A second in which the network brought a megabyte is written in parts,
// so no part comes near the reader's limit.
TEST(ReplayFile, ABigSecondIsWrittenInPartsAndReadWhole) {
    const TempFolder folder;
    ReplayHeader header = hostedHeader();
    std::vector<ReplayEntry> entries;
    MoveMessage bull;
    for (uint32_t id = 0; id < 40000; ++id) {
        bull.id = id;
        const WireRecord move = pack(bull);
        ReplayEntry entry;
        entry.kind = ReplayEntry::NETWORK;
        entry.event = {16};
        entry.event.insert(entry.event.end(), move.bytes, move.bytes + move.size);
        entries.push_back(entry);
    }
    ReplayEntry passEntry;
    passEntry.kind = ReplayEntry::PASS;
    passEntry.pass = pass(0.5);
    entries.push_back(passEntry);
    writeReplay(folder.file("big.replay"), header, entries);
    const std::vector<uint8_t> bytes = bytesOf(folder.file("big.replay"));
    size_t parts = 0;
    for (size_t at = 10; at + 4 <= bytes.size(); at += 8 + u32At(bytes, at))
        ++parts;
    EXPECT_GE(parts, 3u); // the header, a full part of the second or more, the rest
    ReplayReader reader;
    std::string problem;
    ASSERT_TRUE(reader.parse(bytes.data(), bytes.size(), problem)) << problem;
    EXPECT_EQ(readAll(reader).size(), entries.size());
}

TEST(ReplayFile, ACutAtAnyByteIsReportedCutAndAChangedByteIsCaught) {
    const TempFolder folder;
    writeReplay(folder.file("a.replay"), someHeader(), someEntries());
    const std::vector<uint8_t> whole = bytesOf(folder.file("a.replay"));
    ReplayReader reader;
    std::string problem;
    for (size_t length = 10; length < whole.size(); ++length) {
        ASSERT_FALSE(reader.parse(whole.data(), length, problem)) << length;
        EXPECT_EQ(problem.rfind("cut short", 0), 0u) << length << ": " << problem;
    }
    for (size_t at = 10; at < whole.size(); ++at) {
        std::vector<uint8_t> changed = whole;
        changed[at] ^= 0x10;
        EXPECT_FALSE(reader.parse(changed.data(), changed.size(), problem)) << "byte " << at;
    }
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    EXPECT_FALSE(reader.parse(longer.data(), longer.size(), problem));
    EXPECT_TRUE(reader.parse(whole.data(), whole.size(), problem)) << problem;
}

TEST(ReplayFile, OtherFilesAndVersionsAreRefusedSayingWhy) {
    const TempFolder folder;
    writeReplay(folder.file("a.replay"), someHeader(), someEntries());
    const std::vector<uint8_t> whole = bytesOf(folder.file("a.replay"));
    std::vector<uint8_t> nextVersion = whole;
    nextVersion[8] = 3;
    // A game on one machine heard nothing from a network; a network event
    // must be one this game writes, its fields in range (its chunk's check
    // is put right, as a file made to fool the reader would have it).
    writeReplay(folder.file("local.replay"), someHeader(), someNetworkEntries());
    const std::string picture = "\x89PNG\r\n\x1a\n and the rest of a picture";
    const struct {
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {{}, "not a replay of this game"},
        {std::vector<uint8_t>(picture.begin(), picture.end()), "not a replay of this game"},
        {std::vector<uint8_t>(whole.begin(), whole.begin() + 8), "not a replay of this game"},
        {nextVersion, "a replay of format version 3, this game plays version 2"},
        {bytesOf(folder.file("local.replay")),
         "corrupted: a game on one machine with network events"},
    };
    for (const auto& c : cases) {
        ReplayReader reader;
        std::string problem;
        EXPECT_FALSE(reader.parse(c.bytes.data(), c.bytes.size(), problem)) << c.says;
        EXPECT_EQ(problem, c.says);
    }
}

// Each of these, written as the one network event of a hosted game, makes
// the file unreadable: an event no version writes, or one whose fields the
// game could not take.
TEST(ReplayFile, ANetworkEventThisGameCannotTakeIsCorruption) {
    const TempFolder folder;
    MoveMessage bull;
    bull.id = 3;
    bull.isPlayer = false;
    const WireRecord bullMove = pack(bull);
    std::vector<uint8_t> helicopterMoveOfABull = {13};
    helicopterMoveOfABull.insert(helicopterMoveOfABull.end(), bullMove.bytes,
                                 bullMove.bytes + bullMove.size);
    std::vector<uint8_t> cutRecord = helicopterMoveOfABull;
    cutRecord[0] = 16;
    cutRecord.pop_back();
    const std::vector<std::vector<uint8_t>> events = {
        {},                        // nothing
        {0},                       // no kind
        {200},                     // a kind of a later version
        {4},                       // a helicopter added, without its slot
        {4, 4},                    // slot 4 of four
        {4, 1, 0},                 // a byte too many
        {24, 0},                   // arena 0 loaded
        {24, 4},                   // arena 4 of three
        {19, 2, 0},                // the host gone, with a flag of 2
        {21, 7, 1},                // neither a slot nor the host not answering
        helicopterMoveOfABull,     // a bull's move as a helicopter's
        cutRecord,                 // a record a byte short
        {11, 2, 0, 0, 0, 0, 0, 0}, // a move's start where a player record belongs
        std::vector<uint8_t>(NetworkEvents::MOST_EVENT_BYTES + 1, 1),
    };
    for (size_t i = 0; i < events.size(); ++i) {
        std::vector<ReplayEntry> entries = someEntries();
        ReplayEntry entry;
        entry.kind = ReplayEntry::NETWORK;
        entry.event = events[i];
        entries.insert(entries.begin() + 1, entry);
        writeReplay(folder.file("hosted.replay"), hostedHeader(), entries);
        const std::vector<uint8_t> bytes = bytesOf(folder.file("hosted.replay"));
        ReplayReader reader;
        std::string problem;
        EXPECT_FALSE(reader.parse(bytes.data(), bytes.size(), problem)) << "event " << i;
        EXPECT_EQ(problem.rfind("corrupted: an entry at byte ", 0), 0u) << i << ": " << problem;
        EXPECT_FALSE(NetworkEvents::isWellFormed(events[i].data(), events[i].size())) << i;
    }
}

TEST(ReplayFile, AFileThatCannotBeWrittenCostsOneLineAndNothingElse) {
    for (const char* path : {"/dev/full", "/proc/no-such-folder/a.replay"}) {
        testing::internal::CaptureStderr();
        {
            ReplayWriter writer;
            writer.open(path, someHeader());
            for (int second = 1; second <= 3; ++second) {
                writer.pass(pass(0.5));
                writer.pass(pass(0.5, 0, 1));
                writer.second(static_cast<uint32_t>(second), 7);
            }
            EXPECT_FALSE(writer.isOpen()) << path;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path), std::string::npos) << said;
    }
}

// ------------------------------------------------------------ the session

constexpr double STEPS[] = {0.016, 0.0, 0.017, 0.001, 0.033, 0.0, 0.004};

class ReplayedMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        GameModules::resetToStartUp();
        setDataRoot(CORRIVANE_BUILD_DIR);
        ReplayFolder::recordIn(folder.file("replays"));
    }
    void TearDown() override {
        ReplayFolder::recordIn("");
        Pilots::configure(0, PilotLevel::NORMAL, 1);
        GameModules::resetToStartUp();
    }

    // A local game of `pilots` pilots (the other helicopters flown by no
    // key), so many game seconds long; its file.
    std::string recordMatch(unsigned seed, int seconds, int pilots = Pilots::MAX_LOCAL_PILOTS) {
        std::srand(seed);
        Pilots::configure(pilots, PilotLevel::EASY, seed);
        {
            EngineScreen screen(EngineScreen::NO_RESOURCES);
            screen.startGame(GAME_LOCAL);
            for (size_t pass = 0; screen.getSecondsPlayed() < static_cast<uint32_t>(seconds);
                 ++pass) {
                screen.update(STEPS[pass % (sizeof STEPS / sizeof STEPS[0])]);
                ranFast = ranFast || screen.isRunningFast();
            }
            screen.unload();
        }
        GameModules::resetToStartUp();
        return newestReplay();
    }

    std::string newestReplay() const {
        std::string newest;
        timespec when = {};
        for (const std::string& name : replayNames()) {
            struct stat info;
            stat(folder.file("replays/" + name).c_str(), &info);
            if (newest.empty() || info.st_mtim.tv_sec > when.tv_sec ||
                (info.st_mtim.tv_sec == when.tv_sec && info.st_mtim.tv_nsec > when.tv_nsec)) {
                newest = name;
                when = info.st_mtim;
            }
        }
        return newest.empty() ? "" : folder.file("replays/" + newest);
    }

    std::vector<std::string> replayNames() const;

    // What the session makes of the file: 0 when it agrees, else the second.
    static uint32_t check(const std::string& path) {
        ReplayReader reader;
        std::string problem;
        EXPECT_TRUE(reader.open(path, problem)) << problem;
        uint32_t parted = 0;
        EngineScreen screen(EngineScreen::NO_RESOURCES);
        const bool same = screen.checkReplay(reader, parted);
        screen.unload();
        GameModules::resetToStartUp();
        EXPECT_EQ(same, parted == 0);
        return parted;
    }

    TempFolder folder;
    bool ranFast = false;
};

std::vector<std::string> ReplayedMatch::replayNames() const {
    std::vector<std::string> names;
    const std::string listing = folder.file("replays");
    if (DIR* dir = opendir(listing.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

TEST_F(ReplayedMatch, AMatchOfFourPilotsPlaysAgainAsRecordedAndAChangedSecondIsNamed) {
    const std::string recorded = recordMatch(26, 90);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(check(recorded), 0u);

    // The same passes with the fingerprint of second 40 changed: the file is
    // whole, the game it holds is not the one it describes.
    ReplayReader reader;
    std::string problem;
    ASSERT_TRUE(reader.open(recorded, problem)) << problem;
    ASSERT_EQ(reader.getSeconds(), 90u);
    std::vector<ReplayEntry> entries = readAll(reader);
    for (ReplayEntry& entry : entries)
        if (entry.kind == ReplayEntry::SECOND && entry.second == 40)
            entry.fingerprint ^= 1;
    const std::string changed = folder.file("changed.replay");
    writeReplay(changed, reader.getHeader(), entries);
    EXPECT_EQ(check(changed), 40u);
}

// Once the one helicopter no pilot flies is out, the round runs several
// updates a pass; a replay runs them as they ran.
TEST_F(ReplayedMatch, ARoundThatRanFastPlaysAgainAsRecorded) {
    const std::string recorded = recordMatch(26, 120, 3);
    ASSERT_TRUE(ranFast) << "the round never ran fast";
    EXPECT_EQ(check(recorded), 0u);
}

// A recorded game that stalled for two seconds, watched in updates of a
// tenth: the long pass plays once the window has given all it may at once.
TEST_F(ReplayedMatch, AWatchedReplayGetsPastAStallOfTheRecordedGame) {
    std::vector<ReplayEntry> entries;
    for (const double step : {0.016, 2.0, 0.016, 0.5, 0.5, 0.5, 0.5}) {
        ReplayEntry entry;
        entry.kind = ReplayEntry::PASS;
        entry.pass.step = step;
        entries.push_back(entry);
    }
    const std::string path = folder.file("stalled.replay");
    ReplayHeader header = someHeader();
    header.arena = 1;
    writeReplay(path, header, entries);
    ReplayReader reader;
    std::string problem;
    ASSERT_TRUE(reader.open(path, problem)) << problem;
    EngineScreen screen(EngineScreen::NO_RESOURCES);
    screen.watchReplay(reader);
    for (int update = 0; update < 200 && screen.getSecondsPlayed() < 4; ++update)
        screen.update(0.1);
    EXPECT_EQ(screen.getSecondsPlayed(), 4u);
    screen.unload();
}

TEST_F(ReplayedMatch, TheNewestTwentyAreKeptAndOtherFilesLeftAlone) {
    mkdir(folder.file("replays").c_str(), 0700);
    const std::string other = folder.file("replays/notes.txt");
    std::ofstream(other) << "mine";
    for (int i = 0; i < 25; ++i) {
        const std::string old =
            folder.file("replays/corrivane-2020010" + std::to_string(i % 9) + "-00000" +
                        std::to_string(i % 10) + "-local-" + std::to_string(i) + ".replay");
        std::ofstream(old) << "old";
        const utimbuf when = {1600000000 + i, 1600000000 + i};
        utime(old.c_str(), &when);
    }
    const std::string recorded = recordMatch(5, 1);
    const std::vector<std::string> names = replayNames();
    EXPECT_EQ(names.size(), 21u) << "twenty replays and the other file";
    struct stat info;
    EXPECT_EQ(stat(other.c_str(), &info), 0);
    EXPECT_EQ(stat(recorded.c_str(), &info), 0) << "the newest is kept";
    for (int i = 0; i < 6; ++i)
        for (const std::string& name : names)
            EXPECT_EQ(name.find("-local-" + std::to_string(i) + ".replay"), std::string::npos)
                << name << " is among the six oldest";
}

} // namespace
