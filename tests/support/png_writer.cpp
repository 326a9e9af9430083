/*
 * Builds a whole PNG in memory and writes it out in one go. The pixels become scanlines, which are
 * wrapped in a zlib stream and then in a chunk, with a checksum at each of the two levels. In
 * palette form the scanlines hold indices, and the palette is collected while they are made.
 */
#include "support/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

// The samples go into stored (uncompressed) deflate blocks: no compressor is
// needed and any PNG reader accepts them.
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    // Built on the first call and kept; each entry is the effect of one byte value on the
    // remainder.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The value is inverted on the way in and out, so passing an earlier result as crc carries on
    // the same checksum over more data.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const Bytes& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        // Reducing at every byte keeps both sums below 65521, so b fits the upper 16 bits of the
        // result. Empty data gives 1.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void putBigEndian(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(Bytes& out, const char* type, const Bytes& body) {
    putBigEndian(out, static_cast<uint32_t>(body.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    // The checksum covers the type and the body but not the length before them, hence typeAt. An
    // empty body is still a valid chunk of length 0.
    putBigEndian(out, crc32(out.data() + typeAt, out.size() - typeAt));
}

Bytes zlibStored(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    const size_t maxBlock = 65535;
    size_t at = 0;
    // Runs at least once, so empty input still gets its final block. 70000 bytes make two blocks,
    // of 65535 and 4465, and only the second carries the last flag.
    do {
        const size_t size = std::min(maxBlock, raw.size() - at);
        const bool last = at + size == raw.size();
        out.push_back(last ? 1 : 0);
        // The size goes low byte first, followed by its complement: 4465 is 0x1171, written as 71
        // 11 8e ee.
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(size >> 8));
        out.push_back(static_cast<uint8_t>(~size));
        out.push_back(static_cast<uint8_t>(~size >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + size);
        at += size;
    } while (at < raw.size());
    putBigEndian(out, adler32(raw));
    return out;
}

uint32_t packed(Rgba c) {
    // Alpha is part of the key, so the same colour at two opacities takes two palette entries.
    return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | c.a;
}

struct Palette {
    std::vector<Rgba> colours;
    std::vector<uint32_t> keys; // packed colours, same order

    // Indices are given in order of first appearance, and colours and keys grow together so that
    // one index fits both. The limit of 256 keeps the index within a byte.
    uint8_t indexOf(Rgba colour) {
        const uint32_t key = packed(colour);
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found != keys.end())
            return static_cast<uint8_t>(found - keys.begin());
        if (keys.size() == 256)
            throw std::runtime_error("a palette PNG holds at most 256 colours");
        keys.push_back(key);
        colours.push_back(colour);
        return static_cast<uint8_t>(keys.size() - 1);
    }
};

// Filter type 0 (none) before every row.
Bytes scanlines(const Picture& picture, PngForm form, Palette& palette) {
    Bytes raw;
    for (int y = 0; y < picture.getHeight(); ++y) {
        raw.push_back(0);
        for (int x = 0; x < picture.getWidth(); ++x) {
            const Rgba c = picture.at(x, y);
            if (form == PngForm::PALETTE_8) {
                raw.push_back(palette.indexOf(c));
                continue;
            }
            raw.insert(raw.end(), {c.r, c.g, c.b});
            if (form == PngForm::RGBA_32)
                raw.push_back(c.a);
        }
    }
    return raw;
}

Bytes header(const Picture& picture, PngForm form) {
    Bytes body;
    putBigEndian(body, static_cast<uint32_t>(picture.getWidth()));
    putBigEndian(body, static_cast<uint32_t>(picture.getHeight()));
    const uint8_t colourType = form == PngForm::RGB_24 ? 2 : form == PngForm::RGBA_32 ? 6 : 3;
    // Eight bits per sample or index, then default compression, default filtering and no
    // interlacing.
    body.insert(body.end(), {8, colourType, 0, 0, 0});
    return body;
}

void putPalette(Bytes& out, const Palette& palette) {
    Bytes entries, alphas;
    for (const Rgba& c : palette.colours) {
        entries.insert(entries.end(), {c.r, c.g, c.b});
        // One alpha per palette entry, in the same order; the chunk holds all of them or is left
        // out.
        alphas.push_back(c.a);
    }
    putChunk(out, "PLTE", entries);
    if (std::any_of(alphas.begin(), alphas.end(), [](uint8_t a) { return a != 255; }))
        putChunk(out, "tRNS", alphas);
}

} // namespace

void writePng(const std::string& path, const Picture& picture, PngForm form) {
    Palette palette;
    // Must come before putPalette(), because this call is what fills the palette.
    const Bytes raw = scanlines(picture, form, palette);
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    putChunk(file, "IHDR", header(picture, form));
    if (form == PngForm::PALETTE_8)
        putPalette(file, palette);
    putChunk(file, "IDAT", zlibStored(raw));
    putChunk(file, "IEND", Bytes());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // Also catches a failed open, since writing to an unopened stream leaves it in a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}
