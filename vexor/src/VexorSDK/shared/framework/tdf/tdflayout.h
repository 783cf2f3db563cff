// Member layout tables of generated records. A table lists a record's members
// in ascending tag order with their byte offsets, so that a coder can walk a
// record without one virtual call per member. Records keep their visit
// functions; a table only ever presents the same members in the same order.
#pragma once

#include <cstdint>

namespace Vexor {

class Tdf;
class TdfVisitor;
class TdfVectorBase;
struct TdfRecordLayout;

enum TdfMemberKind : uint8_t {
    TDF_MEMBER_BOOL,
    TDF_MEMBER_INT8,
    TDF_MEMBER_UINT8,
    TDF_MEMBER_INT16,
    TDF_MEMBER_UINT16,
    TDF_MEMBER_INT32,  // enums too
    TDF_MEMBER_UINT32,
    TDF_MEMBER_INT64,
    TDF_MEMBER_UINT64,
    TDF_MEMBER_STRING,       // a TdfString<N>
    TDF_MEMBER_RECORD,       // a record with a table of its own
    TDF_MEMBER_RECORD_LIST,  // a TdfStructVector of records with a table of their own
    // Each of these four has visitMember as well, for a coder without a short way.
    TDF_MEMBER_BITFIELD,  // a TdfBitfield (its derived class adds no data)
    TDF_MEMBER_BLOB,      // a TdfBlob
    TDF_MEMBER_LIST,      // any other list: its TdfVectorBase
    TDF_MEMBER_MAP,       // a map: its TdfMapBase
    TDF_MEMBER_OTHER,     // anything else: presented through visitMember
};

// Element access of one TdfStructVector<T>, without virtual calls.
struct TdfRecordListAccess {
    uint32_t (*size)(const TdfVectorBase& list);
    Tdf& (*element)(TdfVectorBase& list, uint32_t index);
};

// Element access of one TdfPrimitiveVector of integers, without virtual calls.
struct TdfIntegerListAccess {
    uint32_t (*size)(const TdfVectorBase& list);
    // size() elements, contiguous, in native byte order.
    const void* (*data)(const TdfVectorBase& list);
    TdfMemberKind element;  // TDF_MEMBER_INT8 .. TDF_MEMBER_UINT64
};

struct TdfMemberLayout {
    uint32_t tag;     // tag << 8, as visitors receive it
    uint32_t offset;  // of the member (its Tdf, TdfStringBase, TdfVectorBase or TdfMapBase base) in the record
    TdfMemberKind kind;
    int64_t defaultValue;     // integer kinds
    const char* defaultText;  // strings
    // Records and record lists: the (element) record's table.
    const TdfRecordLayout* nested;
    const TdfRecordListAccess* list;
    // TDF_MEMBER_BITFIELD and after: presents this one member of `record` to
    // the visitor, exactly as the record's visit function does.
    bool (*visitMember)(TdfVisitor& visitor, Tdf& rootTdf, Tdf& record);
    // A TDF_MEMBER_LIST of integers (not bool, not enum): its element access.
    const TdfIntegerListAccess* integers;
};

struct TdfRecordLayout {
    const TdfMemberLayout* members;
    uint32_t count;
    // Decoding sets every member, present or not: a record decoded again over
    // an earlier decode ends as a fresh one would (no union or variable member,
    // nor any record holding one).
    bool decodeSetsAll;
};

}  // namespace Vexor
