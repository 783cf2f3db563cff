/*
 * Runs one display and one keyboard as a pair and deletes both when they are replaced or the
 * terminal ends.
 */
#include "VexorOS/VirtualTerminal.h"

namespace VexorOS {

VirtualTerminal::VirtualTerminal() : mDisplay(VirtualDisplay::Create()), mKeyboard(VirtualKeyboard::Create()) {}

VirtualTerminal::~VirtualTerminal() {
    delete mDisplay;
    delete mKeyboard;
}

void VirtualTerminal::Init(int width, int height) {
    mDisplay->Init(width, height);
    mKeyboard->Init();
    mInitialized = true;
}

void VirtualTerminal::Shutdown() {
    mDisplay->Shutdown();
    mKeyboard->Shutdown();
    mInitialized = false;
}

void VirtualTerminal::SetDevices(VirtualDisplay* display, VirtualKeyboard* keyboard) {
    // The new devices must not be the ones already held, which are deleted here.
    delete mDisplay;
    delete mKeyboard;
    mDisplay = display;
    mKeyboard = keyboard;
    mInitialized = false;
}

}  // namespace VexorOS
