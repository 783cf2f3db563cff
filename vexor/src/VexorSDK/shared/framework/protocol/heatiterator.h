// Walks Heat bytes without a record and reports each element to a listener;
// HeatPrinter renders the walk as indented text. For diagnosis only: never
// run it over traffic, which may carry secrets. The walk reads only the
// buffer's unread data, nests at most 32 levels and never reports more array
// elements than bytes remain.
#pragma once

#include <cstdint>

namespace Vexor {

// A forward declaration is enough here because this header uses the class only by reference, so a
// source file that calls into the buffer has to include its full definition.
class RawBuffer;
// Listeners receive this type only as a pointer, and one that looks inside the blob needs the full
// definition too.
class TdfBlob;

class HeatIteratorListener {
public:
    virtual void onBegin() = 0;
    virtual void onEnd() = 0;
    virtual void onStructBegin(uint32_t tag) = 0;
    virtual void onStructEnd() = 0;
    virtual void onStringElement(uint32_t tag, const char* text, uint32_t size) = 0;
    virtual void onInt8Element(uint32_t tag, int8_t value) = 0;
    virtual void onUInt8Element(uint32_t tag, uint8_t value) = 0;
    virtual void onInt16Element(uint32_t tag, int16_t value) = 0;
    virtual void onUInt16Element(uint32_t tag, uint16_t value) = 0;
    virtual void onInt32Element(uint32_t tag, int32_t value) = 0;
    virtual void onUInt32Element(uint32_t tag, uint32_t value) = 0;
    virtual void onInt64Element(uint32_t tag, int64_t value) = 0;
    virtual void onUInt64Element(uint32_t tag, uint64_t value) = 0;
    // The lengths arrive as a bare pointer, so the dimension count is the only bound a listener
    // gets for reading them.
    virtual void onArrayBegin(uint32_t tag, uint32_t dimensions, const uint32_t* lengths, uint32_t elementType,
                              uint32_t elementSize) = 0;
    virtual void onArrayDimensionStart(uint32_t dimension) = 0;
    virtual void onArrayDimensionEnd() = 0;
    virtual void onArrayEnd() = 0;
    virtual void onMapBegin(uint32_t tag, uint32_t entries) = 0;
    virtual void onMapEnd() = 0;
    // No callback says whether an element is a key or a value, so a listener that cares has to
    // track the alternation between these two calls itself.
    virtual void onMapEntryBegin() = 0;
    virtual void onMapEntryEnd() = 0;
    // The blob is valid only during the call.
    virtual void onBlob(uint32_t tag, const TdfBlob* blob) = 0;
    // Being virtual, this lets a listener be deleted through a pointer to the interface.
    virtual ~HeatIteratorListener() {}
};

class HeatIterator {
public:
    // Both arguments are kept as references, not copies, so the buffer and the listener must
    // outlive the iterator.
    HeatIterator(RawBuffer& buffer, HeatIteratorListener& listener) : mBuffer(buffer), mListener(listener) {}
    void iterate();

private:
    // There is no cursor field: this and the other walking methods take a position and return one,
    // so a caller has to carry on from the returned pointer. They also pass the level along, which
    // lets one depth count cover structs, arrays and maps together.
    const uint8_t* walk(const uint8_t* position, bool nested, int32_t level);
    const uint8_t* processType(uint32_t tag, uint32_t type, uint32_t size, const uint8_t* position, int32_t level);
    const uint8_t* iterateArray(const uint8_t* position, uint32_t tag, uint32_t dimensions, int32_t level);
    const uint8_t* processArrayElements(const uint8_t* position, uint32_t tag, uint32_t dimension,
                                        uint32_t dimensions, const uint32_t* lengths, uint32_t elementType,
                                        uint32_t elementSize, int32_t level);
    const uint8_t* iterateMap(const uint8_t* position, uint32_t tag, uint32_t entries, int32_t level);
    // Unlike its neighbours this takes the position by reference and can move the caller's pointer
    // itself; its return value is the decoded number, not a position.
    uint32_t getVarsize(const uint8_t*& position) const;
    const uint8_t* readHeader(const uint8_t* position, uint32_t& tag, uint32_t& type, uint32_t& size) const;

    RawBuffer& mBuffer;
    HeatIteratorListener& mListener;
    // The constructor leaves this null and the budget at zero, so neither describes the buffer
    // until a walk has set them.
    const uint8_t* mTail = nullptr;
    uint32_t mElementBudget = 0;
};

class HeatPrinter : public HeatIteratorListener {
public:
    HeatPrinter(char* text, uint32_t size, uint32_t indent);
    // Takes a plain integer and not the enum, so a type number outside the known element types can
    // be passed as well.
    static const char* typeToString(uint32_t type);

    void onBegin() override;
    void onEnd() override;
    void onStructBegin(uint32_t tag) override;
    void onStructEnd() override;
    void onStringElement(uint32_t tag, const char* text, uint32_t size) override;
    void onInt8Element(uint32_t tag, int8_t value) override;
    void onUInt8Element(uint32_t tag, uint8_t value) override;
    void onInt16Element(uint32_t tag, int16_t value) override;
    void onUInt16Element(uint32_t tag, uint16_t value) override;
    void onInt32Element(uint32_t tag, int32_t value) override;
    void onUInt32Element(uint32_t tag, uint32_t value) override;
    void onInt64Element(uint32_t tag, int64_t value) override;
    void onUInt64Element(uint32_t tag, uint64_t value) override;
    void onArrayBegin(uint32_t tag, uint32_t dimensions, const uint32_t* lengths, uint32_t elementType,
                      uint32_t elementSize) override;
    void onArrayDimensionStart(uint32_t dimension) override;
    void onArrayDimensionEnd() override;
    void onArrayEnd() override;
    void onMapBegin(uint32_t tag, uint32_t entries) override;
    void onMapEnd() override;
    void onMapEntryBegin() override;
    void onMapEntryEnd() override;
    void onBlob(uint32_t tag, const TdfBlob* blob) override;

private:
    enum ContextKind : int32_t { CONTEXT_STRUCT = 0, CONTEXT_ARRAY = 1, CONTEXT_MAP = 2 };
    struct Context {
        int32_t kind;
        // Kept per context so that a map nested inside another map does not disturb the outer
        // one's place between key and value.
        bool keyPending;
    };
    // The attribute counts the implicit object as argument 1, which makes the format argument 2
    // and the values start at 3. GCC and Clang then check each call's values against its format.
    void piece(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void indent();
    void tagText(uint32_t tag);
    void separator();
    void heading(uint32_t tag, const char* text);
    void push(int32_t kind);
    void pop();

    // The caller owns this memory and must keep it alive while callbacks arrive; the printer has
    // no destructor that would free it.
    char* mText;
    uint32_t mSize;
    uint32_t mLength = 0;
    int32_t mIndent;
    // The size equals HeatUtil::kMaxDepth and the walk's nesting limit, so a change to one has to
    // be carried to the others.
    Context mContexts[32];
    uint32_t mDepth = 0;
};

}  // namespace Vexor
