/*
 * Turns an RgbImage into PNG bytes in memory and, as a separate step, writes bytes to disk.
 * encodePng puts out the signature and three chunks: scanlines flattens the pixels into rows,
 * storedZlib wraps those rows in a zlib stream, and appendChunk frames each chunk with its length
 * and CRC. Two checksums work at two levels: Adler-32 covers the raw rows inside the stream,
 * CRC-32 covers each chunk around it.
 */
#include "mapgen_png.h"

#include <algorithm>
#include <cstdio>

namespace {

void appendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Works bit by bit without a table: 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied without a branch.
uint32_t crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    const uint32_t modulus = 65521;
    uint32_t a = 1, b = 0;
    // Reducing at each byte keeps both sums below 65521, so each fits in 16 bits and long input
    // cannot overflow them.
    for (uint8_t byte : data) {
        a = (a + byte) % modulus;
        b = (b + a) % modulus;
    }
    return (b << 16) | a;
}

// A chunk's CRC covers its type and data, not its length.
void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    appendBigEndian32(out, static_cast<uint32_t>(data.size()));
    // An index, not a pointer, because the inserts below may reallocate out.
    const size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian32(out, crc32(out.data() + typeStart, out.size() - typeStart));
}

std::vector<uint8_t> header(const RgbImage& image) {
    std::vector<uint8_t> data;
    appendBigEndian32(data, static_cast<uint32_t>(image.width));
    appendBigEndian32(data, static_cast<uint32_t>(image.height));
    const uint8_t depthTypeCompressionFilterInterlace[5] = {8, 2, 0, 0, 0};
    data.insert(data.end(), depthTypeCompressionFilterInterlace,
                depthTypeCompressionFilterInterlace + 5);
    return data;
}

// Each row starts with filter type 0 (none).
std::vector<uint8_t> scanlines(const RgbImage& image) {
    // Rows are copied by position, so pixels must hold width * height * 3 bytes. A 2x2 image has
    // rows of 6 bytes and yields 14 bytes.
    const size_t rowBytes = static_cast<size_t>(image.width) * 3;
    std::vector<uint8_t> raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        const auto row = image.pixels.begin() + static_cast<long>(y * rowBytes);
        raw.insert(raw.end(), row, row + static_cast<long>(rowBytes));
    }
    return raw;
}

// A zlib stream of stored deflate blocks, at most 65535 bytes each.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t offset = 0;
    // The body runs at least once, so empty input still gets its final block. 70000 bytes become a
    // block of 65535 with flag 0 and one of 4465 with flag 1.
    do {
        const size_t length = std::min<size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        // Deflate requires the ones' complement of the length after the length itself, low byte
        // first as well.
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + static_cast<long>(offset),
                   raw.begin() + static_cast<long>(offset + length));
        offset += length;
    } while (offset < raw.size());
    appendBigEndian32(out, adler32(raw));
    return out;
}

} // namespace

std::vector<uint8_t> encodePng(const RgbImage& image) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    appendChunk(out, "IHDR", header(image));
    appendChunk(out, "IDAT", storedZlib(scanlines(image)));
    appendChunk(out, "IEND", {});
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // fclose runs even after a short write, so the handle is released, and its result counts
    // because buffered bytes may fail only when flushed.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
