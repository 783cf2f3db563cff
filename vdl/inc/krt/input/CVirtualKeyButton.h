// Static front of the process's one touch screen (virtual buttons bound to key
// codes) and the shake detector, which turns a dip of the accelerometer's z
// component into a key press and its recovery into the release.
#pragma once

#include <cstdint>

#include "krt/input/TInputEvent.h"

namespace vdl {
namespace krt {
namespace input {

class VirtualKeyButton {
public:
    // As CTouchScreen's, on the process's touch screen.
    static bool AddButton(uint32_t slot, int32_t x, int32_t y, uint32_t width, uint32_t height,
                          uint32_t keyCode);
    static bool RemoveButton(uint32_t slot);
    static void RemoveAllButtons();
    // Releases every pressed button (the platform calls it when no finger is
    // left on the screen).
    static void ResetTouch();
    // Handles the pointer events stored since the last call.
    static void Update();

    // Stores the thresholds (in g) and the key, enables the detector and
    // returns it to rest.
    static void EnableShakeButton(float threshold, float recoveryThreshold, uint32_t keyCode);
    // Disables the detector without changing its state or sending a release.
    static void DisableShakeButton();
    static bool IsEnabled() { return true; }
    // Sends an accelerometer event with the vector, then runs the detector.
    static void AddAccelerometerEvent(float x, float y, float z);
    // Sends a press and then a release of the shake key.
    static void AddAccelerometerEvent();

    static bool mShakeEnabled;
    static float mShakeThreshold;
    static float mShakeRecoveryThreshold;
    static uint32_t mShakeKeyCode;
    static bool mShakeMode;  // false at rest, true while shaken

    VirtualKeyButton() = delete;
};

// The touch screen's dispatcher handler: stores pointer events for Update.
void EventHandlerVirtualKeyButtonCallback(const TInputEvent& event);

}  // namespace input
}  // namespace krt
}  // namespace vdl
