// A GUI system without graphics whose pictures come from NamedSprites and
// whose layer 0 records the sprites drawn: for widgets that show pictures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControlFixture.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"

namespace guitest {

class SpriteWidgetTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vdl::krt::PropRegistryInit());
        mSystem.Init(nullptr, &mManager);
        mSystem.GetContext()->mSprites = &mSprites;
        mSystem.SetScreenLayer(0, &mLayer);
        mLayout = std::make_unique<vdl::gui::CLayout>(&mSystem);  // its canvas on layer 0
    }
    // The control of the description on its own section of the layout's
    // canvas; null when the factory makes no T of it.
    template <class T>
    std::unique_ptr<T> MakeControl(const std::string& description) {
        TextRes text(description);
        mCanvas = mLayout->GetCanvas()->EnterSection();
        vdl::gui::CControl* control = vdl::gui::CControl::Create(text.Root(), mCanvas, mSystem.GetContext(),
                                                                 &mManager, mLayout.get(),
                                                                 &mSystem.GetControlFactory());
        mLayout->GetCanvas()->LeaveSection();
        T* made = dynamic_cast<T*>(control);
        if (made == nullptr) delete control;
        return std::unique_ptr<T>(made);
    }

    vdl::gui::CGuiSystem mSystem;
    vdl::gui::CGameDataManager mManager;
    NamedSprites mSprites;
    RecordingLayer mLayer;
    std::unique_ptr<vdl::gui::CLayout> mLayout;
    vdl::gui::CCanvas* mCanvas = nullptr;
};

}  // namespace guitest
