// Prints a record as indented text, one line per member, for logs. Members a
// record marks secret are left out entirely, except blobs, which show their
// byte count only. With a line printer each
// finished line is handed over and the buffer emptied, so one line's room
// serves a dump of any length.
#pragma once

#include "VexorSDK/shared/framework/protocol/encoder.h"

namespace Vexor {

typedef void (*LinePrinter)(const char* line);

class PrintEncoder : public TdfEncoder {
public:
    PrintEncoder(RawBuffer* buffer, int32_t baseIndent);

    const char* getName() const override { return getClassName(); }
    const char* getClassName() const { return "print"; }
    uint32_t getType() const override { return 4; }
    uint32_t encodeSize() const override { return mSizeCount; }
    void setBuffer(RawBuffer* buffer) override;
    void setLinePrinter(LinePrinter linePrinter) { mLinePrinter = linePrinter; }

    bool visit(Tdf& tdf, const Tdf& referenceValue) override;
    bool visit(TdfUnion& tdf, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value,
               const TdfVectorBase& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value, const TdfMapBase& referenceValue) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, bool& value, bool, bool) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, int8_t& value, int8_t, int8_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint8_t& value, uint8_t, uint8_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, int16_t& value, int16_t, int16_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint16_t& value, uint16_t, uint16_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, int32_t& value, int32_t, int32_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint32_t& value, uint32_t, uint32_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, int64_t& value, int64_t, int64_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, uint64_t& value, uint64_t, uint64_t) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, TdfBitfield& value, const TdfBitfield&) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, TdfStringBase& value, const TdfStringBase&, const char*) override;
    bool visit(Tdf&, Tdf& parentTdf, uint32_t tag, TdfBlob& value, const TdfBlob&) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, Tdf& value, const Tdf& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfUnion& value, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value,
               const VariableTdfBase& referenceValue) override;

    bool indent();
    bool addName(uint32_t tag, const char* typeName);
    bool outputData(uint32_t tag, uint32_t allowance, const char* typeName, const char* format, ...);

private:
    enum StateKind : int32_t { STATE_RECORD = 0, STATE_LIST = 1, STATE_MAP = 2, STATE_UNION = 3 };
    struct State {
        int32_t kind;
        int32_t valuePending;
        uint32_t index;
    };

    // A piece asks for `room` bytes (at least its length + 1) whatever its
    // actual length: a tag's name and a list index ask for the room of the
    // longest text of their kind, so a dump stops at the same place for
    // every value.
    static const uint32_t kTagNameRoom = 5;
    static const uint32_t kListIndexRoom = 17;
    bool writePiece(const char* text, uint32_t room = 0);
    bool outputPreamble(uint32_t tag, const char* typeName);
    bool outputPostamble();
    void outputLine();
    bool isHidden(const Tdf& parentTdf, uint32_t tag) const;
    bool recordBody(Tdf& rootTdf, Tdf& value, bool inContainer, uint32_t tag);

    RawBuffer* mBuffer = nullptr;
    uint32_t mSizeCount = 0;
    int32_t mBaseIndent;
    bool mFull = false;
    const char* mClassName = nullptr;
    const TdfTagInfoMap* mNames = nullptr;
    State* mState = nullptr;
    int32_t mDepth = 0;
    LinePrinter mLinePrinter = nullptr;
};

}  // namespace Vexor
