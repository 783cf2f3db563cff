// The player input's keyboard table, the held direction keys and the debug
// mode's named tap targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/input/CPlayerInput.h"
#include "debug/CDebugDrawer.h"
#include "entity/TraceRay.h"

namespace {

using vdl::GVec2;
using vdl::GR4::CPlayerInput;
namespace input = vdl::krt::input;

// Touch kinds handed to TouchEvent as plain numbers, the same values as the engine's began and
// ended. A move has no name in these tests and is written as a bare 3.
constexpr uint32_t kDown = 1, kUp = 2;

// Layout C: a movement stick of radius 48 at (64, 256) and "FireB" round
// (420, 260).
void PlaceControls(CPlayerInput& in) {
    // Starts from default controls, so only the stick and "FireB" get a place here; the other
    // rectangles stay at zero.
    vdl::GR4::CHandedControls c;
    c.mMovementStick.mCentre = GVec2<int>(64, 256);
    c.mMovementStick.mRadius = 48.0f;
    // The squared radius is a field of its own that does not follow mRadius, so the two have to be
    // set together; otherwise it would keep the default 56 squared.
    c.mMovementStick.mRadiusSquared = 48.0f * 48.0f;
    // The press area and the release area are the same 40 by 40 rectangle, so a finger that stays
    // on the button both starts and completes on it.
    c.mFireB.mStartMin = c.mFireB.mEndMin = GVec2<int>(400, 240);
    c.mFireB.mStartMax = c.mFireB.mEndMax = GVec2<int>(440, 280);
    // The 2 is the control method, layout C.
    in.SetHandedControls(c, 2);
}

// The drawing flags are globals that outlive any one input. They are cleared before and after each
// test so that a key pressed in one test cannot show up in the next.
class PlayerInput : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        vdl::GR4::gDrawPhysicsMap = vdl::GR4::gDrawLogicMap = false;
        vdl::GR4::gDrawVisibilityChecks = false;
    }
    static void Key(CPlayerInput& in, uint32_t kind, int32_t code) {
        // Value-initialised, so the fields not set below are zero and not leftover stack bytes.
        input::TKeyboardEvent event{};
        event.mType = input::INPUT_EVENT_KEYBOARD;
        event.mKind = kind;
        event.mKeyCode = code;
        in.KeyboardEvent(event);
    }
    // Some keys act when pressed and others when released. Sending both lets a test read what the
    // whole stroke leaves behind.
    static void Tap(CPlayerInput& in, int32_t code) {
        Key(in, input::KEYBOARD_EVENT_PRESSED, code);
        Key(in, input::KEYBOARD_EVENT_RELEASED, code);
    }
};

// What one key's press and release leave behind, from a fresh input.
TEST_F(PlayerInput, KeyTable) {
    // Each row turns the fields its key touches into a string, with "!" added when the matching
    // changed flag is set. "1!" for fire thus means value 1 and flagged, while "no aim!" means
    // that aiming has ended again but the change is still waiting to be consumed.
    const struct {
        int32_t key;
        const char* what;
        std::string (*state)(const CPlayerInput&);
        const char* want;
    } cases[] = {
        {16, "fire",
         [](const CPlayerInput& in) { return std::to_string(in.mCommand.fire) + (in.mCommand.fireChanged ? "!" : ""); },
         "1!"},
        {30, "debug mode", [](const CPlayerInput& in) { return std::to_string(in.mMode); }, "1"},
        {42, "weapon swap",
         [](const CPlayerInput& in) {
             return std::to_string(in.mCommand.selectedWeapon) + (in.mCommand.weaponChanged ? "!" : "");
         },
         "1!"},
        {45, "reload",
         [](const CPlayerInput& in) { return std::to_string(in.mCommand.reload) + (in.mCommand.reloadChanged ? "!" : ""); },
         "1!"},
        {62, "aim",
         [](const CPlayerInput& in) {
             return std::string(in.mCommand.aim ? "aim" : "no aim") + (in.mCommand.aimChanged ? "!" : "");
         },
         "no aim!"},
        {64, "visibility checks", [](const CPlayerInput&) { return std::string(vdl::GR4::gDrawVisibilityChecks ? "on" : "off"); },
         "on"},
        {59, "map display", [](const CPlayerInput&) { return std::string(vdl::GR4::gDrawPhysicsMap ? "physics" : "none"); },
         "physics"},
        {17, "a key of no entry",
         [](const CPlayerInput& in) { return std::to_string(in.mCommand.fire) + std::to_string(in.mMode); }, "00"},
    };
    for (const auto& c : cases) {
        // A new CPlayerInput does not reset the global drawing flags, so they are cleared for each
        // row as well; key 64 would otherwise leave its flag on for the rows after it.
        Reset();
        CPlayerInput in;
        Tap(in, c.key);
        EXPECT_EQ(c.state(in), c.want) << c.what << " (key " << c.key << ")";
    }
    // The table sees aim only after the release, when it is off again. This press without a
    // release shows the other half.
    CPlayerInput aim;
    Key(aim, input::KEYBOARD_EVENT_PRESSED, 62);
    EXPECT_TRUE(aim.mCommand.aim) << "aiming while the aim key is held";
}

TEST_F(PlayerInput, DirectionKeysGiveAUnitMovementAndRightBeatsLeft) {
    // Forward is negative y: 43 is forward, 53 back, 52 left and 54 right. Two keys at a right
    // angle are scaled to length 1, so (1, -1) becomes (0.7071, -0.7071). Opposite keys do not
    // cancel out: right wins over left, and back wins over forward.
    const struct {
        std::vector<int32_t> held;
        float x, y;
    } cases[] = {
        {{43}, 0.0f, -1.0f},          {{53}, 0.0f, 1.0f},          {{54}, 1.0f, 0.0f},
        {{43, 54}, 0.70710678f, -0.70710678f}, {{52, 54}, 1.0f, 0.0f}, {{43, 53}, 0.0f, 1.0f},
        {{52, 53}, -0.70710678f, 0.70710678f},
    };
    for (const auto& c : cases) {
        Reset();
        CPlayerInput in;
        for (int32_t key : c.held) Key(in, input::KEYBOARD_EVENT_PRESSED, key);
        const GVec2<float> move = in.mCommand.stick;
        EXPECT_NEAR(move.x, c.x, 1e-6f) << c.held.size() << " keys, first " << c.held[0];
        EXPECT_NEAR(move.y, c.y, 1e-6f) << c.held.size() << " keys, first " << c.held[0];
        EXPECT_TRUE(in.mMovementChanged);
    }
    Reset();
    CPlayerInput in;
    Key(in, input::KEYBOARD_EVENT_PRESSED, 43);
    Key(in, input::KEYBOARD_EVENT_PRESSED, 54);
    // Clears the changed flag raised by the two presses, so the check below sees only what the
    // repeated press does.
    in.Consumed();
    Key(in, input::KEYBOARD_EVENT_PRESSED, 43);
    EXPECT_FALSE(in.mMovementChanged) << "pressing a held key again changes nothing";
    // Forward and right are both down at this point, so two releases are needed to reach (0, 0),
    // and that change raises the flag again.
    Key(in, input::KEYBOARD_EVENT_RELEASED, 43);
    Key(in, input::KEYBOARD_EVENT_RELEASED, 54);
    EXPECT_EQ(in.mCommand.stick, GVec2<float>(0.0f, 0.0f)) << "all keys up: standing";
    EXPECT_TRUE(in.mMovementChanged);
}

// The held keys are the input's own: the next level's player (a new input)
// does not walk on a key the last one held.
TEST_F(PlayerInput, EachInputHoldsItsOwnDirectionKeys) {
    CPlayerInput first;
    Key(first, input::KEYBOARD_EVENT_PRESSED, 43);
    CPlayerInput second;
    // Key 17 has no action of its own, but any key event makes the input work out its direction
    // afresh. If held keys were shared between inputs, the second would now read (0, -1).
    Key(second, input::KEYBOARD_EVENT_PRESSED, 17);
    EXPECT_EQ(second.mCommand.stick, GVec2<float>(0.0f, 0.0f)) << "the other input's forward key moves nothing here";
    EXPECT_EQ(first.mCommand.stick, GVec2<float>(0.0f, -1.0f));
}

// Keys let go while the input did not listen: the direction and the aim they
// held end; the keys that act on their release do nothing.
TEST_F(PlayerInput, AKeyLetGoUnheardEndsWhatItHeldAndActsOnNothingElse) {
    CPlayerInput in;
    // Forward, right, aim, fire, reload and weapon swap all go down, so each has something to let
    // go of below.
    for (int32_t key : {43, 54, 62, 16, 45, 42}) Key(in, input::KEYBOARD_EVENT_PRESSED, key);
    ASSERT_TRUE(in.mCommand.aim);
    // Clears the changed flags from the presses, so those found set later can only come from
    // ReleaseKey.
    in.Consumed();
    // The diagonal (0.7071, -0.7071) becomes a full (1, 0) and not the leftover 0.7071: the
    // direction is worked out again from the keys still held.
    in.ReleaseKey(43);
    EXPECT_EQ(in.mCommand.stick, GVec2<float>(1.0f, 0.0f)) << "right still held";
    in.ReleaseKey(54);
    EXPECT_EQ(in.mCommand.stick, GVec2<float>(0.0f, 0.0f)) << "no direction held: standing";
    EXPECT_FALSE(in.mCommand.stickActive);
    EXPECT_TRUE(in.mMovementChanged);
    in.ReleaseKey(62);
    EXPECT_FALSE(in.mCommand.aim) << "the aim key let go ends aiming";
    EXPECT_TRUE(in.mCommand.aimChanged);
    for (int32_t key : {16, 45, 42}) in.ReleaseKey(key);
    EXPECT_FALSE(in.mCommand.fireChanged) << "the fire key fires on a release the game heard";
    EXPECT_FALSE(in.mCommand.reloadChanged);
    EXPECT_FALSE(in.mCommand.weaponChanged);
}

TEST_F(PlayerInput, AFingerOnTheStickOutranksTheMovementKeys) {
    CPlayerInput in;
    PlaceControls(in);
    // The finger lands on the stick's centre and slides 24 pixels right, half of the radius 48.
    // The last argument is the touch identity, which has to stay the same for the stick to follow
    // the finger.
    in.TouchEvent(kDown, 64, 256, 3);
    in.TouchEvent(3, 88, 256, 3);
    Key(in, input::KEYBOARD_EVENT_PRESSED, 43);
    // A direction key's press brings a changed movement to length 1 but
    // leaves the finger's direction: right, not forward.
    EXPECT_FLOAT_EQ(in.mCommand.stick.x, 1.0f);
    EXPECT_FLOAT_EQ(in.mCommand.stick.y, 0.0f) << "the held forward key does not move a stick under a finger";
    in.TouchEvent(kUp, 88, 256, 3);
    // Lifting the finger does not bring the held key back by itself; it takes another key event.
    // Key 17 serves because it does nothing else, and key 43 was never released.
    Key(in, input::KEYBOARD_EVENT_PRESSED, 17);
    EXPECT_EQ(in.mCommand.stick, GVec2<float>(0.0f, -1.0f)) << "once it lifts, the next key event applies the held key";
}

TEST_F(PlayerInput, TheMapDisplayCyclesThroughPhysicsAndLogic) {
    CPlayerInput in;
    // Three strokes make one full round: physics only, logic only, then neither, which is where it
    // started.
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        Tap(in, 59);
        seen.push_back(std::string(vdl::GR4::gDrawPhysicsMap ? "P" : "-") + (vdl::GR4::gDrawLogicMap ? "L" : "-"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"P-", "-L", "--"}));
}

TEST_F(PlayerInput, DebugTapsReportTheirTargetsName) {
    CPlayerInput in;
    PlaceControls(in);
    in.SetMode(CPlayerInput::eInputDebug);
    in.AddDebugDetector(GVec2<int>(10, 10), GVec2<int>(50, 50), "first");
    in.AddDebugDetector(GVec2<int>(30, 30), GVec2<int>(90, 90), "second");
    // Adding a name again replaces its rectangle and adds no second entry.
    in.AddDebugDetector(GVec2<int>(100, 100), GVec2<int>(140, 140), "first");  // moves the first
    ASSERT_EQ(in.mDebugDetectors.size(), 2u) << "one entry per name";
    const struct {
        int x, y;
        // (120, 120) lies in the new place of "first". (20, 20) lies only in its old one and so
        // must find nothing, and (40, 40), once shared by both, now belongs to "second" alone.
        // (420, 260) is the middle of "FireB", which must not fire in this mode.
        const char* name;
    } taps[] = {{120, 120, "first"}, {40, 40, "second"}, {20, 20, ""}, {420, 260, ""}};
    for (const auto& t : taps) {
        in.TouchEvent(kDown, float(t.x), float(t.y), 5);
        in.TouchEvent(kUp, float(t.x), float(t.y), 5);
        // A tap that hits no target still counts as a debug tap; it is told apart by its empty
        // name.
        EXPECT_TRUE(in.mCommand.debugTapped) << t.x << "," << t.y;
        EXPECT_EQ(in.mDebugLabel, t.name) << t.x << "," << t.y;
        EXPECT_FALSE(in.mCommand.fireChanged) << "the normal controls are dead in debug mode";
        in.Consumed();
        EXPECT_FALSE(in.mCommand.debugTapped);
    }
    in.TouchEvent(kDown, 60, 60, 6);
    in.TouchEvent(kUp, 60, 60, 6);
    EXPECT_EQ(in.mDebugLabel, "second") << "the target where both overlap is the first in the list";
    Tap(in, 30);
    EXPECT_EQ(in.mMode, CPlayerInput::eInputNormal) << "the debug key leaves the mode";
    EXPECT_TRUE(in.mDebugDetectors.empty()) << "and drops the targets";
}

TEST_F(PlayerInput, TheReloadKeyNotifiesListenersOnceAPendingReloadIsTaken) {
    CPlayerInput in;
    // Records the control passed with each notification, so the test can check which one was
    // reported as well as how often.
    struct TCounter {
        std::vector<uint32_t> mSeen;
        void On(CPlayerInput::EControls control) { mSeen.push_back(control); }
    } reload, aim;
    // The listener is registered for two controls at once by joining their bits, yet each call
    // names the single control that happened.
    in.RegisterToInputEvents(CPlayerInput::eControlReload | CPlayerInput::eControlFire,
                             CPlayerInput::TInputListener(&reload, &TCounter::On));
    in.RegisterToInputEvents(CPlayerInput::eControlAim, CPlayerInput::TInputListener(&aim, &TCounter::On));
    Tap(in, 45);
    Tap(in, 45);
    EXPECT_EQ(reload.mSeen.size(), 1u) << "a second press while the first reload is pending is ignored";
    // The input does not clear the request itself; while it is nonzero, further reload presses are
    // dropped.
    in.mCommand.reload = 0;  // the controller took the request
    Tap(in, 45);
    EXPECT_EQ(reload.mSeen, (std::vector<uint32_t>{CPlayerInput::eControlReload, CPlayerInput::eControlReload}));
    EXPECT_TRUE(aim.mSeen.empty());
}

}  // namespace
