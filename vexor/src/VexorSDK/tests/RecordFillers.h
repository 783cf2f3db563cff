// Visitors that fill a record tree away from its defaults and that check
// where a copy's texts lie, for the tests that walk whole registries.
#pragma once

#include "RecordingVisitor.h"

#include "VexorSDK/shared/framework/tdf/tdfcopier.h"

#include <string>

namespace VexorTest {

// Sets every member of a record tree to a value of its own, away from its
// default: two elements per list and map (the second takes the shorter list
// form), a union alternative, a variable record, texts long enough for a
// two-byte size where the capacity allows.
class FillingVisitor : public VexorTest::RecordingVisitor {
public:
    bool visit(Vexor::Tdf& root, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfVectorBase& value, const Vexor::TdfVectorBase&) override {
        value.initVector(mDepth < 3 ? 2 : 0);
        ++mDepth;
        value.visitMembers(*this, root, parent, tag, value);
        --mDepth;
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfMapBase& value, const Vexor::TdfMapBase&) override {
        value.initMap(mDepth < 3 ? 2 : 0);
        ++mDepth;
        value.visitMembers(*this, root, parent, tag, value);
        --mDepth;
        value.sortMap();
        return true;
    }
#define VEXOR_FILL_PLAIN(Type)                                                       \
    bool visit(Vexor::Tdf&, Vexor::Tdf&, uint32_t, Type& value, Type, Type defaultValue) override { \
        value = static_cast<Type>(next() * 0x01010101010101ull + 0x8000000000000000ull);          \
        if (value == defaultValue)                                                   \
            value = static_cast<Type>(value + 1);                                    \
        return true;                                                                 \
    }
    VEXOR_FILL_PLAIN(int8_t)
    VEXOR_FILL_PLAIN(uint8_t)
    VEXOR_FILL_PLAIN(int16_t)
    VEXOR_FILL_PLAIN(uint16_t)
    VEXOR_FILL_PLAIN(int32_t)
    VEXOR_FILL_PLAIN(uint32_t)
    VEXOR_FILL_PLAIN(int64_t)
    VEXOR_FILL_PLAIN(uint64_t)
#undef VEXOR_FILL_PLAIN
    bool visit(Vexor::Tdf&, Vexor::Tdf&, uint32_t, bool& value, bool, bool defaultValue) override {
        value = !defaultValue;
        return true;
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf&, uint32_t, Vexor::TdfBitfield& value, const Vexor::TdfBitfield&) override {
        value.setBits(0x80000001u | next());
        return true;
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf&, uint32_t, Vexor::TdfStringBase& value, const Vexor::TdfStringBase&, const char*) override {
        uint32_t number = next();
        std::string text = "m" + std::to_string(number);
        if (value.getMaxLength() > 200)
            text += std::string(150, static_cast<char>('a' + number % 26));
        value.set(text.c_str());
        return true;
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf&, uint32_t, Vexor::TdfBlob& value, const Vexor::TdfBlob&) override {
        uint32_t number = next();
        if (value.resize(3, false)) {
            for (uint32_t i = 0; i < 3; ++i)
                value.getData()[i] = static_cast<uint8_t>(number + i);
            value.setCount(3);
        }
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf&, uint32_t, Vexor::Tdf& value, const Vexor::Tdf&) override {
        ++mDepth;
        value.visit(*this, root, value);
        --mDepth;
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf&, uint32_t, Vexor::TdfUnion& value, const Vexor::TdfUnion&) override {
        // Alternatives in turn; a union with fewer takes its first.
        value.switchActiveMember(next() % 3);
        if (value.getActiveMemberIndex() == Vexor::TdfUnion::INVALID_MEMBER_INDEX)
            value.switchActiveMember(0);
        ++mDepth;
        value.visit(*this, root, value);
        --mDepth;
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf& parent, uint32_t, Vexor::VariableTdfBase& value, const Vexor::VariableTdfBase&) override {
        if (mDepth < 3 && value.createTdf(parent) && value.get()) {
            ++mDepth;
            value.get()->visit(*this, root, *value.get());
            --mDepth;
        }
        return true;
    }
    using VexorTest::RecordingVisitor::visit;

private:
    uint32_t next() { return ++mCounter; }
    uint32_t mCounter = 0;
    int mDepth = 0;
};

// Checks that every string of a record tree lies in one text area.
class TextPlacement : public Vexor::TdfCopier {
public:
    TextPlacement(const char* begin, const char* end) : Vexor::TdfCopier(true), mBegin(begin), mEnd(end) {}
    bool visit(Vexor::Tdf& root, Vexor::Tdf&, uint32_t, Vexor::Tdf& value, const Vexor::Tdf&) override {
        value.visit(*this, root);
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf&, uint32_t, Vexor::TdfUnion& value, const Vexor::TdfUnion&) override {
        value.visit(*this, root);
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfVectorBase& value, const Vexor::TdfVectorBase&) override {
        value.visitMembers(*this, root, parent, tag, value);
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfMapBase& value, const Vexor::TdfMapBase&) override {
        value.visitMembers(*this, root, parent, tag, value);
        return true;
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf&, uint32_t, Vexor::TdfStringBase& value, const Vexor::TdfStringBase&, const char*) override {
        ++mStrings;
        if (value.c_str() < mBegin || value.c_str() >= mEnd || value.isOwned())
            ++mOutside;
        return true;
    }
    using Vexor::TdfCopier::visit;
    int mStrings = 0;
    int mOutside = 0;

private:
    const char* mBegin;
    const char* mEnd;
};

}  // namespace VexorTest
