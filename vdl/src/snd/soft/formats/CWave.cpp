/*
 * Parses a WAVE stream from front to back without seeking and gathers its samples in one heap
 * buffer. Load checks the file header and the format chunk, then walks the remaining chunks,
 * joining the contents of all data chunks and skipping the others. The object's fields are filled
 * only after the last chunk, so a refused file leaves the object as End left it.
 */
#include "snd/CWave.h"

#include <cstring>

#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"

namespace vdl {
namespace snd {

namespace {

constexpr uint32_t kPieceBytes = 16384;
// The largest total that mByteCount, a 32-bit field, can hold.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu;

// Built byte by byte, so neither the host's byte order nor alignment matters: 44 AC 00 00 gives
// 44100.
uint32_t ReadLE32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t ReadLE16(const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }

// Reads until `length` bytes arrived or the stream ends; returns the count.
uint32_t ReadFully(krt::IInputStream* stream, void* data, uint32_t length) {
    uint8_t* cursor = static_cast<uint8_t*>(data);
    uint32_t total = 0;
    while (total < length) {
        const unsigned got = stream->Read(cursor + total, length - total);
        // A stream may deliver less than was asked, hence the loop. A count above the request is
        // treated as the end, because adding it would move the cursor past the buffer.
        if (got == 0 || got > length - total) {
            break;
        }
        total += got;
    }
    return total;
}

enum class EHeader { eOk, eEnd, eShort };

// A chunk header after the format chunk: zero pad bytes are skipped, the
// first non-zero byte starts the id. eEnd when no byte came at all.
EHeader ReadChunkHeader(krt::IInputStream* stream, uint8_t id[4], uint32_t& size) {
    uint8_t first = 0;
    do {
        if (ReadFully(stream, &first, 1) != 1) {
            return EHeader::eEnd;
        }
    } while (first == 0);
    // Three more id bytes and the four bytes of the size.
    uint8_t rest[7];
    if (ReadFully(stream, rest, 7) != 7) {
        return EHeader::eShort;
    }
    id[0] = first;
    std::memcpy(id + 1, rest, 3);
    size = ReadLE32(rest + 3);
    return EHeader::eOk;
}

// Skips `size` bytes in bounded pieces; a stream that ends early is no error.
void SkipBytes(krt::IInputStream* stream, uint32_t size) {
    uint8_t piece[4096];
    while (size > 0) {
        const uint32_t want = size < sizeof piece ? size : uint32_t(sizeof piece);
        const uint32_t got = ReadFully(stream, piece, want);
        if (got != want) {
            return;
        }
        size -= got;
    }
}

}  // namespace

void CWave::End() {
    if (mSamples != nullptr) {
        krt::mem::Free(mSamples);
    }
    Reset();
}

bool CWave::Load(krt::IInputStream* stream) {
    // Old samples go first, so a failed reload does not leave the previous sound behind.
    End();
    if (stream == nullptr) {
        return false;
    }
    uint8_t riff[12];
    if (ReadFully(stream, riff, 12) != 12 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return false;
    }
    // Eight bytes of chunk header and the 16 bytes that every accepted format has, which puts the
    // tag at offset 8 and the sample depth at 22.
    uint8_t format[24];
    if (ReadFully(stream, format, 24) != 24 || std::memcmp(format, "fmt", 3) != 0) {
        return false;
    }
    const uint32_t formatSize = ReadLE32(format + 4);
    const uint16_t tag = ReadLE16(format + 8);
    const uint16_t channels = ReadLE16(format + 10);
    const uint32_t rate = ReadLE32(format + 12);
    const uint16_t bits = ReadLE16(format + 22);
    // Tag 1 is plain PCM.
    if ((formatSize != 16 && formatSize != 18 && formatSize != 40) || tag != 1) {
        return false;
    }
    // Only the depths the mixer plays, at least one channel (the frame count
    // divides by channels x bits) and a rate (the duration divides by it).
    if ((bits != 8 && bits != 16) || channels == 0 || rate == 0) {
        return false;
    }
    if (formatSize > 16) {
        // The accepted sizes leave 0, 2 or 24 extra bytes, so this buffer is large enough.
        // Accepting another size means resizing it.
        uint8_t extension[24];
        const uint32_t extra = formatSize - 16;
        if (ReadFully(stream, extension, extra) != extra) {
            return false;
        }
    }

    uint8_t id[4];
    uint32_t size = 0;
    // At least one chunk must follow the format. If none of them is a data chunk, the file still
    // loads, with no samples and a byte count of 0.
    if (ReadChunkHeader(stream, id, size) != EHeader::eOk) {
        return false;
    }
    uint8_t* data = nullptr;
    uint64_t dataBytes = 0;
    uint64_t capacity = 0;
    bool failed = false;
    for (;;) {
        failed = false;
        if (std::memcmp(id, "data", 4) == 0) {
            // The buffer grows only by bytes already read, so a size field
            // that lies costs no memory.
            uint8_t piece[kPieceBytes];
            uint32_t left = size;
            while (left > 0 && !failed) {
                const uint32_t want = left < kPieceBytes ? left : kPieceBytes;
                const uint32_t got = ReadFully(stream, piece, want);
                if (got == 0) {
                    failed = true;
                    break;
                }
                // The sum is 64-bit and cannot wrap. The test comes before growing, so the cast to
                // 32 bits below loses nothing.
                if (dataBytes + got > kMaxDataBytes) {
                    failed = true;
                    break;
                }
                if (dataBytes + got > capacity) {
                    // Doubling keeps the number of reallocations low: full pieces of 16384 bytes
                    // take the capacity to 16384, 32768, then 65536.
                    uint64_t grown = capacity * 2 > dataBytes + got ? capacity * 2 : dataBytes + got;
                    if (grown > kMaxDataBytes) grown = kMaxDataBytes;
                    void* bigger = krt::mem::Realloc(data, uint32_t(grown), krt::mem::POOL_DEFAULT);
                    // The old pointer stays in data until the call has succeeded, so the failure
                    // path can still free it.
                    if (bigger == nullptr) {
                        failed = true;
                        break;
                    }
                    data = static_cast<uint8_t*>(bigger);
                    capacity = grown;
                }
                std::memcpy(data + dataBytes, piece, got);
                dataBytes += got;
                left -= got;
                // A data chunk shorter than its size field refuses the file.
                if (got != want) {
                    failed = true;
                }
            }
            // Frees the bytes of earlier data chunks too, so both failure exits below have nothing
            // left to release.
            if (failed && data != nullptr) {
                krt::mem::Free(data);
                data = nullptr;
                dataBytes = 0;
                capacity = 0;
            }
        } else {
            SkipBytes(stream, size);
        }
        if (ReadChunkHeader(stream, id, size) != EHeader::eOk) {
            break;
        }
        if (failed) {
            return false;
        }
    }
    if (failed) {
        return false;
    }
    // The object owns the buffer from here on, and End frees it.
    mSamples = data;
    mByteCount = uint32_t(dataBytes);
    mStereo = channels == 2;
    mSampleRate = rate;
    mBitsPerSample = bits;
    // 176400 bytes of 16-bit stereo give 176400 x 8 / 32 = 44100 frames. The division drops an
    // incomplete last frame, so the frames never reach past the bytes.
    mFrameCount = uint32_t(dataBytes * 8u / (uint64_t(channels) * bits));
    return true;
}

}  // namespace snd
}  // namespace vdl
