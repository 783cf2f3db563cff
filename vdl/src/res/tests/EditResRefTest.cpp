/*
 * Checks the references through which an editable resource tree is changed, compared and walked. A
 * reference names one cell of one EditRes; Create makes cells that hang nowhere until Add, AddPair
 * or InsertPair attaches them, and erasing a pair detaches its cells again. Refusals come back as
 * return values, so the tests also look at what a refused call leaves behind. Walks are checked
 * through a recorder that turns the callbacks into a log, which fixes their order.
 */
#include "res/EditResRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EditResTestUtil.h"
#include "res/EditRes.h"

using namespace vdl::res;
using namespace editres_test;

TEST(EditResRef, AddPairRefusesEqualKeysContainerKeysAndForeignCells) {
    EditRes res;
    // A default EditRes has an empty dictionary as its root, so pairs can be added at once.
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(Id("Key"), 1u).mAdded);
    const uint32_t cells = res.GetCellCount();
    EditResRef::CAddPairResult again = root.AddPair(Id("KEY"), 2u);
    EXPECT_FALSE(again.mAdded) << "identifier keys compare without case";
    // After a refusal both references are null, so mAdded has to be looked at before they are
    // used.
    EXPECT_TRUE(again.mKey.IsNull());
    EXPECT_TRUE(again.mVal.IsNull());
    EXPECT_EQ(res.GetCellCount(), cells + 2) << "the template's cells stay as detached storage";
    // New cells are numbered from the old count on, so the two made for the refused pair are cells
    // and cells + 1.
    EXPECT_TRUE(res.IsDetached(cells) && res.IsDetached(cells + 1));

    // With unique off the dictionary may hold equal keys; Find takes the first.
    EditResRef k2 = res.Create(Id("key"));
    EditResRef v2 = res.Create(2u);
    ASSERT_TRUE(root.AddPair(k2, v2, false));
    // Find compares content, so a freshly created, detached identifier serves as the search key.
    // The second pair would have given u2.
    EXPECT_EQ(Describe(res, root.Find(res.Create(Id("key"))).GetCell()), "u1");

    EditResRef dictKey = res.Create(eDict);
    EXPECT_FALSE(root.AddPair(dictKey, res.Create(1u), true)) << "containers are no keys";
    EditRes other;
    EXPECT_FALSE(root.AddPair(other.Create(Id("x")), res.Create(1u), true)) << "key from another resource";
    // Turning the uniqueness check off does not lift this rule: a cell that already hangs in the
    // tree cannot be attached again.
    EXPECT_FALSE(root.AddPair(k2, res.Create(3u), false)) << "the key is attached already";
    // The first pair and the one added without the uniqueness check; the refused calls left
    // nothing in the dictionary.
    EXPECT_EQ(res.Cell(0).mCount, 2u);
}

TEST(EditResRef, AddAcceptsOnlyFittingTargets) {
    EditRes res(Array{});
    EditResRef root = res.GetRoot();
    EditResRef one = res.Create(1u);
    EXPECT_TRUE(root.Add(one));
    EXPECT_FALSE(root.Add(one)) << "the same cell twice";
    EXPECT_EQ(res.Cell(0).mCount, 1u);

    const unsigned char bytes[2] = {1, 2};
    EditResRef bin = res.Create(BinArray{bytes, 1, 2});
    EXPECT_FALSE(bin.Add(res.Create(2u))) << "binary arrays hold no cells";
    EditResRef number = res.Create(5u);
    EXPECT_FALSE(number.Add(res.Create(2u)));

    EditResRef fn = res.Create(FnHnd("anything"));
    EXPECT_TRUE(fn.Add(res.Create(2u)));
    EXPECT_TRUE(fn.Add(res.Create(3u)));
    // Erase takes a reference to the child cell itself, built here from the index stored in
    // mChildren.
    EXPECT_TRUE(fn.Erase(EditResRef(&res, res.Cell(fn.GetCell()).mChildren[0])));
    EXPECT_EQ(res.Cell(fn.GetCell()).mCount, 1u);

    // An empty reference takes an array as its path; then it acts on the target.
    ASSERT_TRUE(root.Add(res.Create(eArray)));
    EditResRef ref = res.Create(eRef);
    EXPECT_FALSE(ref.Add(res.Create(1u))) << "only an array can be a path";
    EditResRef path = res.Create(eArray);
    // The path holds 1, an index counted from 0 that leads from the root to its second element,
    // the empty array added above. The 7 therefore lands there and not in the path.
    path.Add(res.Create(1u));
    ASSERT_TRUE(ref.Add(path));
    EXPECT_TRUE(ref.Add(res.Create(7u))) << "adds to the array the path designates";
    EXPECT_EQ(Describe(res), "[u1,[u7]]");

    // Clear is refused for cells that have no child cells to hold, yet an array that is already
    // empty accepts it.
    EXPECT_FALSE(number.Clear());
    EXPECT_FALSE(bin.Clear());
    EXPECT_TRUE(res.Create(eArray).Clear());
}

TEST(EditResRef, EqualityFollowsContentRules) {
    EditRes res;
    auto parse = [&](const char* text) {
        // Cells of different resources are never equal, so each text is parsed on its own and then
        // put into a detached cell of the shared resource. The temporary tree ends with the
        // lambda, so SetVal has to take over the content and not refer to it.
        EditResRef cell = res.Create(eNull);
        EditRes tmp;
        EXPECT_TRUE(Parse(text, tmp)) << text;
        EXPECT_TRUE(res.SetVal(cell.GetCell(), tmp.GetRoot())) << text;
        return cell;
    };
    // The order of pairs counts, and so does the type: 5 and +5 differ. Identifiers, file names
    // and function names compare without case, strings with it. Two null cells are not equal.
    const struct {
        const char* mA;
        const char* mB;
        bool mEqual;
    } cases[] = {
        {"{.a 1 .b 2}", "{.a 1 .b 2}", true},
        {"{.a 1 .b 2}", "{.b 2 .a 1}", false},
        {"{.a 1}", "{.c 1}", false},
        {"[1 2]", "[1 2]", true},
        {"[1 2]", "[1 2 3]", false},
        {"[0.0]", "[-0.0]", true},
        {"[\"Abc\"]", "[\"abc\"]", false},
        {"[Abc\n]", "[abc\n]", true},
        {"[@\"d/F.x\"]", "[@\"D/f.X\"]", true},
        {"[(f 1)]", "[(F 1)]", true},
        {"[(f 1)]", "[(g 1)]", false},
        {"[!1 0102]", "[!1 0102]", true},
        {"[!1 0102]", "[!2 0102]", false},
        {"[<1 2>]", "[<1 2>]", true},
        {"[<1 2>]", "[<+1 +2>]", false},
        {"[5]", "[+5]", false},
        {"[NULL]", "[NULL]", false},
    };
    for (const auto& c : cases) {
        EditResRef a = parse(c.mA);
        EditResRef b = parse(c.mB);
        EXPECT_EQ(a == b, c.mEqual) << c.mA << " vs " << c.mB;
    }
    EditResRef nul = res.Create(eNull);
    // A cell always equals itself, whatever it holds. That is why null and NaN pass here, although
    // two separate cells with the same content do not.
    EXPECT_TRUE(nul == nul);
    const float nan = std::nanf("");
    EditResRef n1 = res.Create(nan);
    EditResRef n2 = res.Create(nan);
    EXPECT_TRUE(n1 == n1);
    EXPECT_FALSE(n1 == n2);
    EditRes other;
    EXPECT_FALSE(EditResRef(res.GetRoot()) == other.GetRoot()) << "different resources are never equal";
}

namespace {

// Writes a walk down as text, one tag and the described cell for each callback, and can stop the
// walk at a chosen tag.
class Recorder : public EditResRef::IEnumerate {
public:
    std::string mLog;
    const char* mStopAt = "";
    // The entry is logged before the stop is decided, so the callback that ends the walk is the
    // last one in the log.
    bool Note(const char* what, const EditResRef& cell) {
        mLog += std::string(what) + ":" + Describe(*cell.GetRes(), cell.GetCell()) + " ";
        // The std::string makes this a comparison of characters; two plain pointers would compare
        // addresses.
        return std::string(what) != mStopAt;
    }
    bool OnOpen(const EditResRef& c) override { return Note("open", c); }
    bool OnDictOpen(const EditResRef& c) override { return Note("do", c); }
    bool OnDictClose(const EditResRef& c) override { return Note("dc", c); }
    bool OnArrayOpen(const EditResRef& c) override { return Note("ao", c); }
    bool OnArrayClose(const EditResRef& c) override { return Note("ac", c); }
    bool OnKey(const EditResRef& c) override { return Note("key", c); }
    bool OnVal(const EditResRef& c) override { return Note("val", c); }
    bool OnFnOpen(const EditResRef& c) override { return Note("fo", c); }
    bool OnFnClose(const EditResRef& c) override { return Note("fc", c); }
    bool OnRefOpen(const EditResRef& c) override { return Note("ro", c); }
    bool OnRefClose(const EditResRef& c) override { return Note("rc", c); }
    // Adds no blank behind its word, so when a nested walk closes, the next entry follows
    // directly, as in closerc below.
    bool OnClose() override {
        mLog += "close";
        return true;
    }
};

}  // namespace

TEST(EditResRef, WalksReportInDocumentOrderOrParentFirst) {
    EditRes res;
    ASSERT_TRUE(Parse("[1 [2]]", res));
    // With true, a nested container is opened at its place among the elements and gets no val
    // entry. With false, the direct elements are all reported first, containers included as val,
    // and only then are the containers opened in turn.
    Recorder childFirst, parentFirst;
    EXPECT_TRUE(res.GetRoot().Enumerate(childFirst, true));
    EXPECT_EQ(childFirst.mLog,
              "open:[u1,[u2]] ao:[u1,[u2]] val:u1 ao:[u2] val:u2 ac:[u2] ac:[u1,[u2]] close");
    EXPECT_TRUE(res.GetRoot().Enumerate(parentFirst, false));
    EXPECT_EQ(parentFirst.mLog,
              "open:[u1,[u2]] ao:[u1,[u2]] val:u1 val:[u2] ao:[u2] val:u2 ac:[u2] ac:[u1,[u2]] close");

    EditRes dict;
    ASSERT_TRUE(Parse("{.a 1 .b 2}", dict));
    Recorder stopped;
    // Stops at the first key, so neither its value nor the closing of the dictionary appears in
    // the log.
    stopped.mStopAt = "key";
    EXPECT_FALSE(dict.GetRoot().Enumerate(stopped, true));
    EXPECT_EQ(stopped.mLog, "open:{#a:u1,#b:u2} do:{#a:u1,#b:u2} key:#a ") << "no OnClose after a stop";
}

TEST(EditResRef, WalksOfDictionariesFunctionsAndReferences) {
    struct TCase {
        const char* mText;
        bool mChildFirst;
        const char* mLog;
    };
    // A reference shows the largest difference. Child first, its path is walked as a complete
    // enumeration with its own open and close between ro and rc; parent first, only the path's
    // array entries appear there. In both orders the walk reports the path [#x] and does not
    // follow it to the array it designates.
    const TCase cases[] = {
        {"{.a 1 .b [2]}", true,
         "open:{#a:u1,#b:[u2]} do:{#a:u1,#b:[u2]} key:#a val:u1 key:#b ao:[u2] val:u2 ac:[u2] "
         "dc:{#a:u1,#b:[u2]} close"},
        {"{.a 1 .b [2]}", false,
         "open:{#a:u1,#b:[u2]} do:{#a:u1,#b:[u2]} key:#a val:u1 key:#b val:[u2] ao:[u2] val:u2 ac:[u2] "
         "dc:{#a:u1,#b:[u2]} close"},
        {"[(fn 1 [2])]", true,
         "open:[(fn u1 [u2])] ao:[(fn u1 [u2])] fo:(fn u1 [u2]) val:u1 ao:[u2] val:u2 ac:[u2] "
         "fc:(fn u1 [u2]) ac:[(fn u1 [u2])] close"},
        {"[(fn 1 [2])]", false,
         "open:[(fn u1 [u2])] ao:[(fn u1 [u2])] val:(fn u1 [u2]) fo:(fn u1 [u2]) val:u1 val:[u2] ao:[u2] "
         "val:u2 ac:[u2] fc:(fn u1 [u2]) ac:[(fn u1 [u2])] close"},
        {"{.x [1] .r >[ x ]}", true,
         "open:{#x:[u1],#r:>[#x]} do:{#x:[u1],#r:>[#x]} key:#x ao:[u1] val:u1 ac:[u1] key:#r ro:>[#x] "
         "open:[#x] ao:[#x] val:#x ac:[#x] closerc:>[#x] dc:{#x:[u1],#r:>[#x]} close"},
        {"{.x [1] .r >[ x ]}", false,
         "open:{#x:[u1],#r:>[#x]} do:{#x:[u1],#r:>[#x]} key:#x val:[u1] key:#r val:>[#x] ao:[u1] val:u1 "
         "ac:[u1] ro:>[#x] ao:[#x] val:#x ac:[#x] rc:>[#x] dc:{#x:[u1],#r:>[#x]} close"},
    };
    for (const TCase& c : cases) {
        EditRes res;
        ASSERT_TRUE(Parse(c.mText, res)) << c.mText;
        Recorder log;
        EXPECT_TRUE(res.GetRoot().Enumerate(log, c.mChildFirst)) << c.mText;
        EXPECT_EQ(log.mLog, c.mLog) << c.mText << (c.mChildFirst ? " child first" : " parent first");
    }
}

TEST(EditResRef, ErasePairNeedsTheKeyCellItself) {
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef::CAddPairResult added = root.AddPair(Id("a"), 1u);
    ASSERT_TRUE(added.mAdded);
    EXPECT_FALSE(root.ErasePair(res.Create(Id("a")))) << "an equal key in another cell does not do";
    EXPECT_TRUE(root.ErasePair(added.mKey));
    EXPECT_EQ(res.Cell(0).mCount, 0u);
    // The erased cells stay in the resource as detached storage, so their indices can still be
    // asked about.
    EXPECT_TRUE(res.IsDetached(added.mKey.GetCell()) && res.IsDetached(added.mVal.GetCell()));

    EditResRef k = res.Create(Id("b"));
    EXPECT_TRUE(root.InsertPair(0, k, res.Create(2u)));
    // Position 0 puts a pair in front of those already there, so c, inserted later, comes before
    // b.
    EXPECT_TRUE(root.InsertPair(0, res.Create(Id("c")), res.Create(3u)));
    // InsertPair checks uniqueness without being told to, and B equals b because identifiers
    // ignore case.
    EXPECT_FALSE(root.InsertPair(0, res.Create(Id("B")), res.Create(4u))) << "keys stay unique";
    EXPECT_EQ(Describe(res), "{#c:u3,#b:u2}");
}
