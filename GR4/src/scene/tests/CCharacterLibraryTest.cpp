// The multiplayer character library: teams in file order, the default
// first-person arms, the edition's icon, "team" values that are no team,
// reloading, the GUI list, and the packaged characters.
#include "scene/CCharacterLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/CSingleton.h"
#include "GuiResFixture.h"
#include "PackageResources.h"
#include "ResourcePatch.h"
#include "VdlExt/game/GameGlobals.h"
#include "gal/CGeometry.h"
#include "numeric/GVec3.h"

namespace {

using vdl::GR4::CCharacterLibrary;
using vdl::GR4::CSingleton;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// Loads character descriptions from text or from the game's package into the CCharacterLibrary
// singleton and checks what the library then reports. The text cases use these five characters,
// whose indices 0 to 4 are what the team lists hold. The package cases go further and follow the
// named files down to skeleton bones, mesh vertices and textures through the helpers
// VisualVertices, ArmsMesh and BoundsHoldTheVertices. The edition flag has to be set before Load,
// which picks the icon by it, and both the flag and the singletons are process-wide, so TearDown
// puts them back after a test.
const char* const kFive = R"({
    .characters {
        .a { .team 0 .icon @"gui/a.tex" .mesh @"characters/a.obj" .mesh_low @"characters/a_low.obj" .mesh_fp @"characters/a_fp.obj" }
        .b { .team 1 .ipad @"gui/b_ipad.tex" }
        .c { .team 0 }
        .d { .team -1 }
        .e { .team 1.75 }
    }
})";

// File names compare ignoring case, as the engine's names do.
bool Same(const vdl::resFileId& id, const char* name) { return name[0] == 0 ? id.IsEmpty() : id == vdl::resFileId(name); }

// Gives the tests a library made anew by the first Get, since the one before it was destroyed with
// the other singletons.
class CharacterLibrary : public ::testing::Test {
protected:
    // The game's singletons all go at once; each test destroys them.
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave the flag set, so it is cleared here and
        // not in the tests.
        vdl::gIpadVersion = false;
        vdl::GR4::CSingletonRepository::GetInstance().DestroyAll();
    }
};

// Characters a and c are team 0 and b and e are team 1; d, with team -1, is in the full list of
// five but in neither team.
TEST_F(CharacterLibrary, TeamsKeepFileOrderAndPositionsBeyondAreNone) {
    guitest::TextRes text(kFive);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    library.Load(text.Root());
    ASSERT_EQ(library.GetCharacters().size(), 5u);
    EXPECT_EQ(library.GetTeam(0), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(library.GetTeam(1), (std::vector<uint32_t>{1, 4})) << "1.75 truncates to team 1";
    const struct {
        uint32_t team, position;
        int32_t index;
    } cases[] = {{0, 1, 2}, {0, 2, -1}, {2, 0, -1}, {1, 1, 4}, {0xFFFFFFFFu, 0, -1}};
    // Position 1 of team 0 is index 2, since the position counts within the team and the index
    // within the whole file. The last case asks for the team -1 as an unsigned number and still
    // does not find d.
    for (const auto& c : cases) {
        EXPECT_EQ(library.GetCharacterIdxByPosInTeam(c.team, c.position), c.index) << c.team << " " << c.position;
    }
    const CCharacterLibrary::TCharacter& a = library.GetCharacters()[0];
    EXPECT_TRUE(Same(a.mMesh, "characters/a.obj"));
    EXPECT_TRUE(Same(a.mMeshLow, "characters/a_low.obj"));
    EXPECT_TRUE(Same(a.mMeshFirstPerson, "characters/a_fp.obj"));
    // Character c names no first-person mesh, so it gets the default one.
    EXPECT_TRUE(Same(library.GetCharacters()[2].mMeshFirstPerson, "characters/GR4_FP_arms.obj"));

    // Loading again gives the same lists, not twice as many.
    library.Load(text.Root());
    EXPECT_EQ(library.GetCharacters().size(), 5u);
    EXPECT_EQ(library.GetTeam(0), (std::vector<uint32_t>{0, 2}));
    // A root without "characters" leaves them.
    guitest::TextRes empty("{ .other 1 }");
    library.Load(empty.Root());
    EXPECT_EQ(library.GetCharacters().size(), 5u);
}

TEST_F(CharacterLibrary, TheIpadEditionReadsOnlyItsOwnIcon) {
    guitest::TextRes text(kFive);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    // The same library is loaded twice, so the second pass also shows that the icon of the first
    // load does not stay: a has one at first and none on the iPad.
    for (const bool ipad : {false, true}) {
        vdl::gIpadVersion = ipad;
        library.Load(text.Root());
        EXPECT_TRUE(Same(library.GetCharacters()[0].mIcon, ipad ? "" : "gui/a.tex"));
        EXPECT_TRUE(Same(library.GetCharacters()[1].mIcon, ipad ? "gui/b_ipad.tex" : ""));
    }
}

// Checks the conversion by itself first, then the same rule through a loaded file.
TEST_F(CharacterLibrary, TeamValuesOutsideTheRangeSaturateAndNonFiniteIsNoTeam) {
    // Fractions go toward zero, so 1.9 is team 1 and -0.5 is team 0. A finite value past the range
    // takes the nearest limit, while an infinity is treated like NaN and gives -1.
    const struct {
        float value;
        int32_t team;
    } cases[] = {{0.0f, 0},
                 {1.9f, 1},
                 {-0.5f, 0},
                 {3e9f, INT32_MAX},
                 {-3e9f, INT32_MIN},
                 {std::numeric_limits<float>::infinity(), -1},
                 {-std::numeric_limits<float>::infinity(), -1},
                 {std::numeric_limits<float>::quiet_NaN(), -1}};
    for (const auto& c : cases) EXPECT_EQ(vdl::GR4::TeamFromReal(c.value), c.team) << c.value;

    // Through the loader: a marker real replaced by NaN and by a huge value.
    guitest::TextRes text("{ .characters { .x { .team 7.5 } .y { .team 8.5 } .z { .team 1 } } }");
    // The markers 7.5 and 8.5 differ from each other and from the third team value, so each
    // replacement hits the one character it is meant for.
    gr4test::ReplaceReal(text, 7.5f, std::numeric_limits<float>::quiet_NaN());
    gr4test::ReplaceReal(text, 8.5f, 4.3e9f);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    library.Load(text.Root());
    // NaN must not turn into team 0, which is what a plain conversion could give.
    EXPECT_TRUE(library.GetTeam(0).empty());
    // The third character keeps index 2 although the two before it are in neither of these teams.
    EXPECT_EQ(library.GetTeam(1), (std::vector<uint32_t>{2}));
}

// The provider is found by name, apart from the library, so the test checks that the two share
// their contents and their lifetime.
TEST_F(CharacterLibrary, TheGuiListShowsTheCharactersAndGoesWithTheLibrary) {
    guitest::TextRes text(kFive);
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    // The look-up follows Get, because the provider exists only as long as the library does.
    vdl::gui::IListProvider* list = vdl::gui::IListProvider::GetProvider(TStr("multiplayer_characters"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0u) << "empty until loaded";
    library.Load(text.Root());
    EXPECT_EQ(list->GetCount(), 5u);
    EXPECT_STREQ(list->GetText(2), "c");
    // A row past the end gives an empty text and not null, so a caller can print it unchecked.
    EXPECT_STREQ(list->GetText(9), "");
    EXPECT_TRUE(Same(list->GetIcon(0), "gui/a.tex"));
    // One load has moved the stamp to 1.
    EXPECT_EQ(list->GetTimeStamp(), 1);
    vdl::GR4::CSingletonRepository::GetInstance().DestroyAll();
    // Asks for the provider by name again; the pointer in list must not be used once the library
    // is gone.
    EXPECT_EQ(vdl::gui::IListProvider::GetProvider(TStr("multiplayer_characters")), nullptr);
}

TEST_F(CharacterLibrary, ThePackagedSoldiersAreFourOverTwoTeams) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
    {
        // The lock ends with this block, so the checks below read what the library keeps by
        // itself.
        vdl::res::CResLock root = package.Root("data/multiplayer_characters.bin");
        ASSERT_TRUE(root.IsOk());
        library.Load(root);
    }
    ASSERT_EQ(library.GetCharacters().size(), 4u);
    EXPECT_EQ(library.GetTeam(0).size(), 2u);
    EXPECT_EQ(library.GetTeam(1).size(), 2u);
    // Counts the characters that show the default arms; the other three name a first-person mesh
    // of their own.
    int defaultArms = 0;
    for (const CCharacterLibrary::TCharacter& character : library.GetCharacters()) {
        EXPECT_FALSE(character.mMesh.IsEmpty()) << character.mName.GetText();
        defaultArms += Same(character.mMeshFirstPerson, "characters/GR4_FP_arms.obj") ? 1 : 0;
    }
    EXPECT_EQ(defaultArms, 1);
}

// A file name of the library as the package spells it.
std::string PathOf(const vdl::resFileId& id) { return id.GetFullNameNoCopy(); }

// The mesh an object description's first visual names, read by the engine's
// mesh reader: its vertex count, or 0 when it does not load.
uint32_t VisualVertices(gr4test::PackageResources& package, const vdl::res::CResLock& object, bool* skinned) {
    const vdl::res::CResLock visuals = object(TStr("Visuals"));
    // Tests the size before DictVal(0), which needs a first entry.
    if (visuals.Type() != vdl::res::eDict || visuals.Size() == 0) return 0;
    const vdl::res::CResLock mesh = visuals.DictVal(0)(TStr("Mesh"));
    // The description names its mesh by file, so any other type, a missing key included, ends the
    // search with 0.
    if (mesh.Type() != vdl::res::eFile) return 0;
    const vdl::res::CResLock root = package.Root(PathOf(mesh.AsFile(vdl::resFileId())).c_str());
    vdl::gal::CGeometryInfo info;
    // Returns before skinned is written, so the caller has to set it to false beforehand. Below,
    // both bits of 0x300 must be set for a mesh to count as skinned; one alone is not enough.
    if (!root.IsOk() || !info.Init(root)) return 0;
    *skinned = (info.mMask & 0x300u) == 0x300u;
    return info.mVertexCount;
}

// The arms mesh a first-person view's first visual names: the view is a
// skeleton whose "FP_Arms" bone carries the arms object.
vdl::res::CResLock ArmsMesh(const vdl::res::CResLock& view) {
    // The steps are not checked one by one. A caller tests the type of the final result, which is
    // eFile only when the whole path was there.
    const vdl::res::CResLock arms = view(TStr("Childs"))(TStr("Skeleton"))(TStr("Childs"))(TStr("FP_Arms"));
    return arms(TStr("Childs"))(TStr("FP_ArmsMesh"))(TStr("Visuals")).DictVal(0)(TStr("Mesh"));
}

// Whether the mesh carries the bounds the engine's visual reader needs, and
// they hold every vertex.
bool BoundsHoldTheVertices(const vdl::res::CResLock& mesh, const vdl::gal::CGeometryInfo& info) {
    // The bounds are a box, given by its Min and Max corners, and a sphere of four floats: the
    // centre and then the radius.
    const vdl::res::CResLock bounds = mesh(TStr("Properties"))(TStr("BV"));
    float low[3] = {}, high[3] = {}, sphere[4] = {};
    // The arrays start at zero, but a missing or short entry fails here instead of passing as a
    // box of no size.
    if (!bounds(TStr("Min")).ReadFloats(low, 3) || !bounds(TStr("Max")).ReadFloats(high, 3) ||
        !bounds(TStr("Sphere")).ReadFloats(sphere, 4)) {
        return false;
    }
    const auto& positions = info.Slot(1);
    if (positions.mBegin == nullptr) return false;
    for (uint32_t v = 0; v < info.mVertexCount; ++v) {
        float p[3];
        // The stride leads from one vertex to the next, past whatever else is stored between them.
        // Copying the bytes avoids reading floats through a pointer that may not be aligned for
        // them.
        std::memcpy(p, static_cast<const uint8_t*>(positions.mBegin) + size_t(positions.mStride) * v, sizeof(p));
        float squared = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // The margin of 1e-5 lets a vertex lie on the face of the box despite rounding.
            if (p[k] < low[k] - 1e-5f || p[k] > high[k] + 1e-5f) return false;
            squared += (p[k] - sphere[k]) * (p[k] - sphere[k]);
        }
        // The box alone does not settle it: a vertex in a corner of the box can still lie outside
        // the sphere.
        if (std::sqrt(squared) > sphere[3] + 1e-5f) return false;
    }
    // A mesh of no vertices gets here too, so callers check the vertex count separately.
    return true;
}

// Every file the packaged characters name, on both editions, is in the
// package: the bodies are object descriptions whose skinned mesh has
// vertices and whose skeleton holds the weapon's "Prop1"; the first-person
// meshes are views whose arms mesh has vertices within its bounds and that
// hold the weapon's "Prop1"; the icons are textures.
TEST_F(CharacterLibrary, EveryFileThePackagedSoldiersNameIsPackaged) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    for (const bool ipad : {false, true}) {
        // Set before the load, which reads the icon of the edition in force at that time.
        vdl::gIpadVersion = ipad;
        CCharacterLibrary& library = CSingleton<CCharacterLibrary>::Get();
        {
            vdl::res::CResLock root = package.Root("data/multiplayer_characters.bin");
            ASSERT_TRUE(root.IsOk());
            library.Load(root);
        }
        ASSERT_EQ(library.GetCharacters().size(), 4u);
        for (const CCharacterLibrary::TCharacter& character : library.GetCharacters()) {
            const std::string name = character.mName.GetText();
            // The full and the low body go through the same checks, so the low one needs the same
            // bones.
            for (const vdl::resFileId* body : {&character.mMesh, &character.mMeshLow}) {
                const vdl::res::CResLock object = package.Root(PathOf(*body).c_str());
                ASSERT_TRUE(object.IsOk()) << name << ": " << PathOf(*body) << " is not packaged";
                // VisualVertices leaves this alone when it fails, so it starts as false for each
                // body.
                bool skinned = false;
                EXPECT_GT(VisualVertices(package, object, &skinned), 0u) << name << ": " << PathOf(*body);
                EXPECT_TRUE(skinned) << name << ": " << PathOf(*body) << " is weighted to the skeleton";
                const vdl::res::CResLock skeleton = object(TStr("Childs"))(TStr("Skeleton"));
                EXPECT_TRUE(skeleton.IsOk()) << name << ": " << PathOf(*body) << " has a skeleton";
                // Follows the bones down from Hip to Spine2, where both the weapon's bone and the
                // head hang. A missing bone higher up makes both checks below fail.
                const vdl::res::CResLock hip = skeleton(TStr("Childs"))(TStr("Hip"));
                const vdl::res::CResLock spine = hip(TStr("Childs"))(TStr("Spine2"));
                EXPECT_TRUE(spine(TStr("Childs"))(TStr("Prop1")).IsOk()) << name << ": the weapon's bone";
                EXPECT_TRUE(spine(TStr("Childs"))(TStr("Head")).IsOk()) << name << ": the head's bone";
            }
            {
                const std::string path = PathOf(character.mMeshFirstPerson);
                const vdl::res::CResLock view = package.Root(path.c_str());
                ASSERT_TRUE(view.IsOk()) << name << ": " << path << " is not packaged";
                // Here the weapon's bone is a direct child of the skeleton, beside the arms, and
                // not below a spine as in the bodies.
                const vdl::res::CResLock childs = view(TStr("Childs"))(TStr("Skeleton"))(TStr("Childs"));
                EXPECT_TRUE(childs(TStr("Prop1")).IsOk()) << name << ": " << path << " holds the weapon's prop";
                const vdl::res::CResLock mesh = ArmsMesh(view);
                // An ASSERT, because the file name read next makes sense only for a file entry.
                ASSERT_EQ(mesh.Type(), vdl::res::eFile) << name << ": " << path << " shows the arms";
                const vdl::res::CResLock arms = package.Root(PathOf(mesh.AsFile(vdl::resFileId())).c_str());
                vdl::gal::CGeometryInfo info;
                ASSERT_TRUE(info.Init(arms)) << name << ": the arms of " << path;
                EXPECT_GT(info.mVertexCount, 0u) << name;
                EXPECT_TRUE(BoundsHoldTheVertices(arms, info))
                    << name << ": the arms of " << path << " need bounds round them to be drawn";
            }
            const vdl::res::CResLock icon = package.Root(PathOf(character.mIcon).c_str());
            ASSERT_TRUE(icon.IsOk()) << name << (ipad ? ": the iPad icon " : ": the icon ") << PathOf(character.mIcon)
                                     << " is not packaged";
            // A texture without SizeX reads as 0 and fails for either edition.
            EXPECT_EQ(icon(TStr("SizeX")).AsUnsigned(0), ipad ? 64u : 32u) << name << ": the iPad's is twice the size";
        }
        // Makes the next edition start with a new library. The reference taken above is dead from
        // here on, which is why it is declared inside the loop.
        vdl::GR4::CSingletonRepository::GetInstance().DestroyAll();
    }
}

// The default arms of the view the sniper takes are in the package and read
// by the engine's mesh reader: a sleeve and a hand subset of closed boxes
// (24 vertices each) within the mesh's bounds, every triangle wound
// counter-clockwise seen from outside and lit by unit normals that face away
// from its box.
TEST_F(CharacterLibrary, ThePackageHoldsTheDefaultFirstPersonArms) {
    gr4test::PackageResources package;
    ASSERT_TRUE(package.Mounted());
    const vdl::res::CResLock view = package.Root("characters/GR4_FP_arms.obj");
    ASSERT_TRUE(view.IsOk());
    const vdl::res::CResLock mesh = ArmsMesh(view);
    ASSERT_EQ(mesh.Type(), vdl::res::eFile) << "the default view shows its arms";
    vdl::res::CResLock root = package.Root(PathOf(mesh.AsFile(vdl::resFileId())).c_str());
    ASSERT_TRUE(root.IsOk());
    vdl::gal::CGeometryInfo info;
    ASSERT_TRUE(info.Init(root));
    EXPECT_TRUE(BoundsHoldTheVertices(root, info)) << "the engine's visual reader draws no mesh without bounds";
    ASSERT_EQ(info.mSubsets.size(), 2u);
    EXPECT_EQ(info.mSubsets[0].mName, vdl::gal::TResName("sleeve"));
    EXPECT_EQ(info.mSubsets[1].mName, vdl::gal::TResName("hand"));
    // A box has 6 faces of 4 corners, and the corners are not shared between faces because each
    // face needs its own normal.
    ASSERT_EQ(info.mVertexCount % 24, 0u);
    // A box takes 6 faces of 2 triangles, which makes 36 indices, so this asks for at least four
    // boxes.
    ASSERT_GE(info.mIndexCount, 36u * 4);
    const auto& positions = info.Slot(1);
    const auto& normals = info.Slot(2);
    ASSERT_NE(positions.mBegin, nullptr);
    ASSERT_NE(normals.mBegin, nullptr) << "lit: the mesh has normals";
    // Reads one vector of a slot by vertex number, so positions and normals with different strides
    // go through the same code.
    auto read = [](const vdl::gal::Geometry::TComponent& slot, uint32_t vertex) {
        float v[3];
        std::memcpy(v, static_cast<const uint8_t*>(slot.mBegin) + size_t(slot.mStride) * vertex, sizeof(v));
        return vdl::GVec3<float>(v[0], v[1], v[2]);
    };
    // Slot 0 holds the indices, read here as 16-bit numbers.
    const uint16_t* indices = static_cast<const uint16_t*>(info.Slot(0).mBegin);
    for (uint32_t t = 0; t + 2 < info.mIndexCount; t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Dividing by 24 gives the number of the box: vertices 48 to 71 are box 2. A triangle
        // across two boxes would have no single centre to face away from.
        ASSERT_EQ(a / 24, b / 24) << "a triangle within one box";
        ASSERT_EQ(a / 24, c / 24);
        vdl::GVec3<float> centre(0, 0, 0);
        // For a = 50 this runs from 48 to 71. The mean of the 24 corners is the centre of the box.
        for (uint32_t v = a / 24 * 24; v < a / 24 * 24 + 24; ++v) {
            centre = centre + read(positions, v) * (1.0f / 24);
        }
        const vdl::GVec3<float> pa = read(positions, a);
        const vdl::GVec3<float> n = read(normals, a);
        // The cross product of two edges points to the side from which the corners run
        // counter-clockwise, so its sign against the normal tells the winding.
        const vdl::GVec3<float> facing = Cross(read(positions, b) - pa, read(positions, c) - pa);
        EXPECT_NEAR(Length(n), 1.0f, 1e-5f) << "triangle " << t / 3;
        EXPECT_GT(Dot(facing, n), 0.0f) << "triangle " << t / 3 << " is wound against its normal";
        // The line from the centre of the box to the middle of the triangle points outward. With
        // this and the check before it, winding and normal cannot both be turned inward unnoticed.
        EXPECT_GT(Dot((pa + read(positions, b) + read(positions, c)) * (1.0f / 3) - centre, n), 0.0f)
            << "triangle " << t / 3 << " faces into its box";
    }
}

}  // namespace
