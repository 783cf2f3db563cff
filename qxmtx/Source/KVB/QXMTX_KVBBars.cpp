/*
 * Builds a title bar with a back button and a bar of five category tabs as trees of KVBView nodes.
 * The tabs are addressed by an index from 0 to 4, which the category table and button() must order
 * alike. initCatBar comes first, as it sets the button size and fills the buttons that
 * renderAtPoint lays out. A touch on another tab is logged, releases the old tab, loads the new
 * category and marks its tab; every touch ends in a new layout. Both bars keep a plain pointer to
 * the controller, which may be null and is tested before use.
 */
#include "QXMTX_KVBBars.h"

#include "QXMTX_KVBController.h"
#include "QXMTX_KVBLinks.h"

namespace qxmtx {

namespace {

struct TKVBCategory {
    const char* category;
    const char* textKey;
    const char* normalImage;
    const char* selectedImage;
};

// The rows run from left to right, and their names have to match those of KVBCategoryName, or a
// touched tab would load its page without being marked. The first row is the tab that starts
// selected.
const TKVBCategory kKVBCategoryTable[5] = {
    {"you", "CatYouStr", "you_lo.png", "you_hi.png"},
    {"new", "CatNewStr", "kvb_new_lo.png", "kvb_new_hi.png"},
    {"hot", "CatHotstr", "hot_lo.png", "hot_hi.png"},
    {"all", "CatAllStr", "all_lo.png", "all_hi.png"},
    {"soon", "CatSoonStr", "soon_lo.png", "soon_hi.png"},
};

const uint32_t kWhite = 0xFFFFFFFFu;

// Size 16 and bold are also what initNavBar passes to KVBMeasureText; change them together, or the
// measured title width no longer fits the label.
std::shared_ptr<KVBView> MakeBarLabel(const std::string& text, const TKVBRect& frame, int alignment) {
    auto label = std::make_shared<KVBView>(KVBView::VIEW_LABEL, frame);
    label->mText = text;
    label->mTextColour = kWhite;
    label->mFontSize = 16.0f;
    label->mBold = true;
    label->mAlignment = alignment;
    return label;
}

std::shared_ptr<KVBView> MakeImageView(const TKVBImage& image, const TKVBRect& frame) {
    auto view = std::make_shared<KVBView>(KVBView::VIEW_IMAGE, frame);
    view->mImage = image;
    return view;
}

}  // namespace

void KVBNavBar::initNavBar(KVBController* controller) {
    parentController = controller;
    const float width = KVB_MAIN_SCREEN_WIDTH;
    mFrame = {0.0f, 0.0f, width, 44.0f};
    const std::string language = controller != nullptr ? controller->mLangCode : std::string();
    const std::string more = controller != nullptr ? controller->getString("MoreStr") : std::string();
    const std::string games = controller != nullptr ? controller->getString("GamesStr") : std::string();

    // On a screen 320 wide the logo starts at 141 and the right-hand title at 184, which leaves
    // the left title 94, from 42 to 136.
    float logoX = (width - 38.0f) * 0.5f;
    const float gamesX = logoX + 38.0f + 5.0f;
    // In these three languages both words stand together before the logo; otherwise the logo
    // stands between them.
    const bool oneTitle = language == "fr" || language == "it" || language == "es";
    std::string title;
    float titleX = 42.0f;
    float titleWidth = logoX - 5.0f - 42.0f;
    if (oneTitle) {
        title = more + " " + games + " ";
        titleWidth = KVBMeasureText(title, 16.0f, true, width - 5.0f - gamesX);
        // Only the text is centred, and the logo follows its end: a title 100 wide on a 320 screen
        // starts at 110 and puts the logo at 210. The blank at the end of the title makes the gap.
        titleX = (width - titleWidth) * 0.5f;
        logoX = titleX + titleWidth;
    } else {
        title = more;
    }

    // Removes the views of an earlier call, so the bar can be set up again without doubling them.
    removeAllSubviews();
    addSubview(MakeImageView(KVBBundleImage("topbar.png"), {0.0f, 0.0f, width, 44.0f}));
    auto back = std::make_shared<KVBView>(VIEW_BUTTON, TKVBRect{5.0f, 6.0f, 32.0f, 32.0f});
    back->mImage = KVBBundleImage("back_lo.png");
    back->mHighlightedImage = KVBBundleImage("back_hi.png");
    // The action keeps the plain controller pointer, so the controller has to outlive the button.
    // kvbView is looked up at the tap, as it may not exist while the bar is built.
    back->mAction = [controller] {
        if (controller != nullptr && controller->kvbView) {
            controller->kvbView->backAction();
        }
    };
    addSubview(back);
    addSubview(MakeImageView(KVBBundleImage("qxlogo_kvb.png"), {logoX, 12.0f, 38.0f, 20.0f}));
    addSubview(MakeBarLabel(title, {titleX, 14.0f, titleWidth, 20.0f}, KVB_ALIGN_RIGHT));
    if (!oneTitle) {
        const float shift = language == "de" ? 5.0f : 0.0f;
        addSubview(MakeBarLabel(games, {gamesX - shift, 14.0f, width - 5.0f - gamesX, 20.0f}, KVB_ALIGN_LEFT));
    }
}

void KVBCatButton::initWithTitle(const std::string& category, const std::string& displayStr, bool depressed) {
    m_Title = category;
    m_bButPressed = depressed;
    myImgView = std::make_shared<KVBView>(KVBView::VIEW_IMAGE,
                                          TKVBRect{0.0f, 0.0f, KVB_BUTTON_WIDTH, KVB_BUTTON_HEIGHT});
    myTitleLabel = std::make_shared<KVBView>(KVBView::VIEW_LABEL);
    myTitleLabel->mText = displayStr;
    myTitleLabel->mTextColour = kWhite;
    myTitleLabel->mAlignment = KVB_ALIGN_CENTRE;
    myTitleLabel->mFontSize = 11.0f;
    myTitleLabel->mLines = 2;
}

void KVBCatButton::renderAtPoint(float x, float y, KVBView& parent) {
    // A button that was never set up gets its views here, with an empty label, before they are
    // used below.
    if (!myImgView) {
        initWithTitle(m_Title, "", m_bButPressed);
    }
    const TKVBImage& image = m_bButPressed ? m_SelImg : m_RegImg;
    myImgView->mImage = image;
    if (image.IsValid()) {
        // Centres the image and moves it down by 2: in a button of 64 by 47, an image of 30 by 30
        // lands 17 from the left and 10.5 from the top. Without a valid image the view takes
        // nearly the whole button.
        myImgView->mFrame = {x + (KVB_BUTTON_WIDTH - image.width) * 0.5f,
                             y + (KVB_BUTTON_HEIGHT - image.height) * 0.5f + 2.0f, image.width, image.height};
    } else {
        myImgView->mFrame = {x, y, KVB_BUTTON_WIDTH - 2.0f, KVB_BUTTON_HEIGHT - 2.0f};
    }
    parent.addSubview(myImgView);
    // For a height of 47 the label runs from 22 to 48, over the lower part of the image and within
    // the bar's 50.
    myTitleLabel->mFrame = {x, KVB_BUTTON_HEIGHT - 24.0f - 1.0f, KVB_BUTTON_WIDTH, 26.0f};
    parent.addSubview(myTitleLabel);
}

// Gives null outside 0 to 4. The loops in this class stay inside that range and use the result
// untested.
KVBCatButton* KVBCatBar::button(int index) {
    switch (index) {
        case 0: return &buttonYou;
        case 1: return &buttonNew;
        case 2: return &buttonHot;
        case 3: return &buttonAll;
        case 4: return &buttonSoon;
        default: return nullptr;
    }
}

void KVBCatBar::initCatBar(const TKVBRect& frame, KVBController* controller) {
    mFrame = frame;
    parentController = controller;
    KVB_BUTTON_WIDTH = KVB_MAIN_SCREEN_WIDTH / 5.0f;
    KVB_BUTTON_HEIGHT = 47.0f;
    background = MakeImageView(KVBBundleImage("bottombar_kvb.png"), {0.0f, 0.0f, KVB_MAIN_SCREEN_WIDTH, 50.0f});
    for (int index = 0; index < 5; ++index) {
        const TKVBCategory& entry = kKVBCategoryTable[index];
        KVBCatButton* item = button(index);
        const std::string shown = controller != nullptr ? controller->getString(entry.textKey) : std::string();
        item->initWithTitle(entry.category, shown, index == 0);
        item->setImages(KVBBundleImage(entry.normalImage), KVBBundleImage(entry.selectedImage));
    }
    m_CurrCat = "you";
}

void KVBCatBar::renderAtPoint() {
    if (background) {
        background->mFrame = {0.0f, 0.0f, KVB_MAIN_SCREEN_WIDTH, 50.0f};
    }
    // The buttons keep their views between layouts, so these are taken out and added again with
    // fresh frames.
    removeAllSubviews();
    addSubview(background);
    for (int index = 0; index < 5; ++index) {
        button(index)->renderAtPoint(static_cast<float>(index) * KVB_BUTTON_WIDTH, 0.0f, *this);
    }
}

void KVBCatBar::unselectAll() {
    for (int index = 0; index < 5; ++index) {
        button(index)->setButtonPressed(false);
    }
}

void KVBCatBar::receiveTouchPoint(float x, float) {
    // A negative index means that the point hits no category. Such a touch, like one on the
    // current tab, neither logs nor loads anything.
    const int index = KVBCategoryIndex(x, KVB_BUTTON_WIDTH * 5.0f);
    if (index >= 0) {
        const std::string category = KVBCategoryName(index);
        if (category != m_CurrCat) {
            if (parentController != nullptr) {
                parentController->logServer(30005, 13, category, 4, parentController->mContext);
            }
            // Has to come before setCategory, which presses the matching tab but never releases
            // the others.
            unselectAll();
            m_CurrCat = category;
            setCategory(category);
        }
    }
    renderAtPoint();
}

// Loads the page and marks the tab, but leaves m_CurrCat to the caller. A name outside the table
// is still passed to loadWeb and presses no tab.
void KVBCatBar::setCategory(const std::string& category) {
    if (parentController != nullptr) {
        parentController->loadWeb(category);
    }
    for (int index = 0; index < 5; ++index) {
        if (category == kKVBCategoryTable[index].category) {
            button(index)->setButtonPressed(true);
        }
    }
}

}  // namespace qxmtx
