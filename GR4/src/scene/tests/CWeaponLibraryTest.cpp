// The weapons table over table files written to a fresh folder: template
// order across includes, duplicates, the multiplayer list, include cycles,
// lazy weapons and their stat names, explosion credit and the GUI list.
#include "scene/CWeaponLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResFolder.h"
#include "sal/display/ReferenceResolution.h"

namespace {

using namespace vdl::GR4;

// Google Test builds a new fixture object for each TEST_F, so the folder, the prefix and the held
// roots start afresh in each one. The tests write small tables with Save, load them through
// LoadFiles or Root, then compare what the library reports.
class WeaponLibraryTest : public testing::Test {
protected:
    // This runs after the test body has returned, when the libraries local to it are already
    // destroyed, so the locks in mRoots outlast the libraries that were loaded from them.
    void TearDown() override { mRoots.clear(); }
    // Each case names its files with its own prefix: loaded files are cached.
    void Save(const std::string& name, std::string text) {
        // References inside a table need the same prefix as the file names: with mPrefix "c1_",
        // @F(i) becomes @F(c1_i), the name under which "i" is saved. The search resumes just
        // behind the bracket, so a reference already handled is not matched again.
        for (size_t at = text.find("@F("); at != std::string::npos; at = text.find("@F(", at + 3)) {
            text.insert(at + 3, mPrefix);
        }
        mFiles.Save(mPrefix + name, text);
    }
    // Takes the short name and adds mPrefix itself, so the prefix must be the one in force when
    // the file was saved. A copy of the lock stays in mRoots, which keeps the table locked after
    // the caller's temporary is gone.
    vdl::res::CResLock Root(const std::string& name) {
        mRoots.emplace_back(
            vdl::res::CResIdQNT<vdl::res::CBinRes>(mFiles.File(mPrefix + name), &mFiles.Resources()).Load());
        return mRoots.back();
    }
    // Saves the files and loads the first one.
    void LoadFiles(CWeaponLibrary& library, const std::vector<std::pair<std::string, std::string>>& files) {
        // Includes are resolved during Load, so the whole set must be on disk before the root is
        // loaded. The list must not be empty, because its front is taken as the root.
        for (const auto& f : files) {
            Save(f.first, f.second);
        }
        // The resource manager in the last argument is what lets the library follow includes; the
        // bare case below leaves it out.
        library.Load(Root(files.front().first), nullptr, &mFiles.Resources());
    }
    // Reads the records by index, so the result also shows the order in which indices were given
    // out.
    static std::vector<std::string> Names(const CWeaponLibrary& library) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < library.GetTemplateCount(); ++i) {
            names.push_back(library.GetTemplateData(int32_t(i))->mName.GetText());
        }
        return names;
    }
    // Indices here count only the multiplayer templates, from 0, and are not template indices.
    static std::vector<std::string> Multiplayer(const CWeaponLibrary& library) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < library.GetMultiplayerCount(); ++i) {
            names.push_back(library.GetMultiplayerTemplate(int32_t(i))->mName.GetText());
        }
        return names;
    }

    gr4test::ResFolder mFiles{"weapons"};
    // Empty unless a test sets it. Save and Root both read it, so it has to be set before either
    // is called.
    std::string mPrefix;
    // Declared after mFiles and therefore destroyed before it, so no lock is left when the folder
    // and its resource manager go.
    std::vector<vdl::res::CResLock> mRoots;
};

TEST_F(WeaponLibraryTest, TemplateOrderAcrossIncludes) {
    const struct {
        const char* name;
        // Short name and text of each file; the first is the root, the others are read only if an
        // include reaches them.
        std::vector<std::pair<std::string, std::string>> files;
        // Expected names by template index. Includes are finished before the including file adds
        // its own entries: in the depth-first case t opens a, a opens c, giving c1, a1, then b1
        // and b2 from b, and t1 last. In the cycle, b's reference back to a is passed over because
        // a is already being read, so from_b comes before from_a.
        std::vector<std::string> order;
        std::vector<std::string> multiplayer;
    } cases[] = {
        {"dictionary order",
         {{"t", "{ .weapons { .c { } .a { } .b { } } .other 1 }"}},
         {"c", "a", "b"},
         {}},
        {"an included file comes first",
         {{"t", "{ .weapons { .own { .multiplayer true } } .include [ @F(i) ] }"},
          {"i", "{ .weapons { .x { } .y { .multiplayer true } } }"}},
         {"x", "y", "own"},
         {"y", "own"}},
        {"includes depth first, in array order",
         {{"t", "{ .include [ @F(a) @F(b) ] .weapons { .t1 { } } }"},
          {"a", "{ .include [ @F(c) ] .weapons { .a1 { } } }"},
          {"b", "{ .weapons { .b1 { } .b2 { } } }"},
          {"c", "{ .weapons { .c1 { } } }"}},
         {"c1", "a1", "b1", "b2", "t1"},
         {}},
        {"a file that includes itself is read once",
         {{"t", "{ .include [ @F(t) @F(t) ] .weapons { .only { .multiplayer true } } }"}},
         {"only"},
         {"only"}},
        {"a cycle of includes reads each file once",
         {{"a", "{ .include [ @F(b) ] .weapons { .from_a { } } }"},
          {"b", "{ .include [ @F(a) ] .weapons { .from_b { } } }"}},
         {"from_b", "from_a"},
         {}},
        {"a file included twice by two others is read once",
         {{"t", "{ .include [ @F(a) @F(b) ] }"},
          {"a", "{ .include [ @F(s) ] .weapons { .a1 { } } }"},
          {"b", "{ .include [ @F(s) ] .weapons { .b1 { } } }"},
          {"s", "{ .weapons { .shared { } } }"}},
         {"shared", "a1", "b1"},
         {}},
        {"includes that do not load, or are no array, are skipped",
         {{"t", "{ .include [ @F(missing) 3 @F(i) ] .weapons { .w { } } }"},
          {"i", "{ .weapons { .i1 { } } }"},
          {"u", "{ .include @F(i) .weapons { .u1 { } } }"}},
         {"i1", "w"},
         {}},
        {"an entry that is no dictionary is still a template",
         {{"t", "{ .weapons { .a 3 .b { .multiplayer true } } }"}},
         {"a", "b"},
         {"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row number makes the prefix, "c0_", "c1_" and so on, so that the rows can all call
        // their root "t" without getting a cached table of an earlier row. The subtraction works
        // only while c is a reference into the array.
        mPrefix = "c" + std::to_string(&c - cases) + "_";
        CWeaponLibrary library(false);
        LoadFiles(library, c.files);
        EXPECT_EQ(Names(library), c.order);
        EXPECT_EQ(Multiplayer(library), c.multiplayer);
        // A built weapon must carry the index of its record, also when the record came from an
        // included file.
        for (uint32_t i = 0; i < library.GetTemplateCount(); ++i) {
            EXPECT_EQ(library.GetWeaponTemplate(int32_t(i))->mTemplateIndex, int32_t(i));
        }
    }
    // Without a resource manager the includes are skipped.
    mPrefix = "bare_";
    Save("i", "{ .include [ @F(u) ] .weapons { .i1 { } } }");
    Save("u", "{ .include @F(i) .weapons { .u1 { } } }");
    CWeaponLibrary bare(false);
    bare.Load(Root("i"));
    // Had the include been followed, u1 would stand before i1.
    EXPECT_EQ(Names(bare), std::vector<std::string>{"i1"});
    CWeaponLibrary noIncludes(false);
    noIncludes.Load(Root("u"));
    EXPECT_EQ(Names(noIncludes), std::vector<std::string>{"u1"});
}

// Both entries stay in the table. The included one is read first and gets index 0, and lookup by
// name ignores case and returns the lowest index, so the root's .Rifle can be reached only as
// index 1.
TEST_F(WeaponLibraryTest, DuplicateNamesFindTheIncludedTemplate) {
    CWeaponLibrary library(false);
    LoadFiles(library, {{"t", "{ .include [ @F(i) ] .weapons { .Rifle { .class sniper } } }"},
                        {"i", "{ .weapons { .rifle { .class pistol .cartridge_capacity 7 .max_cartridges 0 } } }"}});
    ASSERT_EQ(library.GetTemplateCount(), 2u);
    EXPECT_EQ(library.GetWeaponTemplateIndex(TEntityName("RIFLE")), 0);
    EXPECT_EQ(library.GetWeaponTemplate(TEntityName("rifle"))->mClass, eWeaponClassPistol);
    // A new weapon starts with a full cartridge, 7 bullets, even though .max_cartridges is 0.
    EXPECT_EQ(library.CreateWeapon(TEntityName("rifle"))->mLoadedBullets, 7u);
    EXPECT_EQ(library.GetWeaponTemplate(1)->mClass, eWeaponClassSniper);
    EXPECT_EQ(library.GetWeaponTemplateIndex(TEntityName("shotgun")), -1);
    EXPECT_FALSE(library.CreateWeapon(TEntityName("shotgun")));
}

TEST_F(WeaponLibraryTest, WeaponsAreBuiltOnFirstUseCopiedAndDroppedAtTheLevelEnd) {
    CWeaponLibrary library(false);
    LoadFiles(library, {{"t", "{ .weapons { .pistol { .class pistol .cartridge_capacity 12 .max_cartridges 1 } "
                              ".rifle { .cartridge_capacity 30 .max_cartridges 2 } } }"}});
    // The records exist before any weapon does.
    const uint32_t count = library.GetTemplateCount();
    ASSERT_EQ(count, 2u);
    // Stat names are a fixed lead plus the template name, and can be asked for before any weapon
    // is built.
    EXPECT_EQ(library.GetStatName(1), TEntityName("stat_weapon_rifle"));
    EXPECT_EQ(library.GetStatReloadName(1), TEntityName("stat_weapon_reload_rifle"));
    EXPECT_EQ(library.GetStatPickupName(1), TEntityName("stat_weapon_pickup_rifle"));

    // This pointer is held past EndLevel on purpose: while the old weapon is alive, the rebuilt
    // one cannot be given the same address, so comparing addresses further down is conclusive.
    const vdl::dtl::CRefPtr<CWeapon> own = library.GetWeaponTemplate(0);
    const vdl::dtl::CRefPtr<CWeapon> a = library.CreateWeapon(0);
    const vdl::dtl::CRefPtr<CWeapon> b = library.CreateWeapon(0);
    ASSERT_TRUE(own && a && b);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(a.Get(), own.Get()) << "the template weapon is not handed out";
    EXPECT_EQ(a->GetRefCount(), 1u) << "a copy starts at 0; the caller's pointer holds it";
    EXPECT_EQ(library.GetWeaponTemplate(0).Get(), own.Get()) << "built once";
    a->mLoadedBullets = 1;
    EXPECT_EQ(b->mLoadedBullets, 12u) << "copies are independent";
    EXPECT_EQ(own->mLoadedBullets, 12u);

    // Drops the built weapons but keeps the records, so index 0 still gives a weapon and its stat
    // name afterwards.
    library.EndLevel();
    const vdl::dtl::CRefPtr<CWeapon> rebuilt = library.GetWeaponTemplate(0);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt.Get(), own.Get());
    EXPECT_EQ(rebuilt->mTemplateIndex, 0);
    EXPECT_EQ(library.GetStatName(0), TEntityName("stat_weapon_pistol"));

    // Index equal to the count, and below 0.
    for (int32_t index : {int32_t(count), -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(library.GetTemplateData(index), nullptr);
        EXPECT_FALSE(library.GetWeaponTemplate(index));
        EXPECT_FALSE(library.CreateWeapon(index));
        EXPECT_FALSE(library.GetMultiplayerTemplate(index));
        EXPECT_EQ(library.GetExplosionParentClass(index), -1);
        EXPECT_TRUE(library.GetStatName(index).IsEmpty());
        EXPECT_TRUE(library.GetStatReloadName(index).IsEmpty());
        EXPECT_TRUE(library.GetStatPickupName(index).IsEmpty());
        EXPECT_FALSE(library.IsAMultiplayerWeapon(index));
    }
}

// The parent of an explosion is found backwards, by looking for templates whose projectile names
// it. For boom, in table order, bare has no class and is passed over, bazooka matches despite
// writing BOOM and gives rocket, and launcher comes too late.
TEST_F(WeaponLibraryTest, ExplosionsAreCreditedToTheClassThatLaunchedThem) {
    CWeaponLibrary library(false);
    LoadFiles(library, {{"t", "{ .weapons {"
                              " .boom { .class explosion }"
                              " .orphan { .class explosion }"
                              " .bare { .projectile { .weapon boom } }"
                              " .bazooka { .class rocket .projectile { .weapon BOOM } }"
                              " .launcher { .class grenade_launcher .projectile { .weapon boom } }"
                              " .rifle { .class assault }"
                              " .odd { .class laser .projectile { .weapon blast } }"
                              " .blast { .class explosion }"
                              " } }"}});
    const struct {
        const char* name;
        int32_t parent;
    } cases[] = {
        {"boom", eWeaponClassRocket},  // "bare" names it without a class; the first with one wins
        {"orphan", -1},
        {"rifle", -1},
        {"bazooka", -1},
        {"blast", -1},  // named only by a template whose class is unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names in the rows must exist in the table: an unknown one turns into index -1, which
        // also yields -1.
        EXPECT_EQ(library.GetExplosionParentClass(library.GetWeaponTemplateIndex(TEntityName(c.name))), c.parent);
    }
}

TEST_F(WeaponLibraryTest, MultiplayerListShowsTheMultiplayerTemplates) {
    CWeaponLibrary empty(false);
    CMultiplayerWeaponsList none(empty);
    // An empty list still answers: the count is 0 and a row that does not exist has an empty
    // description.
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(none.GetTimeStamp(), 1);
    EXPECT_STREQ(none.GetDescription(0), "");

    CWeaponLibrary library(false);
    LoadFiles(library, {{"t", "{ .weapons {"
                              " .knife { }"
                              " .pistol { .multiplayer true .multiplayer_icon_big @\"gui/tex/pistol_big.tex\" }"
                              " .rifle { .multiplayer true .multiplayer_icon_big @\"gui/tex/rifle_big.tex\""
                              "          .multiplayer_icon_big_2x @\"gui/tex/rifle_big_2x.tex\" } } }"}});
    CMultiplayerWeaponsList list(library);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list.GetText(0), "pistol");
    EXPECT_STREQ(list.GetText(1), "rifle");
    // This takes a template index, not a list row: rifle is row 1 of the list but template 2, and
    // knife is template 0.
    EXPECT_TRUE(library.IsAMultiplayerWeapon(2));
    EXPECT_FALSE(library.IsAMultiplayerWeapon(0));
    // The flag is static and shared by the whole process, so it is put back at the end. The checks
    // in between are EXPECTs, which do not leave the test early and skip that.
    const bool saved = vdl::sal::ReferenceResolution::mDoubleResolutionSprites;
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        vdl::sal::ReferenceResolution::mDoubleResolutionSprites = doubled;
        // pistol has no 2x icon, so both passes get the normal one and report no double
        // resolution. Only rifle switches with the flag.
        EXPECT_EQ(list.GetIcon(0), vdl::resFileId("gui/tex/pistol_big.tex"));
        EXPECT_FALSE(list.GetDoubleResolution(0));
        EXPECT_EQ(list.GetIcon(1), vdl::resFileId(doubled ? "gui/tex/rifle_big_2x.tex" : "gui/tex/rifle_big.tex"));
        EXPECT_EQ(list.GetDoubleResolution(1), doubled);
    }
    vdl::sal::ReferenceResolution::mDoubleResolutionSprites = saved;
}

// The other tests pass false to the constructor; this one uses the default, which registers the
// list under kListName.
TEST(WeaponLibrary, TheLibraryRegistersItsListWhileItLives) {
    const vdl::gui::IListProvider::TStr name(CWeaponLibrary::kListName);
    // The name is shared across the process, so the checks below mean something only if nobody
    // holds it yet.
    if (vdl::gui::IListProvider::GetProvider(name) != nullptr) {
        GTEST_SKIP() << "another library of this process holds the list";
    }
    {
        // The table outlives the library, whose templates lock it.
        guitest::TextRes table("{ .weapons { .a { .multiplayer true } } }");
        CWeaponLibrary library;
        vdl::gui::IListProvider* list = vdl::gui::IListProvider::GetProvider(name);
        ASSERT_NE(list, nullptr);
        // The list is registered by the constructor, before any table is loaded, and the same
        // pointer shows the new row after Load.
        EXPECT_EQ(list->GetCount(), 0u);
        library.Load(table.Root());
        EXPECT_EQ(list->GetCount(), 1u);
        EXPECT_STREQ(list->GetText(0), "a");
    }
    // The inner scope has ended, so the library is destroyed and must have taken its list out of
    // the registry.
    EXPECT_EQ(vdl::gui::IListProvider::GetProvider(name), nullptr);
}

}  // namespace
