// Big-endian IFF building blocks shared by the object reader and writer: a bounds-checked cursor
// over a chunk's bytes and an appending byte buffer.  Every number in an object file is
// big-endian; floats are IEEE 32-bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace qh::iff {

// Reads big-endian values from [data, end).  A read past the end sets `failed` and yields zero,
// so a truncated chunk is noticed once at the end of its parse instead of at every read.
struct Cursor {
    const unsigned char *data = nullptr;
    const unsigned char *end = nullptr;
    bool failed = false;

    size_t left() const { return static_cast<size_t>(end - data); }
    bool atEnd() const { return data >= end; }

    bool need(size_t n) {
        if (failed || left() < n) {
            failed = true;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return *data++;
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = static_cast<uint16_t>((data[0] << 8) | data[1]);
        data += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                     (uint32_t(data[2]) << 8) | uint32_t(data[3]);
        data += 4;
        return v;
    }
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // A variable-length index: two bytes below 0xFF00, otherwise four with 0xFF on top.
    uint32_t vx() {
        if (!need(1)) return 0;
        if (data[0] == 0xFF) return u32() & 0x00FFFFFFu;
        return u16();
    }
    // A zero-terminated string padded to an even length (terminator included).
    std::string paddedString() {
        const unsigned char *start = data;
        while (data < end && *data != 0) ++data;
        if (data >= end) {
            failed = true;
            return std::string();
        }
        std::string s(reinterpret_cast<const char *>(start), static_cast<size_t>(data - start));
        ++data;  // the terminator
        if ((data - start) & 1) {
            if (data < end) ++data;  // the pad byte; a missing last pad is tolerated
        }
        return s;
    }
    void skip(size_t n) {
        if (!need(n)) return;
        data += n;
    }
};

// Appends big-endian values.
struct Buffer {
    std::string bytes;

    void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void tag(const char *t) { bytes.append(t, 4); }
    // The caller checks that `index` fits in 24 bits.
    void vx(uint32_t index) {
        if (index < 0xFF00u)
            u16(static_cast<uint16_t>(index));
        else
            u32(0xFF000000u | index);
    }
    void paddedString(const std::string &s) {
        bytes.append(s);
        u8(0);
        if (bytes.size() & 1) u8(0);
    }
    // Starts a chunk with a 32-bit size, returned as the position to patch by `endChunk`.
    size_t beginChunk(const char *t) {
        tag(t);
        size_t at = bytes.size();
        u32(0);
        return at;
    }
    // Patches the chunk's size and pads its data to an even length.
    void endChunk(size_t at) {
        uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
        if (size & 1) u8(0);
    }
    // A sub-chunk of a SURF chunk: tag and a 16-bit size.
    size_t beginSubChunk(const char *t) {
        tag(t);
        size_t at = bytes.size();
        u16(0);
        return at;
    }
    void endSubChunk(size_t at) {
        uint16_t size = static_cast<uint16_t>(bytes.size() - at - 2);
        bytes[at] = static_cast<char>(size >> 8);
        bytes[at + 1] = static_cast<char>(size & 0xFF);
        if (size & 1) u8(0);
    }
};

}  // namespace qh::iff
