// GUI layers and GUI objects: creation by name, layer and object reordering,
// membership moves, random operations against a std::vector model, drawing
// order and failures, and on Mesa a higher layer covering a lower one.
#include <gtest/gtest.h>

#include "gfx/CDefaultRenderService.h"

#include <random>
#include <string>
#include <vector>

#include "GfxLibraryFixture.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSceneDrawObj.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl;
using TName = gfx::CGuiObj::TName;

namespace {

// Logs its name into a shared journal; fails when told to. With a colour it
// fills its rectangle of the target.
class CProbeObj : public gfx::CGuiObj {
public:
    // The journal is borrowed, not owned. In the tests it is a local of the test body, while the
    // layers keep their probes until TearDown, so nothing may render a probe once the body has
    // returned.
    CProbeObj(const char* name, std::vector<std::string>* journal, bool ok = true)
        : gfx::CGuiObj(TName(name)), mJournal(journal), mOk(ok) {}
    // The name goes into the journal before anything else happens, so a probe that fails or gets a
    // null target still leaves its entry. Tests can therefore read the journal as the exact list
    // of objects that were asked to draw.
    bool Render(gal::CRenderTargetBase* target) override {
        mJournal->push_back(GetName().GetText());
        // Probes that only log leave mFill false and never touch the target, which lets the
        // ordering tests render without setting one up.
        if (mFill && target != nullptr) {
            // The viewport has to be set before the clear: the overlap test counts on each fill
            // staying inside its own rectangle. The viewport is not put back, so the caller must
            // restore it.
            target->SetViewport(mRect[0], mRect[1], unsigned(mRect[2]), unsigned(mRect[3]), 0.0f, 1.0f);
            target->Clear(mColor, 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
        }
        // The result is independent of the drawing above: a probe built with ok false paints its
        // rectangle and then reports failure.
        return mOk;
    }
    std::vector<std::string>* mJournal;
    bool mOk;
    bool mFill = false;
    // Left, top, width and height. The last two are cast to unsigned in Render, so they must not
    // be negative.
    int mRect[4] = {0, 0, 0, 0};
    // Read only when mFill is true, so the two are set together.
    gal::TColor mColor;
};

// Wraps the new probe in a handle at once, so a caller can pass the result straight to AddObj and
// let the layer keep the object alive.
gfxGuiObj Probe(const char* name, std::vector<std::string>* journal, bool ok = true) {
    return gfxGuiObj(new CProbeObj(name, journal, ok));
}

class Gui : public gfxtest::GfxLibrary {
protected:
    // The base fixture goes first because Create needs its renderer and resource manager. A failed
    // assertion here makes gtest skip the test body, so tests can use mGui without checking it.
    void SetUp() override {
        gfxtest::GfxLibrary::SetUp();
        mAPI = gfxAPI::Create(mRender.get(), &mResManager);
        ASSERT_FALSE(mAPI.IsEmpty());
        mGui = gfxGui(mAPI.Get()->GetGui());
    }
    // Reverse of SetUp: the GUI handle is dropped, then the API handle, and only then does the
    // base fixture tear down what both were created from.
    void TearDown() override {
        mGui = gfxGui();
        mAPI = gfxAPI();
        gfxtest::GfxLibrary::TearDown();
    }
    // Names in list order, index 0 first. That is also the drawing order, so the first name is the
    // bottom layer and the last one covers the others.
    std::vector<std::string> LayerNames() const {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < mGui.GetNumLayers(); ++i) names.push_back(mGui.GetLayerByIdx(i).GetName().GetText());
        return names;
    }
    gfxAPI mAPI;
    gfxGui mGui;
};

using Names = std::vector<std::string>;

// The flag decides what happens when the name is taken: false gives an empty handle, true gives
// the layer already there. Three calls with differently cased names therefore leave one layer.
TEST_F(Gui, CreateLayerByNameAndFlag) {
    gfxGuiLayer first = mGui.CreateLayer(TName("Hud"), false);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_TRUE(mGui.CreateLayer(TName("HUD"), false).IsEmpty()) << "names are case-insensitive; false refuses a second";
    EXPECT_EQ(mGui.CreateLayer(TName("hud"), true).Get(), first.Get()) << "true returns the existing layer";
    EXPECT_EQ(mGui.GetNumLayers(), 1u);
    EXPECT_EQ(first.GetGui().Get(), mGui.Get());
    // With one layer, index 1 equals the count, the first index that is out of range.
    EXPECT_TRUE(mGui.GetLayerByIdx(1).IsEmpty()) << "past the count gives empty";
    EXPECT_TRUE(mGui.FindLayer(TName("Menu")).IsEmpty());
    EXPECT_EQ(mGui.GetAPI().Get(), mAPI.Get());
}

// Builds a bare CGui instead of using the fixture's, which SetUp has already obtained from a
// working API. Init must both return false and send exactly one notification.
TEST_F(Gui, InitWithoutLibraryIsReported) {
    vdltest::NotifyCapture notices;
    dtl::CRefPtr<gfx::CGui> gui(new gfx::CGui());
    EXPECT_FALSE(gui->Init(nullptr));
    ASSERT_EQ(notices.Count(), 1u);
}

// Up means towards a higher index. A move at the end of the list changes nothing yet still returns
// true; false is kept for a layer that is not in the list.
TEST_F(Gui, LayerReordering) {
    struct Case {
        const char* op;
        const char* layer;
        bool result;
        Names after;
    };
    // Each row starts from A, B, C. For example MoveDown on C swaps it with B and gives A, C, B,
    // while SendToBack on C shifts both others and gives C, A, B.
    const Case cases[] = {
        {"MoveUp", "C", true, {"A", "B", "C"}},    {"MoveDown", "A", true, {"A", "B", "C"}},
        {"MoveUp", "A", true, {"B", "A", "C"}},    {"MoveDown", "C", true, {"A", "C", "B"}},
        {"SendToBack", "C", true, {"C", "A", "B"}}, {"SendToTop", "A", true, {"B", "C", "A"}},
        {"MoveUp", "X", false, {"A", "B", "C"}},   {"MoveDown", "X", false, {"A", "B", "C"}},
        {"SendToTop", "X", false, {"A", "B", "C"}}, {"Remove", "B", true, {"A", "C"}},
        {"Remove", "X", false, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        // The list is rebuilt for each row, so no case depends on the order left by the one
        // before.
        mGui.RemoveAllLayers();
        for (const char* n : {"A", "B", "C"}) mGui.CreateLayer(TName(n), false);
        // "X" was a layer of this GUI and has been removed.
        gfxGuiLayer x = mGui.CreateLayer(TName("X"), false);
        // The handle x stays non-empty after the removal, so the X rows test membership in the
        // list and not just an empty handle.
        ASSERT_TRUE(mGui.RemoveLayer(x));
        // FindLayer could not return X any more, so the kept handle is used for it.
        gfxGuiLayer layer = std::string(c.layer) == "X" ? x : mGui.FindLayer(TName(c.layer));
        const std::string op = c.op;
        bool result = false;
        // An op that matches none of these names leaves result false and the order untouched.
        if (op == "MoveUp") result = mGui.MoveUp(layer);
        if (op == "MoveDown") result = mGui.MoveDown(layer);
        if (op == "SendToBack") result = mGui.SendToBack(layer);
        if (op == "SendToTop") result = mGui.SendToTop(layer);
        if (op == "Remove") result = mGui.RemoveLayer(layer);
        EXPECT_EQ(result, c.result) << c.op << " " << c.layer;
        EXPECT_EQ(LayerNames(), c.after) << c.op << " " << c.layer;
    }
    mGui.RemoveAllLayers();
    EXPECT_FALSE(mGui.MoveUp(gfxGuiLayer())) << "empty list";
    gfxGuiLayer only = mGui.CreateLayer(TName("Only"), false);
    // A single layer is at the top and the bottom at once, so all four calls hit an edge, and each
    // must return true for the chain to go on.
    EXPECT_TRUE(only.SendThisToBack() && only.MoveThisUp() && only.MoveThisDown() && only.SendThisToTop());
    mGui.RemoveAllLayers();
    EXPECT_FALSE(only.MoveThisUp()) << "an empty list moves nothing";
    EXPECT_EQ(only.GetGui().Get(), mGui.Get()) << "a removed layer keeps its GUI";
}

// The name test of a layer by index follows the order after moves and
// removals, is false past the count, and keeps no reference.
TEST_F(Gui, LayerNamesByIndexFollowTheOrder) {
    for (const char* n : {"A", "B", "D", "C"}) mGui.CreateLayer(TName(n), false);
    gfxGuiLayer c = mGui.FindLayer(TName("C"));
    // Worked through: A, B, D, C becomes C, A, B, D here, and removing B leaves C, A, D. Every
    // remaining layer except D's predecessor change would be missed if indexes were tied to
    // creation order.
    mGui.SendToBack(c);
    mGui.RemoveLayer(mGui.FindLayer(TName("B")));
    const Names order = LayerNames();
    ASSERT_EQ(order, Names({"C", "A", "D"}));
    // Read once the order has settled and compared after the loop, so a reference leaked by even
    // one of the 25 calls would show as a higher count.
    const uint32_t references = c.Get()->GetRefCount();
    // Three layers remain, so indexes 3 and 4 lie past the count.
    for (uint32_t index = 0; index < 5; ++index) {
        for (const char* name : {"A", "B", "C", "D", ""}) {
            // The index test comes first in the expected value, so order is never read beyond its
            // end.
            EXPECT_EQ(mGui.IsLayerNamed(index, TName(name)), index < order.size() && order[index] == name)
                << "layer " << index << ", name \"" << name << "\"";
        }
    }
    EXPECT_EQ(c.Get()->GetRefCount(), references) << "no reference left on the layer";
    EXPECT_FALSE(gfxGui().IsLayerNamed(0, TName("A"))) << "no GUI, no layer";
}

// An object is in one layer at most. AddObj returns true only when the object was in no layer
// before; taking it over from another layer does happen, but returns false.
TEST_F(Gui, ObjectMembershipMovesBetweenLayers) {
    std::vector<std::string> journal;
    gfxGuiLayer a = mGui.CreateLayer(TName("A"), false);
    gfxGuiLayer b = mGui.CreateLayer(TName("B"), false);
    gfxGuiObj obj = Probe("o", &journal);
    EXPECT_TRUE(obj.GetGui().IsEmpty()) << "an object in no layer has no GUI";
    EXPECT_TRUE(a.AddObj(obj)) << "first add of an object in no layer";
    EXPECT_FALSE(a.AddObj(obj)) << "a second add to the same layer adds nothing";
    EXPECT_EQ(a.GetNumObject(), 1u);
    // False here does not mean refused: the checks below show that the object has left A and is
    // now in B.
    EXPECT_FALSE(b.AddObj(obj)) << "the object had a layer";
    EXPECT_EQ(a.GetNumObject(), 0u) << "A no longer holds it";
    EXPECT_EQ(b.GetObjectByIdx(0).Get(), obj.Get());
    EXPECT_EQ(obj.GetLayer().Get(), b.Get());
    EXPECT_EQ(obj.GetGui().Get(), mGui.Get());
    EXPECT_FALSE(a.RemoveObj(obj)) << "not in A";
    // The four calls share one signature, so a loop over member pointers covers them. B holds a
    // single object, so each call is a move at the edge and still returns true.
    for (auto op : {&gfxGuiLayer::SendToTop, &gfxGuiLayer::MoveUp, &gfxGuiLayer::MoveDown, &gfxGuiLayer::SendToBack}) {
        EXPECT_TRUE((b.*op)(obj));
        EXPECT_EQ(obj.GetLayer().Get(), b.Get()) << "reordering keeps membership";
        EXPECT_FALSE((a.*op)(obj)) << "not a member of A";
        EXPECT_EQ(a.GetNumObject(), 0u) << "A did not take it";
    }
    EXPECT_TRUE(b.RemoveObj(obj));
    EXPECT_TRUE(obj.GetLayer().IsEmpty());
    EXPECT_FALSE(b.AddObj(gfxGuiObj())) << "empty object handle";
    // The object is in no layer at this point, so only the empty layer handle can be the cause of
    // the false.
    EXPECT_FALSE(gfxGuiLayer().AddObj(obj)) << "empty layer handle";
    EXPECT_TRUE(b.GetObjectByIdx(0).IsEmpty());
    // Put back so that RemoveAllObjs has a member whose layer it must clear.
    b.AddObj(obj);
    b.RemoveAllObjs();
    EXPECT_TRUE(obj.GetLayer().IsEmpty()) << "RemoveAllObjs clears the layer";
}

// Random operations on two layers against a model of their lists.
TEST_F(Gui, RandomOperationsMatchVectorModel) {
    std::vector<std::string> journal;
    gfxGuiLayer layers[2] = {mGui.CreateLayer(TName("L0"), false), mGui.CreateLayer(TName("L1"), false)};
    std::vector<gfxGuiObj> objects;
    for (int i = 0; i < 6; ++i) objects.push_back(Probe(("o" + std::to_string(i)).c_str(), &journal));
    // Each model list holds object numbers in layer order, and where gives the layer of each
    // object, or -1 for none. Both must change together: object o is in model[l] exactly when
    // where[o] is l.
    std::vector<int> model[2];
    std::vector<int> where(objects.size(), -1);
    // A fixed seed repeats the same sequence on each run, so the step number in a failure message
    // can be reached again.
    std::mt19937 rng(2604);
    for (int step = 0; step < 3000; ++step) {
        const int l = int(rng() % 2);
        const int o = int(rng() % objects.size());
        const int op = int(rng() % 6);
        std::vector<int>& list = model[l];
        // Points at the object only when member is true; otherwise it is end() and must not be
        // erased or swapped. That is why the cases below test member first.
        auto it = std::find(list.begin(), list.end(), o);
        const bool member = where[o] == l;
        bool expected = false;
        bool got = false;
        switch (op) {
            case 0:
                got = layers[l].AddObj(objects[o]);
                // True only for an object in no layer. With where[o] at 1 and l at 0 the object
                // moves to layer 0, yet the call returns false.
                expected = where[o] == -1;
                // Adding to the layer that already holds the object keeps its place; it is not
                // moved to the top.
                if (where[o] != l) {
                    if (where[o] >= 0) {
                        // This is never the same vector as list, because where[o] differs from l
                        // here.
                        auto& other = model[where[o]];
                        other.erase(std::find(other.begin(), other.end(), o));
                    }
                    // A newly added object goes on top, whether it was free or came from the other
                    // layer.
                    list.push_back(o);
                    where[o] = l;
                }
                break;
            case 1:
                got = layers[l].RemoveObj(objects[o]);
                expected = member;
                if (member) list.erase(it), where[o] = -1;
                break;
            case 2:
                got = layers[l].SendToTop(objects[o]);
                expected = member;
                if (member) list.erase(it), list.push_back(o);
                break;
            case 3:
                got = layers[l].SendToBack(objects[o]);
                expected = member;
                // begin() is evaluated after the erase, which has invalidated the earlier
                // iterators.
                if (member) list.erase(it), list.insert(list.begin(), o);
                break;
            case 4:
                got = layers[l].MoveUp(objects[o]);
                expected = member;
                // Moves one place only: raising 5 in 2, 5, 1 gives 2, 1, 5. The top object stays
                // put and the call still returns true.
                if (member && it + 1 != list.end()) std::iter_swap(it, it + 1);
                break;
            case 5:
                got = layers[l].MoveDown(objects[o]);
                expected = member;
                if (member && it != list.begin()) std::iter_swap(it, it - 1);
                break;
        }
        // An assertion, not an expectation: after the first mismatch the model and the layers
        // differ, and later steps would only repeat the failure.
        ASSERT_EQ(got, expected) << "step " << step << " op " << op;
        // Both layers are compared after each step, since an add to one can take the object out of
        // the other.
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(layers[k].GetNumObject(), model[k].size()) << "step " << step;
            for (size_t i = 0; i < model[k].size(); ++i)
                ASSERT_EQ(layers[k].GetObjectByIdx(uint32_t(i)).Get(), objects[model[k][i]].Get()) << "step " << step;
        }
        // Checks the link from object to layer, which the list comparison above does not cover.
        for (size_t i = 0; i < objects.size(); ++i)
            ASSERT_EQ(objects[i].GetLayer().Get(), where[i] < 0 ? nullptr : layers[where[i]].Get()) << "step " << step;
    }
}

TEST_F(Gui, RenderOrderDisabledAndFailures) {
    std::vector<std::string> journal;
    EXPECT_TRUE(mGui.Render()) << "no layers";
    gfxGuiLayer top = mGui.CreateLayer(TName("Top"), false);
    // Bottom is created second and then sent to the back, so the drawing order expected below can
    // only come from the list, not from the order of creation.
    gfxGuiLayer bottom = mGui.CreateLayer(TName("Bottom"), false);
    ASSERT_TRUE(mGui.SendToBack(bottom));
    EXPECT_TRUE(mGui.Render()) << "empty layers";
    // This probe would both log and fail if it were drawn, so skipping it has to show in the
    // journal and in the result of its layer.
    gfxGuiObj hidden = Probe("hidden", &journal, false);
    hidden.Enable(false);
    bottom.AddObj(Probe("b1", &journal));
    bottom.AddObj(hidden);
    bottom.AddObj(Probe("b2", &journal));
    top.AddObj(Probe("t1", &journal, false));
    top.AddObj(Probe("t2", &journal));
    EXPECT_FALSE(mGui.Render()) << "t1 fails";
    EXPECT_EQ(journal, (Names{"b1", "b2", "t1", "t2"})) << "layer order, disabled skipped, a failure stops nothing";
    journal.clear();
    // True although the layer holds the failing but disabled probe, so a skipped object does not
    // count as a failure.
    EXPECT_TRUE(mGui.RenderLayerByIdx(0));
    EXPECT_FALSE(mGui.RenderLayerByIdx(1));
    EXPECT_TRUE(mGui.RenderLayerByIdx(2)) << "past the count";
    EXPECT_EQ(journal, (Names{"b1", "b2", "t1", "t2"}));
    EXPECT_FALSE(gfxGui().Render()) << "empty handle";
    // The disabled object keeps its place at index 1, which puts b2 at index 2. The lookup ignores
    // case.
    EXPECT_TRUE(bottom.FindObject(TName("B2")).Get() == bottom.GetObjectByIdx(2).Get());
}

TEST_F(Gui, BuiltInObjectsByServiceName) {
    gfxGuiDebugObj debug = mGui.CreateDebugObj(TName("dbg"));
    ASSERT_FALSE(debug.IsEmpty());
    EXPECT_TRUE(gfxGuiObj(debug).IsEnabled());
    EXPECT_TRUE(debug.Get()->Render(nullptr)) << "the debug object draws nothing and succeeds";
    EXPECT_TRUE(gfxGui().CreateDebugObj(TName("dbg")).IsEmpty());
    gfxGuiSceneDrawObj fennick = mGui.CreateSceneDrawObj(TName("f"), TName("FennickRender"));
    ASSERT_FALSE(fennick.IsEmpty());
    // An unchecked cast: it relies on the service name FennickRender giving an object of this
    // class.
    auto* service = static_cast<gfx::CFennickRenderService*>(fennick.Get());
    EXPECT_EQ(service->mFrames.size(), 128u);
    EXPECT_EQ(service->mObjects.size(), 128u);
    EXPECT_EQ(service->mSortedObjects.size(), 128u);
    EXPECT_TRUE(gfxGuiObj(fennick).GetLayer().IsEmpty()) << "made in no layer";
    gfxGuiSceneDrawObj standard = mGui.CreateSceneDrawObj(TName("d"), TName("Default"));
    ASSERT_FALSE(standard.IsEmpty());
    // Here the class itself is under test, so the cast is a checked one that gives null for
    // another type.
    EXPECT_NE(nullptr, dynamic_cast<gfx::CDefaultRenderService*>(standard.Get())) << "the default render service";
    EXPECT_TRUE(gfxGuiObj(standard).GetLayer().IsEmpty()) << "made in no layer";
    EXPECT_TRUE(mGui.CreateSceneDrawObj(TName("x"), TName("NoSuchService")).IsEmpty());
}

class MesaGui : public Gui {
protected:
    void SetUp() override {
        // Set before the base set-up runs, so that the choice is in place when the library fixture
        // starts.
        mOnMesa = true;
        Gui::SetUp();
    }
};

// Two layers fill overlapping rectangles; the later layer's colour wins where
// they overlap, even after a failing object in the lower layer.
TEST_F(MesaGui, HigherLayerCoversLowerOne) {
    constexpr int kSide = 32;
    std::vector<std::string> journal;
    gfxGuiLayer low = mGui.CreateLayer(TName("Low"), false);
    gfxGuiLayer high = mGui.CreateLayer(TName("High"), false);
    // Works on the raw pointer because the probe's public fields must be set before it is handed
    // over. The temporary handle then passes it to the layer, which keeps it alive.
    auto fill = [&](gfxGuiLayer& layer, const char* name, bool ok, int x, int y, int w, int h, gal::TColor c) {
        auto* probe = new CProbeObj(name, &journal, ok);
        probe->mFill = true;
        probe->mRect[0] = x, probe->mRect[1] = y, probe->mRect[2] = w, probe->mRect[3] = h;
        probe->mColor = c;
        layer.AddObj(gfxGuiObj(probe));
    };
    // The top layer is filled first, so blue can end up above the others only if layers are drawn
    // in list order.
    fill(high, "paintBlue", true, 8, 8, 16, 16, gal::TColor(0, 0, 1, 1));
    fill(low, "paintRed", false, 0, 0, 24, 24, gal::TColor(1, 0, 0, 1));
    fill(low, "paintGreen", true, 16, 16, 16, 16, gal::TColor(0, 1, 0, 1));
    gal::CRenderTargetBase& target = *mRender->GetMainTarget();
    gal::CTextureBase* colour = mRender->GetRenderManager()->GetTarget(
        kSide, kSide, "R8G8B8A8", gal::FILTER_NEAREST, gal::FILTER_NEAREST, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
    ASSERT_NE(colour, nullptr);
    ASSERT_TRUE(target.BeginRender());
    ASSERT_TRUE(target.PushViewport());
    target.SetColorTarget(colour);
    ASSERT_TRUE(target.Validate());
    // Opaque black first, so that a pixel no probe touched reads 0,0,0.
    target.Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0, gal::CRenderTargetBase::CLEAR_COLOR);
    EXPECT_FALSE(mGui.Render()) << "the red object fails";
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    // The last probe drawn left its own 16 by 16 viewport behind, so the full one is set again
    // before the dump.
    target.SetViewport(0, 0, kSide, kSide, 0.0f, 1.0f);
    gal::CRenderTargetBase::TDump dump = {kSide, kSide, pixels.data()};
    target.DumpColorBuffer(dump);
    target.PopViewport();
    target.EndRender(nullptr);
    // Released only after the dump has copied the colours into pixels, which the checks below
    // read.
    mRender->GetRenderManager()->ReleaseTarget(colour);
    EXPECT_EQ(journal, (Names{"paintRed", "paintGreen", "paintBlue"}));
    // Viewports count y from the top; the dump holds the bottom row first.
    auto at = [&](int x, int y) {
        // Flips y to match the dump and skips alpha. For (2, 2) the row is 31 - 2 = 29, so the
        // offset is (29 * 32 + 2) * 4 = 3720.
        const uint8_t* p = &pixels[(size_t(kSide - 1 - y) * kSide + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    };
    EXPECT_EQ(at(2, 2), "255,0,0") << "red alone";
    EXPECT_EQ(at(10, 10), "0,0,255") << "blue covers red";
    // The point (20, 20) lies in all three rectangles: red covers 0 to 23, green 16 to 31 and blue
    // 8 to 23 on both axes.
    EXPECT_EQ(at(20, 20), "0,0,255") << "blue covers green";
    EXPECT_EQ(at(28, 28), "0,255,0") << "green alone";
    EXPECT_EQ(at(2, 28), "0,0,0") << "nothing drawn";
}

}  // namespace
