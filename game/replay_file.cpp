#include "game/replay_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "game/network_events.h"
#include "game/resource_files.h"

namespace {

enum EntryTag : uint8_t {
    TAG_PASS = 1,    // commands, four slots' keys, the step as a double
    TAG_PASS_MS = 2, // no commands, the last pass's keys, a step of whole milliseconds
    TAG_REPEAT = 3,  // the last pass again, so many more times
    TAG_SECOND = 4,  // its number and the match's fingerprint
    TAG_END = 5,     // how many seconds the file holds
    TAG_NETWORK = 6, // its length, then a network event
};

constexpr uint8_t KEY_BITS = 63; // the six keys of a slot
constexpr uint32_t MOST_REPEATS = 1u << 28;

void putU8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
void putU16(std::vector<uint8_t>& out, uint16_t v) {
    for (int i = 0; i < 2; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Over four bytes already there, from `at` on.
void setU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        out.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    setU32(out, out.size() - 4, v);
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putDouble(std::vector<uint8_t>& out, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    putU64(out, bits);
}
// Seven bits a byte, the low ones first; the top bit says more follow.
void putCount(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Reads little-endian fields off a span; once a read runs past its end every
// later one fails too.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t begin, size_t end) : data(data), at(begin), end(end) {}
    bool u8(uint8_t& v) { return take(1) && (v = data[at - 1], true); }
    bool u16(uint16_t& v) {
        uint64_t w = 0;
        return little(2, w) && (v = static_cast<uint16_t>(w), true);
    }
    bool u32(uint32_t& v) {
        uint64_t w = 0;
        return little(4, w) && (v = static_cast<uint32_t>(w), true);
    }
    bool u64(uint64_t& v) { return little(8, v); }
    bool real(double& v) {
        uint64_t bits = 0;
        if (!little(8, bits))
            return false;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    bool count(uint32_t& v) {
        v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t byte = 0;
            if (!u8(byte))
                return false;
            v |= static_cast<uint32_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }
    bool text(std::string& v, size_t length) {
        if (!take(length))
            return false;
        v.assign(reinterpret_cast<const char*>(data + at - length), length);
        return true;
    }
    bool bytes(std::vector<uint8_t>& v, size_t length) {
        if (!take(length))
            return false;
        v.assign(data + at - length, data + at);
        return true;
    }
    size_t position() const { return at; }
    bool atEnd() const { return at == end; }

  private:
    bool take(size_t n) {
        if (end - at < n)
            return false;
        at += n;
        return true;
    }
    bool little(int n, uint64_t& v) {
        if (!take(static_cast<size_t>(n)))
            return false;
        v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(data[at - n + i]) << (8 * i);
        return true;
    }
    const uint8_t* data;
    size_t at;
    size_t end;
};

bool isWholeMilliseconds(double step, uint16_t& ms) {
    const double scaled = step * 1000.0;
    if (!(scaled >= 0.0) || scaled > 65535.0 || scaled != std::floor(scaled))
        return false;
    ms = static_cast<uint16_t>(scaled);
    return ms / 1000.0 == step; // the very double the main loop made
}

bool sameKeys(const SlotKeys& a, const SlotKeys& b) {
    for (int slot = 0; slot < SlotKeys::SLOTS; ++slot)
        if (a.held[slot].toBits() != b.held[slot].toBits())
            return false;
    return true;
}

bool samePass(const ReplayPass& a, const ReplayPass& b) {
    return a.step == b.step && a.commands == b.commands && sameKeys(a.keys, b.keys);
}

std::vector<uint8_t> headerPayload(const ReplayHeader& header) {
    std::vector<uint8_t> out;
    const std::string version = header.gameVersion.substr(0, 255);
    putU8(out, static_cast<uint8_t>(version.size()));
    out.insert(out.end(), version.begin(), version.end());
    putU64(out, static_cast<uint64_t>(header.date));
    putU8(out, header.kind);
    putU8(out, header.arena);
    putU32(out, header.seed);
    putU8(out, header.pilots);
    putU8(out, header.pilotLevel);
    return out;
}

bool readHeader(Bytes in, ReplayHeader& header) {
    uint8_t length = 0;
    uint64_t date = 0;
    if (!in.u8(length) || !in.text(header.gameVersion, length) || !in.u64(date) ||
        !in.u8(header.kind) || !in.u8(header.arena) || !in.u32(header.seed) ||
        !in.u8(header.pilots) || !in.u8(header.pilotLevel) || !in.atEnd())
        return false;
    header.date = static_cast<int64_t>(date);
    return header.kind <= 2 && header.arena >= 1 && header.arena <= ResourceFiles::MAP_COUNT &&
           header.pilots <= SlotKeys::SLOTS && header.pilotLevel <= 2;
}

} // namespace

uint32_t crc32Of(const uint8_t* data, size_t length) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// ------------------------------------------------------------ writing

ReplayWriter::ReplayWriter() = default;

ReplayWriter::~ReplayWriter() {
    finish();
}

bool ReplayWriter::open(const std::string& name, const ReplayHeader& header) {
    finish();
    path = name;
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "corrivane: cannot record the game in %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    deflater = std::make_unique<z_stream_s>();
    if (deflateInit(deflater.get(), Z_DEFAULT_COMPRESSION) != Z_OK) {
        deflater.reset();
        errno = ENOMEM;
        fail("cannot start");
        return false;
    }
    std::vector<uint8_t> start(ReplayFormat::MAGIC, ReplayFormat::MAGIC + 8);
    putU16(start, ReplayFormat::VERSION);
    if (std::fwrite(start.data(), 1, start.size(), file) != start.size()) {
        fail("cannot write");
        return false;
    }
    chunk = headerPayload(header);
    hasLast = false;
    repeats = 0;
    writeChunk();
    return isOpen();
}

void ReplayWriter::flushRepeats() {
    if (repeats == 0)
        return;
    putU8(chunk, TAG_REPEAT);
    putCount(chunk, repeats);
    repeats = 0;
}

void ReplayWriter::pass(const ReplayPass& pass) {
    if (!isOpen())
        return;
    if (hasLast && samePass(pass, last) && repeats < MOST_REPEATS) {
        ++repeats;
        return;
    }
    flushRepeats();
    uint16_t ms = 0;
    if (hasLast && pass.commands == 0 && sameKeys(pass.keys, last.keys) &&
        isWholeMilliseconds(pass.step, ms)) {
        putU8(chunk, TAG_PASS_MS);
        putU16(chunk, ms);
    } else {
        putU8(chunk, TAG_PASS);
        putU8(chunk, pass.commands);
        for (const HeldKeys& keys : pass.keys.held)
            putU8(chunk, keys.toBits());
        putDouble(chunk, pass.step);
    }
    last = pass;
    hasLast = true;
}

void ReplayWriter::networkEvent(const std::vector<uint8_t>& event) {
    if (!isOpen())
        return;
    flushRepeats();
    putU8(chunk, TAG_NETWORK);
    putCount(chunk, static_cast<uint32_t>(event.size()));
    chunk.insert(chunk.end(), event.begin(), event.end());
    // A herd of thousands sends that much in a second; the reader's limit
    // on a chunk is far off still.
    if (chunk.size() >= ReplayFormat::CHUNK_WRITTEN_AT_BYTES)
        writeChunk();
}

void ReplayWriter::second(uint32_t number, uint64_t fingerprint) {
    if (!isOpen())
        return;
    flushRepeats();
    putU8(chunk, TAG_SECOND);
    putU32(chunk, number);
    putU64(chunk, fingerprint);
    writeChunk();
}

void ReplayWriter::finish() {
    if (!isOpen())
        return;
    flushRepeats();
    putU8(chunk, TAG_END);
    writeChunk();
    if (file != nullptr && std::fclose(file) != 0)
        std::fprintf(stderr, "corrivane: cannot finish the recording %s: %s\n", path.c_str(),
                     std::strerror(errno));
    file = nullptr;
    close();
}

void ReplayWriter::close() {
    if (deflater != nullptr)
        deflateEnd(deflater.get());
    deflater.reset();
    packed = std::vector<uint8_t>();
}

// zlib's default level: a second of a hundred bulls' records (about 170 kB)
// takes about 1.4 ms to deflate, to a sixth of its size; the fastest level
// is no quicker on these records and leaves them twice as large.
bool ReplayWriter::pack() {
    z_stream_s& stream = *deflater;
    if (deflateReset(&stream) != Z_OK)
        return false;
    const uLong bound = deflateBound(&stream, static_cast<uLong>(chunk.size()));
    packed.resize(8 + bound);
    stream.next_in = chunk.data();
    stream.avail_in = static_cast<uInt>(chunk.size());
    stream.next_out = packed.data() + 4;
    stream.avail_out = static_cast<uInt>(bound);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        return false;
    packed.resize(4 + stream.total_out);
    return true;
}

// Each part framed: its length, what is stored, and the CRC of that.
void ReplayWriter::writeChunk() {
    const bool isPacked = pack();
    chunk.clear();
    if (!isPacked) {
        errno = ENOMEM;
        fail("cannot pack a part of");
        return;
    }
    const size_t stored = packed.size() - 4;
    const uint32_t crc = crc32Of(packed.data() + 4, stored);
    setU32(packed, 0, static_cast<uint32_t>(stored));
    putU32(packed, crc);
    if (std::fwrite(packed.data(), 1, packed.size(), file) != packed.size() ||
        std::fflush(file) != 0)
        fail("cannot write");
}

// One line, and the game goes on without its recording.
void ReplayWriter::fail(const char* what) {
    std::fprintf(stderr, "corrivane: %s the recording %s (%s); the game goes on unrecorded\n", what,
                 path.c_str(), std::strerror(errno));
    std::fclose(file);
    file = nullptr;
    close();
}

// ------------------------------------------------------------ reading

bool ReplayReader::open(const std::string& path, std::string& problem) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        problem = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        problem = "cannot be read";
        return false;
    }
    return parse(data.data(), data.size(), problem);
}

bool ReplayReader::parse(const uint8_t* data, size_t length, std::string& problem) {
    bytes.assign(data, data + length);
    chunks.clear();
    seconds = 0;
    rewind();
    if (length < 10 || std::memcmp(bytes.data(), ReplayFormat::MAGIC, 8) != 0) {
        problem = "not a replay of this game";
        return false;
    }
    const uint16_t version = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
    if (version < 1 || version > ReplayFormat::VERSION) {
        problem = "a replay of format version " + std::to_string(version) +
                  ", this game plays version " + std::to_string(ReplayFormat::VERSION);
        return false;
    }
    deflated = version >= 2;
    size_t at = 10;
    bool ended = false;
    while (at < bytes.size()) {
        if (ended) {
            problem = "corrupted: bytes after its end";
            return false;
        }
        Bytes in(bytes.data(), at, bytes.size());
        uint32_t size = 0;
        if (!in.u32(size) || bytes.size() - in.position() < static_cast<size_t>(size) + 4) {
            if (size > ReplayFormat::MOST_CHUNK_BYTES)
                break; // reported as corrupted below
            problem = "cut short at byte " + std::to_string(at);
            return false;
        }
        if (size > ReplayFormat::MOST_CHUNK_BYTES)
            break;
        const Span stored{in.position(), in.position() + size};
        if (!readChunk(stored, at, ended, problem))
            return false;
        at = stored.end + 4;
    }
    if (at < bytes.size()) {
        problem = "corrupted: a part at byte " + std::to_string(at) + " claims too many bytes";
        return false;
    }
    if (chunks.empty() || !ended) {
        problem = "cut short at byte " + std::to_string(bytes.size()) + ", after second " +
                  std::to_string(seconds);
        return false;
    }
    chunks.erase(chunks.begin()); // the header's
    rewind();
    return true;
}

bool ReplayReader::unpack(const Span& stored, std::vector<uint8_t>& payload) const {
    const uint8_t* from = bytes.data() + stored.begin;
    const size_t size = stored.end - stored.begin;
    if (!deflated) {
        payload.assign(from, from + size);
        return true;
    }
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(from);
    stream.avail_in = static_cast<uInt>(size);
    payload.clear();
    int status = Z_OK;
    uint8_t buffer[65536];
    while (status == Z_OK && payload.size() <= ReplayFormat::MOST_CHUNK_BYTES) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        payload.insert(payload.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    // All of it, and nothing after it: a part is one deflated stream.
    return status == Z_STREAM_END && stream.avail_in == 0 &&
           payload.size() <= ReplayFormat::MOST_CHUNK_BYTES;
}

bool ReplayReader::readChunk(const Span& stored, size_t at, bool& ended, std::string& problem) {
    Bytes tail(bytes.data(), stored.end, bytes.size());
    uint32_t crc = 0;
    tail.u32(crc);
    if (crc != crc32Of(bytes.data() + stored.begin, stored.end - stored.begin)) {
        problem = "corrupted: the part at byte " + std::to_string(at) + " fails its check";
        return false;
    }
    std::vector<uint8_t> payload;
    if (!unpack(stored, payload)) {
        problem = "corrupted: the part at byte " + std::to_string(at) + " cannot be unpacked";
        return false;
    }
    const bool first = chunks.empty();
    chunks.push_back(stored);
    if (first) {
        if (!readHeader(Bytes(payload.data(), 0, payload.size()), header)) {
            problem = "corrupted: its header cannot be read";
            return false;
        }
        return true;
    }
    // Every entry of the chunk decodes, and the end mark ends the last.
    size_t offset = 0;
    ReplayEntry entry;
    while (offset < payload.size()) {
        if (!decode(payload, offset, entry, problem)) {
            problem += " (in the part at byte " + std::to_string(at) + ")";
            return false;
        }
        if (entry.kind == ReplayEntry::NETWORK && header.kind == 0) {
            problem = "corrupted: a game on one machine with network events";
            return false;
        }
        if (entry.kind == ReplayEntry::SECOND) {
            if (entry.second != seconds + 1) {
                problem = "corrupted: second " + std::to_string(entry.second) + " follows second " +
                          std::to_string(seconds);
                return false;
            }
            seconds = entry.second;
        }
        if (entry.kind == ReplayEntry::END) {
            if (offset != payload.size()) {
                problem = "corrupted: entries after its end";
                return false;
            }
            ended = true;
        }
    }
    return true;
}

void ReplayReader::rewind() {
    chunkIndex = 0;
    offset = 0;
    current.clear();
    if (!chunks.empty())
        unpack(chunks[0], current);
    repeatsLeft = 0;
    hasLastPass = false;
}

bool ReplayReader::decode(const std::vector<uint8_t>& payload, size_t& at, ReplayEntry& entry,
                          std::string& problem) {
    Bytes in(payload.data(), at, payload.size());
    uint8_t tag = 0;
    in.u8(tag);
    bool good = true;
    switch (tag) {
    case TAG_PASS: {
        ReplayPass pass;
        uint8_t bits[SlotKeys::SLOTS] = {};
        good = in.u8(pass.commands);
        for (uint8_t& b : bits)
            good = good && in.u8(b) && b <= KEY_BITS;
        good = good && in.real(pass.step) && pass.step >= 0.0 &&
               pass.step <= ReplayFormat::LONGEST_STEP;
        for (int slot = 0; slot < SlotKeys::SLOTS; ++slot)
            pass.keys.held[slot] = HeldKeys::fromBits(bits[slot]);
        entry.kind = ReplayEntry::PASS;
        entry.pass = pass;
        break;
    }
    case TAG_PASS_MS: {
        uint16_t ms = 0;
        good = hasLastPass && in.u16(ms);
        entry.kind = ReplayEntry::PASS;
        entry.pass = lastPass;
        entry.pass.commands = 0;
        entry.pass.step = ms / 1000.0;
        break;
    }
    case TAG_REPEAT: {
        uint32_t count = 0;
        good = hasLastPass && in.count(count) && count >= 1 && count <= MOST_REPEATS;
        entry.kind = ReplayEntry::PASS;
        entry.pass = lastPass;
        repeatsLeft = good ? count - 1 : 0;
        break;
    }
    case TAG_SECOND:
        entry.kind = ReplayEntry::SECOND;
        good = in.u32(entry.second) && in.u64(entry.fingerprint);
        break;
    case TAG_NETWORK: {
        uint32_t length = 0;
        good = in.count(length) && length <= NetworkEvents::MOST_EVENT_BYTES &&
               in.bytes(entry.event, length) &&
               NetworkEvents::isWellFormed(entry.event.data(), entry.event.size());
        entry.kind = ReplayEntry::NETWORK;
        break;
    }
    case TAG_END:
        entry.kind = ReplayEntry::END;
        break;
    default:
        good = false;
    }
    if (!good) {
        problem = "corrupted: an entry at byte " + std::to_string(at) + " cannot be read";
        return false;
    }
    if (entry.kind == ReplayEntry::PASS) {
        lastPass = entry.pass;
        hasLastPass = true;
    }
    at = in.position();
    return true;
}

bool ReplayReader::next(ReplayEntry& entry) {
    if (repeatsLeft > 0) {
        --repeatsLeft;
        entry.kind = ReplayEntry::PASS;
        entry.pass = lastPass;
        return true;
    }
    while (chunkIndex < chunks.size()) {
        if (offset < current.size()) {
            std::string problem;
            if (!decode(current, offset, entry, problem))
                return false; // checked when it was opened
            return entry.kind != ReplayEntry::END;
        }
        ++chunkIndex;
        offset = 0;
        current.clear();
        if (chunkIndex < chunks.size())
            unpack(chunks[chunkIndex], current);
    }
    return false;
}
