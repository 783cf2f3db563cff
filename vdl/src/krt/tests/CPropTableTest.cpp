// Property tables: packed layout, raw insertion and removal, typed values,
// shared handles, append/union, name lookup, ranges and modified flags.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "dtl/CRefPtr.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTable.h"
#include "krt/ptable/PropValueTypes.h"
#include "krt/strings/CHStrMgr.h"
#include "numeric/GMat4x4.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "numeric/TQuaternion.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::CPropDef;
using vdl::CPropRange;
using vdl::CPropTable;
using vdl::CPropTableConst;
using vdl::CPropTypeBuilder;
using vdl::PropDefOf;
using vdl::PropPointerDefOf;
using vdl::ptable_raw;
using NString = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// Shared failure result: Insert, Add, Find and FindNext all give this value in place of an index
// when they refuse or find nothing.
constexpr uint32_t kInvalid = CPropTableConst::INVALID_PROPERTY;

// Each test runs against a freshly started property registry, and the fixture doubles as a leak
// check on interned strings. A test body's locals end before TearDown, so a table, name or string
// kept alive longer, for example in a static, would make the count differ.
class CPropTableTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        // The baseline is read after the registry has started, so the count after PropRegistryEnd
        // has to return to this state and not to the one before the start.
        mItems = vdl::krt::CHStrMgr::Holder().CountItems();
    }
    void TearDown() override {
        // The registry must end before the count is compared, because the names of the definitions
        // a test made belong to it until then.
        vdl::krt::PropRegistryEnd();
        EXPECT_EQ(vdl::krt::CHStrMgr::Holder().CountItems(), mItems)
            << "tables and the registry release every name and string value";
    }
    // Fresh table with the given ints under ids made from their names.
    static CPropTable IntTable(const std::vector<const char*>& names) {
        // Each value is the position in the list: {"a", "b", "c"} gives a=0, b=1, c=2. A repeated
        // name adds another entry under the same id, which the search tests rely on.
        CPropTable table;
        int value = 0;
        for (const char* name : names) {
            table.Add(PropDefOf<int>(name), value++);
        }
        return table;
    }
    uint32_t mItems = 0;
};

// Reads a u32/float at a byte offset of the block.
template <class T>
T BlockAt(const CPropTableConst& table, uint32_t offset) {
    // The offset counts from the start of the block, so it includes the entries. memcpy is used
    // because a value in the packed block need not be aligned for T.
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(table.GetTable()->get_block()) + offset,
                sizeof value);
    return value;
}

// Pins the block format: 8 bytes per entry first, then the values without gaps. Two entries take
// bytes 0 to 15, the float sits at 16 and the int at 20, 24 bytes in total.
TEST_F(CPropTableTest, FloatThenIntLayout) {
    CPropTable table;
    table.Add(PropDefOf<float>("f"), 2.5f);
    table.Add(PropDefOf<int>("i"), 42);
    const vdl::ptable& raw = *table.GetTable();
    EXPECT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw.get_value_bytes(), 8u);
    EXPECT_EQ(raw.get_capacity(), 24u) << "blocks grow to the exact size";
    // mOffset counts from the entry itself, not from the block. Entry 0 starts at byte 0 and its
    // value at 16, giving 16; entry 1 starts at byte 8 and its value at 20, giving 12.
    EXPECT_EQ(raw.entry(0).mOffset, 16u);
    EXPECT_EQ(raw.entry(1).mOffset, 12u);
    EXPECT_EQ(BlockAt<float>(table, 16), 2.5f);
    EXPECT_EQ(BlockAt<int32_t>(table, 20), 42);
    EXPECT_EQ(raw.entry(0).mModified, 1u);
    EXPECT_EQ(raw.entry(1).mModified, 1u);
    EXPECT_EQ(table.GetValue<float>(0), 2.5f);
    EXPECT_EQ(table.GetValue<int>(1), 42);
}

// Inserting in front moves both the entries and the old values, so every offset has to be
// recomputed while the old values and flags survive.
TEST_F(CPropTableTest, InsertAtFrontFlagsOnlyTheNewEntry) {
    CPropTable table;
    table.Add(PropDefOf<float>("f"), 2.5f);
    table.Add(PropDefOf<int>("i"), 42);
    // Add leaves entries flagged, so the flags are cleared first; otherwise the checks at the end
    // could not tell the new entry from the old ones.
    table.ClearAllModified();
    const double d = 0.125;
    ASSERT_EQ(table.Insert(0, PropDefOf<double>("d"), &d), 0u);
    const vdl::ptable& raw = *table.GetTable();
    // Three entries of 8 bytes plus 8 + 4 + 4 bytes of values make 40. The double starts at 24,
    // the float at 32 and the int at 36.
    EXPECT_EQ(raw.get_capacity(), 8u * 3 + 16);
    EXPECT_EQ(table.GetValue<double>(0), 0.125);
    EXPECT_EQ(table.GetValue<float>(1), 2.5f);
    EXPECT_EQ(table.GetValue<int>(2), 42);
    // Values stay in entry order, right behind the entries.
    EXPECT_EQ(static_cast<const uint8_t*>(raw.slot(0)) - static_cast<const uint8_t*>(raw.get_block()), 24);
    EXPECT_EQ(static_cast<const uint8_t*>(raw.slot(1)) - static_cast<const uint8_t*>(raw.slot(0)), 8);
    EXPECT_EQ(static_cast<const uint8_t*>(raw.slot(2)) - static_cast<const uint8_t*>(raw.slot(1)), 4);
    EXPECT_EQ(raw.entry(0).mModified, 1u) << "the written entry is flagged";
    EXPECT_EQ(raw.entry(1).mModified, 0u) << "the entry at the insert position keeps its flag";
    EXPECT_EQ(raw.entry(2).mModified, 0u);
}

// A direct value takes its own size rounded up to 4 bytes, so a bool fills 4. A pointer entry
// takes the size of a pointer whatever it points to, so double and bool pointers cost the same.
TEST_F(CPropTableTest, SlotSizes) {
    struct Case {
        CPropDef id;
        uint32_t bytes;
    };
    const Case cases[] = {
        {PropDefOf<bool>("b"), 4},
        {PropDefOf<double>("d"), 8},
        {PropDefOf<NString>("s"), sizeof(void*)},
        {PropPointerDefOf<double>("pd"), sizeof(void*)},
        {PropPointerDefOf<bool>("pb"), sizeof(void*)},
        {CPropDef(), 0},
    };
    // Each definition is also inserted alone, so the static size rule and the bytes a table really
    // accounts for have to agree. The empty definition is accepted at this raw level with a slot
    // of 0 bytes, although CPropTable::Add refuses it.
    for (const Case& c : cases) {
        EXPECT_EQ(ptable_raw::get_slot_size(c.id), c.bytes);
        vdl::ptable table;
        ASSERT_EQ(table.insert(0, &c.id, 1), 0u);
        EXPECT_EQ(table.get_value_bytes(), c.bytes);
        EXPECT_EQ(table.get_total_size(0u, 1u), c.bytes);
    }
}

// Removal takes a half-open span, first to end. An empty span (1, 1) and a reversed one (2, 1)
// both leave the table as it is.
TEST_F(CPropTableTest, RemoveEdgesAndCompaction) {
    CPropTable table = IntTable({"a", "b", "c"});
    vdl::ptable& raw = *table.GetTable();
    raw.remove(1, 1);
    EXPECT_EQ(raw.size(), 3u);
    raw.remove(2, 1);
    EXPECT_EQ(raw.size(), 3u);
    // Takes out only entry 1, so "c" with its value 2 moves down to index 1.
    table.Remove(1, 2);
    EXPECT_EQ(table.GetValue<int>(0), 0);
    EXPECT_EQ(table.GetValue<int>(1), 2);
    // Three int entries took 3 * (8 + 4) = 36 bytes. Only compact_memory gives the spare bytes
    // back, leaving 2 * 12 = 24.
    EXPECT_EQ(raw.get_capacity(), 36u) << "removal keeps the capacity";
    raw.compact_memory();
    EXPECT_EQ(raw.get_capacity(), 24u);
    // An end beyond the size is cut to the size, so this empties the table. Compacting an empty
    // table then frees the block altogether instead of keeping one of zero bytes.
    table.Remove(0, 100);
    raw.compact_memory();
    EXPECT_EQ(raw.get_block(), nullptr);
    EXPECT_EQ(raw.get_capacity(), 0u);
}

// The highest valid insert position is the size itself, which appends. With one entry, position 3
// would leave a gap, so the call reports once and changes nothing.
TEST_F(CPropTableTest, InsertPastTheEndIsRefused) {
    vdltest::NotifyCapture capture;
    CPropTable table = IntTable({"a"});
    const int v = 5;
    EXPECT_EQ(table.Insert(3, PropDefOf<int>("x"), &v), kInvalid);
    EXPECT_EQ(table.GetSize(), 1u);
    EXPECT_EQ(capture.Count(), 1u);
}

// Random insertions and removals of mixed value kinds against a plain model;
// after each step every value is read back and the layout rule is checked.
TEST_F(CPropTableTest, RandomEditsMatchModel) {
    struct Model {
        int kind;  // 0 int, 1 double, 2 string, 3 pointer to int, 4 bool
        int value;
    };
    // Pointer entries store only the address, so the targets are static and outlive the table.
    // Values from 1000 up cannot be mistaken for the plain ints 0 to 63.
    static int pointees[64];
    for (int i = 0; i < 64; ++i) pointees[i] = 1000 + i;
    const CPropDef defs[5] = {PropDefOf<int>("ri"), PropDefOf<double>("rd"),
                              PropDefOf<NString>("rs"), PropPointerDefOf<int>("rp"),
                              PropDefOf<bool>("rb")};
    // A fixed seed makes each run repeat the same edits, so the step number in a failure message
    // is enough to reproduce it.
    std::mt19937 random(1234);
    CPropTable table;
    std::vector<Model> model;
    for (int step = 0; step < 600; ++step) {
        // Below four entries every step inserts; after that about two steps in three do. The table
        // therefore tends to grow, and the removal branch never takes a remainder by a size of
        // zero.
        const bool insert = model.size() < 4 || random() % 3 != 0;
        if (insert) {
            // The + 1 lets the position equal the size, so appending is covered along with
            // inserting in front and in the middle.
            const uint32_t pos = random() % (model.size() + 1);
            const Model m{static_cast<int>(random() % 5), static_cast<int>(random() % 64)};
            uint32_t result = kInvalid;
            switch (m.kind) {
                case 0: { const int v = m.value; result = table.Insert(pos, defs[0], &v); break; }
                case 1: { const double v = m.value + 0.5; result = table.Insert(pos, defs[1], &v); break; }
                case 2: { const NString v(("s" + std::to_string(m.value)).c_str()); result = table.Insert(pos, defs[2], &v); break; }
                // Insert takes the address of the value to store. For a pointer entry the value is
                // the pointer, so the address of p is passed and not p.
                case 3: { int* p = &pointees[m.value]; result = table.Insert(pos, defs[3], &p); break; }
                case 4: { const bool v = (m.value & 1) != 0; result = table.Insert(pos, defs[4], &v); break; }
            }
            ASSERT_EQ(result, pos);
            model.insert(model.begin() + pos, m);
        } else {
            const uint32_t first = random() % model.size();
            // The end runs from first up to and including the size. With 5 entries and first 3 it
            // is 3, 4 or 5, so removing nothing and removing through to the last entry both occur.
            const uint32_t end = first + random() % (model.size() - first + 1);
            table.Remove(first, end);
            model.erase(model.begin() + first, model.begin() + end);
        }
        const vdl::ptable& raw = *table.GetTable();
        ASSERT_EQ(raw.size(), model.size());
        // Values begin right behind the entries. The running offset then grows by each slot size,
        // so a gap, an overlap or a slot out of entry order fails at the first entry concerned.
        uint32_t expectedOffset = 8u * raw.size();
        for (uint32_t i = 0; i < model.size(); ++i) {
            const Model& m = model[i];
            ASSERT_EQ(raw.entry(i).mId, defs[m.kind].mId) << "step " << step;
            ASSERT_EQ(static_cast<const uint8_t*>(raw.slot(i)) -
                          static_cast<const uint8_t*>(raw.get_block()),
                      expectedOffset);
            expectedOffset += ptable_raw::get_slot_size(defs[m.kind]);
            switch (m.kind) {
                case 0: ASSERT_EQ(table.GetValue<int>(i), m.value); break;
                case 1: ASSERT_EQ(table.GetValue<double>(i), m.value + 0.5); break;
                case 2: ASSERT_STREQ(table.GetValue<NString>(i).GetText(), ("s" + std::to_string(m.value)).c_str()); break;
                // Reading a pointer entry as int gives the pointed-to value, not the stored
                // address.
                case 3: ASSERT_EQ(table.GetValue<int>(i), 1000 + m.value); break;
                case 4: ASSERT_EQ(table.GetValue<bool>(i), (m.value & 1) != 0); break;
            }
        }
        // After the loop the running offset is the end of the last value, which must be the
        // entries plus the counted value bytes, with nothing left over.
        ASSERT_EQ(expectedOffset, 8u * raw.size() + raw.get_value_bytes());
    }
}

// Assigning a table copies all its entries at once; the result is the table
// that copying them one by one (insert_copy at the end) builds: the same
// bytes, block size, values and counters, into an empty table or over one.
TEST_F(CPropTableTest, AssignMatchesCopyingEntryByEntry) {
    static int pointees[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const CPropDef defs[5] = {PropDefOf<int>("ai"), PropDefOf<double>("ad"), PropDefOf<NString>("as"),
                              PropPointerDefOf<int>("ap"), PropDefOf<bool>("ab")};
    std::mt19937 random(52);
    for (int round = 0; round < 200; ++round) {
        // The source starts as a handle without a table; the first Insert creates it.
        CPropTable source;
        for (uint32_t i = 0, count = random() % 70; i < count; ++i) {
            const uint32_t kind = random() % 5;
            const int value = int(random() % 8);
            switch (kind) {
                case 0: source.Insert(i, defs[0], &value); break;
                case 1: { const double v = value + 0.25; source.Insert(i, defs[1], &v); break; }
                case 2: {
                    const NString v(("v" + std::to_string(value)).c_str());
                    source.Insert(i, defs[2], &v);
                    break;
                }
                case 3: { int* p = &pointees[value]; source.Insert(i, defs[3], &p); break; }
                default: { const bool v = (value & 1) != 0; source.Insert(i, defs[4], &v); break; }
            }
        }
        // When the drawn count is 0 no Insert ran, so there is no table to dereference below.
        if (!source.HasTable()) continue;
        const vdl::ptable& from = *source.GetTable();
        // About half the rounds assign over two existing int entries, the others into a handle
        // without a table, which Assign has to fill with a new one.
        CPropTable target = IntTable({"old0", "old1"});
        if (random() % 2 == 0) target = CPropTable();
        vdl::ptable expected;
        // Reserving the exact final size up front makes the expected capacity the bare need, which
        // the capacity check below builds on.
        expected.reserve(8u * from.size() + from.get_value_bytes());
        for (uint32_t i = 0; i < from.size(); ++i) expected.insert_copy(expected.size(), from, i);
        // Size, capacity and counter are read before Assign, as it changes the target in place. A
        // target without a table counts from zero.
        const uint32_t counter = target.HasTable() ? target.GetTable()->mStructureCounter : 0u;
        const uint32_t capacity = target.HasTable() ? target.GetTable()->get_capacity() : 0u;
        const uint32_t removals = target.HasTable() && target.GetSize() != 0 ? 1u : 0u;
        target.Assign(source);
        const vdl::ptable& got = *target.GetTable();
        ASSERT_EQ(got.size(), expected.size()) << "round " << round;
        ASSERT_EQ(got.get_value_bytes(), expected.get_value_bytes()) << "round " << round;
        // Assign keeps a block that is already large enough. The two old ints took 24 bytes, so
        // assigning a single int, which needs 12, leaves the capacity at 24.
        ASSERT_EQ(got.get_capacity(), std::max(expected.get_capacity(), capacity)) << "round " << round;
        // Comparing raw bytes works across two blocks because offsets count from their own entry
        // and equal strings share one handle. It also requires the rounding bytes behind a bool to
        // match.
        ASSERT_EQ(0, std::memcmp(got.get_block(), expected.get_block(), 8u * got.size() + got.get_value_bytes()))
            << "round " << round << ": entries and values byte for byte";
        // The counter moves by one for the assignment, by one more if old entries had to go, and
        // by whatever the single copies counted. Code that watches the counter thus sees the same
        // total by either route.
        ASSERT_EQ(got.mStructureCounter - counter, 1u + removals + expected.mStructureCounter)
            << "round " << round;
    }
}

// For a pointer entry GetValuePtr gives the address of the target, not of the slot. SetValue
// therefore changes the variable, and later reads see it.
TEST_F(CPropTableTest, PointerEntriesWriteThroughToTheTarget) {
    float target = 1.0f;
    float* pointer = &target;
    CPropTable table;
    ASSERT_EQ(table.Add(PropPointerDefOf<float>("pf"), pointer), 0u);
    EXPECT_EQ(table.GetValuePtr(0), &target);
    EXPECT_TRUE(table.SetValue(0, 3.0f));
    EXPECT_EQ(target, 3.0f);
    EXPECT_EQ(table.GetValue<float>(0), 3.0f);
    // A null pointer entry reads the default and refuses writes.
    const CPropDef other = PropPointerDefOf<float>("pf2");
    // Null data for a pointer entry stores a null pointer. The entry exists and has an index, but
    // there is nothing behind it to write to.
    ASSERT_EQ(table.Insert(1, other, nullptr), 1u);
    EXPECT_EQ(table.GetValuePtr(1), nullptr);
    EXPECT_FALSE(table.SetValue(1, 2.0f));
}

// Types must match exactly: nothing is converted between int, float and double. A mismatched read
// gives the default, a mismatched write gives false, a mismatched Add gives kInvalid, and none of
// them alters the table.
TEST_F(CPropTableTest, WrongValueTypeIsReportedAndIgnored) {
    vdltest::NotifyCapture capture;
    CPropTable table = IntTable({"a"});
    EXPECT_EQ(table.GetValue<float>(0), 0.0f);
    EXPECT_FALSE(table.SetValue(0, 1.0f));
    EXPECT_EQ(table.GetValue<int>(0), 0);
    EXPECT_EQ(table.GetValue<int>(7), 0) << "out of range reads the default";
    EXPECT_EQ(table.Add(PropDefOf<double>("d"), 1), kInvalid) << "an int is no double";
    float f = 0;
    // The pointer's target type is checked as well: a float address is refused for an int pointer
    // entry.
    EXPECT_EQ(table.Add(PropPointerDefOf<int>("pi"), &f), kInvalid);
    EXPECT_EQ(table.Add(PropDefOf<int>("x"), CPropDef()), kInvalid);
    EXPECT_EQ(table.Add(CPropDef(), 1), kInvalid) << "id 0 has no type";
    EXPECT_EQ(table.GetSize(), 1u);
    // Only the lower bound is fixed, so how many of the refused calls send a notification is left
    // open.
    EXPECT_GE(capture.Count(), 1u);
}

TEST_F(CPropTableTest, Checksums) {
    CPropTable table;
    // The low byte comes first in memory on little-endian machines: 01 7F FF 80. That puts values
    // on both sides of the 0x80 limit that the full checksum treats specially.
    table.Add(PropDefOf<int>("c1"), static_cast<int>(0x80FF7F01));
    table.Add(PropDefOf<float>("c2"), -2.0f);
    const vdl::ptable& raw = *table.GetTable();
    const uint8_t* block = static_cast<const uint8_t*>(raw.get_block());
    const uint32_t entryBytes = 8u * raw.size();
    // The data checksum covers only the values, so entry ids, offsets and modified flags do not
    // affect it.
    EXPECT_EQ(raw.compute_data_crc32(),
              static_cast<uint32_t>(crc32(0, block + entryBytes, raw.get_value_bytes())));
    std::vector<uint8_t> textRule(block, block + entryBytes + raw.get_value_bytes());
    // The full checksum covers entries and values but takes each byte from 0x80 up as zero: 01 7F
    // FF 80 enters as 01 7F 00 00. The rule is applied to a copy so that the block stays
    // untouched.
    for (uint8_t& byte : textRule) {
        if (byte >= 0x80) byte = 0;
    }
    EXPECT_EQ(raw.compute_full_crc32(),
              static_cast<uint32_t>(crc32(0, textRule.data(), static_cast<uInt>(textRule.size()))));
}

// Copying a handle shares the record and raises its count; Clone makes a separate record that
// starts with a count of one.
TEST_F(CPropTableTest, HandlesShareAndCloneCopies) {
    CPropTable a = IntTable({"x", "y"});
    CPropTable b;
    CPropTable c;
    b = a;
    c = a;
    EXPECT_EQ(a.GetRefCount(), 3u);
    b.SetValue(0, 77);
    EXPECT_EQ(c.GetValue<int>(0), 77) << "handles on one record see each other's changes";
    // The clone is taken after entry 0 became 77, so it carries that value, but from here on
    // changes on one side do not reach the other.
    CPropTable clone = a.Clone();
    EXPECT_EQ(clone.GetRefCount(), 1u);
    clone.SetValue(1, 99);
    EXPECT_EQ(a.GetValue<int>(1), 1);
    EXPECT_EQ(clone.GetValue<int>(0), 77);
    EXPECT_FALSE(CPropTable().Clone().HasTable());
    // Overwriting b with an empty handle gives back its reference, leaving a and c.
    b = CPropTable();
    EXPECT_EQ(a.GetRefCount(), 2u);
}

// Unlike plain assignment of handles, Assign keeps the target's record and replaces its contents.
// Every handle on that record sees the new entries, while the source stays a separate record.
TEST_F(CPropTableTest, AssignCopiesIntoTheSharedRecord) {
    CPropTable a = IntTable({"x"});
    CPropTable alias = a;
    CPropTable source = IntTable({"p", "q", "r"});
    source.SetValue(2, 12);
    // Kept to show that replacing the contents counts as a structural change on the shared table.
    const uint32_t counter = a.GetTable()->mStructureCounter;
    a.Assign(source);
    EXPECT_EQ(alias.GetSize(), 3u);
    EXPECT_EQ(alias.GetValue<int>(2), 12);
    EXPECT_GT(a.GetTable()->mStructureCounter, counter);
    EXPECT_NE(a.GetPointerRef(), source.GetPointerRef());
    a.Assign(alias);  // the same record: nothing changes
    EXPECT_EQ(a.GetSize(), 3u);
    a.Assign(CPropTable());
    EXPECT_EQ(a.GetSize(), 3u) << "a source without a table changes nothing";
    CPropTable empty;
    empty.Assign(source);
    EXPECT_EQ(empty.GetSize(), 3u) << "a record is created on demand";
}

// Assignment between tables of one layout replaces the values in place; it
// must leave exactly what removing everything and copying each entry in
// leaves: entries, offsets, value bytes, flags, counters and references.
TEST_F(CPropTableTest, AssignMatchesRemoveAndCopyEachEntry) {
    static int pointees[16];
    const CPropDef defs[5] = {PropDefOf<int>("ai"), PropDefOf<double>("ad"), PropDefOf<NString>("as"),
                              PropPointerDefOf<int>("ap"), PropDefOf<bool>("ab")};
    std::mt19937 random(4321);
    // Appends one entry per kind with random values. All calls draw from the same generator, so
    // their order is part of what makes a run repeatable.
    auto fill = [&](vdl::ptable& table, const std::vector<int>& kinds) {
        for (int kind : kinds) {
            const int v = static_cast<int>(random() % 16);
            const uint32_t at = table.size();
            switch (kind) {
                case 0: table.insert(at, defs[0], &v); break;
                case 1: { const double d = v + 0.25; table.insert(at, defs[1], &d); break; }
                case 2: { const NString t(("a" + std::to_string(v)).c_str()); table.insert(at, defs[2], &t); break; }
                case 3: { int* q = &pointees[v]; table.insert(at, defs[3], &q); break; }
                case 4: { const bool b = (v & 1) != 0; table.insert(at, defs[4], &b); break; }
            }
            // Clears about half the flags, so that a source with cleared entries shows whether
            // Assign sets the flags itself or copies them.
            if (random() % 2 == 0) table.entry(at).mModified = 0;
        }
    };
    for (int round = 0; round < 300; ++round) {
        // Zero to six kinds: an empty source is included and must leave the target empty.
        std::vector<int> kinds(random() % 7);
        for (int& kind : kinds) kind = static_cast<int>(random() % 5);
        // Most rounds give both tables the same sequence of kinds, which allows replacing values
        // in place. The next two lines break that in some rounds by changing one kind or adding an
        // entry.
        std::vector<int> targetKinds = kinds;
        // The new kind can equal the old one: for kinds {2, 3}, writing 2 + 1 at index 1 changes
        // nothing, and the round simply counts as one more with equal layouts.
        if (round % 4 == 3 && !targetKinds.empty()) targetKinds[random() % targetKinds.size()] = (targetKinds[0] + 1) % 5;
        if (round % 8 == 5) targetKinds.push_back(0);
        vdl::ptable source, assigned, reference;
        fill(source, kinds);
        fill(assigned, targetKinds);
        // The same target values in the reference: copied entry by entry.
        for (uint32_t i = 0; i < assigned.size(); ++i) {
            reference.insert_copy(i, assigned, i);
            // Flags and counter are set by hand, so both tables start out equal whatever the
            // copying did to them.
            reference.entry(i).mModified = assigned.entry(i).mModified;
        }
        reference.mStructureCounter = assigned.mStructureCounter;
        assigned.assign(source);
        // The long way, spelled out: one count for the assignment, one removal of everything if
        // there was anything, then a copy of each entry at the end. The in-place path must arrive
        // at the same counter.
        ++reference.mStructureCounter;
        if (reference.size() != 0) reference.remove(0, reference.size());
        for (uint32_t i = 0; i < source.size(); ++i) reference.insert_copy(reference.size(), source, i);
        ASSERT_EQ(assigned.size(), reference.size()) << "round " << round;
        ASSERT_EQ(assigned.get_value_bytes(), reference.get_value_bytes());
        EXPECT_EQ(assigned.mStructureCounter, reference.mStructureCounter) << "round " << round;
        // Compares entries and values in one go, but bytes from 0x80 up enter this checksum as
        // zero. Handles that differ only in such bytes would pass, hence the exact comparison of
        // string entries below.
        ASSERT_EQ(assigned.compute_full_crc32(), reference.compute_full_crc32()) << "round " << round;
        for (uint32_t i = 0; i < assigned.size(); ++i) {
            // Each entry ends up flagged, even where the value was already equal or the source
            // entry was not flagged.
            EXPECT_EQ(assigned.entry(i).mModified, 1u);
            if (kinds[i] == 2) {
                // Slots are only 4-byte aligned: the handles are compared as
                // bytes; one shared string is one handle.
                EXPECT_EQ(std::memcmp(assigned.get_value(i), source.get_value(i), sizeof(NString)), 0)
                    << "round " << round << " entry " << i;
            }
        }
    }
}

// The property value types tables store: a type may be copied bytewise by
// assign exactly when it is trivially copyable, and never when a copy or an
// end takes or drops a reference.
struct Counted {
    // The least a counted pointer's target has to offer. Both methods do nothing, because only a
    // trait of the pointer type is asked for and no object is ever created.
    void AddRef() const {}
    void Release() const {}
};

template <class T>
void ExpectBytewise(bool expected, const char* name) {
    // Ties three things together: the flag of the registered type, the expectation written in the
    // test, and what the compiler says of T. The pointer variant must be bytewise even for a
    // counted T, since it stores just an address.
    EXPECT_EQ(CPropTypeBuilder<T>::Type()->mBytewise, expected) << name;
    EXPECT_EQ(expected, std::is_trivially_copyable<T>::value) << name;
    EXPECT_TRUE(CPropTypeBuilder<T>::PointerType()->mBytewise) << name << " pointer";
}

// A new value type belongs in this list. If a counted type were marked bytewise, Assign would
// duplicate its handle without taking a reference, and the record or string could be released
// while still in use.
TEST_F(CPropTableTest, BytewiseTypesAreExactlyTheTriviallyCopyableOnes) {
    using vdl::GMat4x4;
    using vdl::GPosQuat;
    using vdl::GVec3;
    using vdl::GVec4;
    using CString = vdl::krt::HashString<vdl::krt::CHStrMgrCS>;
    ExpectBytewise<int>(true, "int");
    ExpectBytewise<unsigned int>(true, "unsigned");
    ExpectBytewise<float>(true, "float");
    ExpectBytewise<double>(true, "double");
    ExpectBytewise<bool>(true, "bool");
    ExpectBytewise<const void*>(true, "const void*");
    ExpectBytewise<GVec3<float>>(true, "GVec3<float>");
    ExpectBytewise<GVec4<float>>(true, "GVec4<float>");
    ExpectBytewise<GMat4x4<float>>(true, "GMat4x4<float>");
    ExpectBytewise<vdl::numeric::TQuaternion<float>>(true, "TQuaternion<float>");
    ExpectBytewise<GPosQuat<float>>(true, "GPosQuat<float>");
    ExpectBytewise<vdl::krt::TIntPair>(true, "TIntPair");
    ExpectBytewise<vdl::krt::GNumberInRange<int>>(true, "GNumberInRange<int>");
    ExpectBytewise<vdl::krt::GNumberInRange<float>>(true, "GNumberInRange<float>");
    // Counted names, tables and lists of names: a bytewise copy would share
    // a reference without taking it.
    ExpectBytewise<NString>(false, "NString");
    ExpectBytewise<CString>(false, "CString");
    ExpectBytewise<CPropTable>(false, "CPropTable");
    ExpectBytewise<vdl::krt::TFlagMask>(false, "TFlagMask");
    ExpectBytewise<vdl::krt::TEnumerated>(false, "TEnumerated");
    // Counted pointers (types of the graphics library) take the flag from
    // the same trait.
    EXPECT_FALSE(std::is_trivially_copyable<vdl::dtl::CRefPtrConst<Counted>>::value);
}

// Over every type the registry holds: for the bytewise ones, assign between
// tables of one layout leaves what removing the value and copying it in
// leaves (the value's bytes, the slot's rounding bytes zero).
TEST_F(CPropTableTest, BytewiseAssignMatchesCopyingForEveryRegisteredType) {
    // Registered here besides what the registry already holds.
    PropDefOf<vdl::GVec4<float>>("bw_v4");
    PropDefOf<vdl::GVec3<float>>("bw_v3");
    PropDefOf<vdl::GMat4x4<float>>("bw_m4");
    PropDefOf<vdl::GPosQuat<float>>("bw_pq");
    PropDefOf<vdl::krt::TIntPair>("bw_pair");
    PropDefOf<vdl::krt::GNumberInRange<double>>("bw_range");
    PropDefOf<bool>("bw_bool");
    PropDefOf<int>("bw_int");
    PropDefOf<unsigned int>("bw_unsigned");
    PropDefOf<float>("bw_float");
    PropDefOf<double>("bw_double");
    PropPointerDefOf<float>("bw_pf");
    // The loop below walks every id known by now, so the definitions above have to be made before
    // it runs.
    const vdl::CPropHolder& holder = *CPropDef::mHolder;
    std::mt19937 random(97);
    uint32_t checked = 0;
    // Ids start at 1 because id 0 is the empty definition without a type.
    for (uint32_t id = 1; id < holder.GetCount(); ++id) {
        const vdl::CPropType* type = holder.GetType(id);
        // Types that are not bytewise must be skipped: the random bytes made below would be taken
        // for live references when such a value is copied or ended.
        if (type == nullptr || !type->mBytewise) continue;
        ASSERT_TRUE(type->mStorage == vdl::CPropType::STORAGE_DIRECT ||
                    type->mStorage == vdl::CPropType::STORAGE_POINTER);
        vdl::ptable source, assigned, reference;
        const CPropDef def(id);
        // A source value of arbitrary bytes (bools 0 or 1), a target of defaults.
        std::vector<unsigned char> bytes(type->mSize);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
        // A bool may only hold 0 or 1; reading one with another bit pattern is undefined
        // behaviour.
        if (type->SameValueType(CPropTypeBuilder<bool>::Type())) bytes[0] &= 1u;
        std::vector<unsigned char> value(type->mSize + 8u);
        type->CreateCopy(value.data(), bytes.data());
        ASSERT_NE(source.insert(0, def, value.data()), kInvalid);
        // Null data stores the type's default, so the target has the same layout as the source
        // but, as a rule, other bytes. That is the case in which values can be replaced in place.
        ASSERT_NE(assigned.insert(0, def, nullptr), kInvalid);
        // The reference comes from insert_copy, the ordinary copying path, and so shows what the
        // bytewise path must leave.
        reference.insert_copy(0, source, 0);
        assigned.assign(source);
        ASSERT_EQ(assigned.get_value_bytes(), reference.get_value_bytes());
        // Compares the whole slot and not just mSize. For a 1-byte bool in a 4-byte slot, the 3
        // bytes behind it must match too.
        EXPECT_EQ(std::memcmp(assigned.slot(0), reference.slot(0), type->GetSlotSize()), 0)
            << "id " << id << ", " << type->mSize << " bytes";
        EXPECT_EQ(assigned.compute_full_crc32(), reference.compute_full_crc32()) << "id " << id;
        EXPECT_EQ(assigned.entry(0).mModified, 1u);
        ++checked;
    }
    // Guards against a loop that skips everything and passes: the twelve definitions made above
    // must at least have been checked.
    EXPECT_GE(checked, 12u) << "the types registered here are all bytewise";
}

// Union goes by id alone. With left {u3=3, u5=5} and right {u5=50, u7=70, u7=71}, u5 is already
// present, the first u7 is appended, and the second then counts as present: {u3=3, u5=5, u7=70}.
TEST_F(CPropTableTest, UnionAppendsMissingIdsOnce) {
    const CPropDef d3 = PropDefOf<int>("u3"), d5 = PropDefOf<int>("u5"), d7 = PropDefOf<int>("u7");
    CPropTable left;
    left.Add(d3, 3);
    left.Add(d5, 5);
    CPropTable right;
    right.Add(d5, 50);
    right.Add(d7, 70);
    right.Add(d7, 71);
    left.Union(right);
    ASSERT_EQ(left.GetSize(), 3u);
    EXPECT_EQ(left.GetDef(2), d7);
    EXPECT_EQ(left.GetValue<int>(1), 5) << "present ids keep their values";
    EXPECT_EQ(left.GetValue<int>(2), 70) << "the first of equal ids wins";
    CPropTable empty;
    empty.Union(right);
    // Taking everything means duplicates too, so both u7 entries arrive here, unlike in the union
    // above.
    EXPECT_EQ(empty.GetSize(), 3u) << "an empty table takes a copy of everything";
    left.Union(left);
    EXPECT_EQ(left.GetSize(), 3u);
}

// The source grows while it is being read. Only the two entries present at the start may be
// appended, and the string must survive the block being enlarged under it.
TEST_F(CPropTableTest, AppendToItselfDoublesOnce) {
    CPropTable table;
    table.Add(PropDefOf<NString>("name"), NString("first"));
    table.Add(PropDefOf<double>("d"), 2.25);
    table.Append(table);
    ASSERT_EQ(table.GetSize(), 4u);
    EXPECT_STREQ(table.GetValue<NString>(2).GetText(), "first");
    EXPECT_EQ(table.GetValue<double>(3), 2.25);
    EXPECT_EQ(table.FindNext(table.GetDef(0), 0), 2u);
}

// A search by name ignores case and also requires the value type to match: "BETA" as float finds
// entry 1, "beta" as int finds nothing.
TEST_F(CPropTableTest, FindByIdAndByName) {
    float target = 0;
    float* pointer = &target;
    CPropTable table;
    table.Add(PropDefOf<int>("alpha"), 1);
    table.Add(PropPointerDefOf<float>("beta"), pointer);
    table.Add(PropDefOf<int>("alpha"), 2);
    const CPropDef alpha = PropDefOf<int>("alpha");
    EXPECT_EQ(table.Find(alpha), 0u);
    // The table's FindNext starts behind the given index, so passing the last hit moves on to the
    // next one. CPropRange::FindNext counts differently.
    EXPECT_EQ(table.FindNext(alpha, 0), 2u);
    EXPECT_EQ(table.FindNext(alpha, 2), kInvalid);
    EXPECT_EQ(table.Find(NString("BETA"), CPropTypeBuilder<float>::Type()), 1u)
        << "the direct type finds the pointer variant of the same value type";
    EXPECT_EQ(table.Find(NString("beta"), CPropTypeBuilder<int>::Type()), kInvalid);
    EXPECT_EQ(table.FindNext(NString("alpha"), CPropTypeBuilder<int>::Type(), 0), 2u);
    EXPECT_EQ(CPropTable().Find(alpha), kInvalid);
    EXPECT_EQ(CPropTable().Find(NString("alpha"), CPropTypeBuilder<int>::Type()), kInvalid);
}

// Adding entries flags them, so a new table counts as modified until cleared. After that SetValue
// flags just the entry it writes.
TEST_F(CPropTableTest, ModifiedFlags) {
    CPropTable table = IntTable({"a", "b"});
    EXPECT_TRUE(table.IsAnyModified());
    table.ClearAllModified();
    EXPECT_FALSE(table.IsAnyModified());
    table.SetValue(1, 8);
    EXPECT_TRUE(table.IsModified(1));
    EXPECT_FALSE(table.IsModified(0));
    EXPECT_FALSE(CPropTable().IsAnyModified());
}

// A range keeps its first index, and its count if one was given, and works out its size from the
// table on each call. It can therefore be empty now and cover entries later.
TEST_F(CPropTableTest, RangeBoundsFollowTheTable) {
    CPropTable table = IntTable({"a", "b", "c", "d"});
    // The count of 5 is kept although only two entries follow index 2. With six entries in the
    // table the range covers 4 of them, still short of its limit.
    CPropRange range(table, 2, 5);
    EXPECT_EQ(range.GetSize(), 2u);
    CPropRange tail(table, 9);
    EXPECT_EQ(tail.GetSize(), 0u);
    table.Add(PropDefOf<int>("e"), 4);
    table.Add(PropDefOf<int>("f"), 5);
    EXPECT_EQ(range.GetSize(), 4u);
    EXPECT_EQ(tail.GetBegin(), 4u) << "first was clamped when the range was made";
    EXPECT_EQ(tail.GetSize(), 2u);
    // A range made from a range counts from the outer one's begin: 2 + 1 = 3.
    CPropRange inner(range, 1, 2);
    EXPECT_EQ(inner.GetBegin(), 3u);
    EXPECT_EQ(inner.GetSize(), 2u);
    // One entry is left, below the begin of both ranges. The size must then be 0 and not an
    // unsigned difference that wraps to a huge number.
    table.Remove(0, 5);
    EXPECT_EQ(range.GetSize(), 0u);
    EXPECT_EQ(inner.GetSize(), 0u);
    CPropTable none;
    // Making a range over an empty handle does not create a table; the count of 0 below shows it.
    CPropRange empty(none, 3, 3);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(none.GetRefCount(), 0u);
}

TEST_F(CPropTableTest, RangeFlagsAndSearch) {
    CPropTable table = IntTable({"a", "b", "a", "c"});
    table.ClearAllModified();
    // Covers entries 1 and 2, so entries 0 and 3 serve as neighbours that no range operation may
    // touch.
    CPropRange range(table, 1, 2);
    table.SetModified(2, true);
    // A change is reported once; asked again with nothing new, the range gives false.
    EXPECT_TRUE(range.UpdateModified());
    EXPECT_FALSE(range.UpdateModified());
    range.SetModified();
    EXPECT_FALSE(table.IsModified(0));
    EXPECT_TRUE(table.IsModified(1));
    EXPECT_TRUE(table.IsModified(2));
    EXPECT_FALSE(table.IsModified(3));
    range.ClearModified();
    EXPECT_FALSE(table.IsAnyModified());
    const CPropDef a = PropDefOf<int>("a");
    // The search begins at begin + start, that position included, and gives the distance from
    // there. With begin 1 and start 0, "a" at index 2 is 1 away; with start 1 the search begins on
    // it and gives 0.
    EXPECT_EQ(range.FindNext(a, 0), 1u) << "distance from begin + start";
    EXPECT_EQ(range.FindNext(a, 1), 0u);
    EXPECT_EQ(range.FindNext(PropDefOf<int>("c"), 0), kInvalid) << "outside the range";
    EXPECT_EQ(range.FindNext(NString("A"), CPropTypeBuilder<int>::Type(), 0), 1u);
    EXPECT_EQ(range.FindNext(NString("b"), CPropTypeBuilder<int>::Type(), 1), kInvalid);
}

// A range holds a reference on the record it was made with, yet reads through the handle it was
// given. The handle must therefore outlive the range, and after a reassignment the two refer to
// different records.
TEST_F(CPropTableTest, RangeKeepsItsRecordWhenTheHandleMoves) {
    CPropTable table = IntTable({"a", "b"});
    CPropTableConst::TPointerRef* first = table.GetPointerRef();
    {
        // The inner scope ends the range before the last check. The pointer first is not used
        // after it, because the range held the last reference to that record.
        CPropRange range(table, 0);
        EXPECT_EQ(first->mRefCount, 2u);
        table = IntTable({"x", "y", "z"});
        EXPECT_EQ(first->mRefCount, 1u) << "the range still holds the first record";
        EXPECT_EQ(range.GetSize(), 3u) << "the range reads the handle's current table";
        EXPECT_EQ(table.GetRefCount(), 1u);
    }
    EXPECT_EQ(table.GetRefCount(), 1u) << "the range gave back only its own reference";
}

// Adding through a range inserts at the range's end and returns the index in the table, not one
// relative to the range. A bounded range raises its count so that the new entry falls inside it.
TEST_F(CPropTableTest, RangeAddInsertsAtItsEndAndGrows) {
    CPropTable table = IntTable({"a", "b", "c"});
    // Covers only "b", so its end is index 2. The add makes the table a, b, x, c.
    CPropRange bounded(table, 1, 1);
    EXPECT_EQ(bounded.AddValue<int>("x", 7), 2u) << "inserted at the bounded end, before c";
    EXPECT_EQ(bounded.GetSize(), 2u);
    EXPECT_EQ(table.GetDef(3), PropDefOf<int>("c")) << "later entries move up";
    CPropRange open(table, 4);
    float bound = 1.5f;
    // The entry keeps the address of the variable, which therefore has to live as long as the
    // entry is read.
    EXPECT_EQ(open.AddBound<float>("p", &bound), 4u) << "an open range appends";
    EXPECT_EQ(open.GetSize(), 1u);
    bound = 2.5f;
    EXPECT_EQ(table.GetValue<float>(4), 2.5f) << "a bound entry reads the variable";
    EXPECT_EQ(table.GetType(4), CPropTypeBuilder<float>::PointerType());

    CPropTable none;
    // The handle has no table yet, so the first add has to create one, store it in none and take
    // the range's own reference on it.
    CPropRange fresh(none, 0);
    EXPECT_EQ(fresh.AddValue<int>("n", 3), 0u) << "the table is made on the first add";
    EXPECT_EQ(fresh.AddValue<int>("m", 4), 1u);
    EXPECT_EQ(fresh.GetSize(), 2u);
    EXPECT_EQ(none.GetValue<int>(1), 4);
    EXPECT_EQ(none.GetRefCount(), 2u) << "the range holds the table it made";
}

// The bounds do not limit Assign: the range covers only "b", but all three target entries give way
// to the single source entry.
TEST_F(CPropTableTest, RangeAssignReplacesTheWholeTable) {
    CPropTable target = IntTable({"a", "b", "c"});
    CPropTable source = IntTable({"p"});
    CPropRange range(target, 1, 1);
    CPropRange other(source, 0);
    range.Assign(other);
    ASSERT_EQ(target.GetSize(), 1u);
    EXPECT_EQ(target.GetDef(0), PropDefOf<int>("p"));
    CPropTable none;
    // A source without a table is ignored here too, so the target is not emptied.
    range.Assign(none);
    EXPECT_EQ(target.GetSize(), 1u);
}

TEST_F(CPropTableTest, StringValuesCountTheirReferences) {
    const NString text("counted-text");
    vdl::krt::CHStrMgr::TItem* item = text.GetItem();
    // The local text holds one reference throughout, so the item stays valid while its count is
    // read; the checks below look only at the difference from this base.
    const uint32_t base = item->mCount;
    {
        CPropTable table;
        table.Add(PropDefOf<NString>("s"), text);
        table.Add(PropDefOf<int>("i"), 1);
        // The table and its clone each hold one reference of their own. Cloning must take one for
        // a string and not just copy the handle's bytes.
        CPropTable copy = table.Clone();
        EXPECT_EQ(item->mCount, base + 2);
        copy.SetValue(0, NString("other-text"));
        EXPECT_EQ(item->mCount, base + 1);
        // The reverse swap: the reference on "other-text" is dropped and one on the counted string
        // is taken again, which makes two tables holding it. Both end with the scope, and the
        // count returns to the base.
        copy.Assign(table);
        EXPECT_EQ(item->mCount, base + 2);
    }
    EXPECT_EQ(item->mCount, base);
}

TEST_F(CPropTableTest, TableValuedProperties) {
    CPropTable inner = IntTable({"n"});
    CPropTable outer;
    // A table stored as a value is a handle, so the outer table shares the inner record and does
    // not copy its entries.
    outer.Add(PropDefOf<CPropTable>("child"), inner);
    EXPECT_EQ(inner.GetRefCount(), 2u);
    CPropTable child = outer.GetValue<CPropTable>(0);
    EXPECT_EQ(child.GetPointerRef(), inner.GetPointerRef());
    char text[16];
    EXPECT_STREQ(CPropTypeBuilder<CPropTable>::Type()->ToStr(text, sizeof text, outer.GetValuePtr(0)), "1");
    // Three handles exist at this point: inner, child and the one stored in outer. Removing the
    // entry must end the stored handle and give back its reference.
    outer.Remove(0, 1);
    EXPECT_EQ(inner.GetRefCount(), 2u);  // inner + child
}

}  // namespace
