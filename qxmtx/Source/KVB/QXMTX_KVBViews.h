// The store front's views as models: frames in points, texts, fonts and
// bundle images with their sizes from the PNG header. The host draws nothing
// of them; tests read them. Bundle files are read through the engine file
// system from the folder "kvb" of the content. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sal/app/iPhone/Overlays.h"

namespace qxmtx {

using TKVBRect = vdl::sal::app::iPhone::TRect;

// A bundle image: its name and size in points; no name when the file is
// missing or is not a PNG.
struct TKVBImage {
    std::string name;
    float width = 0.0f;
    float height = 0.0f;
    bool IsValid() const { return !name.empty(); }
};

// The size a PNG's header states; false when the bytes are not a PNG header.
bool KVBPngSize(const std::string& bytes, uint32_t& width, uint32_t& height);
// The bundle image "kvb/<name>".
TKVBImage KVBBundleImage(const std::string& name);
// Reads the bundle file "kvb/<name>" whole; false when it cannot be read.
bool KVBReadBundleFile(const std::string& name, std::string& bytes);
// The folder the bundle files are read from, as a folder path ending in '/'
// (the base of the static page).
std::string KVBBundleFolder();

// The width of a single line of text in the system font: a fixed advance per
// character (0.55 em, 0.6 em bold), at most `maxWidth`.
float KVBMeasureText(const std::string& text, float fontSize, bool bold, float maxWidth);

enum EKVBTextAlignment : int { KVB_ALIGN_LEFT = 0, KVB_ALIGN_CENTRE = 1, KVB_ALIGN_RIGHT = 2 };

class KVBView {
public:
    enum EKind : int { VIEW_PLAIN, VIEW_IMAGE, VIEW_LABEL, VIEW_BUTTON, VIEW_WEB, VIEW_INDICATOR, VIEW_WINDOW };

    explicit KVBView(EKind kind, const TKVBRect& frame = TKVBRect()) : mKind(kind), mFrame(frame) {}
    virtual ~KVBView() = default;
    KVBView(const KVBView&) = delete;
    KVBView& operator=(const KVBView&) = delete;

    // Takes the view out of its former parent first.
    void addSubview(const std::shared_ptr<KVBView>& view);
    void removeFromSuperview();
    void removeAllSubviews();
    KVBView* superview() const { return mParent; }
    const std::vector<std::shared_ptr<KVBView>>& subviews() const { return mSubviews; }
    // A button's touch-up-inside; the action may destroy the button.
    void tap() const;

    EKind mKind;
    TKVBRect mFrame;
    TKVBImage mImage;             // image view, button (normal)
    TKVBImage mHighlightedImage;  // button
    std::string mText;            // label
    int mAlignment = KVB_ALIGN_LEFT;
    float mFontSize = 17.0f;
    bool mBold = false;
    int mLines = 1;
    uint32_t mTextColour = 0x000000FFu;        // RGBA
    uint32_t mBackgroundColour = 0x00000000u;  // RGBA; 0: clear
    bool mMultipleTouchEnabled = false;
    bool mAnimating = false;  // indicator
    bool mKey = false;        // window
    std::function<void()> mAction;

private:
    KVBView* mParent = nullptr;
    std::vector<std::shared_ptr<KVBView>> mSubviews;
};

}  // namespace qxmtx
