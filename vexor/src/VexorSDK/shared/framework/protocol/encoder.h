// Encoder and decoder bases: a visitor over a record plus the buffer it
// writes into or reads from. Encoders and decoders never stop the program:
// they count what fails and their entry point returns false.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdf.h"

namespace Vexor {

class RawBuffer;

class Encoder {
public:
    virtual ~Encoder() {}
    virtual const char* getName() const = 0;
    virtual uint32_t getType() const = 0;
};

class TdfEncoder : public Encoder, public TdfVisitor {
public:
    virtual uint32_t encodeSize() const = 0;
    virtual void setBuffer(RawBuffer* buffer) = 0;
    // False for a missing record (nothing written) or when any write failed.
    bool encode(RawBuffer* buffer, const Tdf* tdf);
    // Failures of the last encode; kept after it returns.
    int32_t getErrorCount() const { return mErrorCount; }

protected:
    int32_t mErrorCount = 0;
};

class Decoder {
public:
    virtual ~Decoder() {}
    virtual const char* getName() const = 0;
    virtual uint32_t getType() const = 0;
};

class TdfDecoder : public Decoder, public TdfVisitor {
public:
    virtual void setBuffer(RawBuffer* buffer) = 0;
    bool decode(RawBuffer* buffer, Tdf* tdf);
    int32_t getErrorCount() const { return mErrorCount; }

protected:
    int32_t mErrorCount = 0;
};

}  // namespace Vexor
