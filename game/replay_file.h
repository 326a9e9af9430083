#pragma once
// The replay file: what a game was handed, pass by pass, so that it can be
// played again exactly. A header says what game it was (format, the game's
// version, the date, the kind, the arena, the seed and the pilots); then
// per pass the step taken, the commands given (leave, pause, start, hand
// over) and what every slot held; and once a second of game time the
// fingerprint of the match, which a replay must meet again. A network game
// also holds, before each pass, what the network did to the game in it:
// the records taken and the machines that came and went (NetworkEvents).
//
// The file is written in chunks, one a second of game time (or sooner, when
// the network brought much in it), each deflated, with its length and a
// CRC-32 of what is stored, so a file cut short or changed anywhere is known
// before it is played; the last chunk ends with an end mark. Version 1
// stored its chunks as they are; it is still read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/held_keys.h"

namespace ReplayFormat {

constexpr char MAGIC[8] = {'C', 'R', 'V', 'R', 'E', 'P', 'L', 'Y'};
constexpr uint16_t VERSION = 2;
// A chunk holds one second of passes; more than this, stored or unpacked,
// is no replay of ours.
constexpr uint32_t MOST_CHUNK_BYTES = 16u << 20;
// A chunk this long is written before its second is over.
constexpr size_t CHUNK_WRITTEN_AT_BYTES = 1u << 20;
// A pass longer than this never comes from the main loop.
constexpr double LONGEST_STEP = 3600.0;

} // namespace ReplayFormat

// What an update was handed besides its keys: the keys of the session
// itself, pressed in its pass.
enum PassCommand : uint8_t {
    COMMAND_LEAVE = 1,     // Escape
    COMMAND_PAUSE = 2,     // P
    COMMAND_START = 4,     // Space, on a host in its lobby
    COMMAND_HAND_OVER = 8, // F1 for slot 0; F2..F4 are the next bits
    // Not the pass's first update: it runs when the round goes fast.
    COMMAND_SAME_PASS = 128,
};

struct ReplayHeader {
    std::string gameVersion;
    int64_t date = 0; // seconds since 1970, UTC
    uint8_t kind = 0; // GameKind
    uint8_t arena = 0;
    uint32_t seed = 0;
    uint8_t pilots = 0;     // how many of the highest slots the computer took
    uint8_t pilotLevel = 0; // PilotLevel
};

struct ReplayPass {
    double step = 0.0;
    uint8_t commands = 0;
    SlotKeys keys;
};

// One thing the file holds, in its order.
struct ReplayEntry {
    enum Kind { PASS, SECOND, NETWORK, END };
    Kind kind = END;
    ReplayPass pass;            // PASS
    uint32_t second = 0;        // SECOND: its number, from 1
    uint64_t fingerprint = 0;   // SECOND
    std::vector<uint8_t> event; // NETWORK: for the next pass
};

struct z_stream_s;

// Writes a replay as the game goes. A failure to write says so once, on
// standard error with the file's name, and the game goes on unrecorded.
class ReplayWriter {
  public:
    ReplayWriter();
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    bool open(const std::string& path, const ReplayHeader& header);
    bool isOpen() const { return file != nullptr; }
    void pass(const ReplayPass& pass);
    // What the network did in the pass about to be recorded.
    void networkEvent(const std::vector<uint8_t>& event);
    // Closes the second's chunk and flushes it to the disk's cache.
    void second(uint32_t number, uint64_t fingerprint);
    // The end mark, then the file is closed.
    void finish();
    const std::string& getPath() const { return path; }

  private:
    void writeChunk();
    // The chunk's entries as they are stored, deflated, in `packed`.
    bool pack();
    void fail(const char* what);
    void flushRepeats();
    void close();

    std::FILE* file = nullptr;
    // One deflater for the whole file, and the buffer its parts are packed
    // in: zlib's quarter of a megabyte of working memory is taken once, not
    // each second.
    std::unique_ptr<z_stream_s> deflater;
    std::vector<uint8_t> packed;
    std::string path;
    std::vector<uint8_t> chunk;
    ReplayPass last;
    bool hasLast = false;
    uint32_t repeats = 0;
};

// Reads a whole replay and checks every chunk and every entry before
// anything is played; then hands the entries out in their order.
class ReplayReader {
  public:
    // False, with what is wrong, for a file that is not a replay, of
    // another format version, cut short or corrupted.
    bool open(const std::string& path, std::string& problem);
    bool parse(const uint8_t* data, size_t length, std::string& problem);
    const ReplayHeader& getHeader() const { return header; }
    // The next entry; false after END.
    bool next(ReplayEntry& entry);
    // From the first entry again.
    void rewind();
    uint32_t getSeconds() const { return seconds; }

  private:
    struct Span {
        size_t begin, end;
    };
    // A chunk's entries as they were written, from its stored bytes; false
    // when they cannot be had.
    bool unpack(const Span& stored, std::vector<uint8_t>& payload) const;
    // Decodes one entry at `at` of a chunk's entries; false with a problem
    // when it is not one. REPEAT hands out the last pass.
    bool decode(const std::vector<uint8_t>& payload, size_t& at, ReplayEntry& entry,
                std::string& problem);
    // Reads the chunk after the header, its checks passed, and its entries.
    bool readChunk(const Span& stored, size_t at, bool& ended, std::string& problem);

    std::vector<uint8_t> bytes;
    bool deflated = true;         // version 2 on
    std::vector<Span> chunks;     // stored, after the header's
    std::vector<uint8_t> current; // the entries of the chunk next() is in
    ReplayHeader header;
    uint32_t seconds = 0;
    // Where next() stands: a chunk, and an entry of it.
    size_t chunkIndex = 0;
    size_t offset = 0;
    uint32_t repeatsLeft = 0;
    ReplayPass lastPass;
    bool hasLastPass = false;
};

uint32_t crc32Of(const uint8_t* data, size_t length);
