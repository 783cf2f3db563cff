/*
 * Holds an edited string as code points and lends it to the platform's text field, which exchanges
 * UTF-8 through a fixed buffer inside the object. DoQuery copies the text there and starts a
 * query; Update, run once per tick, reads the buffer back through SetText and reports the query's
 * end. The buffer's address doubles as the mark of which object the platform is bound to, so End
 * has to unbind it before the object dies. SetParent must come before DoQuery, as the field takes
 * its place from the parent control.
 */
#include "gui/CTextInput.h"

#include <string>
#include <vector>

#include "gui/CControl.h"
#include "gui/GuiConvert.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace gui {

struct CTextInput::Impl {
    std::vector<uint32_t> mCharacters;
    int32_t mCursor = 0;
    uint32_t mSelectionStart = 0;
    uint32_t mSelectionLength = 0;
    // Rebuilt by GetText, which is const, hence mutable. The pointer GetText returns points in
    // here and lasts until the next GetText call or the object's end.
    mutable std::string mText;
    int32_t mMaxLength = 0;
    std::string mQueryText;
    CControl* mParent = nullptr;
    bool mRunning = false;
    char mExchange[kExchangeSize] = {};
    EMode mMode = eModeText;

    // Rectangle and opacity of the parent, as the platform field takes them.
    void FillPlacement(sal::input::TQueryParams& params) const {
        // Reads mParent without a null check, so DoQuery and Update test it first. Alpha is 0
        // while the parent animates, which hides the field until the control has come to rest.
        const GVec2<float> position = mParent->GetVisiblePosition();
        const GVec2<float> size = mParent->GetVisibleSize();
        params.x = SaturateToInt(position.x);
        params.y = SaturateToInt(position.y);
        params.width = SaturateToInt(size.x);
        params.height = SaturateToInt(size.y);
        params.alpha = mParent->IsAnimationFinished() ? 1.0f : 0.0f;
    }
    // Whether the platform's output buffer is this bridge's.
    bool PlatformWritesHere() const { return sal::input::QueryUserString() == mExchange; }
};

CTextInput::CTextInput() : mImpl(new Impl()) {}

CTextInput::~CTextInput() { End(); }

void CTextInput::End() {
    // After Done the platform keeps the buffer bound; it must not outlive us.
    if (mImpl->mRunning || mImpl->PlatformWritesHere()) {
        sal::input::FinishQuery();
    }
    mImpl->mRunning = false;
}

void CTextInput::SetText(const char* text) {
    std::vector<uint32_t>& characters = mImpl->mCharacters;
    characters.clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*p != 0) {
        const unsigned char lead = *p++;
        uint32_t code = 0;
        int follow = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            follow = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            follow = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            follow = 3;
        } else {
            // A byte that cannot start a sequence, such as a stray 0x80 to 0xBF, becomes one
            // question mark, and decoding goes on with the next byte.
            characters.push_back('?');
            continue;
        }
        bool ended = false;
        for (int i = 0; i < follow; ++i) {
            // Keeps p from stepping past the terminator when the text is cut inside a sequence.
            if (*p == 0) {
                ended = true;
                break;
            }
            // Six more bits per byte: for E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (*p++ & 0x3Fu);
        }
        characters.push_back(code);
        if (ended) break;
    }
    // Update calls SetText on each running tick, so a cursor or selection set earlier does not
    // survive a query.
    mImpl->mCursor = int32_t(characters.size());
    mImpl->mSelectionStart = uint32_t(characters.size());
    mImpl->mSelectionLength = 0;
}

namespace {

// UTF-8 bytes of one code point (up to four; 21 bits fit).
int32_t EncodedLength(uint32_t code) {
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    if (code < 0x10000) return 3;
    return 4;
}

void AppendUtf8(std::string& out, uint32_t code) {
    switch (EncodedLength(code)) {
        case 1: out += char(code); break;
        case 2:
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
            break;
        case 3:
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
            break;
        default:
            out += char(0xF0 | ((code >> 18) & 0x07));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
            break;
    }
}

}  // namespace

const char* CTextInput::GetText() const {
    std::string& text = mImpl->mText;
    text.clear();
    for (const uint32_t code : mImpl->mCharacters) AppendUtf8(text, code);
    return text.c_str();
}

int32_t CTextInput::GetCursorX() const {
    int32_t bytes = 0;
    const int32_t count = int32_t(mImpl->mCharacters.size());
    // Turns the cursor from code points into UTF-8 bytes: with the characters 0x61 and 0xE9,
    // cursor 2 gives 1 + 2 = 3. The selection getters below count code points instead.
    for (int32_t i = 0; i < mImpl->mCursor && i < count; ++i) {
        bytes += EncodedLength(mImpl->mCharacters[size_t(i)]);
    }
    return bytes;
}

uint32_t CTextInput::GetSelectionX() const { return mImpl->mSelectionStart; }
uint32_t CTextInput::GetSelectionLength() const { return mImpl->mSelectionLength; }
uint32_t CTextInput::GetCharacterCount() const { return uint32_t(mImpl->mCharacters.size()); }

void CTextInput::SetMaxLength(int32_t length) { mImpl->mMaxLength = length; }
int32_t CTextInput::GetMaxLength() const { return mImpl->mMaxLength; }
void CTextInput::SetParent(CControl* parent) { mImpl->mParent = parent; }
void CTextInput::SetMode(EMode mode) { mImpl->mMode = mode; }
CTextInput::EMode CTextInput::GetMode() const { return mImpl->mMode; }
void CTextInput::SetQueryText(const char* text) { mImpl->mQueryText = text != nullptr ? text : ""; }

void CTextInput::DoQuery() {
    Impl& impl = *mImpl;
    if (impl.mParent == nullptr) return;
    // Points into mText, so nothing between here and RequestString may call GetText again.
    const char* text = GetText();
    sal::input::TQueryParams params = {};
    params.placeholder = impl.mQueryText.c_str();
    params.text = text;
    impl.FillPlacement(params);
    // A text too long for the buffer is not copied; the field's text
    // arrives in the buffer at the next tick.
    sal::StrCopy(impl.mExchange, kExchangeSize, text, -1);
    params.output = impl.mExchange;
    // The platform takes the buffer's capacity with the terminator: room for
    // the maximum length plus the zero, at most the whole buffer.
    const int32_t length = impl.mMaxLength < kExchangeSize - 1 ? impl.mMaxLength : kExchangeSize - 1;
    // A maximum of 10 gives 11; zero or less gives 1, room for the terminator alone.
    params.outputSize = (length > 0 ? length : 0) + 1;
    params.mode = impl.mMode;
    sal::input::RequestString(&params);
    impl.mRunning = true;
}

bool CTextInput::Update() {
    Impl& impl = *mImpl;
    if (impl.mParent != nullptr && impl.mParent->IsFocused()) {
        const char* current = sal::input::QueryUserString();
        if (sal::StrCompare(current, GetText(), -1) == 0) {
            sal::input::TQueryParams params = {};
            impl.FillPlacement(params);
            sal::input::UpdateQuery(&params);
        }
    } else {
        // Focus lost: stop now; the tick after, end the platform's query
        // that still writes into this bridge's buffer.
        if (!impl.mRunning && impl.PlatformWritesHere()) {
            sal::input::FinishQuery();
        }
        impl.mRunning = false;
    }
    if (!impl.mRunning) return false;
    // Comes before the finished test, so that the text of the last tick is kept. After lost focus
    // this is not reached, and the text stays as last read.
    SetText(impl.mExchange);
    if (sal::input::IsQueryFinished()) {
        // Clearing the flag makes the return of true a one-time signal per query.
        impl.mRunning = false;
        return true;
    }
    return false;
}

// IsQueryFinished takes no object, so this can also be true for a query that another object
// started.
bool CTextInput::IsActive() const { return mImpl->mRunning || !sal::input::IsQueryFinished(); }

bool CTextInput::IsRunning() const { return mImpl->mRunning; }

}  // namespace gui
}  // namespace vdl
