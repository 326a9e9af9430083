// Replay files as libFuzzer makes them, read by the real reader and, when it
// takes one, played by the real session with nothing drawn. Nothing here may
// crash, read out of bounds, loop without end or stop on an assertion.
//
// The first byte chooses: with its lowest bit set, every chunk's CRC is
// worked out again before reading, so that changed entries get past the
// check and into the reader's decoding and the session's play; with its
// second, the file is read as version 1, whose chunks are stored as they
// are, so that changes reach the entries rather than the deflated stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/resource_path.h"
#include "game/engine_screen.h"
#include "game/game_modules.h"
#include "game/replay_file.h"

namespace {

// Enough to play a few seconds of any game; a longer one only takes longer.
constexpr uint64_t MOST_ENTRIES = 2000;

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                 static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Each chunk as the file's lengths lay them out, its CRC put right.
void mendChecks(std::vector<uint8_t>& bytes) {
    size_t at = 10;
    while (at + 4 <= bytes.size()) {
        const size_t size = readU32(bytes, at);
        if (size > bytes.size() - at - 4 || bytes.size() - at - 4 - size < 4)
            return;
        const uint32_t crc = crc32Of(bytes.data() + at + 4, size);
        for (int i = 0; i < 4; ++i)
            bytes[at + 4 + size + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += 8 + size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const bool ready = [] {
        setDataRoot(CORRIVANE_BUILD_DIR);
        return true;
    }();
    (void)ready;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 2) != 0 && bytes.size() >= 10) {
        bytes[8] = 1;
        bytes[9] = 0;
    }
    if ((data[0] & 1) != 0)
        mendChecks(bytes);
    ReplayReader reader;
    std::string problem;
    if (!reader.parse(bytes.data(), bytes.size(), problem))
        return 0;
    {
        EngineScreen screen(EngineScreen::NO_RESOURCES);
        uint32_t parted = 0;
        screen.checkReplay(reader, parted, MOST_ENTRIES);
        screen.unload();
    }
    GameModules::resetToStartUp();
    return 0;
}
