// A visitor that notes every member call of a record tree: the parent, the
// tag word and whether a plain member holds the default the visit hands along.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdf.h"
#include "VexorSDK/shared/framework/tdf/tdfblob.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/shared/framework/tdf/tdfvariable.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace VexorTest {

// Records, per parent, each member call: its tag word and whether a plain
// member's value equals the default handed along. Nested records and unions
// are walked so their members are checked too.
class RecordingVisitor : public Vexor::TdfVisitor {
public:
    // One entry per member call. Only plain members and strings have equalsDefault worked out;
    // lists, maps, bit fields, blobs, variables, nested records and unions put true there whatever
    // they hold.
    struct Call {
        // A borrowed pointer that serves as the identity of the record holding the member, so it
        // may be followed only while the visited tree is alive.
        const Vexor::Tdf* parent;
        uint32_t tagWord;
        bool equalsDefault;
    };
    std::vector<Call> calls;

    // The way in for a whole record: the record walks its own members and hands them back to this
    // visitor, with itself as the root.
    bool visit(Vexor::Tdf& tdf, const Vexor::Tdf& reference) override {
        tdf.visit(*this, tdf, reference);
        return true;
    }
    bool visit(Vexor::TdfUnion& tdf, const Vexor::TdfUnion& reference) override {
        tdf.visit(*this, tdf, reference);
        return true;
    }
    // Lists and maps are noted as one member and not entered, so their elements leave no entries
    // of their own.
    bool visit(Vexor::Tdf&, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfVectorBase&, const Vexor::TdfVectorBase&) override {
        return note(parent, tag, true);
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfMapBase&, const Vexor::TdfMapBase&) override {
        return note(parent, tag, true);
    }
// The unnamed Type parameter is the reference value, and it plays no part: a member of 5 with
// default 0 is noted as false even when the reference is 5 too.
#define VEXOR_RECORD_PLAIN(Type)                                                                    \
    bool visit(Vexor::Tdf&, Vexor::Tdf& parent, uint32_t tag, Type& value, Type, Type defaultValue) override {    \
        return note(parent, tag, value == defaultValue);                                            \
    }
    VEXOR_RECORD_PLAIN(bool)
    VEXOR_RECORD_PLAIN(int8_t)
    VEXOR_RECORD_PLAIN(uint8_t)
    VEXOR_RECORD_PLAIN(int16_t)
    VEXOR_RECORD_PLAIN(uint16_t)
    VEXOR_RECORD_PLAIN(int32_t)
    VEXOR_RECORD_PLAIN(uint32_t)
    VEXOR_RECORD_PLAIN(int64_t)
    VEXOR_RECORD_PLAIN(uint64_t)
#undef VEXOR_RECORD_PLAIN
    bool visit(Vexor::Tdf&, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfBitfield&, const Vexor::TdfBitfield&) override {
        return note(parent, tag, true);
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfStringBase& value, const Vexor::TdfStringBase&,
               const char* defaultValue) override {
        // Compares text and case exactly. Both pointers go straight to strcmp, so neither may be
        // null.
        return note(parent, tag, std::strcmp(value.c_str(), defaultValue) == 0);
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfBlob&, const Vexor::TdfBlob&) override { return note(parent, tag, true); }
    // The member itself is noted before its content is walked, so in calls a nested record stands
    // ahead of its own members. The outer root is passed on unchanged.
    bool visit(Vexor::Tdf& root, Vexor::Tdf& parent, uint32_t tag, Vexor::Tdf& value, const Vexor::Tdf& reference) override {
        note(parent, tag, true);
        value.visit(*this, root, reference);
        return true;
    }
    bool visit(Vexor::Tdf& root, Vexor::Tdf& parent, uint32_t tag, Vexor::TdfUnion& value, const Vexor::TdfUnion& reference) override {
        note(parent, tag, true);
        value.visit(*this, root, reference);
        return true;
    }
    bool visit(Vexor::Tdf&, Vexor::Tdf& parent, uint32_t tag, Vexor::VariableTdfBase&, const Vexor::VariableTdfBase&) override {
        return note(parent, tag, true);
    }

private:
    // The shared end of the member overloads. Entries are appended in visit order, and the
    // constant true becomes the result of the visit.
    bool note(Vexor::Tdf& parent, uint32_t tag, bool equalsDefault) {
        calls.push_back({&parent, tag, equalsDefault});
        return true;
    }
};

}  // namespace VexorTest
