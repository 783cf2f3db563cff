// Groups and scenes: random link, unlink, nesting, scene moves, release and
// End checked after every step against the hierarchy itself (every frame
// below a group in a scene registered once in that scene's index and listed
// once by that group; nothing else), per-frame updates counted, and the
// orders, listeners, lookups and picking the groups and scenes promise.
#include "gfx/CScnGrp.h"

#include <cctype>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "GfxSceneFixture.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScene.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CVisual.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using gfx::CScene;
using gfx::CScnFrame;
using gfx::CScnGrp;
using gfx::CScnObj;
using TName = CScnFrame::TName;
using V3 = GVec3<float>;

namespace {

// Counts the updates of the object it is attached to.
class TCounter : public gfx::IObjController {
public:
    // The counter keeps a bare pointer to its object and takes no reference. The tests detach it
    // with SetController(nullptr), or drop it from their own map, when they are done with the
    // object.
    void RegisterObj(CScnObj* object) override { mObj = object; }
    void Update(int) override { ++mUpdates; }
    dtl::TTypeId GetType() const override { return dtl::TypeId<TCounter>(); }
    CScnObj* GetObj() const override { return mObj; }
    CScnObj* mObj = nullptr;
    int mUpdates = 0;
};

// Fixture for all tests here. It turns level text into resources and keeps both the resources and
// their locks until TearDown, so a description stays readable for as long as a test may still
// create frames from it.
class ScnGrp : public gfxtest::GfxScene {
protected:
    // The result refers to an element of mLocks, and the next Lock call may move that vector's
    // storage. Use it within the same expression, as the callers do, and do not keep the reference
    // across another Lock.
    const res::CResLock& Lock(const std::string& text) {
        mResources.push_back(gfxtest::ResFromText(text));
        mLocks.emplace_back(mResources.back().get());
        return mLocks.back();
    }
    // Locks go before the resources they were built from, since each was made from a bare pointer
    // into mResources. The base class tears down last, when nothing of this fixture refers to its
    // world any more.
    void TearDown() override {
        mLocks.clear();
        mResources.clear();
        gfxtest::GfxScene::TearDown();
    }
    std::vector<std::unique_ptr<res::CUnmanagedRes>> mResources;
    std::vector<res::CResLock> mLocks;
};

// The shared test level. Directly below the group are o, c, d and bone, and bone is a bare node
// without a type. Below bone are o2 and the nested group inner, which holds o3. The update list of
// a top group made from it therefore has five entries: o, c, o2, inner and o3. The primitive d is
// registered in the index but not listed.
const char* const kLevel = R"({ .Childs {
    .o { .Type Object } .c { .Type Camera } .d { .Type Primitive }
    .bone { .Childs { .o2 { .Type Object } .inner { .Type Group .Childs { .o3 { .Type Object } } } } } } })";

// The scene whose group list holds the nearest such group at or above the frame.
CScene* ExpectedScene(const CScnFrame* frame, const std::vector<CScene*>& scenes) {
    // The climb starts at the frame's own node, so a top group finds its own scene. A nested group
    // that no scene lists does not stop it: for o3 the climb passes inner, reaches the outer group
    // and returns the scene listing that one. Without such a group the result is null, which the
    // checks read as no registration anywhere.
    for (const gfx::CHierarchyNode* n = frame->mNode; n != nullptr; n = n->mParent) {
        if (n->mFrame == nullptr || n->mFrame->mType != CScnFrame::eGroup) continue;
        for (CScene* s : scenes) {
            for (const auto& g : s->mGroups) {
                if (g.Get() == n->mFrame) return s;
            }
        }
    }
    return nullptr;
}

// The group's awake list: entries of its update list, once each, in its
// order; every camera and nested group and every object that is not quiet
// among them, each such object marked awake and linked to the group.
void CheckAwake(const CScnGrp* g, int step) {
    // Position of each frame in the update list. The awake entries are checked against these
    // positions, so this list is the reference for both membership and order.
    std::map<const CScnFrame*, size_t> place;
    for (size_t i = 0; i < g->mUpdateFrames.size(); ++i) place.emplace(g->mUpdateFrames[i], i);
    // Counts how often each frame stands in the awake list. The second loop reads it with
    // operator[], which yields 0 for a frame that is not awake.
    std::map<const CScnFrame*, int> entries;
    size_t last = 0;
    for (size_t k = 0; k < g->mAwakeFrames.size(); ++k) {
        const CScnFrame* f = g->mAwakeFrames[k].mFrame;
        ++entries[f];
        const auto at = place.find(f);
        // The iterator is dereferenced below, so this has to be fatal. A fatal assertion leaves
        // only this function; the caller carries on with its own checks.
        ASSERT_NE(place.end(), at) << "step " << step << ": an awake frame is listed";
        // Order is only promised while mAwakeSorted is set. When it is clear, entries may stand in
        // any order and only membership and count are checked. When it is set, both the stored
        // order numbers and the real list positions must rise strictly, which also rules out
        // duplicates.
        if (g->mAwakeSorted && k > 0) {
            EXPECT_LT(g->mAwakeFrames[k - 1].mOrder, g->mAwakeFrames[k].mOrder) << "step " << step;
            EXPECT_LT(last, at->second) << "step " << step << ": awake frames keep the list's order";
        }
        last = at->second;
        if (f->mType == CScnFrame::eObject) {
            const auto* o = static_cast<const CScnObj*>(f);
            EXPECT_TRUE(o->mAwake && o->mUpdateGroup == g) << "step " << step << ": " << f->mName.GetText();
        }
    }
    // The opposite direction: the first loop showed that awake entries are listed, this one shows
    // that no listed frame that needs updates is absent from the awake list.
    for (const CScnFrame* f : g->mUpdateFrames) {
        const auto* o = f->mType == CScnFrame::eObject ? static_cast<const CScnObj*>(f) : nullptr;
        if (o != nullptr) {
            EXPECT_EQ(g, o->mUpdateGroup) << "step " << step << ": " << f->mName.GetText();
        }
        // Only objects can be quiet. A camera or a nested group has no such state, so it counts as
        // awake at all times.
        const bool awake = o == nullptr || !o->IsQuiet();
        // An awake frame must have exactly one entry. A quiet object may have none, or one that
        // has not been dropped yet, so its expected value follows its count up to 1. With two
        // entries the expectation is 1 against 2 and fails, for quiet objects too.
        EXPECT_EQ(awake ? 1 : entries[f] > 0 ? 1 : 0, entries[f])
            << "step " << step << ": " << f->mName.GetText() << " is awake once, or quiet";
    }
}

// Derives the right state from the parent links and the scenes' group lists alone, then compares
// it with the index items, update lists and awake lists that the code under test maintains.
// `scenes` must name every scene that may hold one of the frames, or a correctly registered frame
// is reported as being in no scene.
void CheckRegistrations(const std::vector<CScene*>& scenes, const std::vector<gfxScnFrame>& held, int step) {
    // Every frame below a group in a scene (and every frame we hold): in the
    // expected scene's index exactly when it has one.
    std::vector<const CScnFrame*> frames;
    for (CScene* s : scenes) {
        for (const auto& g : s->mGroups) {
            // Walks the group's own node and everything below it. End marks where the subtree
            // stops, and null covers a subtree that is the last of its hierarchy. Nodes without a
            // frame, such as a bare bone, have nothing to register and are passed over.
            for (gfx::CHierarchyNode* n = g->mNode; n != nullptr && n != g->mNode->End(); n = n->Next()) {
                if (n->mFrame != nullptr) frames.push_back(n->mFrame);
            }
        }
    }
    // A held frame that is also in a scene is checked twice, which does no harm. The held ones
    // matter because a frame that has left each scene can only be reached this way.
    for (const gfxScnFrame& h : held) frames.push_back(h.Get());
    for (const CScnFrame* f : frames) {
        CScene* expected = ExpectedScene(f, scenes);
        if (expected == nullptr) {
            EXPECT_EQ(nullptr, f->mSpatialItem) << "step " << step << ": " << f->mName.GetText() << " is in no scene";
        } else {
            // Fatal because the next lines follow the item to its node and tree.
            ASSERT_NE(nullptr, f->mSpatialItem) << "step " << step << ": " << f->mName.GetText() << " unregistered";
            ASSERT_NE(nullptr, f->mSpatialItem->mNode);
            // The item leads to its tree node and from there to the tree that owns it. The scene's
            // manager is cast to that tree type first, so that both sides of the comparison are
            // pointers to the same type.
            EXPECT_EQ(static_cast<phy::col::VolTree*>(expected->GetSpatialMgr()), f->mSpatialItem->mNode->mTree)
                << "step " << step << ": " << f->mName.GetText() << " in the wrong index";
        }
    }
    // Update lists: each top group lists its subtree's objects, cameras and
    // groups once; every other group lists nothing.
    std::vector<const CScnGrp*> tops;
    for (CScene* s : scenes) {
        for (const auto& g : s->mGroups) {
            tops.push_back(g.Get());
            std::vector<const CScnFrame*> want;
            // Starts one node after the group's own, because a top group does not list itself.
            // Nested groups are wanted in the list, along with the objects and cameras below them,
            // so one flat list covers the whole subtree.
            for (gfx::CHierarchyNode* n = g->mNode->Next(); n != nullptr && n != g->mNode->End(); n = n->Next()) {
                const CScnFrame* f = n->mFrame;
                if (f != nullptr && (f->mType == CScnFrame::eObject || f->mType == CScnFrame::eCamera ||
                                     f->mType == CScnFrame::eGroup)) {
                    want.push_back(f);
                }
            }
            std::vector<const CScnFrame*> got(g->mUpdateFrames.begin(), g->mUpdateFrames.end());
            // Both sides are sorted by address, so this compares contents and counts: a missing,
            // foreign or doubled frame fails, a different order does not. The order of the list is
            // the subject of UnlinkedSubtreeLeavesTheOthersInUpdateOrder.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(want, got) << "step " << step << ": update list of " << g->mName.GetText();
            CheckAwake(g.Get(), step);
        }
    }
    for (const gfxScnFrame& h : held) {
        // An object outside all scenes must have let go of its former group and of its awake mark.
        // A leftover group pointer would make a later wake act on a list the object is no longer
        // in.
        if (h.GetType() == CScnFrame::eObject && ExpectedScene(h.Get(), scenes) == nullptr) {
            const auto* o = static_cast<const CScnObj*>(h.Get());
            EXPECT_TRUE(o->mUpdateGroup == nullptr && !o->mAwake) << "step " << step << ": " << h.GetName().GetText();
        }
        if (h.GetType() != CScnFrame::eGroup) continue;
        // Top groups had their lists compared above. The groups left over are nested or in no
        // scene, and those must hold empty lists, or a frame could be updated both through them
        // and through the group above.
        if (std::find(tops.begin(), tops.end(), h.Get()) != tops.end()) continue;
        EXPECT_TRUE(static_cast<const CScnGrp*>(h.Get())->mUpdateFrames.empty())
            << "step " << step << ": " << h.GetName().GetText() << " is no top group";
        EXPECT_TRUE(static_cast<const CScnGrp*>(h.Get())->mAwakeFrames.empty()) << "step " << step;
    }
}

}  // namespace

TEST_F(ScnGrp, RandomEditsKeepRegistrationsExact) {
    gfx::CWorld* world = World();
    // A fixed seed makes a failing step repeatable. The generator lives outside the round loop, so
    // the three rounds run different sequences.
    std::mt19937 rng(11);
    for (int round = 0; round < 3; ++round) {
        gfxScene sceneA(world->CreateScene()), sceneB(world->CreateScene());
        std::vector<CScene*> scenes = {sceneA.Get(), sceneB.Get()};
        std::vector<gfxScnFrame> held;
        std::map<const CScnFrame*, dtl::CRefPtr<TCounter>> counters;
        // Takes a handle to the frame and, for an object, attaches a counter that the map keeps
        // alive. Each frame is passed in once, so `held` has no duplicates and the release case
        // can erase a single entry.
        auto hold = [&](CScnFrame* f) {
            held.emplace_back(f);
            if (f->mType == CScnFrame::eObject) {
                dtl::CRefPtr<TCounter> counter(new TCounter());
                static_cast<CScnObj*>(f)->SetController(counter.Get());
                counters[f] = counter;
            }
        };
        // Each group contributes seven handles: itself, the five named frames and the nested
        // group. With the four loose objects that makes 4 * 7 + 4 = 32 held frames, of which 4 * 3
        // + 4 = 16 are objects with counters.
        for (int g = 0; g < 4; ++g) {
            CScnGrp* group = world->CreateGroup(TName(("G" + std::to_string(g)).c_str()), Lock(kLevel), nullptr, false);
            ASSERT_NE(nullptr, group);
            hold(group);
            for (const char* name : {"o", "c", "d", "o2", "o3"}) hold(group->FindChild(TName(name), true));
            hold(group->FindChild(TName("o3"), true)->GetParentGroup());  // a nested group's node is "Root"
        }
        for (int o = 0; o < 4; ++o) hold(world->CreateObject(TName(("X" + std::to_string(o)).c_str()), Lock("{ .Type Object }"), nullptr, false));

        vdltest::NotifyCapture notes;  // refused links (a frame below itself) are reported
        // Stops at the first failing step. The state is wrong from there on, and later reports
        // would only repeat the first.
        for (int step = 0; step < 300 && !HasFailure(); ++step) {
            const size_t count = held.size();
            // Releases can use up the frames before the steps run out, and a remainder by zero is
            // undefined.
            if (count == 0) break;
            gfxScnFrame x = held[rng() % count];
            gfxScnFrame y = held[rng() % count];
            switch (rng() % 9) {
                case 0:
                case 1:
                    // Links x below y, unless y already hangs below x, since that would close a
                    // loop in the hierarchy. Linking has two of the nine numbers, and so has
                    // adding to a scene, so that trees keep being built up against the cases that
                    // take them apart.
                    if (x.Get()->FindChild(y.Get(), true) == nullptr) y.Link(x);
                    break;
                case 2:
                    x.UnLink();
                    break;
                case 3:
                case 4:
                    // Only a group without a parent is added to a scene. It may already be in the
                    // chosen scene or in the other one, so repeated adds and moves between scenes
                    // are covered as well.
                    if (x.GetType() == CScnFrame::eGroup && x.Get()->mNode->mParent == nullptr) {
                        gfxScene& s = (rng() % 2) != 0 ? sceneA : sceneB;
                        s.AddGroup(gfxScnGrp(static_cast<CScnGrp*>(x.Get())));
                    }
                    break;
                case 5:
                    // Called on any group, including nested ones and those in no scene.
                    if (x.GetType() == CScnFrame::eGroup) static_cast<CScnGrp*>(x.Get())->RemoveFromScene();
                    break;
                case 6: {
                    // Release: unlinked and dropped; it dies unless a scene holds it.
                    x.UnLink();
                    // The counter goes before the frame can die. The map is keyed by address, and
                    // a key left behind would later be dereferenced by the update case or by the
                    // cleanup at the round's end.
                    counters.erase(x.Get());
                    // The search compares with x, so x has to keep its frame until the entry is
                    // gone. An entry is found in every case because x was picked from `held` and
                    // no step before this removed it.
                    held.erase(std::find_if(held.begin(), held.end(), [&](const gfxScnFrame& h) { return h.Get() == x.Get(); }));
                    // Both picks may be the same frame, so both handles are cleared. Either one
                    // left set would keep the frame alive past its release.
                    x = gfxScnFrame();
                    y = gfxScnFrame();
                    break;
                }
                case 7:
                    // Ending a scene empties it, so it happens in only a quarter of these steps,
                    // one step in 36 on average. Init follows at once because later steps add
                    // groups to the same scene again.
                    if (rng() % 4 == 0) {
                        sceneA.Get()->End();
                        sceneA.Get()->Init();
                    }
                    break;
                case 8: {
                    // Counts start at zero for this step, so the expectation is exactly one update
                    // or none, whatever earlier updates did.
                    for (auto& c : counters) c.second->mUpdates = 0;
                    sceneA.Update(0.016f);
                    sceneB.Update(0.016f);
                    for (auto& c : counters) {
                        const bool inScene = ExpectedScene(c.first, scenes) != nullptr;
                        // An object is updated when the top group above it has its visible flag
                        // set. The lambda looks for that group: the object must resolve to scene
                        // s, and the group must contain it. Flags of nested groups or of the
                        // object itself play no part in the expectation.
                        const bool shown = inScene && [&] {
                            for (CScene* s : scenes) {
                                for (const auto& g : s->mGroups) {
                                    if (ExpectedScene(c.first, {s}) == s && g->FindChild(c.first, true) != nullptr)
                                        return (g->mFlags & CScnFrame::kVisible) != 0;
                                }
                            }
                            return false;
                        }();
                        EXPECT_EQ(shown ? 1 : 0, c.second->mUpdates) << "step " << step << ": " << c.first->mName.GetText();
                    }
                    break;
                }
            }
            // The picks are dropped before the check, so that what exists at that point is held by
            // `held`, the scenes and the hierarchy, and not by a leftover of the step.
            x = gfxScnFrame();
            y = gfxScnFrame();
            CheckRegistrations(scenes, held, step);
        }
        // The counters come off while `held` still keeps the objects alive, since the map itself
        // owns no object. The const_cast is needed because the map's keys are pointers to const
        // frames.
        for (auto& c : counters) static_cast<CScnObj*>(const_cast<CScnFrame*>(c.first))->SetController(nullptr);
        counters.clear();
        held.clear();
        // Groups whose handle was released may still be held by a scene. They go only with the
        // scenes, so the pool count is taken after both.
        sceneA = gfxScene();
        sceneB = gfxScene();
        EXPECT_EQ(0u, world->GetLiveNodeCount()) << "round " << round << ": every node went back to its pool";
    }
}

// A level of `count` objects in a row, each with its own position.
std::string RowLevel(int count) {
    std::string text = "{ .Childs {";
    for (int i = 0; i < count; ++i) {
        text += " .o" + std::to_string(i) + " { .Type Object .Properties { .Position <" + std::to_string(i) +
                ". 0. " + std::to_string(count - i) + ".> } }";
    }
    return text + " } }";
}

// Levels loaded and dropped in turn: the world's pool pages a level's end
// empties serve the next level (never more than the largest level needed),
// the levels come out alike each time, a node held past its level stays valid
// through a release, and releases leave only the pages of live nodes.
TEST_F(ScnGrp, PoolPagesKeptBetweenLevelsAndReleasedOnRequest) {
    gfx::CWorld* world = World();
    const uint32_t liveBefore = world->GetLiveNodeCount();
    uint32_t pagesLoaded = 0;
    // Loads a level, records its frames in update order and drops it again. Scene and group are
    // local handles, so the level ends when the lambda returns.
    const auto load = [&](int count, std::vector<std::pair<std::string, V3>>& frames) {
        gfxScene scene(world->CreateScene());
        gfxScnGrp level(world->CreateGroup("Level", Lock(RowLevel(count)), nullptr, false));
        ASSERT_FALSE(level.IsEmpty());
        scene.AddGroup(level);
        scene.Update(0.0f);
        frames.clear();
        for (const CScnFrame* frame : level.Get()->GetUpdateFrames()) {
            frames.emplace_back(frame->mName.GetText(), frame->mNode->mLocalPos);
        }
        // Read while the level is still alive. The caller compares it with the count after the
        // level's end, which shows whether the end gave pages back.
        pagesLoaded = world->GetPoolPageCount();
    };
    std::vector<std::pair<std::string, V3>> first, again;
    // The larger level comes first, so its page count is the peak that the later rounds must not
    // exceed.
    load(300, first);
    ASSERT_EQ(300u, first.size());
    EXPECT_EQ(liveBefore, world->GetLiveNodeCount());
    const uint32_t largest = world->GetPoolPageCount();
    EXPECT_EQ(pagesLoaded, largest) << "the level's pages are kept at its end";
    for (int round = 0; round < 4; ++round) {
        // Even rounds load 40 objects and odd ones 300. The small level in between disturbs the
        // order of the free blocks, and the large one must still come out equal to the first load
        // in names, positions and order.
        load(round % 2 == 0 ? 40 : 300, again);
        EXPECT_EQ(round % 2 == 0 ? 40u : 300u, again.size());
        if (round % 2 == 1) {
            EXPECT_EQ(first, again) << "round " << round;
        }
        EXPECT_EQ(largest, world->GetPoolPageCount()) << "round " << round << ": the kept pages serve it";
    }

    // Declared outside the block below, so this one object survives when the level and the scene
    // around it are gone.
    gfxScnFrame held;
    {
        gfxScene scene(world->CreateScene());
        gfxScnGrp level(world->CreateGroup("Level", Lock(RowLevel(300)), nullptr, false));
        scene.AddGroup(level);
        held = gfxScnFrame(level.Get()->FindChild("o150", true));
        ASSERT_FALSE(held.IsEmpty());
    }
    world->ReleaseSparePages();
    // The object still held keeps its page, so the count need not fall to the starting value, but
    // most of the 300 blocks are free and some page must have gone.
    EXPECT_LT(world->GetPoolPageCount(), largest);
    EXPECT_EQ(TName("o150"), held.GetName()) << "a node held past its level keeps its block";
    EXPECT_EQ(V3(150.0f, 0.0f, 150.0f), held.Get()->mNode->mLocalPos);
    held = gfxScnFrame();
    EXPECT_EQ(liveBefore, world->GetLiveNodeCount());
    EXPECT_TRUE(Manager()->UnloadResources());
    // If each remaining page holds at least one live node, there cannot be more pages than live
    // nodes. With no node alive before the test, this demands zero pages.
    EXPECT_LE(world->GetPoolPageCount(), liveBefore) << "no page without a live node";
}

// The group's handle outlives the scene here, so the group must lose its link to the scene and the
// items in its index when the scene ends, and not only when the group itself is destroyed.
TEST_F(ScnGrp, EndDetachesGroupsHeldElsewhere) {
    gfxScene first(World()->CreateScene()), second(World()->CreateScene());
    gfxScnGrp group(World()->CreateGroup("G", Lock(kLevel), nullptr, false));
    first.AddGroup(group);
    ASSERT_NE(nullptr, group.Get()->FindChild("o", false)->mSpatialItem);
    first.Get()->End();
    EXPECT_TRUE(group.GetParentScene().IsEmpty()) << "the ended scene lets its groups go";
    EXPECT_EQ(nullptr, group.Get()->FindChild("o", false)->mSpatialItem);
    EXPECT_EQ(nullptr, first.Get()->GetSpatialMgr());
    first = gfxScene();
    second.AddGroup(group);  // would touch the dead scene if it were still linked
    EXPECT_EQ(second.Get(), group.GetParentScene().Get());
    // o3 sits below a bare node and a nested group, so this shows that joining the second scene
    // registers the whole subtree and not just the direct children.
    EXPECT_NE(nullptr, group.Get()->FindChild("o3", true)->mSpatialItem);
}

// The ended scene's index goes at once: no frame, held or not, in a group
// held or not, keeps an item of it, and every frame can join another scene.
TEST_F(ScnGrp, EndLeavesNoFrameWithAnItemOfTheEndedIndex) {
    // One group is held by its handle throughout. The other loses its handle at the end of the
    // block, and from then on is held by the scene and through the frames collected from it.
    gfxScene first(World()->CreateScene()), second(World()->CreateScene());
    gfxScnGrp held(World()->CreateGroup("Held", Lock(kLevel), nullptr, false));
    std::vector<gfxScnFrame> frames;
    {
        gfxScnGrp dropped(World()->CreateGroup("Dropped", Lock(kLevel), nullptr, false));
        first.AddGroup(held);
        first.AddGroup(dropped);
        for (gfxScnGrp* g : {&held, &dropped}) {
            gfx::CHierarchyNode* const root = g->Get()->mNode;
            for (gfx::CHierarchyNode* n = root; n != nullptr && n != root->End(); n = n->Next()) {
                // The bare bone has no frame and so cannot carry an item.
                if (n->mFrame == nullptr) continue;
                ASSERT_NE(nullptr, n->mFrame->mSpatialItem) << n->mFrame->mName.GetText() << " registered";
                frames.emplace_back(n->mFrame);
            }
        }
    }
    // Ends the scene by dropping its handle instead of calling End, so this covers the path
    // through destruction.
    first = gfxScene();
    for (const gfxScnFrame& f : frames) {
        EXPECT_EQ(nullptr, f.Get()->mSpatialItem) << f.GetName().GetText() << " keeps an item of the ended index";
    }
    EXPECT_TRUE(held.Get()->mUpdateFrames.empty()) << "the ended scene's group updates nothing";
    second.AddGroup(held);
    // The frames of both groups are passed as held. Those of the group that joined must be in the
    // second scene's index, and those of the dropped group, now in no scene, must have no item.
    CheckRegistrations({second.Get()}, frames, 0);
}

TEST_F(ScnGrp, SceneOrderAndListeners) {
    gfxScene scene(World()->CreateScene());
    gfxScnGrp a(World()->CreateGroup("A", Lock("{ .Childs { } }"), nullptr, false));
    gfxScnGrp b(World()->CreateGroup("B", Lock("{ .Childs { } }"), nullptr, false));
    gfxScnGrp c(World()->CreateGroup("C", Lock("{ .Childs { } }"), nullptr, false));
    // The first group is passed again at the end, to show that a repeated add creates no second
    // entry.
    for (const gfxScnGrp* g : {&a, &b, &c, &a}) scene.AddGroup(*g);
    EXPECT_EQ(3u, scene.GetGroupCount()) << "adding twice leaves one entry";
    // Moves the group to the end of the list and closes the gap, giving b, c, a. Removing c
    // afterwards leaves b, a, so index 2 is past the end and yields an empty handle.
    scene.SendToBack(a);
    EXPECT_EQ(b.Get(), scene.GetGroup(0).Get());
    EXPECT_EQ(a.Get(), scene.GetGroup(2).Get());
    EXPECT_TRUE(scene.RemoveGroup(c));
    EXPECT_FALSE(scene.RemoveGroup(c));
    EXPECT_EQ(a.Get(), scene.GetGroup(1).Get()) << "the others keep their order";
    EXPECT_TRUE(scene.GetGroup(2).IsEmpty());
    EXPECT_EQ(b.Get(), scene.FindGroup("b").Get()) << "names match without regard to case";

    gfxScene other(World()->CreateScene());
    // No RemoveGroup comes first: adding a group to one scene takes it out of the other. The first
    // scene keeps only b.
    other.AddGroup(a);
    EXPECT_EQ(1u, scene.GetGroupCount()) << "a group in another scene moves";
    EXPECT_EQ(other.Get(), a.GetParentScene().Get());

    // Records the listener calls in order. `self` points at the test's own scene handle so that a
    // listener can clear it during the update. `me` holds the delegate for Once, since a listener
    // is unregistered by passing an equal delegate.
    struct Log {
        std::vector<std::string> calls;
        gfxScene* self;
        gfx::CScene::TListener me;
        void Pre(gfxScene, float) { calls.push_back("pre"); }
        void Post(gfxScene, float) { calls.push_back("post"); }
        // Unregisters itself during the update, and drops the last outside handle.
        void Once(gfxScene s, float) {
            calls.push_back("once");
            s.UnRegisterPreUpdate(me);
            *self = gfxScene();
        }
    } log{{}, &scene, {}};
    // Set after the construction because the delegate needs the address of the finished log
    // object.
    log.me = gfx::CScene::TListener(&log, &Log::Once);
    scene.RegisterPreUpdate(gfx::CScene::TListener(&log, &Log::Pre));
    scene.RegisterPreUpdate(log.me);
    scene.RegisterPreUpdate(gfx::CScene::TListener(&log, &Log::Pre));
    scene.RegisterPostUpdate(gfx::CScene::TListener(&log, &Log::Post));
    scene.UnRegisterPreUpdate(gfx::CScene::TListener(&log, &Log::Post));  // not registered: nothing
    // A second handle, because Once empties `scene` in the middle of the update. The scene is
    // needed afterwards to check what a second update calls.
    gfxScene keep = scene;
    scene.Update(0.5f);
    // Once removes the second of three entries while the list is being walked. The third must
    // still run: a walk that went on by plain index over the shortened list would skip it and
    // yield pre, once, post.
    const std::vector<std::string> once = {"pre", "once", "pre", "post"};
    EXPECT_EQ(once, log.calls) << "the same delegate twice runs twice; a listener may leave during the walk";
    EXPECT_TRUE(scene.IsEmpty());
    log.calls.clear();
    keep.Update(0.5f);
    const std::vector<std::string> after = {"pre", "pre", "post"};
    EXPECT_EQ(after, log.calls);
}

// The level has one bare node, one light and three objects at different heights. The lookups check
// which type a name or a search answers to, and the picking part uses the heights to tell the hits
// apart.
TEST_F(ScnGrp, LookupsAndPicking) {
    gfxScnGrp group(World()->CreateGroup("G", Lock(R"({ .Childs {
        .bare { .Properties { .Position <0. 0. 0.> } }
        .lamp { .Type Light }
        .near { .Type Object .Properties { .Position <0. 0. 5.> } }
        .far { .Type Object .Properties { .Position <0. 0. 9.> } }
        .hidden { .Type Object .Properties { .Position <0. 0. 2.> .Flags 8 } } } })"), nullptr, false));
    ASSERT_FALSE(group.IsEmpty());
    EXPECT_EQ(group.Get(), group.FindFirst(CScnFrame::eGroup).Get()) << "type 2 finds the group itself";
    // Kept in a handle on purpose: the next but one check asks for the same frame again, and gets
    // the same pointer only because this one is still alive.
    const gfxScnFrame plain = group.FindFirst(CScnFrame::eFrame);
    EXPECT_EQ(TName("bare"), plain.GetName()) << "a plain frame for the first bare node";
    EXPECT_EQ(plain.Get(), group.FirstFrame().Get()) << "the same plain frame while it is held";
    EXPECT_TRUE(group.FindObject("lamp").IsEmpty()) << "a light is no object";
    EXPECT_EQ(group.Get(), group.GetFrame().AsGrp().Get());
    EXPECT_TRUE(group.GetFrame().AsObj().IsEmpty());
    EXPECT_EQ(TName("near"), group.FindFrame("near", CScnFrame::eObject).AsObj().GetName());
    EXPECT_TRUE(gfxScnFrame().AsGrp().IsEmpty());
    // The name exists but belongs to a light, so nothing is released and an empty handle comes
    // back.
    EXPECT_TRUE(group.ReleaseObject("lamp").IsEmpty());
    EXPECT_NE(nullptr, group.Get()->FindChild("lamp", false)) << "and stays linked";

    // Unit cubes: the test visual's box is a triangle-free box, so pick with real triangles.
    const std::vector<uint16_t> indices = {0, 1, 2};
    const std::vector<V3> positions = {V3(-1, -1, 0), V3(1, -1, 0), V3(0, 1, 0)};
    // Each object gets the same triangle, in its local plane z = 0 with corners (-1, -1), (1, -1)
    // and (0, 1). The object's position lifts it to z = 5, 9 or 2, and the ray at x = y = 0 passes
    // through its inside.
    for (const char* name : {"near", "far", "hidden"}) {
        const gfxVisual visual = GeometryVisual(positions, indices, {{0, 3}}, V3(-1, -1, 0), V3(1, 1, 0));
        ASSERT_FALSE(visual.IsEmpty());
        visual.Get()->mMaterials.emplace_back(TName("m"), Material(visual.Get()->GetGeometry(), {0}));
        group.FindObject(name).AddVisual("v", visual);
    }
    float distance = 0;
    V3 unused;
    // From above, looking down -z: the triangles face +z.
    const gfxScnObj hit = group.SelectObj(V3(0, 0, 20), V3(0, 0, -1), distance, unused);
    EXPECT_EQ(TName("far"), hit.GetName()) << "nearest visible: the hidden one is skipped";
    EXPECT_NEAR(11.0f, distance, 1e-5f);
    // At x = y = 5 the ray passes outside the triangles, which reach only to 1 on either axis.
    EXPECT_TRUE(group.SelectObj(V3(5, 5, 20), V3(0, 0, -1), distance, unused).IsEmpty());
    EXPECT_EQ(FLT_MAX, distance) << "no hit leaves the largest float";

    gfxScnObj released = group.ReleaseObject("near");
    ASSERT_FALSE(released.IsEmpty()) << "released by name, held by the handle";
    EXPECT_EQ(nullptr, group.Get()->FindChild("near", false));
    // Counted while the handle is the object's last holder. The object has no child nodes, so
    // dropping the handle must lower the count by exactly one.
    const uint32_t live = World()->GetLiveNodeCount();
    released = gfxScnObj();
    EXPECT_EQ(live - 1, World()->GetLiveNodeCount()) << "dropping the handle destroys it";
}

TEST_F(ScnGrp, AddFramesRegistersOnlyWhatItMakes) {
    gfxScene scene(World()->CreateScene());
    gfxScnGrp group(World()->CreateGroup("G", Lock(kLevel), nullptr, false));
    scene.AddGroup(group);
    // Five entries: o, c, o2, inner and o3. The sums below build on it: 6 after the new object is
    // added, 7 after one is linked below the nested group, and 6 again once that is unlinked.
    const size_t before = group.Get()->mUpdateFrames.size();
    group.AddFrames(res::CResRef(Lock(R"({ .Scene { .Childs { .more { .Type Object } } } })")), false);
    EXPECT_EQ(before + 1, group.Get()->mUpdateFrames.size());
    EXPECT_NE(nullptr, group.Get()->FindChild("more", false)->mSpatialItem);
    // Frames linked below the nested group are registered through the top group.
    CScnFrame* inner = group.Get()->FindChild("o3", true)->GetParentGroup();
    ASSERT_NE(group.Get(), inner);
    gfxScnObj extra(World()->CreateObject("extra", Lock("{ .Type Object }"), nullptr, false));
    gfxScnFrame(inner).Link(extra.GetFrame());
    EXPECT_NE(nullptr, extra.Get()->mSpatialItem);
    EXPECT_EQ(before + 2, group.Get()->mUpdateFrames.size());
    extra.GetFrame().UnLink();
    EXPECT_EQ(nullptr, extra.Get()->mSpatialItem) << "and unregistered through it";
    EXPECT_EQ(before + 1, group.Get()->mUpdateFrames.size());
    // Drops the frames directly below the group, here o, c, d and more. The bone has no frame of
    // its own, so it stays along with o2, inner and o3, which are the three entries left.
    group.ReleaseFrames();
    EXPECT_EQ(3u, group.Get()->mUpdateFrames.size()) << "what hangs below the bare bone stays";
    EXPECT_EQ(nullptr, group.Get()->FindChild("o", false));
}

// Taking a subtree out drops exactly its frames from the update list and
// keeps the order of the others, which is the order they update in.
TEST_F(ScnGrp, UnlinkedSubtreeLeavesTheOthersInUpdateOrder) {
    gfxScene scene(World()->CreateScene());
    gfxScnGrp group(World()->CreateGroup("G", Lock(R"({ .Childs {
        .a { .Type Object } .sub { .Childs { .s1 { .Type Object } .s2 { .Type Camera } .s3 { .Type Object } } }
        .b { .Type Object } .one { .Type Object } .c { .Type Object } } })"), nullptr, false));
    scene.AddGroup(group);
    // A bare pointer is enough: the `group` handle keeps the group alive to the end of the test,
    // even after it has left the scene.
    CScnGrp* g = group.Get();
    // Names are interned without case and keep the spelling first interned
    // (another test's "A" may still be alive), so they compare lower-cased.
    const auto names = [g] {
        std::vector<std::string> out;
        for (const CScnFrame* f : g->mUpdateFrames) {
            std::string name = f->mName.GetText();
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            out.push_back(name);
        }
        return out;
    };
    // List order follows the hierarchy, each subtree in place before the next sibling. The bare
    // node sub has no entry itself, but its three children stand between a and b.
    ASSERT_EQ((std::vector<std::string>{"a", "s1", "s2", "s3", "b", "one", "c"}), names());
    // Three neighbouring entries leave in one edit, while the next step removes a single one. The
    // remaining frames must close up without changing their order.
    gfxScnFrame(g->FindChild("sub", false)).UnLink();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "one", "c"}), names()) << "the subtree's three frames go at once";
    gfxScnFrame(g->FindChild("one", false)).UnLink();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names()) << "a lone frame goes alone";
    scene.RemoveGroup(group);
    EXPECT_TRUE(g->mUpdateFrames.empty()) << "the whole group leaves the scene";
}

TEST_F(ScnGrp, SharedDescriptionsCannotMultiplyWithoutBound) {
    // Each level refers to the scene three times: 3^64 nodes if nothing stopped it.
    vdltest::NotifyCapture notes;
    gfxScnGrp group(World()->CreateGroup(
        "G", Lock("{ .Scene { .Type Primitive .Childs { .a >[ Scene ] .b >[ Scene ] .c >[ Scene ] } } }"), nullptr,
        false));
    ASSERT_FALSE(group.IsEmpty());
    // The world held nothing else, so its live count is the size of this one group. The bound
    // allows one node beyond the limit.
    EXPECT_LE(World()->GetLiveNodeCount(), CScnFrame::kMaxResourceNodes + 1u);
    EXPECT_EQ(2u, notes.Count()) << "the depth and the count, each reported once";
    group = gfxScnGrp();
    EXPECT_EQ(0u, World()->GetLiveNodeCount());
}

namespace {

// Logs each update of the object it is attached to; `onUpdate`, when set,
// runs inside the update.
class TUpdateLog : public gfx::IObjController {
public:
    // The log is shared by all controllers of a test and is not owned, so it has to outlive them.
    // The id is the object's number and is what the expected sequences are written in.
    TUpdateLog(std::vector<int>* log, int id) : mLog(log), mId(id) {}
    void RegisterObj(CScnObj* object) override { mObj = object; }
    // The id is written before the hook runs. An object whose hook unlinks itself is thus still
    // logged, and anything the hook wakes appears after it.
    void Update(int) override {
        mLog->push_back(mId);
        if (mOnUpdate) mOnUpdate();
    }
    dtl::TTypeId GetType() const override { return dtl::TypeId<TUpdateLog>(); }
    CScnObj* GetObj() const override { return mObj; }
    std::vector<int>* mLog;
    int mId;
    std::function<void()> mOnUpdate;
    CScnObj* mObj = nullptr;
};

// Compares the stored bytes, so 0.0 and -0.0 differ and a NaN equals an identical NaN, unlike with
// operator==. Padding would be compared too, so it suits types that have none.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// Random moves, visual edits and dirty visuals, controllers, animations and
// physics bindings set and dropped, objects linked to either group, below one
// another or nowhere, groups leaving and joining the scene: a scene whose
// groups walk only their awake frames ends every update like its twin whose
// groups walk the whole update list, the same objects updated in the same
// order, every state bit for bit.
TEST_F(ScnGrp, AwakeWalkMatchesTheWholeListWalk) {
    constexpr int kObjects = 24;
    // One complete copy of the setup. Visuals, controllers and log belong to each twin separately,
    // so marking a visual dirty in one cannot wake objects in the other.
    struct TTwin {
        gfxScene mScene;
        gfxScnGrp mGroups[2];
        bool mInScene[2] = {true, true};
        std::vector<CScnObj*> mObjects;  // one reference each, held by the test
        std::vector<gfxVisual> mVisuals;
        std::vector<dtl::CRefPtr<TUpdateLog>> mControllers;
        std::vector<int> mLog;
    } twins[2];
    for (int t = 0; t < 2; ++t) {
        TTwin& w = twins[t];
        w.mScene = gfxScene(World()->CreateScene());
        for (int g = 0; g < 2; ++g) {
            w.mGroups[g] = gfxScnGrp(World()->CreateGroup(TName(g == 0 ? "G0" : "G1"), Lock("{ .Childs { } }"),
                                                          nullptr, false));
            ASSERT_FALSE(w.mGroups[g].IsEmpty());
            // The only difference between the twins: the second walks its whole update list and
            // serves as the reference for the first, which walks its awake frames.
            w.mGroups[g].Get()->mWalkAll = t == 1;
            w.mScene.AddGroup(w.mGroups[g]);
        }
        for (int v = 0; v < 5; ++v) {
            // The boxes differ in two extents, from (-1, -1, -1) to (1, 1, 2) for the first and
            // from (-5, -1, -1) to (1, 3, 2) for the fifth. An object that misses a change of
            // visual therefore ends with visibly different bounds.
            w.mVisuals.push_back(BoxVisual(V3(-1.0f - float(v), -1, -1), V3(1, 1.0f + 0.5f * float(v), 2)));
            ASSERT_FALSE(w.mVisuals.back().IsEmpty());
        }
        w.mVisuals[4].Get()->mFlags |= gfx::CVisual::kUpdateEveryFrame;  // a live visual
        // Puts a frame that is not an object in the first group's list, so the walks and
        // CheckAwake also meet an entry that cannot be quiet.
        w.mGroups[0].Get()->CreateCamera("eye", res::CResLock(), false);
        for (int k = 0; k < kObjects; ++k) {
            CScnObj* obj = World()->CreateObject(TName(("o" + std::to_string(k)).c_str()), Lock("{ .Type Object }"),
                                                 nullptr, false);
            ASSERT_NE(nullptr, obj);
            // The test's own reference keeps the object alive while it is linked nowhere. The
            // cleanup at the end gives it back with Release.
            obj->AddRef();
            w.mObjects.push_back(obj);
            w.mControllers.emplace_back(new TUpdateLog(&w.mLog, k));
            // Spreads the objects by k % 3: 0 goes to the first group, 1 to the second, and 2
            // stays loose, eight of each. Objects 0, 3 and 6 start in the first group, for
            // example.
            if (k % 3 != 2) w.mGroups[k % 3].Get()->AddKind(obj);
            // Even objects take visual 0 or 2 in turn, so each of these two is shared by several
            // objects and one dirty visual has to reach all of its users.
            if (k % 2 == 0) obj->AddVisual("v", w.mVisuals[size_t(k % 4)].Get());
        }
    }
    const auto compare = [&](int step) {
        // The logs are not cleared between updates, so this compares the whole history so far. It
        // is fatal because after a different update sequence the state comparisons below say
        // little.
        ASSERT_EQ(twins[0].mLog, twins[1].mLog) << "step " << step << ": the objects updated, in order";
        for (int k = 0; k < kObjects; ++k) {
            const CScnObj* a = twins[0].mObjects[size_t(k)];
            const CScnObj* b = twins[1].mObjects[size_t(k)];
            SCOPED_TRACE("step " + std::to_string(step) + ", object " + std::to_string(k));
            EXPECT_EQ(a->mStale, b->mStale);
            EXPECT_EQ(a->mHasLiveVisuals, b->mHasLiveVisuals);
            EXPECT_EQ(a->mVolumeCurrent, b->mVolumeCurrent);
            EXPECT_EQ(a->mPasses, b->mPasses);
            EXPECT_TRUE(SameBits(a->mAABB, b->mAABB) && SameBits(a->mBSphere, b->mBSphere));
            EXPECT_EQ(a->mRenderMatrix == nullptr, b->mRenderMatrix == nullptr);
            EXPECT_TRUE(SameBits(a->mNode->GetGlobal(), b->mNode->GetGlobal())) << "global transform";
            // Both must have an item or neither, and a mismatch is fatal since the next lines
            // dereference the two together.
            ASSERT_EQ(a->mSpatialItem == nullptr, b->mSpatialItem == nullptr);
            if (a->mSpatialItem != nullptr) {
                EXPECT_TRUE(SameBits(a->mSpatialItem->mVol, b->mSpatialItem->mVol)) << "spatial ranges";
            }
        }
    };
    std::mt19937 rng(20270102u);
    int updates = 0;
    for (int step = 0; step < 3000 && !HasFailure(); ++step) {
        // All random values are drawn once per step, outside the loop over the twins, so that both
        // receive the same edit. Drawing inside that loop would make them drift apart at the first
        // step.
        const unsigned op = rng() % 14;
        const int k = int(rng() % kObjects), j = int(rng() % kObjects);
        const unsigned v = rng() % 5, g = rng() % 2;
        // The steps are whole numbers and quarters, which a float holds exactly: x from -8 to 8, y
        // from 0 to 8 and z from 0 to 1.
        const V3 pos(float(rng() % 17) - 8.0f, float(rng() % 9), float(rng() % 5) * 0.25f);
        for (TTwin& w : twins) {
            CScnObj* obj = w.mObjects[size_t(k)];
            CScnObj* other = w.mObjects[size_t(j)];
            switch (op) {
                case 0:
                    gfxScnFrame(obj).SetPos(pos);
                    break;
                case 1:
                    // The limit of three keeps visuals from piling up over thousands of steps.
                    if (obj->GetNumVisuals() < 3) obj->AddVisual("v", w.mVisuals[v].Get());
                    break;
                case 2:
                    if (obj->GetNumVisuals() > 0) obj->RemoveVisual(0);
                    break;
                case 3:
                    if (obj->GetNumVisuals() > 0) obj->SetVisual(0, w.mVisuals[v].Get());
                    break;
                case 4:
                    obj->SetController(obj->GetController() == nullptr ? w.mControllers[size_t(k)].Get() : nullptr);
                    break;
                case 5:
                    w.mGroups[g].Get()->AddKind(obj);
                    break;
                case 6:
                    // Objects may hang below one another, but not below themselves or their own
                    // descendants, which would close a loop.
                    if (j != k && obj->FindChild(other, true) == nullptr) other->Link(obj);
                    break;
                case 7:
                    obj->UnLink();
                    break;
                case 8:
                    // The twin's flag mirrors whether the group is in the scene, so each visit
                    // switches it. Objects may be edited while their group is out, and the result
                    // must be right once it joins again.
                    if (w.mInScene[g]) {
                        w.mGroups[g].RemoveFromScene();
                    } else {
                        w.mScene.AddGroup(w.mGroups[g]);
                    }
                    w.mInScene[g] = !w.mInScene[g];
                    break;
                case 9:
                    w.mVisuals[v].Get()->_SetDirty();
                    break;
                case 10:
                    if (obj->GetPropAnimSlot() == nullptr) {
                        obj->CreatePropAnim();
                    } else {
                        obj->SetPropAnim(nullptr);
                    }
                    break;
                case 11:
                    if (obj->GetPhysicsBindings() == nullptr) {
                        obj->CreatePhysicsBindings();
                    } else {
                        obj->DestroyPhysicsBindings();
                    }
                    break;
                case 12:
                    obj->GetPasses();  // a stale object updates outside the walk
                    break;
                default:
                    w.mScene.Update(0.02f);
                    break;
            }
        }
        // Checked after each step and not only after updates, so a broken awake list is reported
        // at the edit that caused it. Only the first twin is checked, since the second does not
        // depend on its awake list.
        for (int g2 = 0; g2 < 2; ++g2) CheckAwake(twins[0].mGroups[g2].Get(), step);
        // Matches the default case above, the only one that updates the scene. Between updates the
        // twins may differ, so they are compared only here.
        if (op >= 13) {
            ++updates;
            compare(step);
        }
    }
    // One operation in 14 is an update, about 214 of 3000 steps. The bound makes sure that the
    // comparison really ran many times.
    EXPECT_GT(updates, 100);
    // The controllers write to the twin's log, so they are detached first. Then the object leaves
    // its parent, and only the last step gives back the test's reference, after which the pointer
    // must not be used.
    for (TTwin& w : twins) {
        for (CScnObj* obj : w.mObjects) {
            obj->SetController(nullptr);
            obj->UnLink();
            obj->Release();
        }
        w.mObjects.clear();
    }
}

// An update that unlinks frames listed before the next one to update, or
// unlinks its own object, or wakes or lists frames after it: the walk goes on
// with the first frame after the updated one, and meets the frames that woke
// or came after it.
TEST_F(ScnGrp, WalkGoesOnAfterTheUpdatedFrameWhateverItsUpdateChanged) {
    // Each case names the object whose update acts, the object acted on and the ids expected in
    // that update. Objects 0 to 4 are listed in order, 5 is loose, and 1, 2, 3 and 5 have
    // controllers. When 2 unlinks 0, the entries behind move down one place and 3 must still
    // follow. Waking 4 from 1 adds it to the same update, while waking 0 from 3 comes too late
    // because the walk has passed it.
    const struct {
        const char* what;
        int driver;  // the object whose update does it
        int acted;   // the object it acts on
        enum { kUnlink, kWake, kLink } action;
        std::vector<int> log;
    } cases[] = {
        {"an earlier object unlinked", 2, 0, decltype(cases[0].action)::kUnlink, {1, 2, 3}},
        {"its own object unlinked", 2, 2, decltype(cases[0].action)::kUnlink, {1, 2, 3}},
        {"a later quiet object woken", 1, 4, decltype(cases[0].action)::kWake, {1, 2, 3, 4}},
        {"an earlier quiet object woken: next update", 3, 0, decltype(cases[0].action)::kWake, {1, 2, 3}},
        {"a loose object linked after it", 2, 5, decltype(cases[0].action)::kLink, {1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfxScene scene(World()->CreateScene());
        gfxScnGrp group(World()->CreateGroup("G", Lock("{ .Childs { } }"), nullptr, false));
        scene.AddGroup(group);
        std::vector<int> log;
        std::vector<gfxScnObj> objects;
        std::vector<dtl::CRefPtr<TUpdateLog>> controllers;
        for (int k = 0; k < 6; ++k) {
            objects.emplace_back(World()->CreateObject(TName(("o" + std::to_string(k)).c_str()),
                                                       Lock("{ .Type Object }"), nullptr, false));
            controllers.emplace_back(new TUpdateLog(&log, k));
            // Object 5 stays out of the group, so that the last case can link it during the walk.
            // It is then appended behind the others.
            if (k < 5) group.Get()->AddKind(objects.back().Get());
        }
        scene.Update(0.0f);  // every object's first, stale, update
        // Objects 0 and 4 stay quiet.
        for (int k : {1, 2, 3, 5}) objects[size_t(k)].SetController(controllers[size_t(k)].Get());
        CScnObj* acted = objects[size_t(c.acted)].Get();
        // The hook acts on the first update only. The second update below has to run undisturbed,
        // to show the state that the change left behind.
        bool done = false;
        controllers[size_t(c.driver)]->mOnUpdate = [&] {
            if (done) return;
            done = true;
            // The struct has no name, so its enumerators are reached through the type of the
            // member.
            if (c.action == decltype(c.action)::kUnlink) acted->UnLink();
            if (c.action == decltype(c.action)::kWake) acted->SetController(controllers[size_t(c.acted)].Get());
            if (c.action == decltype(c.action)::kLink) group.Get()->AddKind(acted);
        };
        scene.Update(0.0f);
        EXPECT_EQ(c.log, log) << "the objects updated, in order";
        log.clear();
        scene.Update(0.0f);
        // Works out the expected second update from the objects' own state. After 2 unlinked
        // itself it is 1, 3, and after 0 was woken too late for the first update it is 0, 1, 2, 3.
        // Rising numbers are also list order, because the objects were linked in that order.
        std::vector<int> next;
        for (int k = 0; k < 6; ++k) {
            CScnObj* obj = objects[size_t(k)].Get();
            if (obj->GetController() != nullptr && obj->mUpdateGroup == group.Get()) next.push_back(k);
        }
        EXPECT_EQ(next, log) << "the next update: every listed object with a controller, in list order";
        // The controllers and the log end with this pass of the loop, so they are detached from
        // the objects before that.
        for (gfxScnObj& o : objects) o.SetController(nullptr);
        scene.RemoveGroup(group);
    }
}
