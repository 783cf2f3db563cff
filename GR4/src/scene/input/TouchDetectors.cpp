/*
 * Follows touches on buttons, tap areas and sticks, and reads the areas of those controls from
 * layout dictionaries. A detector takes one touch on a press inside its area and ignores other ids
 * until that touch ends. The Parse functions start a detector afresh from its layout entry;
 * CHandedControls runs them over the whole set, then puts back the state of the detectors whose
 * layout did not change. Tap timing compares mTime with stored times, so mTime has to be current
 * before a touch or Expire is handled.
 */
#include "scene/input/TouchDetectors.h"

#include <cmath>
#include <cstdint>

#include "core/CSingleton.h"
#include "scene/IControlsLayout.h"
#include "VdlExt/game/GameUtils.h"
#include "gui/GuiConvert.h"
#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = res::CResLock::TStr;

// A vector that cannot be read becomes (0, 0), so a control with neither corner collapses to a
// point at the origin.
GVec2<float> ReadVector(const res::CResLock& control, const char* key) {
    return control(TName(key)).AsVec2(GVec2<float>(0.0f, 0.0f));
}

// "TopLeft" and "BottomRight", truncated; "Size" is not read.
void ReadCorners(const res::CResLock& control, GVec2<int>& min, GVec2<int>& max) {
    const GVec2<float> topLeft = ReadVector(control, "TopLeft");
    const GVec2<float> bottomRight = ReadVector(control, "BottomRight");
    min = GVec2<int>(TruncateCoordinate(topLeft.x), TruncateCoordinate(topLeft.y));
    max = GVec2<int>(TruncateCoordinate(bottomRight.x), TruncateCoordinate(bottomRight.y));
}

float ReadReal(const res::CResLock& control, const char* key, float fallback) {
    const res::CResLock value = control(TName(key));
    // The fallback serves twice: for an absent key and for a value that does not convert to a
    // number.
    return value.IsOk() ? value.AsFloat(fallback) : fallback;
}

// Coordinates reach ±2^31 (clamped layout values and touches): differences in 64 bits.
float SquaredDistance(const GVec2<int>& a, const GVec2<int>& b) {
    const float dx = float(int64_t(a.x) - b.x);
    const float dy = float(int64_t(a.y) - b.y);
    return dx * dx + dy * dy;
}

int32_t ClampedSpan(int32_t from, int32_t to) {
    // Widening one operand widens the subtraction. From -2147483520 to 2147483520 is 4294967040,
    // too large for 32 bits, so the result is saturated on the way back.
    return gui::SaturateToInt(double(int64_t(to) - from));
}

// Either output may be null when the caller wants just the other. The size is max minus min, so
// reversed corners give a negative size.
void AreaOf(const GVec2<int>& min, const GVec2<int>& max, GVec2<int>* topLeft, GVec2<int>* size) {
    if (topLeft != nullptr) *topLeft = min;
    if (size != nullptr) *size = GVec2<int>(ClampedSpan(min.x, max.x), ClampedSpan(min.y, max.y));
}

}  // namespace

// Casting a NaN or an out-of-range float to int is undefined, so both are caught first: NaN gives
// 0, and infinities and large values stop at ±2147483520, the largest float below 2^31. Other
// values are cut towards zero: 12.9 gives 12 and -0.5 gives 0.
int32_t TruncateCoordinate(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return 2147483520;
    if (value <= -2147483520.0f) return -2147483520;
    return static_cast<int32_t>(value);
}

// Forgets the touch and its outcome but keeps the start and end boxes, so the button works on
// without being parsed again.
void CSimpleDragDetector::Reset() {
    mActive = false;
    mTouchId = -1;
    mCompleted = false;
    mCancelled = false;
}

void CSimpleDragDetector::Touch(ETouchAction action, const GVec2<int>& position, int32_t touchId) {
    switch (action) {
        case krt::input::MOUSE_EVENT_DOWN:
            // The start box is tested at the press alone; the finger may then wander anywhere, and
            // the end box decides at the release. While one touch is held, a second finger is
            // ignored.
            if (!mActive && PointInsideBox2D(position, mStartMin, mStartMax)) {
                mActive = true;
                mCancelled = false;
                mTouchId = touchId;
                mStartPosition = position;
                mCurrentPosition = position;
            }
            break;
        case krt::input::MOUSE_EVENT_MOVE:
            if (mActive && mTouchId == touchId) mCurrentPosition = position;
            break;
        case krt::input::MOUSE_EVENT_UP:
            if (!mActive || mTouchId != touchId) break;
            mActive = false;
            if (PointInsideBox2D(position, mEndMin, mEndMax)) {
                // The result and the touch id outlast the release so they can be read afterwards.
                // A new press replaces the id and clears mCancelled but leaves mCompleted set;
                // Reset or a later release outside the end box clears it.
                mCompleted = true;
                mCurrentPosition = position;
            } else {
                mCompleted = false;
                mTouchId = -1;
                mCancelled = true;
            }
            break;
    }
}

void CTapDetector::Rebuild(const GVec2<int>& min, const GVec2<int>& max, float timeThreshold,
                           float distanceThreshold) {
    *this = CTapDetector();
    mMin = min;
    mMax = max;
    mTimeThreshold = timeThreshold;
    // Kept squared so that distances are compared without a square root: a threshold of 20 is
    // stored as 400.
    mDistanceThresholdSquared = distanceThreshold * distanceThreshold;
}

void CTapDetector::Touch(ETouchAction action, const GVec2<int>& position, int32_t touchId) {
    if (action == krt::input::MOUSE_EVENT_DOWN) {
        if (mActive || !PointInsideBox2D(position, mMin, mMax)) return;
        // This has to run before mPressPosition is overwritten below, as it measures from the
        // previous press. With a time threshold of 300, a release at 1000 and a nearby press at
        // 1200 make a double press, since 200 < 300.
        if (mTime - mLastReleaseTime < mTimeThreshold &&
            SquaredDistance(position, mPressPosition) < mDistanceThresholdSquared) {
            mDoublePress = true;
        }
        mPressTime = mTime;
        mPressPosition = position;
        mActive = true;
        mTapped = false;
        mTouchId = touchId;
    } else if (action == krt::input::MOUSE_EVENT_UP) {
        if (!mActive || mTouchId != touchId) return;
        mDoublePress = false;
        mActive = false;
        mLastReleaseTime = mTime;
        mTouchId = -1;
        // A tap needs a quick release close to the press point; the area itself is not tested
        // again. mTapped then stays set until the next accepted press clears it.
        if (mTime - mPressTime < mTimeThreshold &&
            SquaredDistance(position, mPressPosition) < mDistanceThresholdSquared) {
            mTapped = true;
        }
    }
}

// Lets go of a press held too long to become a tap, which frees the detector for another finger;
// the late release is then ignored and does not update mLastReleaseTime. A double press is exempt
// and may be held. The limit meets the one in Touch exactly: with a threshold of 300, a press at
// 1000 can still tap at 1299 and expires at 1300.
void CTapDetector::Expire() {
    if (!mActive || mTapped || mDoublePress) return;
    if (mTime - mPressTime >= mTimeThreshold) {
        mActive = false;
        mDoublePress = false;
        mTouchId = -1;
        mTapped = false;
    }
}

void CAnalogStickDetector::Rebuild(const GVec2<int>& min, const GVec2<int>& max, float radius,
                                   float deadZoneRadius) {
    *this = CAnalogStickDetector();
    mMin = min;
    mMax = max;
    mRadius = radius;
    mDeadZoneRadius = deadZoneRadius;
}

void CAnalogStickDetector::Touch(ETouchAction action, const GVec2<float>& position, int32_t touchId) {
    switch (action) {
        case krt::input::MOUSE_EVENT_DOWN: {
            const GVec2<int> point(TruncateCoordinate(position.x), TruncateCoordinate(position.y));
            // Here a touch id of -1 marks the stick as free, so the id must be cleared whenever
            // the touch ends. The box is tested with truncated coordinates, while the anchor keeps
            // the fractions.
            if (mTouchId != -1 || !PointInsideBox2D(point, mMin, mMax)) break;
            mActive = true;
            mTouchId = touchId;
            mAnchor = mLastPosition = mPreviousPosition = position;
            mPressTime = mTime;
            break;
        }
        case krt::input::MOUSE_EVENT_MOVE:
            if (mTouchId == -1 || mTouchId != touchId) break;
            // The first move sets both positions, so the jump from the press point is not counted
            // as movement. Later moves advance mLastPosition alone and the gap to
            // mPreviousPosition adds up: a press at x 100 with moves to 110, 115 and 121 leaves
            // 110 and 121, a gap of 11.
            if (mMoveCount == 0) {
                mPreviousPosition = mLastPosition = position;
            } else {
                mLastPosition = position;
                mMoved = true;
            }
            ++mMoveCount;
            break;
        case krt::input::MOUSE_EVENT_UP:
            if (mTouchId == -1 || mTouchId != touchId) break;
            mActive = false;
            mAnchor = position;
            mTouchId = -1;
            // Restarting the count makes the first move of the next press a new baseline.
            mMoveCount = 0;
            break;
    }
}

// The drag from the anchor, limited to the radius with its direction kept. With radius 50 and dead
// zone 10, a drag of (60, 80) has length 100 and gives (30, 40), (12, 16) is returned unchanged,
// and (3, 4) gives zero. The offset is not rescaled at the edge of the dead zone, so it starts
// there at the full drag length.
GVec2<float> CAnalogStickDetector::GetKnobOffset() const {
    const GVec2<float> drag(mLastPosition.x - mAnchor.x, mLastPosition.y - mAnchor.y);
    const float length = std::sqrt(drag.x * drag.x + drag.y * drag.y);
    // The zero test prevents a division by zero when the dead zone is 0, and the finite test turns
    // an overflowed or NaN length into no offset.
    if (length == 0.0f || length < mDeadZoneRadius || !std::isfinite(length)) return GVec2<float>(0.0f, 0.0f);
    const float scale = (length < mRadius ? length : mRadius) / length;
    return GVec2<float>(drag.x * scale, drag.y * scale);
}

// Picks the dictionary of the control method, 0 to 2 for A to C. A method outside that range, or
// one whose key the entry lacks, falls back to the shared "Control" dictionary; the range test
// must come before the array is indexed.
res::CResLock GetControlDictionary(const res::CResLock& entry, int32_t method) {
    static const char* const kMethodKeys[3] = {"Control_A", "Control_B", "Control_C"};
    if (method >= 0 && method < 3) {
        const res::CResLock control = entry(TName(kMethodKeys[method]));
        if (control.IsOk()) return control;
    }
    return entry(TName("Control"));
}

void ReadControlRect(const res::CResLock& control, GVec2<int>& min, GVec2<int>& max) {
    const GVec2<float> topLeft = ReadVector(control, "TopLeft");
    GVec2<float> bottomRight;
    if (control(TName("Size")).IsOk()) {
        const GVec2<float> size = ReadVector(control, "Size");
        // Added before truncation, so the fractions count: a left edge of 10.6 and a width of 20.6
        // end at 31, where truncating each first would give 30. When "Size" is present,
        // "BottomRight" is ignored.
        bottomRight = GVec2<float>(topLeft.x + size.x, topLeft.y + size.y);
    } else {
        bottomRight = ReadVector(control, "BottomRight");
    }
    min = GVec2<int>(TruncateCoordinate(topLeft.x), TruncateCoordinate(topLeft.y));
    max = GVec2<int>(TruncateCoordinate(bottomRight.x), TruncateCoordinate(bottomRight.y));
}

void ParseSimpleDragDetector(const res::CResLock& entry, CSimpleDragDetector& detector, int32_t method) {
    detector = CSimpleDragDetector();
    ReadControlRect(GetControlDictionary(entry, method), detector.mStartMin, detector.mStartMax);
    // The end box equals the start box, so a press completes only when it is released on the same
    // button.
    detector.mEndMin = detector.mStartMin;
    detector.mEndMax = detector.mStartMax;
}

void ParseTapDetector(const res::CResLock& entry, CTapDetector& detector, int32_t method) {
    const res::CResLock control = GetControlDictionary(entry, method);
    GVec2<int> min, max;
    ReadControlRect(control, min, max);
    detector.Rebuild(min, max, ReadReal(control, "TimeThreshold", CTapDetector::kDefaultTimeThreshold),
                     ReadReal(control, "DistanceThreshold", CTapDetector::kDefaultDistanceThreshold));
}

void ParseAnalogStickDetector(const res::CResLock& entry, CAnalogStickDetector& detector, int32_t method) {
    const res::CResLock control = GetControlDictionary(entry, method);
    GVec2<int> min, max;
    // An entry that gives a "Size" but no "BottomRight" works for a button but not here: its lower
    // corner becomes (0, 0).
    ReadCorners(control, min, max);
    detector.Rebuild(min, max, ReadReal(control, "aRadius", CAnalogStickDetector::kDefaultRadius),
                     ReadReal(control, "aAnalogMinRadius", CAnalogStickDetector::kDefaultDeadZoneRadius));
}

// Reads one of two forms. With a "Position", "Size" is a single radius and the area is the square
// round the centre: centre (100, 60) and radius 40 give (60, 20) to (140, 100). Otherwise the
// corners give the area, while the centre and radius keep their defaults.
void ParseMovementStick(const res::CResLock& entry, TMovementStick& stick, int32_t method) {
    const res::CResLock control = GetControlDictionary(entry, method);
    stick = TMovementStick();
    if (control(TName("Position")).IsOk()) {
        stick.mRadius = ReadReal(control, "Size", TMovementStick::kDefaultRadius);
        const GVec2<float> position = ReadVector(control, "Position");
        stick.mCentre = GVec2<int>(TruncateCoordinate(position.x), TruncateCoordinate(position.y));
        const float cx = float(stick.mCentre.x);
        const float cy = float(stick.mCentre.y);
        stick.mMin = GVec2<int>(TruncateCoordinate(cx - stick.mRadius), TruncateCoordinate(cy - stick.mRadius));
        stick.mMax = GVec2<int>(TruncateCoordinate(cx + stick.mRadius), TruncateCoordinate(cy + stick.mRadius));
    } else {
        ReadCorners(control, stick.mMin, stick.mMax);
    }
    // Derived after both branches, so it matches the default radius as well as one read from the
    // layout.
    stick.mRadiusSquared = stick.mRadius * stick.mRadius;
}

namespace {

bool Same(const GVec2<int>& a, const GVec2<int>& b) { return a.x == b.x && a.y == b.y; }

// A control that a re-read leaves where it was keeps its state: a finger down
// on it stays tracked (a setting written while the player drags, as a mission
// script does, re-reads the layout).
template <class TDetector>
void KeepUnmoved(const TDetector& before, TDetector& read) {
    // The copy replaces the whole detector, layout values included. A new layout field must
    // therefore join that detector's SameLayout, or a change to it alone would be overwritten with
    // the old value.
    if (before.SameLayout(read)) {
        read = before;
    }
}

}  // namespace

bool CSimpleDragDetector::SameLayout(const CSimpleDragDetector& other) const {
    return Same(mStartMin, other.mStartMin) && Same(mStartMax, other.mStartMax) && Same(mEndMin, other.mEndMin) &&
           Same(mEndMax, other.mEndMax);
}

bool CTapDetector::SameLayout(const CTapDetector& other) const {
    // Exact float comparison suits this use, because reading the same layout numbers again yields
    // the same values.
    return Same(mMin, other.mMin) && Same(mMax, other.mMax) && mTimeThreshold == other.mTimeThreshold &&
           mDistanceThresholdSquared == other.mDistanceThresholdSquared;
}

bool CAnalogStickDetector::SameLayout(const CAnalogStickDetector& other) const {
    return Same(mMin, other.mMin) && Same(mMax, other.mMax) && mRadius == other.mRadius &&
           mDeadZoneRadius == other.mDeadZoneRadius;
}

void CHandedControls::UpdateHandedControls(IControlsLayout& layout, int32_t method, bool onRails, const GVec2<int>& screen) {
    // The copy has to be taken before ReadLayout, which resets the detectors and with them their
    // held touches.
    const CHandedControls before = *this;
    ReadLayout(layout, method, onRails, screen);
    // A drag detector missing from this list loses its finger at each re-read. The movement stick
    // is not restored and takes the new values as read; CPlayerInput keeps the id of the touch
    // that holds it.
    for (CSimpleDragDetector CHandedControls::*button :
         {&CHandedControls::mCrouch, &CHandedControls::mReload, &CHandedControls::mSpecialWeapon,
          &CHandedControls::mHandGrenade, &CHandedControls::mLeaveVehicle, &CHandedControls::mLeaveSpecialWeapon,
          &CHandedControls::mAim, &CHandedControls::mSkip, &CHandedControls::mFireB, &CHandedControls::mPickup,
          &CHandedControls::mFireSpecialWeapon}) {
        KeepUnmoved(before.*button, this->*button);
    }
    KeepUnmoved(before.mLookStick, mLookStick);
    KeepUnmoved(before.mFire, mFire);
}

void CHandedControls::ReadLayout(IControlsLayout& layout, int32_t method, bool onRails, const GVec2<int>& screen) {
    mMethod = method;
    const auto entry = [&layout](int32_t index) { return layout.GetLayoutInfo(index); };
    const struct {
        int32_t mIndex;
        CSimpleDragDetector* mButton;
    } buttons[] = {{eCrouch, &mCrouch},           {eReloadWeapon, &mReload},
                   {eSpecialWeapon, &mSpecialWeapon}, {eHandGrenadeWeapon, &mHandGrenade},
                   {eLeaveVehicle, &mLeaveVehicle},   {eLeaveSpecialWeapon, &mLeaveSpecialWeapon},
                   {eAim, &mAim},                     {eSkip, &mSkip}};
    for (const auto& button : buttons) ParseSimpleDragDetector(entry(button.mIndex), *button.mButton, method);
    ParseAnalogStickDetector(entry(eLookAtStick), mLookStick, method);
    ParseTapDetector(entry(eFire), mFire, method);
    // On rails, method 0 fires from anywhere on the screen. This must follow the parse of mFire,
    // whose area and thresholds it replaces.
    if (method == 0 && onRails) {
        mFire.Rebuild(GVec2<int>(0, 0), screen, CTapDetector::kDefaultTimeThreshold,
                      CTapDetector::kDefaultDistanceThreshold);
    }
    ParseSimpleDragDetector(entry(eFireB), mFireB, method);
    ParseMovementStick(entry(eMovementStick), mMovementStick, method);
    ParseSimpleDragDetector(entry(eGetWeapon), mPickup, method);
    ParseSimpleDragDetector(entry(eFireSpecialWeapon), mFireSpecialWeapon, method);
}

void CHandedControls::GetLookAtArea(GVec2<int>* topLeft, GVec2<int>* size) const {
    AreaOf(mLookStick.mMin, mLookStick.mMax, topLeft, size);
}

void CHandedControls::GetFireArea(GVec2<int>* topLeft, GVec2<int>* size) const {
    // Method 0 fires through the tap area, which on rails is the whole screen; the other methods
    // use the separate fire button.
    if (mMethod == 0) {
        AreaOf(mFire.mMin, mFire.mMax, topLeft, size);
    } else {
        AreaOf(mFireB.mStartMin, mFireB.mStartMax, topLeft, size);
    }
}

void CHandedControls::GetReloadArea(GVec2<int>* topLeft, GVec2<int>* size) const {
    AreaOf(mReload.mStartMin, mReload.mStartMax, topLeft, size);
}

void CHandedControls::GetCrouchArea(GVec2<int>* topLeft, GVec2<int>* size) const {
    AreaOf(mCrouch.mStartMin, mCrouch.mStartMax, topLeft, size);
}

void CHandedControls::GetAimArea(GVec2<int>* topLeft, GVec2<int>* size) const {
    AreaOf(mAim.mStartMin, mAim.mStartMax, topLeft, size);
}

void CHandedControls::GetPickupWeaponArea(GVec2<int>* topLeft, GVec2<int>* size) const {
    AreaOf(mPickup.mStartMin, mPickup.mStartMax, topLeft, size);
}

void CHandedControls::GetHandGrenadeArea(GVec2<int>* topLeft, GVec2<int>* size) const {
    AreaOf(mHandGrenade.mStartMin, mHandGrenade.mStartMax, topLeft, size);
}

// The size layouts are measured against: the reference resolution while it is enabled, else the
// display's own size, truncated to whole pixels.
GVec2<int> ReferenceScreenSize() {
    if (sal::ReferenceResolution::mEnabled) {
        return GVec2<int>(sal::ReferenceResolution::mReferenceWidth, sal::ReferenceResolution::mReferenceHeight);
    }
    return GVec2<int>(TruncateCoordinate(sal::ReferenceResolution::GetDisplayWidth()),
                      TruncateCoordinate(sal::ReferenceResolution::GetDisplayHeight()));
}

}  // namespace GR4
}  // namespace vdl
