/*
 * Builds small resource trees cell by cell and checks what locks read from them, how they compare
 * them and how a walk reports them. A tree is a run of cells in which containers name a block of
 * child cells, so the helpers reserve that block first and fill it afterwards. ResBuilder turns
 * the cells into a CUnmanagedRes, and a CResLock on it is the way in for indexing, key lookup and
 * the typed reads. A step that finds nothing gives an empty lock, and reads of an empty lock
 * return the caller's default. Locks and references count on the resource, which therefore has to
 * outlive them.
 */
#include "res/CResLock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "ResTestBuilder.h"
#include "res/CResContext.h"
#include "res/CUnmanagedRes.h"

using namespace vdl::res;
using restest::FloatBits;
using restest::ResBuilder;
using restest::Vec2;
using restest::Vec3;
using restest::Vec4;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

namespace {

// A root dictionary whose entries are made by callbacks that set the value
// cell (and may append further cells).
struct DictSpec {
    std::string key;
    std::function<void(ResBuilder&, uint32_t)> value;
};

// Writes a dictionary into the cell at the given index. All key and value cells are reserved
// before a callback runs, because callbacks may append cells of their own and would otherwise
// split the pairs. Entry i has its key at first + 2i and its value right behind it; two entries
// starting at cell 1 use cells 1 to 4.
void BuildDict(ResBuilder& b, uint32_t at, const std::vector<DictSpec>& entries) {
    const uint32_t first = b.Reserve(uint32_t(2 * entries.size()));
    b.SetContainer(at, eDict, uint32_t(entries.size()), first);
    for (size_t i = 0; i < entries.size(); ++i) {
        b.Set(first + uint32_t(2 * i), eId, 0, 0, b.Id(entries[i].key));
        entries[i].value(b, first + uint32_t(2 * i + 1));
    }
}

// Like the helpers after it, this returns a callback that fills a cell reserved by the caller, so
// values can be nested in dictionaries and arrays alike.
auto UInt(uint32_t v) {
    return [v](ResBuilder& b, uint32_t at) { b.Set(at, eUInt, 0, 0, v); };
}
// The cell stores the two's complement bits, so -5 is held as 0xFFFFFFFB and only the cell type
// says that it is signed.
auto Int(int32_t v) {
    return [v](ResBuilder& b, uint32_t at) { b.Set(at, eInt, 0, 0, uint32_t(v)); };
}
auto Float(float v) {
    return [v](ResBuilder& b, uint32_t at) { b.Set(at, eFloat, 0, 0, FloatBits(v)); };
}
// The size is the length without the terminator. The callback keeps only the pointer, so the text
// must live until the tree is built; string literals do.
auto String(const char* text) {
    return [text](ResBuilder& b, uint32_t at) {
        b.Set(at, eString, uint32_t(std::strlen(text)), 0, b.Str(text));
    };
}
// A packed vector: the cell has a scalar type but carries a count and the element size 4, so T has
// to be a four-byte type that matches the cell type.
template <class T>
auto Vector(EType type, std::vector<T> values) {
    return [type, values](ResBuilder& b, uint32_t at) {
        b.Set(at, type, uint32_t(values.size()), 4, b.Vector(values));
    };
}
// An array of raw bytes instead of child cells, filled from the floats 1.5, 3, 4.5 and so on. The
// buffer is rounded up to whole floats plus one spare: 15 elements of one byte give (15 + 3) / 4 +
// 1 = 5 floats, of which 15 bytes are stored.
auto Typed(uint32_t elemSize, uint32_t count) {
    return [elemSize, count](ResBuilder& b, uint32_t at) {
        std::vector<float> bytes((elemSize * count + 3) / 4 + 1);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = float(i + 1) * 1.5f;
        b.Set(at, eArray, count, elemSize, b.Data(bytes.data(), elemSize * count));
    };
}
auto Array(std::vector<std::function<void(ResBuilder&, uint32_t)>> children) {
    return [children](ResBuilder& b, uint32_t at) {
        // The children must be adjacent, so their cells are reserved together before a nested
        // child can append anything.
        const uint32_t first = b.Reserve(uint32_t(children.size()));
        b.SetContainer(at, eArray, uint32_t(children.size()), first);
        for (size_t i = 0; i < children.size(); ++i) children[i](b, first + uint32_t(i));
    };
}

// The sample tree that the typed-read tests read.
void BuildSample(ResBuilder& b) {
    // The root has to be cell 0, so it is reserved before anything else is added.
    b.Reserve(1);
    BuildDict(b, 0,
              {{"UInt", UInt(7)},
               {"Int", Int(-5)},
               {"Neg", Float(-2.7f)},
               {"Half", Float(0.5f)},
               {"One", Float(1.0f)},
               {"Huge", Float(5e9f)},
               {"NaN", Float(std::numeric_limits<float>::quiet_NaN())},
               {"Low", Float(-3e9f)},
               {"Max", UInt(0xFFFFFFFFu)},
               {"Vec", Vector<float>(eFloat, {1.f, 2.f, 3.f, 4.f})},
               {"IVec", Vector<int32_t>(eInt, {-1, 2, 3})},
               {"UVec", Vector<uint32_t>(eUInt, {9, 8})},
               {"Name", String("Hello")},
               {"Arr4", Array({Float(1.f), Float(2.f), Float(3.f), Float(4.f)})},
               {"Arr3", Array({Float(1.f), Float(2.f), Float(3.f)})},
               {"Mixed", Array({Int(1), String("x"), Int(3)})},
               {"Typed16", Typed(4, 4)},
               {"Typed15", Typed(1, 15)},
               {"Dup", UInt(1)},
               {"dup", UInt(2)},
               {"IdVal", [](ResBuilder& b2, uint32_t at) { b2.Set(at, eId, 0, 0, b2.Id("SomeId")); }},
               {"FileVal", [](ResBuilder& b2, uint32_t at) { b2.Set(at, eFile, 0, 0, b2.File("data/Levels/One.qnt")); }},
               {"Null", [](ResBuilder& b2, uint32_t at) { b2.Set(at, eNull); }}});
}

// Builds the sample tree afresh for each test. Root gives a lock on its first cell, the dictionary
// from which the tests navigate.
class ResLockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        BuildSample(builder);
        builder.Build(res);
    }
    CResLock Root() const { return CResLock(&res); }

    ResBuilder builder;
    CUnmanagedRes res;
};

}  // namespace

TEST_F(ResLockFixture, TypedReadsConvertAsSpecified) {
    const CResLock root = Root();
    struct Case {
        const char* key;
        uint32_t asUnsigned;
        int32_t asInt;
        float asFloat;
        bool asBool;
    };
    // Floats are cut toward zero and clamped to the target range: -2.7 gives -2 as int and 0 as
    // unsigned, 5e9 gives both maxima. Integer cells keep their bits, so -5 reads as 0xFFFFFFFB
    // and the largest unsigned as -1. A bool is true when the unsigned read is not zero, hence
    // false for 0.5. Vectors give their first element.
    const Case cases[] = {
        {"UInt", 7, 7, 7.f, true},
        {"Int", uint32_t(-5), -5, -5.f, true},
        {"Neg", 0, -2, -2.7f, false},
        {"Half", 0, 0, 0.5f, false},
        {"One", 1, 1, 1.f, true},
        {"Huge", 0xFFFFFFFFu, 0x7FFFFFFF, 5e9f, true},
        {"Low", 0, int32_t(0x80000000u), -3e9f, false},
        {"Max", 0xFFFFFFFFu, -1, 4294967296.0f, true},
        {"Vec", 1, 1, 1.f, true},
        {"IVec", uint32_t(-1), -1, -1.f, true},
        {"UVec", 9, 9, 9.f, true},
    };
    for (const Case& c : cases) {
        const CResLock value = root(TStr(c.key));
        ASSERT_TRUE(value.IsOk()) << c.key;
        // No expected value equals 99, and the bool default is the opposite of the expected
        // result, so a read that fell back to its default would be noticed.
        EXPECT_EQ(value.AsUnsigned(99), c.asUnsigned) << c.key;
        EXPECT_EQ(value.AsInt(99), c.asInt) << c.key;
        EXPECT_EQ(value.AsFloat(99.f), c.asFloat) << c.key;
        EXPECT_EQ(value.AsBool(!c.asBool), c.asBool) << c.key;
    }
    const CResLock nan = root(TStr("NaN"));
    // NaN counts as a number here: the integer reads give 0 and not the default 5, and the float
    // read passes the NaN on.
    EXPECT_EQ(nan.AsUnsigned(5), 0u);
    EXPECT_EQ(nan.AsInt(5), 0);
    EXPECT_TRUE(std::isnan(nan.AsFloat(1.f)));
}

TEST_F(ResLockFixture, ReadsOfMissingOrWrongValuesGiveTheDefault) {
    const CResLock root = Root();
    const CResLock missing = root(TStr("NoSuchKey"));
    EXPECT_FALSE(missing.IsOk());
    // Every read of an empty lock, of a wrong type and of navigation past the end.
    const CResLock locks[] = {missing, root(TStr("Name")), root(TStr("Arr4")), root[0u],
                              root(TStr("Arr4"))[4u], root(TStr("Arr4"))(TStr("x")), root.DictVal(99),
                              root.DictKey(99), root(TStr("Null")), missing(TStr("a"))[3u].DictVal(0)};
    for (const CResLock& lock : locks) {
        EXPECT_EQ(lock.AsUnsigned(42), 42u);
        EXPECT_EQ(lock.AsInt(-42), -42);
        EXPECT_EQ(lock.AsFloat(4.5f), 4.5f);
        EXPECT_TRUE(lock.AsBool(true));
        EXPECT_EQ(lock.AsBinArray(BinArray{}).mData, nullptr);
        // Arr4 is the one entry that does read as a vector. Its elements 1 to 4 equal this
        // default, so the check on w holds for it too.
        const Vec4 v = lock.AsVec4(Vec4{1, 2, 3, 4});
        EXPECT_EQ(v.w, 4.f);
    }
    EXPECT_STREQ(missing.AsChar("def"), "def");
    EXPECT_STREQ(root(TStr("UInt")).AsChar("def"), "def");
    EXPECT_EQ(root(TStr("UInt")).AsStrId(TStr("d")), TStr("d"));
    EXPECT_TRUE(root(TStr("UInt")).AsFile(vdl::resFileId()).IsEmpty());
    EXPECT_EQ(root(TStr("Name")).AsUnsigned(3), 3u) << "a string is not a number";
}

TEST_F(ResLockFixture, TextIdentifierAndFileReads) {
    const CResLock root = Root();
    EXPECT_STREQ(root(TStr("Name")).AsChar(nullptr), "Hello");
    EXPECT_EQ(root(TStr("Name")).Size(), 5u);
    // The expected text comes from an equal identifier instead of a literal, because identifiers
    // match in either case and the stored spelling need not be the one used here.
    EXPECT_STREQ(root(TStr("IdVal")).AsChar(nullptr), TStr("someid").GetText());
    EXPECT_EQ(root(TStr("IdVal")).AsStrId(TStr()), TStr("SOMEID"));
    EXPECT_EQ(root(TStr("Name")).AsStrId(TStr()), TStr("hello"));
    EXPECT_STREQ(root(TStr("FileVal")).AsChar(nullptr), "data/Levels/One.qnt");
    const vdl::resFileId file = root(TStr("FileVal")).AsFile(vdl::resFileId());
    // The file cell keeps its spelling as text, while SameFile ignores case.
    EXPECT_TRUE(file.SameFile(vdl::resFileId("DATA/levels/one.QNT")));
    EXPECT_TRUE(root(TStr("FileVal")).Val<vdl::resFileId>(vdl::resFileId()).SameFile(file));
    EXPECT_TRUE(root(TStr("Name")).Val<vdl::resFileId>(vdl::resFileId()).IsEmpty())
        << "Val<resFileId> reads file cells only";
    // AsFile also turns a string into a file id, which Val just above refuses to do.
    EXPECT_TRUE(root(TStr("Name")).AsFile(vdl::resFileId()).SameFile(vdl::resFileId("hello")));
    const TStr* peeked = root(TStr("IdVal")).PeekStrId();
    ASSERT_NE(peeked, nullptr) << "an identifier is read in place";
    // Equal identifiers share one item, so comparing the items is enough to show that both reads
    // name the same one.
    EXPECT_EQ(peeked->GetItem(), root(TStr("IdVal")).AsStrId(TStr()).GetItem());
    EXPECT_EQ(root(TStr("Name")).PeekStrId(), nullptr) << "a string is no identifier";
    EXPECT_EQ(root(TStr("FileVal")).PeekStrId(), nullptr);
    EXPECT_EQ(CResLock().PeekStrId(), nullptr);
}

// Dictionaries of random keys (identifiers in either case, indices past the
// context's table, strings and numbers) and values (some behind a
// reference): DictFind gives what a scan of the entries in order gives.
TEST(ResDictFind, FindsWhatAnInOrderScanFinds) {
    // Some names differ only in case, so different table indices stand for the same identifier and
    // duplicate keys turn up often.
    const char* const names[] = {"alpha", "ALPHA", "beta", "Gamma", "gamma", "delta"};
    // The fixed seed gives the same trees on every run, so a round number in a failure message can
    // be reproduced.
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        ResBuilder b;
        // Adding the names in order makes a key cell's index the position in this list, which the
        // scan below relies on when it looks up names[key.mValue].
        for (const char* name : names) b.Id(name);
        // Zero to twelve entries, so the empty dictionary is covered as well.
        const uint32_t count = rng() % 13;
        b.Reserve(1);
        const uint32_t first = b.Reserve(2 * count);
        b.SetContainer(0, eDict, count, first);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = first + 2 * i;
            switch (rng() % 6) {
                // Gives the indices 6 to 8, all past the six names. Such a key must match nothing
                // and must not be used to read the table.
                case 0: b.Set(key, eId, 0, 0, uint32_t(std::size(names)) + rng() % 3); break;
                // The text may equal a probed name, but a key of string type must not match an
                // identifier.
                case 1: b.Set(key, eString, 0, 0, b.Str(names[rng() % std::size(names)])); break;
                case 2: b.Set(key, eUInt, 0, 0, rng() % 8); break;
                default: b.Set(key, eId, 0, 0, rng() % uint32_t(std::size(names))); break;
            }
            if (rng() % 4 == 0) {
                // The target is a new cell behind the entries. It holds 100 + i where a direct
                // value holds i, so the two kinds differ in content as well as in place.
                b.SetRef(key + 1, b.Cell(eUInt, 0, 0, 100 + i));
            } else {
                b.Set(key + 1, eUInt, 0, 0, i);
            }
        }
        CUnmanagedRes res;
        b.Build(res);
        const CResData* root = res.mRoot;
        for (const char* probe : {"alpha", "BETA", "gamma", "Delta", "epsilon"}) {
            const TStr wanted(probe);
            const CResData* expected = nullptr;
            // Stops at the first match, so a later duplicate cannot replace it.
            for (uint32_t i = 0; i < count && expected == nullptr; ++i) {
                const CResData& key = root[first + 2 * i];
                if (key.Type() == eId && key.mValue < std::size(names) && TStr(names[key.mValue]).GetItem() == wanted.GetItem()) {
                    const CResData* value = &root[first + 2 * i + 1];
                    // A reference stores its target as an offset from its own cell, so it is
                    // resolved by adding to the cell's address. One step is enough, as the targets
                    // here are plain numbers.
                    expected = value->Type() == eRef ? value + value->Offset() : value;
                }
            }
            // Compares addresses, not values, so a hit on the wrong duplicate or an unresolved
            // reference fails.
            EXPECT_EQ(expected, root->DictFind(&res, wanted)) << "round " << round << ", " << probe;
        }
    }
}

TEST_F(ResLockFixture, KeyLookupIgnoresCaseAndTakesTheFirstMatch) {
    const CResLock root = Root();
    EXPECT_EQ(root(TStr("uint")).AsUnsigned(0), 7u);
    EXPECT_EQ(root.DictFind(TStr("DUP")).AsUnsigned(0), 1u) << "the first of two equal keys wins";
    // Positions follow the order in which the entries were built, and UInt comes first.
    EXPECT_EQ(root.DictKey(0).AsStrId(TStr()), TStr("UInt"));
    EXPECT_EQ(root.DictVal(0).AsUnsigned(0), 7u);
    EXPECT_EQ(root.Type(), eDict);
}

TEST_F(ResLockFixture, BinArrayAndVectorReads) {
    const CResLock root = Root();
    const BinArray vec = root(TStr("Vec")).AsBinArray(BinArray{});
    EXPECT_EQ(vec.mElemSize, 4u);
    EXPECT_EQ(vec.mCount, 4u);
    const BinArray typed = root(TStr("Typed15")).AsBinArray(BinArray{});
    EXPECT_EQ(typed.mElemSize, 1u);
    EXPECT_EQ(typed.mCount, 15u);
    EXPECT_EQ(root(TStr("UInt")).AsBinArray(BinArray{}).mData, nullptr) << "a scalar is no array";

    // Negative components appear in none of the Vec4 sources below, so a default is easy to tell
    // from a read value.
    const Vec4 def{-1, -2, -3, -4};
    const Vec4 a4 = root(TStr("Arr4")).AsVec4(def);
    EXPECT_EQ(a4.x, 1.f);
    EXPECT_EQ(a4.w, 4.f);
    // Too few elements give the whole default back; the three that exist are not mixed into it.
    EXPECT_EQ(root(TStr("Arr3")).AsVec4(def).x, -1.f) << "three elements are too few";
    // With enough elements the fallback is per component instead: Mixed holds 1, "x", 3 and gives
    // 1, 8, 3.
    const Vec3 mixed = root(TStr("Mixed")).AsVec3(Vec3{7, 8, 9});
    EXPECT_EQ(mixed.x, 1.f);
    EXPECT_EQ(mixed.y, 8.f) << "a string child keeps the default's component";
    EXPECT_EQ(mixed.z, 3.f);
    // The 16 raw bytes are taken as four floats: 1.5, 3, 4.5 and 6.
    const Vec4 t16 = root(TStr("Typed16")).AsVec4(def);
    EXPECT_EQ(t16.x, 1.5f);
    EXPECT_EQ(t16.w, 6.f);
    EXPECT_EQ(root(TStr("Typed15")).AsVec4(def).x, -1.f) << "15 bytes are too few";
    // More elements than needed are fine; the fourth is ignored.
    EXPECT_EQ(root(TStr("Vec")).AsVec3(Vec3{}).z, 3.f);
    EXPECT_EQ(root(TStr("IVec")).AsVec3(Vec3{}).x, -1.f);
    EXPECT_EQ(root(TStr("UVec")).AsVec2(Vec2{}).y, 8.f);
    EXPECT_EQ(root(TStr("UVec")).AsVec3(Vec3{5, 5, 5}).x, 5.f);
    EXPECT_EQ(root(TStr("One")).AsVec2(Vec2{5, 6}).x, 5.f) << "a scalar gives the default";
}

// Numeric vectors of every kind and length with random bits (NaN payloads,
// signed zeros, denormals included): ReadFloats gives, for 2 to 4 components,
// each element read on its own and converted from its kind, bit for bit, or
// the default when the vector is shorter.
TEST(ResLock, ReadFloatsOfNumericVectorsMatchesEachElement) {
    const EType kinds[] = {eUInt, eInt, eFloat};
    std::mt19937 rng(5);
    for (int round = 0; round < 600; ++round) {
        const EType kind = kinds[rng() % std::size(kinds)];
        // One to five elements, so vectors shorter than, equal to and longer than the requested
        // size all occur.
        const uint32_t count = 1 + rng() % 5;
        std::vector<uint32_t> bits(count);
        // About a quarter of the words are 0 or 0x80000000: the two zeros as floats, and zero or
        // the lowest value as int.
        for (uint32_t& word : bits) word = rng() % 4 == 0 ? (rng() % 2) << 31 : uint32_t(rng());
        ResBuilder b;
        b.Cell(kind, count, 4, b.Vector(bits));
        CUnmanagedRes res;
        b.Build(res);
        const CResLock lock(&res);
        for (uint32_t n = 2; n <= 4; ++n) {
            // Prefilled with the defaults, as ReadFloats must leave them in place when it returns
            // false; component k is then expected to be -1 - k.
            float values[4] = {-1.0f, -2.0f, -3.0f, -4.0f};
            const bool read = lock.ReadFloats(values, n);
            ASSERT_EQ(count >= n, read) << "round " << round << ", " << n << " components";
            for (uint32_t k = 0; k < n; ++k) {
                float want = -1.0f - float(k);
                if (read) {
                    if (kind == eUInt) want = float(bits[k]);
                    if (kind == eInt) want = float(int32_t(bits[k]));
                    if (kind == eFloat) std::memcpy(&want, &bits[k], sizeof want);
                }
                // Compares bits because == would reject equal NaNs and accept -0.0 for 0.0.
                EXPECT_EQ(0, std::memcmp(&want, &values[k], sizeof want))
                    << "component " << k << " of " << n << ", round " << round;
            }
        }
    }
}

TEST(ResLock, ReferencesAreFollowedOnceByAccessors) {
    ResBuilder b;
    b.Reserve(1);
    // root: [ 10, ref->cell 1, dict{ a: ref->cell 1 } ]
    const uint32_t first = b.Reserve(3);
    b.SetContainer(0, eArray, 3, first);
    b.Set(first, eUInt, 0, 0, 10);
    // Both arguments are cell indices: the cell that becomes the reference, then its target. The
    // target is the cell holding 10, which index, position and key access all reach below.
    b.SetRef(first + 1, first);
    const uint32_t entries = b.Reserve(2);
    b.SetContainer(first + 2, eDict, 1, entries);
    b.Set(entries, eId, 0, 0, b.Id("a"));
    b.SetRef(entries + 1, first);
    CUnmanagedRes res;
    b.Build(res);
    const CResLock root(&res);
    EXPECT_EQ(root[1u].AsUnsigned(0), 10u);
    EXPECT_EQ(root[1u].Type(), eUInt);
    EXPECT_EQ(root[2u].DictVal(0).AsUnsigned(0), 10u);
    EXPECT_EQ(root[2u](TStr("A")).AsUnsigned(0), 10u);
}

TEST(ResLock, CountsLocksAndReferences) {
    ResBuilder b;
    b.Cell(eArray, 1, 0, 1);
    b.Cell(eUInt, 0, 0, 5);
    CUnmanagedRes res;
    b.Build(res);
    {
        CResLock root(&res);
        EXPECT_EQ(res.mLockCount, 1u);
        // Each lock counts by itself, also when it stands on a child cell of a resource that is
        // already locked.
        CResLock child = root[0u];
        EXPECT_EQ(res.mLockCount, 2u);
        CResRef ref = child;
        EXPECT_EQ(res.mRefCount, 1u);
        // A reference remembers its cell as an index from the root, here 1, and a lock made from
        // it comes back to the same cell.
        EXPECT_EQ(ref.mIndex, 1u);
        CResLock again(ref);
        EXPECT_EQ(again.GetCell(), child.GetCell());
        child = child;
        // The three are root, child and again. Releasing before acquiring could let the count drop
        // in between, or lose the lock altogether.
        EXPECT_EQ(res.mLockCount, 3u) << "self-assignment keeps the count";
        child = CResLock();
        EXPECT_EQ(res.mLockCount, 2u);
        CResRef copy = ref;
        EXPECT_EQ(res.mRefCount, 2u);
    }
    EXPECT_EQ(res.mLockCount, 0u);
    EXPECT_EQ(res.mRefCount, 0u);

    CUnmanagedRes empty;
    CResLock none(&empty);
    EXPECT_FALSE(none.IsOk());
    EXPECT_EQ(empty.mLockCount, 0u) << "a resource without a root is not locked";
    // The tree has the cells 0 and 1, so index 2 is the first invalid one. The reference is
    // declared after the resource and therefore gives up its count before the resource is
    // destroyed.
    CResRef outside(&res, 2);
    EXPECT_FALSE(CResLock(outside).IsOk()) << "an index past the cells gives an empty lock";
    EXPECT_TRUE(CResRef(CResLock()).IsNull());
}

TEST(ResLock, DeepComparison) {
    // Builds trees that differ only in the text, the float and the target of the last entry's
    // reference. That target is cell 1, the key "s", or cell 2, the string value behind it.
    auto make = [](CUnmanagedRes& res, const char* text, float f, bool refToFirst) {
        ResBuilder b;
        b.Reserve(1);
        BuildDict(b, 0,
                  {{"s", String(text)},
                   {"f", Float(f)},
                   {"v", Vector<uint32_t>(eUInt, {1, 2, 3})},
                   {"arr", Array({Int(1), Int(2)})},
                   {"t", Typed(2, 3)},
                   {"fn", [](ResBuilder& b2, uint32_t at) {
                        const uint32_t args = b2.Reserve(1);
                        b2.SetContainer(at, eFnHnd, 1, args, b2.Fn("Add"));
                        b2.Set(args, eUInt, 0, 0, 4);
                    }},
                   {"r", [refToFirst](ResBuilder& b2, uint32_t at) { b2.SetRef(at, refToFirst ? 1 : 2); }}});
        b.Build(res);
    };
    CUnmanagedRes a, b, c, d, e, f;
    make(a, "Text", 0.0f, true);
    make(b, "Text", -0.0f, true);
    make(c, "text", 0.0f, true);
    make(d, "Text", 1.0f, true);
    make(f, "Text", 0.0f, false);
    EXPECT_TRUE(CResLock(&a) == CResLock(&b)) << "equal trees in two resources; 0.0 == -0.0";
    EXPECT_FALSE(CResLock(&a) == CResLock(&f)) << "dictionary values follow their reference";
    // The root is cell 0 and the seven pairs fill cells 1 to 14, so the value of the last pair is
    // cell 14. Adding an entry above moves it.
    const uint32_t refCell = 14;  // value of the last entry
    ASSERT_EQ(a.mRoot[refCell].Type(), eRef);
    // These locks stand on the reference cells themselves, which are not followed, so their
    // different targets do not matter here.
    EXPECT_TRUE(CResLock(&a, a.mRoot + refCell) == CResLock(&f, f.mRoot + refCell))
        << "two reference cells compare equal";
    EXPECT_FALSE(CResLock(&a) == CResLock(&c)) << "string case counts";
    EXPECT_FALSE(CResLock(&a) == CResLock(&d));
    EXPECT_TRUE(CResLock() == CResLock());
    EXPECT_FALSE(CResLock(&a) == CResLock());
    // The comparisons used temporary locks, and each has given back its count.
    EXPECT_EQ(a.mLockCount, 0u);

    ResBuilder nb;
    nb.Cell(eFloat, 0, 0, FloatBits(std::numeric_limits<float>::quiet_NaN()));
    nb.Build(e);
    EXPECT_TRUE(CResLock(&e) == CResLock(&e)) << "same cell";
    // The copy holds the same NaN in another cell. Without the shortcut for one and the same cell
    // the values are compared, and NaN differs from itself.
    CUnmanagedRes e2(e);
    EXPECT_FALSE(CResLock(&e) == CResLock(&e2)) << "NaN equals nothing";
}

namespace {
// Writes each event of a walk as a word into the log and can end the walk at a chosen event, so a
// whole traversal is checked as one string.
struct Recorder : CRes::IEnumerate {
    std::string log;
    std::string stopAt;
    bool refClose = true;
    // Logs first and decides afterwards, so the event that stops the walk is still in the log. The
    // empty stopAt matches no event and lets the walk run to its end.
    bool Note(const char* what) {
        log += what;
        log += ' ';
        return stopAt != what;
    }
    bool OnOpen(const CResData&) override { return Note("open"); }
    bool OnDictOpen(const CResData&) override { return Note("{"); }
    bool OnDictClose(const CResData&) override { return Note("}"); }
    bool OnArrayOpen(const CResData&) override { return Note("["); }
    bool OnArrayClose(const CResData&) override { return Note("]"); }
    bool OnRefOpen(const CResData&) override { return Note("ref"); }
    bool OnRefClose(const CResData&) override {
        // The result of Note is dropped on purpose: refClose alone decides the answer, so a test
        // can set it apart from stopAt.
        Note("/ref");
        return refClose;
    }
    bool OnFnOpen(const CResData&) override { return Note("fn"); }
    bool OnFnClose(const CResData&) override { return Note("/fn"); }
    bool OnKey(const CResData&) override { return Note("key"); }
    bool OnVal(const CResData&) override { return Note("val"); }
    bool OnClose() override { return Note("close"); }
};
}  // namespace

TEST(ResWalk, ReportsTheTreeInOrder) {
    ResBuilder b;
    b.Reserve(1);
    // root [ {k: 1}, ref -> cell of the dict, dict with element field set, typed array, fn(2) ]
    const uint32_t kids = b.Reserve(5);
    b.SetContainer(0, eArray, 5, kids);
    const uint32_t pair = b.Reserve(2);
    b.SetContainer(kids, eDict, 1, pair);
    b.Set(pair, eId, 0, 0, b.Id("k"));
    b.Set(pair + 1, eUInt, 0, 0, 1);
    b.SetRef(kids + 1, kids);
    // Uses the pair cells of the first dictionary again, but with the element field set to 3. The
    // walk therefore reports it as open and close without a key or value.
    b.SetContainer(kids + 2, eDict, 1, pair, 3);
    // Two elements of raw bytes have no cells to visit, so this array too shows up only as "[ ]".
    b.Set(kids + 3, eArray, 2, 4, b.Data("abcdefgh", 8));
    const uint32_t arg = b.Reserve(1);
    b.SetContainer(kids + 4, eFnHnd, 1, arg, b.Fn("f"));
    b.Set(arg, eInt, 0, 0, 2);
    CUnmanagedRes res;
    b.Build(res);

    Recorder all;
    EXPECT_TRUE(res.Enumerate(all));
    // The dictionary at the first place appears twice, once directly and once between "ref" and
    // "/ref", since the walk goes through the reference into its target.
    EXPECT_EQ(all.log, "open [ { key val } ref { key val } /ref { } [ ] fn val /fn ] close ");

    // The target's walk stops, yet the reference reports what OnRefClose says.
    Recorder stop;
    stop.stopAt = "val";
    stop.refClose = false;
    // Stopping at "val" leaves out the closing brace, but "/ref" still follows. Its false then
    // ends the walk, so "close" is missing.
    EXPECT_FALSE(CResLock(&res, res.mRoot + kids + 1).Enumerate(&stop));
    EXPECT_EQ(stop.log, "open ref { key val /ref ");
    Recorder refTrue;
    refTrue.stopAt = "}";
    // The target's walk stops at its closing brace, but OnRefClose returns true and that becomes
    // the result, so the early stop does not reach the caller.
    EXPECT_TRUE(CResLock(&res, res.mRoot + kids + 1).Enumerate(&refTrue));

    CUnmanagedRes empty;
    Recorder none;
    // Without a root the walk fails before its first event, so not even "open" is logged.
    EXPECT_FALSE(empty.Enumerate(none));
    EXPECT_EQ(none.log, "");
    // A null receiver gives false, even though the tree itself could be walked.
    EXPECT_FALSE(CResLock(&res).Enumerate(nullptr));
}
