/*
 * Builds the whole file in memory, a 44-byte header followed by interleaved samples, and writes it
 * in one go.
 */
#include "wav_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void appendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

int16_t toSample(float value) {
    const long scaled = std::lround(value * 32767.0f);
    // 1.0 becomes 32767; 1.2 would be 39320, which the clamp holds at 32767 before the cast
    // narrows it to 16 bits.
    return static_cast<int16_t>(std::max(-32768L, std::min(32767L, scaled)));
}

} // namespace

bool writeWav(const std::string& path, const StereoLoop& loop) {
    const uint32_t channels = 2, bytesPerSample = 2;
    // Four bytes a frame; the header's size fields have 32 bits, so the whole file has to stay
    // below 4 GiB.
    const uint32_t dataBytes = static_cast<uint32_t>(loop.left.size()) * channels * bytesPerSample;
    const uint32_t rate = static_cast<uint32_t>(loop.sampleRate);
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the data
    // chunk's header, then the samples.
    appendLittleEndian(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLittleEndian(out, 16, 4);
    appendLittleEndian(out, 1, 2); // PCM
    appendLittleEndian(out, channels, 2);
    appendLittleEndian(out, rate, 4);
    appendLittleEndian(out, rate * channels * bytesPerSample, 4);
    appendLittleEndian(out, channels * bytesPerSample, 2);
    appendLittleEndian(out, 8 * bytesPerSample, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    appendLittleEndian(out, dataBytes, 4);
    for (size_t i = 0; i < loop.left.size(); ++i) {
        appendLittleEndian(out, static_cast<uint16_t>(toSample(loop.left[i])), 2);
        appendLittleEndian(out, static_cast<uint16_t>(toSample(loop.right[i])), 2);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}
