// Every packaged screen in every language, on the phone and in the iPad
// edition (its own screens and large fonts): each text the labels, the
// buttons and the check boxes show, laid out by the text library in the
// control's box as the control lays it out, fits that box; a text that wraps
// past its box's height is cut on the screen.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrontEndFixture.h"
#include "TestPaths.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CCheckBox.h"
#include "VdlExt/gui/CFeedbackButton.h"
#include "gui/CContext.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/CSettings.h"
#include "gui/CLayout.h"
#include "gui/CTextLabel.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "krt/io/CPath.h"

namespace {

using vdl::gui::CCheckBox;
using vdl::gui::CControl;
using vdl::gui::CFeedbackButton;
using vdl::gui::CTextLabel;

// The phone screens' names, from the content sources (gui/ui/<name>.txt).
std::vector<std::string> ScreenNames() {
    std::vector<std::string> names;
    const std::string folder = std::string(VDL_CONTENT_SOURCE_DIR) + "/iphone/gui/ui";
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
                names.push_back(name.substr(0, name.size() - 4));
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ScreenTextsFit : public frontendtest::FrontEndFixture {
protected:
    void TearDown() override {
        Stop();
        vdl::gIpadVersion = false;
        FrontEndFixture::TearDown();
    }
    // A front end of the edition: the iPad's takes its screens from
    // gui/ipad, lays them out at 1024 x 768 and binds the large fonts.
    void StartEdition(bool ipad) {
        vdl::gIpadVersion = ipad;
        if (ipad) mScreen = vdl::GVec2<int>(1024, 768);
        Start();
        ASSERT_NE(mEngine->mGuiSystem, nullptr);
        if (ipad) {
            mEngine->mGuiSystem->SetAlternativeFolder(vdl::krt::io::CPath("gui/ui"), vdl::krt::io::CPath("gui/ipad"));
        }
        mEngine->LoadFonts();
    }
    // The texts of the open screen's controls that do not fit their boxes.
    std::vector<std::string> Overflows(const std::string& screen, const char* language) {
        std::vector<std::string> found;
        vdl::gui::CGuiSystem& gui = *mEngine->mGuiSystem;
        vdl::gui::CTextProvider* provider = gui.GetContext()->mTextProvider;
        vdl::gui::CTranslate* translate = mEngine->mTranslate;
        for (uint32_t l = 0; l < gui.GetLayoutCount(); ++l) {
            const vdl::gui::CLayout* layout = gui.GetLayout(l);
            for (uint32_t c = 0; c < layout->GetControlCount(); ++c) {
                CControl* control = layout->GetControl(c);
                std::string text;
                int width = 0;
                int height = int(control->GetPropertyTReal(vdl::gui::PROP_HEIGHT));
                float font = 0.0f;
                vdl::gui::ETextAlignment alignment = vdl::gui::eTextAlignLeft;
                if (auto* label = dynamic_cast<CTextLabel*>(control)) {
                    text = label->GetVisiblePropertyTextId(CTextLabel::PROP_TEXT).GetText();
                    width = int(label->GetPropertyTReal(vdl::gui::PROP_WIDTH));
                    font = label->GetPropertyTReal(CTextLabel::PROP_FONT);
                    alignment = vdl::gui::eTextAlignCenter;
                } else if (auto* button = dynamic_cast<CFeedbackButton*>(control)) {
                    text = translate->Translate(button->GetPropertyTextId(CFeedbackButton::PROP_TEXT).GetText());
                    width = int(button->GetPropertyTReal(vdl::gui::PROP_WIDTH)) - 12;
                    font = button->GetPropertyTReal(CFeedbackButton::PROP_FONT);
                } else if (auto* box = dynamic_cast<CCheckBox*>(control)) {
                    text = translate->Translate(box->GetPropertyTextId(CCheckBox::PROP_TEXT).GetText());
                    // Left of the box's picture and its 4-unit gap.
                    width = int(box->GetPropertyTReal(vdl::gui::PROP_WIDTH) -
                                box->GetPropertyTReal(CCheckBox::PROP_CHECKBOXWIDTH)) - 4;
                    font = box->GetPropertyTReal(CCheckBox::PROP_FONT);
                } else {
                    continue;
                }
                if (text.empty() || width <= 0) continue;
                provider->SetFont(uint32_t(font < 0.0f ? 0.0f : font));
                vdl::GVec2<int> size(0, 0);
                // A box far taller than any text: the height the text needs.
                provider->CreateTextGen(text.c_str(), vdl::GVec2<int>(width, 4096), alignment,
                                        vdl::gui::eTextEffectNone, &size);
                provider->SetFont(0);
                if (size.y > height || size.x > width) {
                    found.push_back(screen + " in " + language + ": \"" + text + "\" needs " +
                                    std::to_string(size.x) + " x " + std::to_string(size.y) + ", its box is " +
                                    std::to_string(width) + " x " + std::to_string(height));
                }
            }
        }
        return found;
    }
    // Texts a screen picks by a setting (a mission's briefing and victory by
    // the campaign's level, the loss by its reason) are laid out for each
    // value up to kChoices.
    static constexpr int kChoices = 8;
    void CheckEveryScreen() {
        vdl::gui::CGuiSystem& gui = *mEngine->mGuiSystem;
        const std::vector<std::string> names = ScreenNames();
        ASSERT_GT(names.size(), 20u) << "the phone screens of the content";
        std::vector<std::string> overflows;
        const char* const languages[] = {"English", "French"};
        for (uint32_t run = 0; run < 2 * kChoices; ++run) {
            const uint32_t language = run / kChoices;
            const float choice = float(run % kChoices);
            mEngine->mSettings->SetTReal(vdl::gui::CSettings::TStr("current_level"), choice);
            mEngine->mSettings->SetTReal(vdl::gui::CSettings::TStr("gameover_reason"), choice);
            mEngine->mTranslate->SetLanguage(language);
            for (const std::string& name : names) {
                ASSERT_TRUE(gui.LoadUI(vdl::krt::io::CFileId(("gui/ui/" + name + ".bin").c_str()))) << name;
                for (int tick = 0; tick < 3; ++tick) {
                    AdvanceTo(40 * (tick + 1));
                    gui.Update();
                    gui.OnRender();
                }
                for (const std::string& overflow : Overflows(name, languages[language])) {
                    if (std::find(overflows.begin(), overflows.end(), overflow) == overflows.end()) {
                        overflows.push_back(overflow);
                    }
                }
                gui.LoadUI(std::vector<vdl::krt::io::CFileId>{}, false);
                gui.KillLeaving();
            }
        }
        mEngine->mTranslate->SetLanguage(0);
        std::string all;
        for (const std::string& overflow : overflows) all += "\n  " + overflow;
        EXPECT_TRUE(overflows.empty()) << overflows.size() << " texts do not fit their boxes:" << all;
    }
};

TEST_F(ScreenTextsFit, OnThePhoneEveryTextFitsItsBoxInEveryLanguage) {
    StartEdition(false);
    CheckEveryScreen();
}

TEST_F(ScreenTextsFit, OnTheIpadEveryTextFitsItsBoxInEveryLanguage) {
    StartEdition(true);
    CheckEveryScreen();
}

}  // namespace
