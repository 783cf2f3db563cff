/*
 * Writes small text-built animations into a temporary folder, loads them through the real resource
 * manager and checks what parsing, header walking, table binding and codec set-up leave behind.
 * Each case builds its own World first, because the World constructor creates the library instance
 * whose head manager and property registry the tests reach through CAPI::sInstance. References,
 * locks and tables are declared after the World, so they are destroyed before its destructor shuts
 * the library and the manager down. Refused input is judged by the state of the resource, since a
 * file that was read still yields one.
 */
#include "anm/CAnimRes.h"

#include <gtest/gtest.h>

#include "AnmTestText.h"
#include "AnmTestWorld.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"
#include "anm/CPropRegistry.h"
#include "anm/anmHeadChunk.h"
#include "vdltest/NotifyCapture.h"

namespace {

using anmtest::TStr;
using anmtest::World;

// Each row is a whole resource body with the state expected after loading. The length is duration
// * 1000 / framerate, truncated: 45 at 60 per second gives 750 ms, 5 at 30 gives 166. Refusal does
// not reset these two fields, so the version 6 row still expects 45 and 1500, while a frame rate
// of 0 leaves the length at 0.
TEST(CAnimRes, DescriptionsLoadOrAreRefused) {
    struct Case {
        const char* what;
        std::string body;
        bool valid;
        uint32_t duration;
        uint32_t lengthMs;
    } cases[] = {
        {"45 samples at 30 per second", anmtest::Props(45), true, 45, 1500},
        {"frame rate defaults to 30", ".Properties { .duration 45 .Version 7 }", true, 45, 1500},
        {"60 per second", anmtest::Props(45, 60), true, 45, 750},
        {"duration as a real counts as missing", ".Properties { .duration 45. .Version 7 }", true, 0, 0},
        {"duration as a signed integer counts as missing", ".Properties { .duration +45 .Version 7 }", true, 0, 0},
        {"version 6", anmtest::Props(45, 30, 6), false, 45, 1500},
        {"version 7 as a signed integer", ".Properties { .duration 45 .Version +7 }", false, 45, 1500},
        {"no description", ".Other 1", false, 0, 0},
        {"frame rate 0 is refused, no division", anmtest::Props(45, 0), false, 45, 0},
        {"header file that does not exist", anmtest::Props(5) + ".AnmHeader @\"/no/such/header.bin\"", false, 5, 166},
        {"inline header", anmtest::Props(5) + ".AnmHeader " + anmtest::CharacterHeader(2), true, 5, 166},
        {"inline header with a short info dictionary",
         anmtest::Props(5) + ".AnmHeader [ Root { .Type Node .NodeId 0 } ]", false, 5, 166},
        {"inline header whose subtree runs past the array",
         anmtest::Props(5) + ".AnmHeader [ " + anmtest::Node("Root", 0, -1, 4, "") + " ]", false, 5, 166},
        {"inline header with a slot out of range",
         anmtest::Props(5) + ".AnmHeader [ " + anmtest::Node("Root", 0, -1, 1, ".BonePos 40000") + " ]", false, 5, 166},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new World per row gives each case a fresh manager and registries, so a refused header
        // or description cannot influence the next row.
        World world;
        vdltest::NotifyCapture reports;
        const vdl::res::CResRef ref = world.Make("case" + std::to_string(index++) + ".bin", "{ " + c.body + " }");
        const vdl::anm::CAnimRes* anim = World::Anim(ref);
        // Has to stop the test on null, as the checks below read through the pointer. Null would
        // mean that no resource came back, which is different from a resource marked invalid.
        ASSERT_NE(anim, nullptr) << c.what << ": a read file always gives a counted resource";
        EXPECT_EQ(anim->mValid, c.valid) << c.what;
        EXPECT_EQ(anim->mCodecMgr != nullptr, c.valid) << c.what;
        EXPECT_EQ(anim->IsLoaded(), c.valid) << c.what << ": a refused animation is emptied";
        EXPECT_EQ(anim->mDuration, c.duration) << c.what;
        EXPECT_EQ(anim->mLengthMs, c.lengthMs) << c.what;
    }
}

// The inner scope drops its three references before the missing-file checks begin. The lookups in
// it differ only in letter case and must meet in one cache entry.
TEST(CAnimRes, CacheSharesValidResourcesAndRetriesMissingOnes) {
    World world;
    ASSERT_TRUE(world.Write("walk.bin", "{ " + anmtest::Props(3) + " }"));
    {
        const vdl::res::CResRef a = world.Load("walk.bin");
        const vdl::res::CResRef b = world.Load("WALK.bin");
        ASSERT_FALSE(a.IsNull());
        EXPECT_EQ(a.GetRes(), b.GetRes()) << "one resource per file";
        // One count each for a and b, so the cache entry itself adds none. The count is read
        // before GetDesc makes its own request for the same file.
        EXPECT_EQ(a.GetRes()->mRefCount, 2u);
        const vdl::res::CResRef desc = vdl::anmManager::GetDesc(world.Id("walk.bin"));
        EXPECT_NE(desc.GetRes(), a.GetRes()) << "the plain binary resource is another entry";
    }
    EXPECT_TRUE(world.Load("missing.bin").IsNull());
    // An empty file id gives a null reference instead of an error.
    EXPECT_TRUE(vdl::anmManager::GetAnim(vdl::resFileId()).IsNull());
    // The same name failed just above. Writing the file now and loading it again shows that the
    // earlier failure was not remembered.
    ASSERT_TRUE(world.Write("missing.bin", "{ " + anmtest::Props(3) + " }"));
    EXPECT_FALSE(world.Load("missing.bin").IsNull()) << "a missing file is tried again";
}

// Declarations are taken in order: Glow registers, Shade names an unknown type and ends the pass,
// Late is never reached. The animation becomes invalid, yet Glow stays registered.
TEST(CAnimRes, DeclaredPropertiesRegisterUntilTheFirstUnknownType) {
    World world;
    const vdl::res::CResRef ref =
        world.Make("props.bin", "{ " + anmtest::Props(2) + " .AnmProperties { .Glow float .Shade Nothing .Late float } }");
    ASSERT_NE(World::Anim(ref), nullptr);
    EXPECT_FALSE(World::Anim(ref)->mValid);
    const vdl::anm::CPropRegistry& registry = *vdl::anm::CAPI::sInstance->mPropRegistry;
    // FindByName answers RecordCount() for an unknown name, so a smaller index means found and
    // equality means absent.
    EXPECT_LT(registry.FindByName(TStr("Glow")), registry.RecordCount());
    EXPECT_EQ(registry.FindByName(TStr("Late")), registry.RecordCount());
}

// Both animations name the same header file, so one record with a count of 2 is expected rather
// than two records.
TEST(CAnimRes, SharedHeaderIsRegisteredOncePerFileAndReleasedWithItsAnimations) {
    World world;
    ASSERT_TRUE(world.Write("head.bin", "{ .AnmHeader " + anmtest::CharacterHeader(2) + " }"));
    const std::string body = "{ " + anmtest::Props(4) + " .AnmHeader @\"" + world.Path("head.bin") + "\" }";
    vdl::anm::CHeadManager& heads = *vdl::anm::CAPI::sInstance->mHeadManager;
    {
        const vdl::res::CResRef a = world.Make("a.bin", body);
        const vdl::res::CResRef b = world.Make("b.bin", body);
        ASSERT_TRUE(World::Anim(a)->mValid);
        ASSERT_TRUE(World::Anim(b)->mValid);
        ASSERT_EQ(heads.mRecords.size(), 1u);
        EXPECT_EQ(heads.mRecords[0].count, 2);
        // Braces are needed here: with parentheses the line would declare a function taking a
        // CResLock parameter named a. The animation's own text has no nodes, so the name Root can
        // only come from the shared file.
        const vdl::anmHeadChunk chunk{vdl::res::CResLock(a)};
        EXPECT_EQ(chunk.GetName(), TStr("Root"));
        EXPECT_TRUE(chunk.IsCharacter());
    }
    // Runs after the scope has released the references and the chunk's lock; the two animations
    // are then unreferenced and can be collected, each giving up its share of the header.
    world.manager.Garbage(-1);
    EXPECT_EQ(heads.mRecords.size(), 0u) << "collecting both animations gives the header back";
}

// A node takes two array cells, name and dictionary, so indices go up by two. TreeSize counts
// nodes including the node itself, hence a subtree ends at index + 2 * TreeSize: Root ends at 0 +
// 2 * 5 = 10, Skeleton at 4 + 2 * 3 = 10.
TEST(anmHeadChunk, WalksTheTenCellHeader) {
    World world;
    const std::string header = "[\n" + anmtest::Node("Root", 0, -1, 5, "") + anmtest::Node("Character", 2, 0, 4, "") +
                               anmtest::Node("Skeleton", 4, 2, 3, "") + anmtest::Node("A", 6, 4, 1, ".BonePos 0") +
                               anmtest::Node("B", 8, 4, 1, ".BonePos 1 .Glow 0") + "]";
    const vdl::res::CResRef ref = world.Make("ten.bin", "{ " + anmtest::Props(2) + " .AnmHeader " + header + " }");
    ASSERT_TRUE(World::Anim(ref)->mValid);
    const vdl::anmHeadChunk root{vdl::res::CResLock(ref)};
    const vdl::res::CResLock& lock = root.mHeader;
    using vdl::anm::THeadUtils;
    EXPECT_EQ(THeadUtils::End(lock), 10u);
    EXPECT_EQ(root.FindChunk(TStr("Skeleton")).FirstChild().mIndex, 6u);
    // A's subtree is one node, so the next sibling starts at 6 + 2 = 8. From B the same step gives
    // 10, the end index, which also stands for "none".
    EXPECT_EQ(THeadUtils::NextSibling(lock, 6), 8u);
    EXPECT_EQ(THeadUtils::NextSibling(lock, 8), 10u) << "the last node has no sibling";
    // The lower-case "b" finds node B, so names compare without regard to case.
    EXPECT_EQ(THeadUtils::FindChunk(lock, 0, TStr("b")), 8u);
    EXPECT_EQ(THeadUtils::FindChunk(lock, 6, TStr("B")), 10u) << "B is not inside A's subtree";
    EXPECT_EQ(THeadUtils::FindChunkWithParent(lock, 0, TStr("B"), TStr("Skeleton")), 8u);
    EXPECT_TRUE(root.GetParent().IsEmpty());
    EXPECT_TRUE(root.FindChunk(TStr("A")).FirstChild().IsEmpty()) << "a leaf has no child";
    EXPECT_TRUE(root.FindChunk(TStr("B")).NextChunk().IsEmpty());
    EXPECT_TRUE(root.IsCharacter());
    // A carries only a BonePos offset, which does not count as a property offset; the Glow entry
    // on B does.
    EXPECT_FALSE(root.FindChunk(TStr("A")).HasPropOffsets());
    EXPECT_TRUE(root.FindChunk(TStr("B")).HasPropOffsets());
    EXPECT_TRUE(root == root);
    EXPECT_FALSE(root == vdl::anmHeadChunk());
    EXPECT_TRUE(vdl::anmHeadChunk() == vdl::anmHeadChunk());
    // A default chunk holds no resource, and its queries must answer with zero or another empty
    // chunk.
    const vdl::anmHeadChunk empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(empty.FirstChild().IsEmpty());
    EXPECT_TRUE(empty.FindChunk(TStr("A")).IsEmpty());
}

// CreateBind gathers tracks by name across nodes, so forty bones yield one BonePos and one BoneRot
// entry with forty pairs each, not eighty entries. The 43 groups are Root, Character, Skeleton and
// the forty bones, which makes the table 43 + 3 + 80 = 126 entries long.
TEST(CHeadManager, FortyBonesBindToTwoEntriesOfFortyPairs) {
    World world;
    const vdl::res::CResRef ref =
        world.Make("forty.bin", "{ " + anmtest::Props(2) + " .AnmHeader " + anmtest::CharacterHeader(40) + " }");
    ASSERT_TRUE(World::Anim(ref)->mValid);
    vdl::anm::CHeadManager& heads = *vdl::anm::CAPI::sInstance->mHeadManager;
    vdl::CPropTable table = heads.CreateDefaultTable(vdl::res::CResLock(ref));
    EXPECT_EQ(table.GetSize(), 43u + 3u + 80u) << "one group per node, Character's three tracks, two per bone";
    const vdl::anm::CHeadManager::TBinds binds = heads.CreateBind(vdl::res::CResLock(ref), table);
    ASSERT_EQ(binds.GetSize(), 5u) << "Positions, Rotations, Scales, BonePos, BoneRot";
    for (uint32_t i = 0; i < binds.GetSize(); ++i) {
        const auto& info = binds[i];
        const bool bone = info.name == TStr("BonePos") || info.name == TStr("BoneRot");
        EXPECT_EQ(info.binds.size(), bone ? 40u : 1u) << info.name.GetText();
        if (bone) {
            // Bone 39 was written with slot 39, so the last pair shows that offsets follow the
            // header's slots.
            EXPECT_EQ(info.binds[39].offset, 39u);
        }
    }
}

TEST(CHeadManager, OverstatedGroupCountsStayInsideTheTable) {
    World world;
    const vdl::res::CResRef ref =
        world.Make("small.bin", "{ " + anmtest::Props(2) + " .AnmHeader " + anmtest::CharacterHeader(1) + " }");
    vdl::CPropTable table;
    // A group entry is named after its node and holds the number of entries that follow it. This
    // one claims 50, but only the entry at index 1 exists, so binding has to stop at the table's
    // end.
    table.Add(vdl::PropDefOf<unsigned int>(TStr("Bone0")), 50u);
    table.Add(vdl::PropDefOf<vdl::GVec3<float>>(TStr("BonePos")), vdl::GVec3<float>());
    vdl::anm::CHeadManager& heads = *vdl::anm::CAPI::sInstance->mHeadManager;
    const vdl::anm::CHeadManager::TBinds binds = heads.CreateBind(vdl::res::CResLock(ref), table);
    ASSERT_EQ(binds.GetSize(), 1u);
    ASSERT_EQ(binds[0].binds.size(), 1u) << "the one entry that exists is bound, nothing past it";
    EXPECT_EQ(binds[0].binds[0].entry, 1u);

    vdl::CPropTable broken;
    broken.Add(vdl::PropDefOf<float>(TStr("Fov")), 1.0f);
    EXPECT_FALSE(heads.CreateBind(vdl::res::CResLock(ref), broken).HasTable())
        << "an entry of another type where a group is expected fails the binding";
}

// Each channel is malformed in its own way: BonePos has a slot of -1, BoneRot has elements of
// three floats, and Fov spreads six floats over four slots, which does not divide evenly.
TEST(CCodecMgr, BadChannelsAreDroppedWithAReportNamingTheFile) {
    World world;
    // Must exist before Make, because the reports are raised while the file loads.
    vdltest::NotifyCapture reports;
    const std::vector<float> pos = {0, 0, 0, 1, 1, 1};
    const std::string data = ".AnmData { .BonePos " +
                             anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0, -1}) + " .BoneRot " +
                             anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 12), {0}) + " .Fov " +
                             anmtest::Channel("RawFloatSample", anmtest::Bin(pos, 4), {0, 1, 2, 3}) + " }";
    const vdl::res::CResRef ref =
        world.Make("bad.bin", "{ " + anmtest::Props(2) + " .AnmHeader " + anmtest::CharacterHeader(1) + data + " }");
    const vdl::anm::CAnimRes* anim = World::Anim(ref);
    // Guards the loop below, which reads through mCodecMgr; a refused animation has none.
    ASSERT_TRUE(anim->mValid) << "a bad channel drops the channel, not the animation";
    for (uint32_t i = 0; i < anim->mCodecMgr->Count(); ++i) {
        EXPECT_EQ(anim->mCodecMgr->providers[i].dataCodecs.size(), 0u) << "provider " << i;
    }
    // At least one report per bad channel; the bound leaves room for further ones.
    ASSERT_GE(reports.Count(), 3u);
    EXPECT_TRUE(reports.Contains("bad.bin")) << "the report names the file";
    EXPECT_TRUE(reports.Contains("negative slot"));
}

}  // namespace
