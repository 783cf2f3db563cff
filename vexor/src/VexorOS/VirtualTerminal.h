// A terminal owns one display and one keyboard.
#pragma once

#include "VexorOS/VirtualDisplayBuffered.h"
#include "VexorOS/VirtualKeyboard.h"

namespace VexorOS {

class VirtualTerminal {
public:
    // The platform's display and keyboard.
    VirtualTerminal();
    // Takes ownership of both.
    VirtualTerminal(VirtualDisplay* display, VirtualKeyboard* keyboard) : mDisplay(display), mKeyboard(keyboard) {}
    virtual ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    virtual void Init(int width, int height);
    virtual void Shutdown();
    virtual VirtualDisplay* GetDisplay() { return mDisplay; }
    virtual VirtualKeyboard* GetKeyboard() { return mKeyboard; }
    bool IsInitialized() const { return mInitialized; }
    // Replaces (and deletes) the display and keyboard; not initialised afterwards.
    void SetDevices(VirtualDisplay* display, VirtualKeyboard* keyboard);

private:
    VirtualDisplay* mDisplay;
    VirtualKeyboard* mKeyboard;
    bool mInitialized = false;
};

}  // namespace VexorOS
