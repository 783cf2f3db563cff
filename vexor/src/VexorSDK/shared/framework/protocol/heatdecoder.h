// Reads a Heat payload into the record that drives it. Unknown elements are
// skipped, absent members take their defaults, and every read stays inside
// the payload: counts and lengths above the bytes left are refused, skipping
// is bounded to 32 levels, and nothing is allocated for more elements than
// the payload could hold.
#pragma once

#include "VexorSDK/shared/framework/protocol/encoder.h"
#include "VexorSDK/shared/framework/protocol/heatutil.h"

namespace Vexor {

struct TdfMemberLayout;

class HeatDecoder : public TdfDecoder {
public:
    // With a string buffer, all texts of the root go into one table of
    // stringBufferSize bytes (0: each string sets its own, cut to capacity);
    // without one, terminated texts are referred to in the payload, which must
    // then outlive the record.
    HeatDecoder(RawBuffer* buffer, bool useStringBuffer, uint32_t stringBufferSize);

    const char* getName() const override { return "heat"; }
    const char* getClassName() const { return "heat"; }
    uint32_t getType() const override { return 0; }
    void setBuffer(RawBuffer* buffer) override;
    // Records with a member table are walked through it unless this is set
    // false; both ways read the same.
    void setUseMemberLayouts(bool use) { mUseMemberLayouts = use; }

    bool visit(Tdf& tdf, const Tdf& referenceValue) override;
    bool visit(TdfUnion& tdf, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value,
               const TdfVectorBase& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value, const TdfMapBase& referenceValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, TdfStringBase& value, const TdfStringBase&, const char* defaultValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, Tdf& value, const Tdf& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfUnion& value, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value,
               const VariableTdfBase& referenceValue) override;

private:
    enum FrameKind : int32_t { FRAME_RECORD = 0, FRAME_LIST = 1, FRAME_MAP = 2, FRAME_UNION = 3 };
    struct Frame {
        int32_t kind;
        uint32_t tag;
        bool missing;
        bool memberRead;
        bool typeByteRead;
        uint8_t typeByte;
        uint32_t remaining;
        bool keyTypeRead;
        bool valueTypeRead;
        uint8_t keyType;
        uint8_t valueType;
        bool keyNext;
        uint32_t entriesLeft;
    };

    uint32_t bytesLeft() const { return mDataSize - mPosition; }
    bool readVarsize(uint32_t& value);
    bool getHeader(uint32_t tag, uint8_t type, uint32_t& size);
    // getHeader with the common case inline: the next element of a record is
    // the member asked for, its size in the type byte.
    inline bool findHeader(uint32_t tag, uint8_t type, uint32_t& size);
    bool getListElement(Frame& frame, uint8_t type, uint32_t& size);
    bool getMapElement(Frame& frame, uint8_t type, uint32_t& size);
    bool skipElement(int32_t level);
    bool skipPayload(uint8_t type, uint32_t size, int32_t level);
    bool skipListElement(uint8_t typeByte, int32_t level);
    bool getTerminator();
    bool pushStack(int32_t kind, uint32_t tag);
    void popStack() { --mDepth; }
    // Refuses a wire count that the bytes left cannot hold: decoding ends.
    bool acceptCount(uint32_t count, uint32_t bytesPerElement);
    // An element's size runs past the data (or its varsize is cut off):
    // decoding ends, false. A string or blob length, a list's dimension count
    // or a map's entry count the bytes cannot hold refuses the record, as a
    // bad count does; a cut-off integer or record only ends the data.
    bool refuseSize(uint8_t type);
    template <typename T>
    void readInteger(uint32_t tag, uint8_t type, T& value, T defaultValue);

    void readString(uint32_t tag, TdfStringBase& value, const char* defaultValue);
    // A nested record or list element; without a layout the record presents
    // itself through visit.
    bool decodeRecord(uint32_t tag, Tdf& rootTdf, Tdf& value, const TdfRecordLayout* layout);
    // records: the list member's table row when its elements are walked through their layouts.
    bool decodeList(uint32_t tag, Tdf& rootTdf, Tdf& parentTdf, TdfVectorBase& value, const TdfMemberLayout* records);
    void decodeMembers(const TdfRecordLayout& layout, Tdf& rootTdf, Tdf& record);
    const TdfRecordLayout* layoutOf(const Tdf& record) const {
        return mUseMemberLayouts ? record.getMemberLayout() : nullptr;
    }

    RawBuffer* mBuffer = nullptr;
    bool mUseMemberLayouts = true;
    const uint8_t* mCurrentElement = nullptr;
    const uint8_t* mData = nullptr;
    uint32_t mPosition = 0;
    uint32_t mDataSize = 0;
    Frame mStack[HeatUtil::kMaxDepth];
    int32_t mDepth = 0;
    uint32_t mStringBufferSize;
    char* mStringBufferPosition = nullptr;
    char* mStringBufferEnd = nullptr;
    bool mUseStringBuffer;
    // The root's text table was replaced: nothing may keep pointing into the old one.
    bool mTableReplaced = false;
};

}  // namespace Vexor
