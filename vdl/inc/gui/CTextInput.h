// Bridge between a GUI control and the platform's own text field: opens the
// field over the control's rectangle (vdl::sal::input), keeps it there while
// the control moves, copies the field's text back once per tick and notices
// when editing ends (Done key, or the control losing the focus). Also holds
// the text as code points with a cursor and a selection for the control to
// draw. Main thread only; the platform fills the exchange buffer between
// ticks on the same thread.
#pragma once

#include <cstdint>
#include <memory>

#include "krt/input/EKeyCode.h"

namespace vdl {
namespace gui {

class CControl;

class CTextInput {
public:
    // The platform field's kinds of entry (vdl::sal::input's modes).
    enum EMode : int32_t { eModeText = 0, eModeEmail = 1, eModePassword = 2 };
    // The exchange buffer's size, terminator included.
    static constexpr int32_t kExchangeSize = 128;

    CTextInput();
    // Ends a query that still writes into this bridge's buffer.
    ~CTextInput();
    CTextInput(const CTextInput&) = delete;
    CTextInput& operator=(const CTextInput&) = delete;

    void Begin() { SetText(""); }
    // Finishes the platform's query when this bridge started it or the
    // platform still writes into this bridge's buffer.
    void End();

    // Decodes UTF-8 (bytes that fit no sequence become '?'); the cursor goes
    // to the end and the selection is empty there. Null is the empty text.
    void SetText(const char* text);
    // The characters as UTF-8; valid until the next call.
    const char* GetText() const;
    // Bytes of the characters before the cursor.
    int32_t GetCursorX() const;
    uint32_t GetSelectionX() const;
    uint32_t GetSelectionLength() const;
    uint32_t GetCharacterCount() const;

    void SetMaxLength(int32_t length);
    int32_t GetMaxLength() const;
    // Not owned; the control whose rectangle and focus the field follows.
    void SetParent(CControl* parent);
    void SetMode(EMode mode);
    EMode GetMode() const;
    // Prompt of the empty field; null is the empty text.
    void SetQueryText(const char* text);

    // Opens the platform field over the parent. Without a parent nothing opens.
    void DoQuery();
    // Once per tick. True on the tick that sees a running query finished.
    bool Update();
    // Running, or the platform's query (whoever started it) not finished.
    bool IsActive() const;
    bool IsRunning() const;

    // Keys and characters are the platform field's business.
    bool OnKeyPress(krt::input::EKeyCode) { return false; }
    bool OnKeyRelease(krt::input::EKeyCode key) { return int32_t(key) == 39; }
    bool OnChar(uint32_t) { return false; }
    // The platform field draws its own caret.
    bool ShouldDisplayCursor() const { return false; }

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace gui
}  // namespace vdl
