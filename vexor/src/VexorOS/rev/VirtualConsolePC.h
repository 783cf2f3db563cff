// This build's platform display and keyboard: inert. The display never holds
// a buffer and the keyboard never has a key.
#pragma once

#include "VexorOS/VirtualDisplayBuffered.h"
#include "VexorOS/VirtualKeyboard.h"

namespace VexorOS {

class VirtualDisplayPC : public VirtualDisplayBuffered {
public:
    void Init(int, int) override {}
    void Reset() override {}
    void Render() override {}
    void Shutdown() override {}
    void SetCursorPosition(int, int) override {}
};

class VirtualKeyboardPC : public VirtualKeyboard {
public:
    void Init() override {}
    void Shutdown() override {}
    void Update() override {}
    bool GetKey(KeyEvent*) override { return false; }
};

}  // namespace VexorOS
