// Tables from files through the library: caching, table inheritance and
// merging, secondary tables, run alternates, cycles, reload and level end.
#include <gtest/gtest.h>

#include "AnimationFixture.h"
#include "entity/CEntityIntention.h"
#include "vdltest/NotifyCapture.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::AnimationTablesTest;

using AnimationLibrary = AnimationTablesTest;

// The checks compare pointers, not contents: a second lookup of the same file has to hand back the
// very same table object. An empty id is the one request here answered with null; a file that
// can't be read gets an empty table, and that one is cached too.
TEST_F(AnimationLibrary, CachesByFileAndIgnoresEmptyIds) {
    CAnimationsTable* a = Load("a", "{ .idle stand .animations { .stand { .loop true } } }");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Library().GetAnimationsTable(File("a")), a);
    EXPECT_EQ(Library().GetAnimationsTable(vdl::resFileId()), nullptr);
    EXPECT_EQ(a->GetIdle(), TEntityName("stand"));
    CAnimationsTable* missing = Library().GetAnimationsTable(File("missing"));
    ASSERT_NE(missing, nullptr) << "a file that cannot be read gives an empty table";
    EXPECT_EQ(missing->FindAnimation(TEntityName("stand")), nullptr);
    EXPECT_EQ(Library().GetAnimationsTable(File("missing")), missing);
}

// The child lists links and marks under .override, so the parent's PA and PB go and CC alone
// stays. Actions are not listed there, so the parent's reload stays in front and the child's shoot
// follows it. only_base comes over whole, which makes two entries with e.
TEST_F(AnimationLibrary, InheritedFilesMergeUnderTheChild) {
    // The parent has to be written before the child is loaded, as the child's text refers to it
    // with @F(base).
    Save("base", "{ .idle base_idle .animations { .e { .file @\"p.anm\" .links { .a PA .b PB }"
                 " .actions { .reload { .frame 1 } } .marks [ aim ] } .only_base { .loop true } } }");
    CAnimationsTable* child =
        Load("child", "{ .inherits @F(base) .animations { .e { .override [ links marks ] .links { .c CC }"
                      " .actions { .shoot { .frame 2 } } .marks [ cover ] .enter { .mode_aim X } } } }");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(CAnimationsTableProbe(*child).GetFileId(), File("child")) << "the requested file, not the parent";
    EXPECT_EQ(CAnimationsTableProbe(*child).GetAnimations().size(), 2u);
    const CAnimationData* e = child->FindAnimation(TEntityName("e"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mLinks.size(), 1u) << "override links removed the parent's";
    EXPECT_EQ(e->mMarks, std::vector<TEntityName>{TEntityName("cover")});
    ASSERT_EQ(e->mActions.size(), 2u) << "actions are appended";
    EXPECT_EQ(e->mActions[0].mType, int32_t(eActionReload));
    // The merged entry names the child as its source even though its clip and its first action
    // came from the parent's text.
    EXPECT_EQ(e->mSourceFile, File("child"));
    EXPECT_EQ(child->GetIdle(), TEntityName("base_idle"));
    // mode_aim is written only as a key of the child's .enter links, so finding it here shows that
    // the table gathers its modes from the links of its entries.
    const std::vector<TEntityName>& modes = child->GetModes();
    EXPECT_NE(std::find(modes.begin(), modes.end(), TEntityName("mode_aim")), modes.end());
}

// The secondary table is compared by address with what the library returns for the legs file, so a
// private copy with equal contents would fail.
TEST_F(AnimationLibrary, SecondaryTablesAreTheCachedOnes) {
    Save("legs", "{ .animations { .walk { .loop true } } }");
    CAnimationsTable* a = Load("torso", "{ .secondary @F(legs) }");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->GetSecondary(), nullptr);
    EXPECT_EQ(a->GetSecondary(), Library().GetAnimationsTable(File("legs")));
}

TEST_F(AnimationLibrary, CyclesAreReportedAndIgnored) {
    vdltest::NotifyCapture notes;
    // Both files must exist before x is asked for, since reading x leads to y and y leads back to
    // x. The repeat of x is dropped, but y still counts as a parent, so the entries of both end up
    // in x.
    Save("x", "{ .inherits @F(y) .animations { .fromx { .loop true } } }");
    Save("y", "{ .inherits @F(x) .animations { .fromy { .loop true } } }");
    CAnimationsTable* x = Library().GetAnimationsTable(File("x"));
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x->FindAnimation(TEntityName("fromx")), nullptr);
    EXPECT_NE(x->FindAnimation(TEntityName("fromy")), nullptr);
    EXPECT_TRUE(notes.Contains("cycle")) << "an inherits cycle";
    // Emptying the capture between the parts makes each later check for "cycle" depend on a report
    // of its own, not on one left from before.
    notes.Clear();

    Save("s1", "{ .secondary @F(s2) }");
    Save("s2", "{ .secondary @F(s1) }");
    CAnimationsTable* s1 = Library().GetAnimationsTable(File("s1"));
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(s1->GetSecondary(), nullptr);
    EXPECT_EQ(s1->GetSecondary()->GetSecondary(), nullptr) << "the repeat of s1 is ignored";
    EXPECT_TRUE(notes.Contains("cycle")) << "a secondary cycle";
    notes.Clear();
    // A reload finds both tables cached: neither may come to hold the other
    // back (the counted references would keep both alive for ever).
    Library().ReloadAnimations();
    // s1 is still usable here because a reload refills the table objects in place and does not
    // replace them.
    ASSERT_NE(s1->GetSecondary(), nullptr);
    EXPECT_EQ(s1->GetSecondary()->GetSecondary(), nullptr);
    EXPECT_TRUE(notes.Contains("cycle")) << "the cycle through the cache";
    notes.Clear();

    // a and b inherit each other and c inherits itself. Entry a ends with no parent name left and
    // with two links, its own x and the y taken from b.
    CAnimationsTable* entries = Load("loops", "{ .animations { .a { .inherits b .links { .x X } }"
                                              " .b { .inherits a .links { .y Y } } .c { .inherits c } } }");
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(notes.Contains("cycle")) << "an entry inherits cycle";
    const CAnimationData* a = entries->FindAnimation(TEntityName("a"));
    EXPECT_TRUE(a->mInherits.IsEmpty());
    EXPECT_EQ(a->mLinks.size(), 2u);
}

TEST_F(AnimationLibrary, AlternatesAndReload) {
    // The list holds one proper pair, one list with a single clip and a bare number. Only the
    // first counts as a pair, so the size is 1 and the other two don't stop the rest of the table
    // from being read.
    CAnimationsTable* t =
        Load("alt", "{ .run_alternates [ [ @\"run.anm\" @\"sprint.anm\" ] [ @\"bad.anm\" ] 7 ] .animations { .a { .loop true } } }");
    ASSERT_NE(t, nullptr);
    // These clips are built by hand with an empty resource reference and a file id, so the lookups
    // below can only match them by value.
    const TAnimClip run{vdl::res::CResRef(), vdl::resFileId("run.anm")};
    const TAnimClip sprint{vdl::res::CResRef(), vdl::resFileId("sprint.anm")};
    const TAnimClip other{vdl::res::CResRef(), vdl::resFileId("other.anm")};
    EXPECT_EQ(CAnimationsTableProbe(*t).GetAlternates().size(), 1u) << "malformed pairs are skipped";
    // The flag chooses the side of the pair: true turns run into sprint and false turns sprint
    // back into run. A clip already on the wanted side, or in no pair at all, comes back
    // unchanged.
    EXPECT_EQ(t->GetAlternate(run, true), sprint);
    EXPECT_EQ(t->GetAlternate(sprint, false), run);
    EXPECT_EQ(t->GetAlternate(sprint, true), sprint);
    EXPECT_EQ(t->GetAlternate(other, true), other);

    // The file changes; a reload reads the new pair and forgets the old one.
    Save("alt", "{ .run_alternates [ [ @\"run.anm\" @\"jog.anm\" ] ] .animations { .b { .loop true } } }");
    Library().ReloadAnimations();
    EXPECT_EQ(Library().GetAnimationsTable(File("alt")), t) << "the table object stays";
    EXPECT_EQ(CAnimationsTableProbe(*t).GetAlternates().size(), 1u);
    // The name is held without its extension: "jog.anm" in the text gives "jog" here.
    EXPECT_EQ(std::string(t->GetAlternate(run, true).mFile.mName.GetText()), "jog");
    EXPECT_EQ(t->FindAnimation(TEntityName("a")), nullptr);
    EXPECT_NE(t->FindAnimation(TEntityName("b")), nullptr);
}

TEST_F(AnimationLibrary, EndLevelLoadsAgain) {
    CAnimationsTable* first = Load("lvl", "{ .animations { .a { .loop true } } }");
    // This reference keeps the first table alive past EndLevel. Without it the library could free
    // the table, a new one could take the same address and make the comparison below meaningless,
    // and the last check would read freed memory.
    vdl::dtl::CRefPtr<CAnimationsTable> held(first);
    Library().EndLevel();
    CAnimationsTable* second = Library().GetAnimationsTable(File("lvl"));
    EXPECT_NE(second, first);
    EXPECT_NE(held->FindAnimation(TEntityName("a")), nullptr) << "a holder keeps its table";
}

// A library without a resource manager or loader reads nothing: its tables
// are empty; one over the manager reads the file, into tables of its own.
TEST_F(AnimationLibrary, ALibraryWithoutAResManagerReadsNothing) {
    // Save only writes the file. Load would also ask the fixture's library for it, and the point
    // is that the bare library asks first.
    Save("late", "{ .animations { .a { .loop true } } }");
    vdl::GR4::CAnimationTableLibrary without;
    CAnimationsTable* empty = without.GetAnimationsTable(File("late"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->FindAnimation(TEntityName("a")), nullptr) << "no manager: nothing can be read";
    // The empty table given by the other library must not be seen here: each library has its own
    // cache, so this one still reads the file and finds the entry.
    CAnimationsTable* read = Library().GetAnimationsTable(File("late"));
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, empty);
    EXPECT_NE(read->FindAnimation(TEntityName("a")), nullptr) << "the manager's file";
    EXPECT_EQ(Library().GetAnimationsTable(File("late")), read) << "the library keeps its cache";
}

}  // namespace
