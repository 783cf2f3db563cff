// The invisible touch areas over the HUD's controls: a button that a finger
// presses and releases inside its rectangle, a tap area that reports short
// taps and double presses, the look stick and the movement stick's circle,
// and the set of them that the player input reads from the HUD layout for a
// control method and hand. Positions are in the reference resolution, times
// in milliseconds of the player controller's tick clock; a touch identity of
// -1 means none. Main thread only.
#pragma once

#include <cstdint>

#include "krt/input/TInputEvent.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace GR4 {

class IControlsLayout;

// A screen or layout coordinate as a whole pixel: toward zero, NaN reads 0,
// and values beyond the int range stop at its ends. Every touch position and
// layout coordinate is turned into pixels here.
int32_t TruncateCoordinate(float value);

// A touch step's action: the engine's mouse event kinds (1 began, 2 ended,
// 3 moved).
using ETouchAction = krt::input::EMouseEventType;

class CSimpleDragDetector {
public:
    // Not active, no touch, not completed, not cancelled.
    void Reset();
    void Touch(ETouchAction action, const GVec2<int>& position, int32_t touchId);
    // True when the detector tracks (or completed with) that touch.
    bool Owns(int32_t touchId) const { return mTouchId != -1 && mTouchId == touchId; }
    // The same areas: a re-read of the layout left this button where it was.
    bool SameLayout(const CSimpleDragDetector& other) const;

    GVec2<int> mStartMin{0, 0};
    GVec2<int> mStartMax{0, 0};
    GVec2<int> mEndMin{0, 0};
    GVec2<int> mEndMax{0, 0};
    GVec2<int> mStartPosition{0, 0};
    GVec2<int> mCurrentPosition{0, 0};
    bool mActive = false;
    int32_t mTouchId = -1;
    bool mCompleted = false;
    bool mCancelled = false;
    // Set by the owner before each touch step; not read here.
    float mTime = 0.0f;
};

class CTapDetector {
public:
    static constexpr float kDefaultTimeThreshold = 170.0f;
    static constexpr float kDefaultDistanceThreshold = 20.0f;

    // Area and thresholds (the distance as given, kept squared); not active,
    // no touch, flags clear, times zero.
    void Rebuild(const GVec2<int>& min, const GVec2<int>& max, float timeThreshold, float distanceThreshold);
    // Uses mTime as now.
    void Touch(ETouchAction action, const GVec2<int>& position, int32_t touchId);
    // Once a frame: a press held the time threshold or longer without a tap or
    // double press stops being tracked.
    void Expire();
    // The same area and thresholds.
    bool SameLayout(const CTapDetector& other) const;

    GVec2<int> mMin{0, 0};
    GVec2<int> mMax{0, 0};
    float mTimeThreshold = kDefaultTimeThreshold;
    float mDistanceThresholdSquared = kDefaultDistanceThreshold * kDefaultDistanceThreshold;
    bool mActive = false;
    int32_t mTouchId = -1;
    float mPressTime = 0.0f;
    GVec2<int> mPressPosition{0, 0};
    float mLastReleaseTime = 0.0f;
    bool mTapped = false;
    bool mDoublePress = false;
    float mTime = 0.0f;
};

class CAnalogStickDetector {
public:
    static constexpr float kDefaultRadius = 20.0f;
    static constexpr float kDefaultDeadZoneRadius = 20.0f;

    // Area and radii; no moves, not active, no touch, press time 0, not moved.
    void Rebuild(const GVec2<int>& min, const GVec2<int>& max, float radius, float deadZoneRadius);
    // Uses mTime as now.
    void Touch(ETouchAction action, const GVec2<float>& position, int32_t touchId);
    // The knob's offset from the anchor for the HUD: (0, 0) inside the dead
    // zone, else the drag limited to the knob radius.
    GVec2<float> GetKnobOffset() const;
    // The same area and radii.
    bool SameLayout(const CAnalogStickDetector& other) const;

    GVec2<int> mMin{0, 0};
    GVec2<int> mMax{0, 0};
    float mRadius = kDefaultRadius;
    float mDeadZoneRadius = kDefaultDeadZoneRadius;
    int32_t mMoveCount = 0;
    bool mActive = false;
    int32_t mTouchId = -1;
    float mPressTime = 0.0f;
    GVec2<float> mAnchor{0.0f, 0.0f};
    GVec2<float> mLastPosition{0.0f, 0.0f};
    GVec2<float> mPreviousPosition{0.0f, 0.0f};
    // A move not yet turned into view rotation; the owner clears it.
    bool mMoved = false;
    float mTime = 0.0f;
};

struct TMovementStick {
    static constexpr float kDefaultRadius = 56.0f;
    float mRadius = kDefaultRadius;
    float mRadiusSquared = kDefaultRadius * kDefaultRadius;
    GVec2<int> mCentre{0, 0};
    GVec2<int> mMin{0, 0};
    GVec2<int> mMax{0, 0};
};

// The dictionary of a layout entry for a control method: "Control_A",
// "Control_B" or "Control_C" for 0, 1 and 2 when present, else "Control".
res::CResLock GetControlDictionary(const res::CResLock& entry, int32_t method);
// "TopLeft", and "Size" added to it or else "BottomRight"; missing vectors
// read (0, 0); truncated after the addition.
void ReadControlRect(const res::CResLock& control, GVec2<int>& min, GVec2<int>& max);

// From a layout entry: the rectangle as both areas, reset, positions and
// time zero.
void ParseSimpleDragDetector(const res::CResLock& entry, CSimpleDragDetector& detector, int32_t method);
// From a layout entry: the rectangle, "TimeThreshold" (170) and
// "DistanceThreshold" (20).
void ParseTapDetector(const res::CResLock& entry, CTapDetector& detector, int32_t method);
// From a layout entry: "TopLeft" to "BottomRight", "aRadius" and
// "aAnalogMinRadius" (both 20).
void ParseAnalogStickDetector(const res::CResLock& entry, CAnalogStickDetector& detector, int32_t method);
// With "Position": radius "Size" (56) round that centre, the area its square
// of half-side radius; without: radius 56, centre (0, 0), the rectangle.
void ParseMovementStick(const res::CResLock& entry, TMovementStick& stick, int32_t method);

// Every detector of the player input, re-read from the HUD layout for a
// control method and the on-rails flag.
class CHandedControls {
public:
    // HUD layout indexes.
    enum ELayout : int32_t {
        ePause = 0,
        eCrouch = 1,
        eLookAtStick = 2,
        eReloadWeapon = 3,
        eSpecialWeapon = 4,
        eHandGrenadeWeapon = 5,
        eLeaveVehicle = 6,
        eLeaveSpecialWeapon = 7,
        eAim = 8,
        eFire = 10,
        eFireB = 11,
        eGetWeapon = 12,
        eFireSpecialWeapon = 13,
        eMovementStick = 14,
        eSkip = 23,
    };

    // Reads the entries of the HUD's layout.
    // On rails with method 0 the tap area becomes the whole screen of
    // `screen` (the reference resolution when enabled, else the display).
    // A button, the look stick or the tap area whose rectangle (and
    // thresholds or radii) the read leaves as they were keeps its state, a
    // finger on it included; one that moved is rebuilt idle.
    void UpdateHandedControls(IControlsLayout& layout, int32_t method, bool onRails, const GVec2<int>& screen);

    void GetLookAtArea(GVec2<int>* topLeft, GVec2<int>* size) const;
    // The tap area for method 0, the "FireB" button's start area otherwise.
    void GetFireArea(GVec2<int>* topLeft, GVec2<int>* size) const;
    void GetReloadArea(GVec2<int>* topLeft, GVec2<int>* size) const;
    void GetCrouchArea(GVec2<int>* topLeft, GVec2<int>* size) const;
    void GetAimArea(GVec2<int>* topLeft, GVec2<int>* size) const;
    void GetPickupWeaponArea(GVec2<int>* topLeft, GVec2<int>* size) const;
    void GetHandGrenadeArea(GVec2<int>* topLeft, GVec2<int>* size) const;

    int32_t mMethod = 0;
    CSimpleDragDetector mCrouch;
    CSimpleDragDetector mReload;
    CSimpleDragDetector mSpecialWeapon;
    CSimpleDragDetector mHandGrenade;
    CSimpleDragDetector mLeaveVehicle;
    CSimpleDragDetector mLeaveSpecialWeapon;
    CSimpleDragDetector mAim;
    CSimpleDragDetector mSkip;
    CAnalogStickDetector mLookStick;
    CTapDetector mFire;
    CSimpleDragDetector mFireB;
    TMovementStick mMovementStick;
    CSimpleDragDetector mPickup;
    CSimpleDragDetector mFireSpecialWeapon;

private:
    // Every detector rebuilt idle from the layout.
    void ReadLayout(IControlsLayout& layout, int32_t method, bool onRails, const GVec2<int>& screen);
};

// The screen the on-rails tap area covers: the reference resolution when it
// is enabled, else the display as whole pixels.
GVec2<int> ReferenceScreenSize();

}  // namespace GR4
}  // namespace vdl
