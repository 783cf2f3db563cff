// Helpers of the package tests: a byte builder for hand-made headers (its
// checksum from zlib, not from the engine) and small file utilities.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace paktest {

inline std::string FixtureDir() {
    return std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/pak/";
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file. Removing it first avoids the forced write-back some file
// systems do when a file is truncated and rewritten.
inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good();
}

inline uint32_t ZlibCRC(const uint8_t* data, size_t size) {
    return uint32_t(crc32(0L, data, uInt(size)));
}

// Little-endian header bytes.
class Bytes {
public:
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) mBytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) mBytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& Raw(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + size);
        return *this;
    }
    // Identifier: length, text, zero byte, zero padding to a multiple of 4.
    Bytes& Id(const std::string& text) {
        U32(uint32_t(text.size()));
        Raw(text.data(), text.size());
        const size_t padded = (text.size() + 1 + 3) / 4 * 4;
        mBytes.resize(mBytes.size() + padded - text.size(), 0);
        return *this;
    }
    Bytes& Digest(uint8_t fill) {
        mBytes.resize(mBytes.size() + 16, fill);
        return *this;
    }
    // The bytes followed by their CRC-32.
    std::vector<uint8_t> WithCRC() const {
        std::vector<uint8_t> out = mBytes;
        const uint32_t crc = ZlibCRC(out.data(), out.size());
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(crc >> (8 * i)));
        return out;
    }
    const std::vector<uint8_t>& Get() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

// Magic, size limit 0, no data files, holes or entries.
inline Bytes EmptyTable() {
    Bytes b;
    b.U32(0x50414B38).U32(0).U32(0).U32(0).U32(0);
    return b;
}

}  // namespace paktest
