// Writes a record in the Heat encoding: one element per member in tag order,
// container headers written lazily before their first element. A write that
// the buffer cannot take, a nesting beyond 32 frames or a size beyond
// 0x1FFFFF counts one error; the root visit then returns false.
#pragma once

#include "VexorSDK/shared/framework/protocol/encoder.h"
#include "VexorSDK/shared/framework/protocol/heatutil.h"

namespace Vexor {

struct TdfIntegerListAccess;
struct TdfMemberLayout;

class HeatEncoder : public TdfEncoder {
public:
    explicit HeatEncoder(RawBuffer* buffer = nullptr) { setBuffer(buffer); }

    const char* getName() const override { return "heat"; }
    const char* getClassName() const { return "heat"; }
    uint32_t getType() const override { return 0; }
    uint32_t encodeSize() const override { return mEncodeSize; }
    void setBuffer(RawBuffer* buffer) override;
    // Records with a member table are walked through it unless this is set
    // false; both ways write the same bytes.
    void setUseMemberLayouts(bool use) { mUseMemberLayouts = use; }

    bool visit(Tdf& tdf, const Tdf& referenceValue) override;
    bool visit(TdfUnion& tdf, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfVectorBase& value,
               const TdfVectorBase& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfMapBase& value, const TdfMapBase& referenceValue) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, bool& value, bool, bool) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int8_t& value, int8_t, int8_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint8_t& value, uint8_t, uint8_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int16_t& value, int16_t, int16_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint16_t& value, uint16_t, uint16_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int32_t& value, int32_t, int32_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint32_t& value, uint32_t, uint32_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, int64_t& value, int64_t, int64_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, uint64_t& value, uint64_t, uint64_t) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, TdfBitfield& value, const TdfBitfield&) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, TdfStringBase& value, const TdfStringBase&, const char*) override;
    bool visit(Tdf&, Tdf&, uint32_t tag, TdfBlob& value, const TdfBlob&) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, Tdf& value, const Tdf& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, TdfUnion& value, const TdfUnion& referenceValue) override;
    bool visit(Tdf& rootTdf, Tdf& parentTdf, uint32_t tag, VariableTdfBase& value,
               const VariableTdfBase& referenceValue) override;

private:
    enum FrameKind : int32_t { FRAME_RECORD = 0, FRAME_LIST = 1, FRAME_MAP = 2, FRAME_UNION = 3 };
    struct Frame {
        int32_t kind;
        bool firstTypeWritten;
        bool secondTypeWritten;
        bool headerPending;
        uint32_t count;
        uint32_t tag;
        uint32_t dimensions[3];
    };

    bool putBytes(const uint8_t* bytes, uint32_t count);
    bool putHeader(uint32_t tag, uint8_t type, uint32_t size);
    bool putTypeAndSize(uint8_t type, uint32_t size, bool force);
    bool putVarsize(uint32_t value);
    // Tag, type and size of a record or union member into out; its length (4 to 7).
    static uint32_t headerBytes(uint32_t tag, uint8_t type, uint32_t size, uint8_t* out);
    bool handleDeferredEncode();
    // Header or type byte of one element; false when nothing more may be written.
    bool beginElement(uint32_t tag, uint8_t type, uint32_t size);
    bool pushStack(int32_t kind, uint32_t tag);
    void popStack();
    // One integer element of Width bytes (1, 2, 4 or 8).
    template <uint32_t Width>
    bool writeInteger(uint32_t tag, uint8_t type, uint64_t value);
    // Header (or list type byte and size) of one element into out; its length, or -1.
    int32_t elementPrefix(uint32_t tag, uint8_t type, uint32_t size, uint8_t* out);
    // One element, prefix and payload, in a single write.
    bool putElement(uint32_t tag, uint8_t type, uint32_t size, const uint8_t* payload, uint32_t payloadSize);
    // A blob element; over the size limit it writes nothing and counts an error.
    bool encodeBlob(uint32_t tag, const TdfBlob& blob);

    bool writeString(uint32_t tag, TdfStringBase& value);
    template <uint32_t Width>
    void writeMemberInteger(uint32_t tag, uint8_t type, uint64_t value);
    void writeMemberString(uint32_t tag, const char* text);
    // A nested record or list element: header, members, terminator. Without a
    // layout the record presents itself through visit.
    bool encodeRecord(uint32_t tag, Tdf& rootTdf, Tdf& value, const TdfRecordLayout* layout);
    // records: the list member's table row when its elements are walked through their layouts.
    bool encodeList(uint32_t tag, Tdf& rootTdf, Tdf& parentTdf, TdfVectorBase& value, const TdfMemberLayout* records);
    void encodeMembers(const TdfRecordLayout& layout, Tdf& rootTdf, Tdf& record);
    // A list of integers of a record frame in one write; false, having written
    // nothing, where it must go the visit way (which then counts any error).
    bool encodeIntegerList(uint32_t tag, const TdfIntegerListAccess& access, const TdfVectorBase& list);
    const TdfRecordLayout* layoutOf(const Tdf& record) const {
        return mUseMemberLayouts ? record.getMemberLayout() : nullptr;
    }

    RawBuffer* mBuffer = nullptr;
    bool mUseMemberLayouts = true;
    uint32_t mEncodeSize = 0;
    Frame mStack[HeatUtil::kMaxDepth];
    int32_t mDepth = 0;
};

}  // namespace Vexor
