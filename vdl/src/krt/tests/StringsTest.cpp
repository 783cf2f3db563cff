// Shared strings: interning in both flavours, representatives, release,
// size classes, concatenation. The manager runs for the whole test process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "dtl/svector.h"
#include "krt/mem/Mem.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/strings/CRC32.h"
#include "krt/strings/HashString.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::krt::CHStrMgr;
using vdl::krt::CHStrMgrCS;
using vdl::krt::CHStrMgrNS;
using TItem = CHStrMgr::TItem;
using NString = vdl::krt::HashString<CHStrMgrNS>;
using CString = vdl::krt::HashString<CHStrMgrCS>;

CHStrMgr& StrTestManager() {
    return CHStrMgr::Holder();
}

// A handle has no room for a count or a length, so both live in the item it points to.
static_assert(sizeof(NString) == sizeof(void*) && sizeof(CString) == sizeof(void*),
              "a handle is one pointer");

// Checks the manager's invariants and that the test left no items behind.
class HashString : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StrTestManager().IsRunning()) << "the test main starts the manager";
        mBaseline = StrTestManager().CountItems();
    }
    // Runs after the test body has returned, when its local handles are already released. A handle
    // kept in a static would show up here as a leak.
    void TearDown() override {
        EXPECT_TRUE(StrTestManager().CheckItems());
        EXPECT_EQ(StrTestManager().CountItems(), mBaseline) << "items leaked or lost by the test";
    }
    // Items present before the body runs. Tests compare against this instead of zero, because the
    // manager and its items are shared by the whole process.
    uint32_t mBaseline = 0;
};

TEST_F(HashString, CaseInsensitiveFormsShareTheFirstItem) {
    NString mixed("WeaponTable");
    NString lower("weapontable");
    NString upper("WEAPONTABLE");
    EXPECT_EQ(mixed, lower);
    EXPECT_EQ(mixed, upper);
    EXPECT_STREQ(upper.GetText(), "WeaponTable") << "the form interned first is kept";
    EXPECT_EQ(mixed.GetItem()->mCount, 3u);

    // The same spelling as the item above still gets a record of its own, because a
    // case-insensitive item does not answer a case-sensitive request. The three spellings give
    // three items, all linked to the case-insensitive one.
    CString csMixed("WeaponTable");
    CString csLower("weapontable");
    CString csUpper("WEAPONTABLE");
    EXPECT_NE(csMixed, csLower);
    EXPECT_NE(csMixed, csUpper);
    EXPECT_NE(csLower, csUpper);
    EXPECT_STREQ(csLower.GetText(), "weapontable");
    EXPECT_STREQ(csUpper.GetText(), "WEAPONTABLE");
    for (const CString* cs : {&csMixed, &csLower, &csUpper}) {
        EXPECT_EQ(cs->GetItem()->mRepresentative, mixed.GetItem()) << cs->GetText();
        EXPECT_EQ(cs->GetItem()->mCaseSensitive, 1u);
    }
    EXPECT_EQ(mixed.GetItem()->mCount, 6u) << "three handles and three representative links";
    EXPECT_EQ(CString("WeaponTable"), csMixed) << "case-sensitive lookup finds its own item";
}

TEST_F(HashString, CaseSensitiveItemEnteredFirstIsTheRepresentative) {
    CString cs("MixedCaseName");
    NString ns("mixedcasename");
    EXPECT_EQ(ns.GetItem(), cs.GetItem());
    EXPECT_STREQ(ns.GetText(), "MixedCaseName");
    // A case-sensitive item can itself be the representative. Its link then points to itself, so
    // following the link works for it as for the others.
    EXPECT_EQ(cs.GetItem()->mRepresentative, cs.GetItem());
    EXPECT_EQ(NString("MIXEDCASENAME"), ns);
}

TEST_F(HashString, CaseInsensitiveHandleAssignedFromCaseSensitiveTakesRepresentative) {
    CString caps("CAPS_NAME_ASSIGN");
    NString ns;
    // Assignment across flavours takes the representative. caps was entered first and is its own,
    // so ns ends on that same item and shows its capitals.
    ns = caps;
    EXPECT_EQ(ns, NString("caps_name_assign"));
    EXPECT_STREQ(ns.GetText(), "CAPS_NAME_ASSIGN");

    const char* otherText = "something_else_entirely";
    uint32_t length = 0;
    // Hash and length are taken now, because the search at the end of the test looks for a text
    // whose item no longer exists.
    const uint32_t folded = CHStrMgr::ComputeCRC32NS(otherText, length);
    NString other(otherText);
    const uint32_t before = StrTestManager().CountItems();
    other = caps;
    EXPECT_EQ(other, ns);
    EXPECT_EQ(StrTestManager().CountItems(), before - 1) << "the old item lost its last handle";
    // The search takes the bucket, cut from the folded CRC by the mask, then the full CRC and the
    // length. A null result shows that the old item can no longer be found, not merely that the
    // item count fell.
    EXPECT_EQ(StrTestManager().SearchNoSensitive(otherText, folded & CHStrMgr::kBucketMask, folded, length),
              nullptr);
}

TEST_F(HashString, EmptyTextGivesTheFlavoursNullItem) {
    EXPECT_EQ(NString("").GetItem(), StrTestManager().GetNullItem(false));
    EXPECT_EQ(NString(""), NString());
    EXPECT_EQ(CString("").GetItem(), StrTestManager().GetNullItem(true));
    EXPECT_EQ(CString(""), CString());
    // Handles can be built from a text or from an item pointer, and a bare nullptr would fit both.
    // The cast picks the text form.
    EXPECT_EQ(NString(static_cast<const char*>(nullptr)), NString());
    // The assignment of a case-sensitive null handle further down relies on this link to arrive at
    // the case-insensitive null item.
    EXPECT_EQ(StrTestManager().GetNullItem(true)->mRepresentative, StrTestManager().GetNullItem(false));
    NString ns("x");
    ns = CString();
    EXPECT_EQ(ns, NString()) << "the case-sensitive null item stands for the case-insensitive one";
    EXPECT_EQ(NString().GetLength(), 0u);
    EXPECT_STREQ(NString().GetText(), "");
}

TEST_F(HashString, CopyAndAssignmentKeepCounts) {
    NString a("count_me");
    TItem* item = a.GetItem();
    {
        NString b(a);
        NString c;
        c = b;
        // Self-assignment must neither add nor lose a reference: a, b and c still make 3.
        c = c;
        EXPECT_EQ(item->mCount, 3u);
    }
    EXPECT_EQ(item->mCount, 1u);
}

TEST_F(HashString, ReleasingLastCaseSensitiveHandleReleasesItsRepresentative) {
    const uint32_t before = StrTestManager().CountItems();
    {
        // Held by pointer so that it can be released before second, the reverse of the usual
        // destruction order of locals.
        auto first = std::make_unique<CString>("AlphaRelease");
        CString second("ALPHARELEASE");
        TItem* representative = first->GetItem();
        EXPECT_EQ(second.GetItem()->mRepresentative, representative);
        // One reference comes from the handle first and one from the link of the second item. The
        // representative's link to itself is not counted, or this would be 3.
        EXPECT_EQ(representative->mCount, 2u);
        first.reset();
        EXPECT_EQ(representative->mCount, 1u) << "kept alive by the other item";
        EXPECT_EQ(StrTestManager().CountItems(), before + 2);
    }
    // Releasing second removes its item, which in turn drops the link that was the last reference
    // to the representative. One release therefore takes two items away.
    EXPECT_EQ(StrTestManager().CountItems(), before) << "both items went with the last handle";

    NString ns("betarelease");
    {
        CString cs("BetaRelease");
        // The handle ns and the link from the case-sensitive item make 2; the link goes when cs
        // does.
        EXPECT_EQ(ns.GetItem()->mCount, 2u);
    }
    EXPECT_EQ(ns.GetItem()->mCount, 1u);
    EXPECT_EQ(NString("BETARELEASE"), ns) << "the representative survives while held";
}

TEST_F(HashString, SizeClassBoundaries) {
    struct Case {
        uint32_t length;
        int sizeClass;  // 1, 2, 4 for the inline records, 0 for a separate text
    };
    // The limits are tried from both sides. With the terminator, 7 characters fill 8 bytes, 15
    // fill 16 and 31 fill 32, so 8, 16 and 32 characters are the first to need the next kind of
    // storage.
    const Case cases[] = {{1, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 4}, {31, 4}, {32, 0}, {300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'q');
        text[0] = 'S';  // distinct from texts of other tests
        CString handle(text.c_str());
        TItem* item = handle.GetItem();
        EXPECT_EQ(item->mLength, c.length);
        EXPECT_EQ(std::string(item->mText), text);
        // At most one of the three holder pointers may be set, and it tells which record the text
        // sits in. For a separate text all three are null.
        EXPECT_EQ(item->mHolder1B != nullptr, c.sizeClass == 1);
        EXPECT_EQ(item->mHolder2B != nullptr, c.sizeClass == 2);
        EXPECT_EQ(item->mHolder4B != nullptr, c.sizeClass == 4);
        switch (c.sizeClass) {
            case 1: EXPECT_EQ(item->mText, item->mHolder1B->mChars); break;
            case 2: EXPECT_EQ(item->mText, item->mHolder2B->mChars); break;
            case 4: EXPECT_EQ(item->mText, item->mHolder4B->mChars); break;
            default: {
                // The record is viewed as a range of bytes, and the text must begin before it or
                // at or after its end.
                const char* record = reinterpret_cast<const char*>(item);
                EXPECT_TRUE(item->mText < record || item->mText >= record + sizeof(TItem))
                    << "long texts live outside the record";
            }
        }
    }
}

TEST_F(HashString, PartOfALongerTextIsCopiedWithItsOwnTerminator) {
    const char* path = "data/weapons_table.bin";
    // In the source a slash follows these 4 characters, not a terminator, so the item cannot
    // simply point into path.
    NString counted(path, 4u);
    EXPECT_STREQ(counted.GetText(), "data");
    EXPECT_EQ(counted.GetLength(), 4u);
    EXPECT_EQ(counted, NString("DATA"));
    // The second pointer is one past the last character: path to path + 4 is "data", and path + 5
    // to path + 12 is the 7 characters of "weapons".
    EXPECT_EQ(NString(path, path + 4), counted);
    EXPECT_EQ(CString(path + 5, path + 12).GetLength(), 7u);
    EXPECT_STREQ(CString(path + 5, path + 12).GetText(), "weapons");
    // A count past the terminator stops at it.
    EXPECT_EQ(NString("abc", 100u), NString("abc"));
    // Nor is any byte past it read, whatever the count: each text sits at
    // the end of a buffer of its own size (the address sanitizer sees a read
    // past it).
    for (uint32_t length = 0; length < 40; ++length) {
        // Starts at length + 1, the smallest count that takes in the terminator. Lengths up to 39
        // cross the storage limits at 7, 15 and 31 characters.
        for (uint32_t count = length + 1; count <= length + 40; ++count) {
            // Exactly the text and its terminator, with no slack, so that one byte too many is
            // already outside the allocation.
            std::unique_ptr<char[]> text(new char[length + 1]);
            std::memset(text.get(), 'q', length);
            text[length] = '\0';
            EXPECT_EQ(NString(text.get(), count), NString(std::string(length, 'q').c_str()))
                << length << " characters, count " << count;
        }
    }
}

// A writable page followed by an inaccessible one: a read past End() faults.
class GuardedPage {
public:
    // Maps two pages in one piece and takes all access away from the second. If either call fails,
    // mPages stays or becomes null and End() returns null, so a test has to check End() before it
    // computes addresses from it.
    GuardedPage() : mPage(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* mapping = mmap(nullptr, 2 * mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return;
        mPages = static_cast<char*>(mapping);
        // The mapping is given back here and the pointer cleared, so that the destructor does not
        // unmap it a second time.
        if (mprotect(mPages + mPage, mPage, PROT_NONE) != 0) {
            munmap(mPages, 2 * mPage);
            mPages = nullptr;
        }
    }
    ~GuardedPage() {
        if (mPages != nullptr) munmap(mPages, 2 * mPage);
    }
    // A copy would unmap the same two pages again in its destructor.
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    // The first inaccessible byte; null when the pages could not be set up.
    char* End() const { return mPages != nullptr ? mPages + mPage : nullptr; }

private:
    // Asked from the system at run time, because protection applies to whole pages and their size
    // differs between machines.
    size_t mPage;
    char* mPages = nullptr;
};

// Without the sanitizer: a text whose terminator is the last byte before an
// inaccessible page, interned with counts far past it.
TEST_F(HashString, CountPastTheTerminatorStopsBeforeTheNextPage) {
    const GuardedPage guarded;
    ASSERT_NE(guarded.End(), nullptr);
    // The counts run from a single byte to nearly the top of uint32_t, so both short reads and
    // sums made with the count are put to the test.
    const uint32_t counts[] = {1, 7, 8, 9, 31, 32, 33, 64, 4096, UINT32_MAX - 1};
    for (uint32_t length = 0; length < 40; ++length) {
        // Places the terminator on the last readable byte. For length 3 the text starts at End() -
        // 4 and its NUL is at End() - 1.
        char* text = guarded.End() - (length + 1);
        std::memset(text, 'g', length);
        text[length] = '\0';
        for (uint32_t count : counts) {
            // A count up to the length would cut the text or just fit it, which is not the case
            // meant here.
            if (count <= length) continue;
            EXPECT_EQ(NString(text, count), NString(std::string(length, 'g').c_str()))
                << length << " characters, count " << count;
            EXPECT_EQ(CString(text, count).GetLength(), length)
                << length << " characters, count " << count;
        }
    }
}

// A span readable to its count is interned as the counted form interns it:
// cut at a NUL in any position, high bytes and capitals in every position,
// every length across the short form's limit, both flavours. Each span ends
// a page, so a read past its count faults.
TEST_F(HashString, SpanInterningMatchesTheCountedForm) {
    const GuardedPage guarded;
    ASSERT_NE(guarded.End(), nullptr);
    // The fixed seed makes the sequence the same in every run, so a failure can be repeated.
    std::mt19937 rng(31);
    const char alphabet[] = "abcXYZ_09\x80\xC3\xFF";
    for (uint32_t count = 0; count <= 20; ++count) {
        for (int round = 0; round < 200; ++round) {
            // The span ends exactly at the inaccessible page and has no terminator after it. With
            // count 0 it starts at End() itself, so not even one byte may be read.
            char* span = guarded.End() - count;
            for (uint32_t i = 0; i < count; ++i) span[i] = alphabet[rng() % (sizeof alphabet - 1)];
            // The NUL may fall on the first byte, which makes the text empty and the expected item
            // the null item.
            if (count > 0 && round % 3 == 0) span[rng() % count] = '\0';
            const std::string text(span, strnlen(span, count));
            for (const bool caseSensitive : {false, true}) {
                // Neither call counts a reference for its caller. The single handle made below
                // takes the first one, and its release removes the item; otherwise TearDown would
                // find items left over.
                TItem* counted = StrTestManager().GetItem(span, count, caseSensitive);
                TItem* spanItem = StrTestManager().GetItemOfSpan(span, count, caseSensitive);
                EXPECT_EQ(spanItem, counted) << "count " << count << ", text of " << text.size()
                                             << (caseSensitive ? ", case-sensitive" : "");
                // Held, so that the next span meets both found and new items.
                if (caseSensitive) {
                    CString held(spanItem);
                    EXPECT_EQ(std::string(held.GetText()), text);
                } else {
                    NString held(spanItem);
                    EXPECT_EQ(held.GetLength(), text.size());
                }
            }
        }
    }
    // A null span gives the null item even with a count other than zero.
    EXPECT_EQ(StrTestManager().GetItemOfSpan(nullptr, 3, false), StrTestManager().GetNullItem(false));
}

TEST_F(HashString, TextsDifferingOnlyInNonAsciiBytesStayApart) {
    const char* e = "caf\xC3\xA9";
    const char* f = "caf\xC3\xA8";
    uint32_t length = 0;
    // The folded hash takes bytes of 0x80 and above as 0, so 0xA9 and 0xA8 give the same CRC at
    // the same length. Comparing the bytes is then the one thing that keeps the items apart; if
    // the CRCs differed, the test would show nothing.
    ASSERT_EQ(vdl::krt::ComputeCRC32Lower(e, length), vdl::krt::ComputeCRC32Lower(f, length))
        << "premise: the CRCs collide";
    NString ne(e), nf(f);
    EXPECT_NE(ne, nf);
    EXPECT_STREQ(nf.GetText(), f);
    CString ce(e), cf(f);
    EXPECT_NE(ce, cf);
    EXPECT_EQ(ce.GetItem()->mRepresentative, ne.GetItem());
    EXPECT_EQ(cf.GetItem()->mRepresentative, nf.GetItem());
}

// Lengths 0 to 64 (every head and tail of the word-wide hashing), with a byte
// of 0x80 or above in every position: the CRCs are those of the mapped bytes
// (zlib), a text differing only in that byte gets its own item, and an
// upper-case form finds the same case-insensitive item.
TEST_F(HashString, HighBytesInEveryPositionOfEveryLength) {
    for (size_t length = 0; length <= 64; ++length) {
        // The last round, at == length, puts in no high byte. text and other are then equal and
        // serve as the control case.
        for (size_t at = 0; at <= length; ++at) {
            std::string text;
            // Steps through the alphabet by 5: a, f, k, p, u, z, e and so on. As 5 and 26 share no
            // factor, a letter comes back only after 26 places, so a misplaced byte changes the
            // hash input.
            for (size_t i = 0; i < length; ++i) text += char('a' + (i * 5) % 26);
            std::string other = text;
            if (at < length) {
                text[at] = char(0xC3);
                other[at] = char(0xA9);
            }
            std::string folded = text, upper = text;
            // Builds the bytes the hash is expected to see. The string may now hold NULs inside,
            // which is why zlib gets the length explicitly.
            for (char& c : folded) c = static_cast<unsigned char>(c) >= 0x80 ? '\0' : c;
            // The cast is needed because toupper is undefined for negative values, which a high
            // byte becomes where char is signed.
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            SCOPED_TRACE(testing::Message() << "length " << length << " high byte at " << at);
            uint32_t n = 0, exact = 0, foldedCrc = 0;
            vdl::krt::ComputeCRC32Both(text.c_str(), n, exact, foldedCrc);
            ASSERT_EQ(n, length);
            ASSERT_EQ(exact, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(folded.data()), uInt(length))));
            ASSERT_EQ(foldedCrc, exact) << "lower-case letters fold to themselves";

            // a is made first, so its spelling is the one kept and u has to find that item.
            NString a(text.c_str()), b(other.c_str()), u(upper.c_str());
            ASSERT_EQ(a.GetLength(), length);
            ASSERT_STREQ(a.GetText(), text.c_str());
            ASSERT_EQ(a == b, at == length) << "texts that differ only in a high byte stay apart";
            ASSERT_EQ(a, u) << "the upper-case form is the same case-insensitive item";
            CString ca(text.c_str()), cu(upper.c_str());
            // text and upper can be equal: at length 0, and at length 1 with the high byte as the
            // sole character. The two handles must then share an item.
            ASSERT_EQ(ca == cu, text == upper) << "case-sensitive items keep the letter case";
        }
    }
}

TEST_F(HashString, ConcatYieldsTheItemOfTheCombinedText) {
    NString walk("Anim_Walk");
    NString combined(StrTestManager().Concat(walk.GetItem(), "_reverse", false));
    EXPECT_EQ(combined, NString("anim_walk_REVERSE"));
    EXPECT_STREQ(combined.GetText(), "Anim_Walk_reverse");
    // 9 characters of "Anim_Walk" and 8 of "_reverse".
    EXPECT_EQ(combined.GetLength(), 17u);

    NString suffix("_Reverse");
    // The suffix differs in case from the one joined before, yet the case-insensitive request must
    // come back with the item that already exists.
    EXPECT_EQ(StrTestManager().Concat(walk.GetItem(), suffix.GetItem(), false), combined.GetItem());

    // No case-sensitive item with this spelling exists yet, so one is made. It links to combined,
    // which already stands for the folded text.
    CString cs(StrTestManager().Concat(walk.GetItem(), "_REVERSE", true));
    EXPECT_STREQ(cs.GetText(), "Anim_Walk_REVERSE");
    EXPECT_EQ(cs.GetItem()->mCaseSensitive, 1u);
    EXPECT_EQ(cs.GetItem()->mRepresentative, combined.GetItem());
    EXPECT_EQ(CString("Anim_Walk_REVERSE"), cs);

    // With nothing to add, the left item itself is the answer. The next check does the same from
    // the other side, with the null item on the left.
    EXPECT_EQ(StrTestManager().Concat(walk.GetItem(), "", false), walk.GetItem());
    EXPECT_EQ(StrTestManager().Concat(StrTestManager().GetNullItem(false), "anim_walk", false), walk.GetItem());

    // Past the on-stack buffer.
    const std::string longTail(400, 'z');
    // 9 + 400 = 409 characters.
    NString longOne(StrTestManager().Concat(walk.GetItem(), longTail.c_str(), false));
    EXPECT_EQ(std::string(longOne.GetText()), "Anim_Walk" + longTail);
    EXPECT_EQ(longOne, NString(("anim_walk" + longTail).c_str()));
}

TEST_F(HashString, ConcatComparesTextsNotJustCrcAndLength) {
    // Same folded CRC and length: the non-ASCII bytes hash as 0.
    NString existing("prefix_\xC3\xA9");
    NString prefix("prefix_");
    // The joined text ends in 0xA8 and the existing one in 0xA9. Both have 8 bytes and the same
    // folded CRC, so a lookup that stopped there would return existing.
    NString joined(StrTestManager().Concat(prefix.GetItem(), "\xC3\xA8", false));
    EXPECT_NE(joined, existing) << "a colliding item must not be returned";
    EXPECT_STREQ(joined.GetText(), "prefix_\xC3\xA8");
    EXPECT_EQ(joined, NString("prefix_\xC3\xA8"));

    // The flag counts too: a case-insensitive item does not answer a case-sensitive request.
    CString cs(StrTestManager().Concat(prefix.GetItem(), "\xC3\xA9", true));
    // Here the bytes are the same as those of existing, so the new item is separate but takes
    // existing as its representative.
    EXPECT_EQ(cs.GetItem()->mCaseSensitive, 1u);
    EXPECT_EQ(cs.GetItem()->mRepresentative, existing.GetItem());
}

TEST_F(HashString, ReleasingTooOftenIsReportedNotCorrupting) {
    // Installed before the extra release, so that its report is caught.
    vdltest::NotifyCapture capture;
    NString a("over_release");
    TItem* item = a.GetItem();
    // Borrow a count of zero: an extra release must not free or wrap.
    item->mCount = 0;
    // Taking one from an unsigned zero would give UINT32_MAX. The call must report the release and
    // leave both the count and the item as they are.
    StrTestManager().RemoveRef(item);
    EXPECT_EQ(item->mCount, 0u);
    EXPECT_TRUE(capture.Contains("released more often"));
    // The handle a is still alive and releases the item when it goes out of scope. Without its
    // count back, that would be one more release at zero, and the item would be left behind for
    // TearDown to find.
    item->mCount = 1;
}

TEST_F(HashString, NullItemsSurviveAnyRelease) {
    TItem* nullNS = StrTestManager().GetNullItem(false);
    const uint32_t count = nullNS->mCount;
    // The null items are shared by all empty handles, so a direct release must change nothing. A
    // null item pointer is accepted too.
    StrTestManager().RemoveItem(nullNS);
    StrTestManager().RemoveItem(StrTestManager().GetNullItem(true));
    StrTestManager().RemoveRef(nullptr);
    EXPECT_EQ(nullNS->mCount, count);
    EXPECT_EQ(NString(), NString(""));
}

// Every size class in both flavours: texts interned and released give back
// what they took (pool slots, long texts' blocks), so a second round of the
// same work leaves the heap's block count and bytes as they were.
TEST_F(HashString, LastReleaseReturnsTheItemsMemory) {
    // One length for each inline record (5, 12, 20) and two for separate texts (40, 300).
    const uint32_t lengths[] = {5, 12, 20, 40, 300};
    for (const uint32_t length : lengths) {
        for (const bool caseSensitive : {false, true}) {
            auto round = [&] {
                std::vector<NString> ns;
                std::vector<CString> cs;
                for (uint32_t i = 0; i < 300; ++i) {
                    std::string text = "R" + std::to_string(i) + "_";
                    // Pads or cuts to the wanted length. The longest prefix, "R299_", has exactly
                    // the 5 characters of the shortest length, so no number is cut off and the 300
                    // texts stay distinct.
                    text.resize(length, 'q');
                    if (caseSensitive) {
                        cs.emplace_back(text.c_str());
                    } else {
                        ns.emplace_back(text.data(), length);
                    }
                }
            };
            const std::string what = "length " + std::to_string(length) + (caseSensitive ? ", case-sensitive" : "");
            // The first round lets pools and tables grow to the size this work needs. Memory they
            // keep for reuse is then already in the first snapshot and is not taken for a leak.
            round();
            // Kept as a copy, so that the second reading cannot change it.
            const vdl::krt::mem::TMemoryStatistics before =
                vdl::krt::mem::GetMemoryStatistics(vdl::krt::mem::GLOBAL_STATS);
            round();
            const vdl::krt::mem::TMemoryStatistics& after =
                vdl::krt::mem::GetMemoryStatistics(vdl::krt::mem::GLOBAL_STATS);
            EXPECT_EQ(after.mBlockCount, before.mBlockCount) << what << ": blocks kept after the release";
            EXPECT_EQ(after.mUsedBytes, before.mUsedBytes) << what << ": bytes kept after the release";
        }
    }
}

// Model check: random names in random letter case and flavour against a
// reference built from the texts themselves.
TEST_F(HashString, RandomInterningMatchesReferenceModel) {
    std::mt19937 rng(2024);
    const char* stems[] = {"ak47", "Door", "spawn_point", "\xC3\xA9t\xC3\xA9", "a", "x_very_long_identifier_of_forty_chars__"};
    // One of the two handles is used, according to cs; the other stays on its null item.
    struct Held {
        std::string text;
        bool cs;
        NString ns;
        CString csHandle;
    };
    // Folds ASCII letters and compares bytes of 0x80 and above exactly, the same equality the
    // case-insensitive flavour is expected to have.
    auto foldEq = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const unsigned char x = static_cast<unsigned char>(a[i]);
            const unsigned char y = static_cast<unsigned char>(b[i]);
            if ((x < 0x80 ? std::tolower(x) : x) != (y < 0x80 ? std::tolower(y) : y)) return false;
        }
        return true;
    };
    std::vector<Held> held;
    for (int round = 0; round < 2000; ++round) {
        // About one round in three releases a random entry and the others add one, so the set
        // keeps growing while items come and go in mixed order.
        if (!held.empty() && rng() % 3 == 0) {
            held.erase(held.begin() + static_cast<long>(rng() % held.size()));
            continue;
        }
        // 6 stems with 4 digits give 24 folded names, so over 2000 rounds the same names return
        // many times in different spellings.
        std::string text = stems[rng() % 6];
        text += std::to_string(rng() % 4);
        for (char& c : text) {
            if (rng() % 2 != 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        const bool cs = rng() % 2 != 0;
        held.push_back(Held{text, cs, cs ? NString() : NString(text.c_str()),
                            cs ? CString(text.c_str()) : CString()});
    }
    for (size_t i = 0; i < held.size(); ++i) {
        const Held& a = held[i];
        if (a.cs) {
            EXPECT_EQ(a.csHandle.GetText(), a.text) << "case-sensitive items keep their own text";
        } else {
            // The item keeps the spelling that was interned first, which may not be this entry's,
            // so the texts need to match only after folding.
            EXPECT_TRUE(foldEq(a.ns.GetText(), a.text)) << a.ns.GetText() << " / " << a.text;
        }
        for (size_t j = i + 1; j < held.size(); ++j) {
            const Held& b = held[j];
            // Handles of different flavours are left out; pairs are compared within one flavour.
            if (a.cs != b.cs) continue;
            if (a.cs) {
                EXPECT_EQ(a.csHandle == b.csHandle, a.text == b.text) << a.text << " / " << b.text;
            } else {
                EXPECT_EQ(a.ns == b.ns, foldEq(a.text, b.text)) << a.text << " / " << b.text;
            }
        }
    }
    EXPECT_TRUE(StrTestManager().CheckItems());
}

// Model check of interning and release as a resource's key table does them:
// spans of random length (across the size classes, some cut short by a NUL
// inside the span) interned into engine vectors and standard ones, released
// one by one, by erasure and with whole vectors, against a plain map from
// folded text to its live handles and first spelling.
TEST_F(HashString, SpansInternedAndReleasedMatchACountingModel) {
    std::mt19937 rng(77);
    // Mirrors one item: the number of kept handles, and the spelling that was current when the
    // first of them was made.
    struct Entry {
        int handles = 0;
        std::string spelling;
    };
    std::unordered_map<std::string, Entry> model;
    // Folds A to Z alone, so that high bytes keep names apart in the model as they do in the
    // manager.
    auto fold = [](std::string t) {
        for (char& c : t) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return t;
    };
    // Has to be called before the handle is released, because it reads the text through the
    // handle.
    auto drop = [&](const NString& h) {
        auto it = model.find(fold(h.GetText()));
        ASSERT_NE(it, model.end()) << h.GetText();
        // The entry goes with its last handle, as the item does. The next interning of that name
        // may then set a new spelling.
        if (--it->second.handles == 0) model.erase(it);
    };
    const char alphabet[] = "abcXYZ_019\x80\xC3";
    std::vector<vdl::dtl::vector<NString>> tables(4);
    std::vector<NString> loose;
    for (int round = 0; round < 20000; ++round) {
        // Of ten values, 0 to 5 intern a span, 6 and 7 erase from a table, and 8 erases a loose
        // handle. 9, or 8 with nothing loose, goes on to the last branch, which empties a whole
        // table one time in 20.
        const unsigned action = rng() % 10;
        if (action < 6) {
            // A span of up to 40 characters, now and then with a NUL inside.
            const uint32_t count = rng() % 41;
            std::string span;
            for (uint32_t i = 0; i < count; ++i) span += alphabet[rng() % (sizeof alphabet - 1)];
            if (count > 0 && rng() % 5 == 0) span[rng() % count] = '\0';
            // Without a NUL, find returns npos and substr takes the whole span.
            const std::string text = span.substr(0, span.find('\0'));
            const NString h(span.data(), count);
            // Empty texts stay out of the model: they resolve to the null item, which is already
            // in the baseline.
            if (text.empty()) {
                EXPECT_EQ(h, NString());
                continue;
            }
            // A name not yet in the model gets an entry with 0 handles here, which marks this text
            // as the first spelling.
            Entry& e = model[fold(text)];
            if (e.handles == 0) e.spelling = text;
            ASSERT_EQ(std::string(h.GetText()), e.spelling) << "round " << round;
            ASSERT_EQ(h.GetLength(), text.size());
            // A copy is kept; `h` itself goes at the end of the round.
            if (rng() % 4 == 0) {
                loose.push_back(h);
            } else {
                ASSERT_NE(tables[rng() % tables.size()].push_back(h), nullptr);
            }
            // Counts the stored copy alone; h is released when this branch ends.
            ++e.handles;
        } else if (action < 8) {
            auto& t = tables[rng() % tables.size()];
            if (t.size() == 0) continue;
            const uint32_t at = rng() % t.size();
            // The model is updated first, while t[at] still refers to the handle about to be
            // erased.
            drop(t[at]);
            t.erase(&t[at]);
        } else if (action == 8 && !loose.empty()) {
            const size_t at = rng() % loose.size();
            drop(loose[at]);
            loose.erase(loose.begin() + static_cast<long>(at));
        } else if (rng() % 20 == 0) {
            auto& t = tables[rng() % tables.size()];
            // The model loses one handle per element before destroyall releases them all at once.
            for (const NString& h : t) drop(h);
            t.destroyall();
        }
        // h is out of scope by now, so the handles in tables and loose are the ones left, and
        // counts can be compared exactly.
        if (round % 1000 == 0) {
            // Only case-insensitive handles are made here, so there is one item per folded name
            // and no extra case-sensitive record or link.
            ASSERT_EQ(StrTestManager().CountItems(), mBaseline + model.size()) << "round " << round;
            for (const auto& t : tables) {
                for (const NString& h : t) {
                    const auto it = model.find(fold(h.GetText()));
                    ASSERT_NE(it, model.end());
                    // The model's number covers copies in all four tables and in loose, not just
                    // those in the table being walked.
                    ASSERT_EQ(h.GetItem()->mCount, uint32_t(it->second.handles)) << h.GetText();
                }
            }
        }
    }
    // Releases whole containers in one go, after which the count must be back at the baseline
    // while the test is still running.
    for (auto& t : tables) t.destroyall();
    loose.clear();
    EXPECT_EQ(StrTestManager().CountItems(), mBaseline);
    EXPECT_TRUE(StrTestManager().CheckItems());
}

}  // namespace
