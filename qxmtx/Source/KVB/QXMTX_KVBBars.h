// The phone store front's bars: the navigation bar across the top (back
// button, title texts around the logo) and the category bar across the
// bottom (five category buttons that reload the catalogue page). Both talk to
// the store-front controller only through its texts, language, context, page
// loading, telemetry and view controller. Sizes come from the store front's
// layout globals (QXMTX_KVBController.h).
#pragma once

#include <memory>
#include <string>

#include "QXMTX_KVBViews.h"

namespace qxmtx {

class KVBController;

class KVBNavBar : public KVBView {
public:
    KVBNavBar() : KVBView(VIEW_PLAIN) {}
    void initNavBar(KVBController* controller);

    KVBController* parentController = nullptr;  // not owned
};

// Not a view: places an image view and a label into its bar.
class KVBCatButton {
public:
    void initWithTitle(const std::string& category, const std::string& displayStr, bool depressed);
    void renderAtPoint(float x, float y, KVBView& parent);
    void setButtonPressed(bool pressed) { m_bButPressed = pressed; }
    bool buttonPressed() const { return m_bButPressed; }
    void setImages(const TKVBImage& regular, const TKVBImage& selected) {
        m_RegImg = regular;
        m_SelImg = selected;
    }
    const std::string& title() const { return m_Title; }
    const std::shared_ptr<KVBView>& imageView() const { return myImgView; }
    const std::shared_ptr<KVBView>& titleLabel() const { return myTitleLabel; }

private:
    TKVBImage m_RegImg;
    TKVBImage m_SelImg;
    std::string m_Title;
    bool m_bButPressed = false;
    std::shared_ptr<KVBView> myImgView;
    std::shared_ptr<KVBView> myTitleLabel;
};

class KVBCatBar : public KVBView {
public:
    KVBCatBar() : KVBView(VIEW_PLAIN) {}
    void initCatBar(const TKVBRect& frame, KVBController* controller);
    void renderAtPoint();
    void receiveTouchPoint(float x, float y);
    void setCategory(const std::string& category);
    void unselectAll();
    void removeAllViews() { removeAllSubviews(); }
    // A touch ended at a point in the bar's coordinates.
    void touchesEnded(float x, float y) { receiveTouchPoint(x, y); }

    const std::string& currentCategory() const { return m_CurrCat; }
    // The button of a table index (0 to 4), or null.
    KVBCatButton* button(int index);

    KVBCatButton buttonNew, buttonHot, buttonYou, buttonAll, buttonSoon;
    std::shared_ptr<KVBView> background;
    std::string m_CurrCat;
    KVBController* parentController = nullptr;  // not owned
};

}  // namespace qxmtx
