// Arbitrary bytes as a bounded sequence of touch, key, tick and mode events
// through the player input on the phone's touch controls: the first byte
// picks the control method (A, B or C) and the hand, and its top bit adds
// the grenade throw-back buttons and the offered buttons to the events.
// Nothing may crash, and the movement stays finite and at most of length 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "scene/input/CPlayerInput.h"

using namespace vdl;

namespace {

// One event: a kind byte and three float fields (any bit pattern).
constexpr size_t kEventSize = 13;
constexpr size_t kMaxEvents = 512;

float ReadFloat(const uint8_t* bytes) {
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The phone's boxes, right-handed, mirrored for the left hand.
GR4::CHandedControls PhoneControls(bool left) {
    GR4::CHandedControls c;
    const auto box = [left](GR4::CSimpleDragDetector& d, int x0, int y0, int x1, int y1) {
        if (left) {
            const int mirrored = 480 - x1;
            x1 = 480 - x0;
            x0 = mirrored;
        }
        d.mStartMin = d.mEndMin = GVec2<int>(x0, y0);
        d.mStartMax = d.mEndMax = GVec2<int>(x1, y1);
    };
    box(c.mCrouch, 408, 176, 464, 232);
    box(c.mAim, 344, 176, 400, 232);
    box(c.mReload, 300, 270, 336, 318);
    box(c.mFireB, 396, 244, 468, 316);
    box(c.mHandGrenade, 300, 216, 336, 264);
    box(c.mSpecialWeapon, 340, 140, 388, 172);
    box(c.mSkip, 420, 8, 472, 40);
    box(c.mPickup, 208, 240, 272, 280);
    box(c.mLeaveVehicle, 408, 100, 464, 140);
    box(c.mLeaveSpecialWeapon, 408, 100, 464, 140);
    box(c.mFireSpecialWeapon, 340, 240, 392, 288);
    const GVec2<int> half0(left ? 0 : 240, 0), half1(left ? 240 : 480, 320);
    c.mLookStick.Rebuild(half0, half1, 20.0f, 20.0f);
    c.mFire.Rebuild(half0, half1, 170.0f, 20.0f);
    c.mMovementStick.mCentre = GVec2<int>(left ? 416 : 64, 256);
    c.mMovementStick.mMin = GVec2<int>(c.mMovementStick.mCentre.x - 56, 200);
    c.mMovementStick.mMax = GVec2<int>(c.mMovementStick.mCentre.x + 56, 312);
    return c;
}

void Check(const GR4::CPlayerInput& input) {
    const double x = input.mCommand.stick.x, y = input.mCommand.stick.y;
    if (!std::isfinite(x) || !std::isfinite(y) || x * x + y * y > 1.0 + 1e-4) std::abort();
    if (!std::isfinite(input.mTargetYaw) && input.mTargetPending) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    GR4::CPlayerInput input;
    input.SetHandedControls(PhoneControls((data[0] & 4) != 0), data[0] % 3);
    input.SetSwapWeaponPosition(GVec2<int>(200, 250), GVec2<int>(80, 40));
    const bool extended = (data[0] & 0x80) != 0;
    float now = 0.0f;
    for (size_t at = 1, events = 0; at + kEventSize <= size && events < kMaxEvents; at += kEventSize, ++events) {
        const uint8_t kind = data[at];
        const float a = ReadFloat(data + at + 1), b = ReadFloat(data + at + 5);
        switch (kind % (extended ? 8 : 6)) {
            case 0:
            case 1: {
                uint32_t id;
                std::memcpy(&id, data + at + 9, sizeof id);
                // A fourth phase: the touch let go while the input did not listen.
                const uint32_t phase = kind / 6 % 4;
                if (phase == 3) {
                    input.ReleaseTouch(uintptr_t(id % 8));
                } else {
                    input.TouchEvent(1u + phase, a, b, uintptr_t(id % 8));
                }
                break;
            }
            case 2: {
                krt::input::TKeyboardEvent key{};
                key.mType = krt::input::INPUT_EVENT_KEYBOARD;
                key.mKind = 1u + (kind / 6) % 3;
                key.mKeyCode = int32_t(data[at + 1] % 70);
                if (key.mKind == 3) {
                    input.ReleaseKey(key.mKeyCode);
                } else {
                    input.KeyboardEvent(key);
                }
                break;
            }
            case 3:
                now += 1000.0f / 30.0f;
                input.Update(now);
                input.Consumed();
                break;
            case 4:
                input.AddDebugDetector(GVec2<int>(int(data[at + 1]), int(data[at + 2])),
                                       GVec2<int>(int(data[at + 3]) * 2, int(data[at + 4]) * 2),
                                       kind & 64 ? "a" : "b");
                if (kind & 128) input.SetMode(kind & 32 ? GR4::CPlayerInput::eInputDebug : GR4::CPlayerInput::eInputNormal);
                break;
            case 6: {
                // A grenade button placed at the two words read as integers,
                // dropped, or asked for.
                int32_t x, y;
                std::memcpy(&x, data + at + 1, sizeof x);
                std::memcpy(&y, data + at + 5, sizeof y);
                const uint32_t grenade = data[at + 9] % 4u;
                if (kind & 64) {
                    input.InvalidateGrenadeButton(grenade);
                } else if (kind & 128) {
                    const int32_t tapped = input.GrenadeButtonTapped();
                    if (tapped < -1 || tapped > 3) std::abort();
                } else {
                    input.SyncGrenadeButton(grenade, GVec2<int>(x, y));
                }
                break;
            }
            case 7:
                input.mPickupAvailable = (data[at + 1] & 1) != 0;
                input.mLeaveVehicleAvailable = (data[at + 1] & 2) != 0;
                input.mLeaveSpecialAvailable = (data[at + 1] & 4) != 0;
                input.mFireSpecialAvailable = (data[at + 1] & 8) != 0;
                break;
            case 5: {
                // The control bits are the event's third word read as an integer:
                // converting an arbitrary float to an integer is undefined.
                uint32_t bits;
                std::memcpy(&bits, data + at + 9, sizeof bits);
                input.SetControlEnabled(GR4::CPlayerInput::EControls(bits & 0xFFF), (kind & 64) != 0);
                break;
            }
        }
        Check(input);
    }
    return 0;
}
