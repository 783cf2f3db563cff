// Input helpers of the fuzz targets: resource text parsed into an unmanaged
// resource, and raw bytes read as a cycling run of floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "krt/streams/Streams.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"

namespace gfxfuzz {

inline bool ParseText(const std::string& text, vdl::res::CUnmanagedRes& res) {
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    return vdl::res::CTextParser::Load(&stream, res, nullptr) && res.IsLoaded();
}

// Floats from the raw bytes, cycling; 0 when there are none.
class TFloatSource {
public:
    TFloatSource(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    float Next() {
        if (mSize < 4) return 0.0f;
        float value;
        std::memcpy(&value, mData + mAt, 4);
        mAt = (mAt + 4) % (mSize - mSize % 4);
        return value;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

}  // namespace gfxfuzz
