// Each game widget made from one fuzzed description (text resource syntax),
// on the null GL table: initialised, ticked over a few seconds of layout
// ticks, pressed, dragged, released, keyed and redrawn, then destroyed.
// Pictures and the banner are the 1 x 1 white texture; no font is loaded.
// Descriptions may name the stats provider "fuzzstats" and the list
// "fuzzlist", whose rows and stamps follow the input's size.
// Nothing may crash, loop or read outside its data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "VdlExt/gui/CBannerButton.h"
#include "VdlExt/gui/CCheckBox.h"
#include "VdlExt/gui/CCreditsView.h"
#include "VdlExt/gui/CDateChooser.h"
#include "VdlExt/gui/CFeedbackButton.h"
#include "VdlExt/gui/CIconGridView.h"
#include "VdlExt/gui/CIconButton.h"
#include "VdlExt/gui/CRotatingIcon.h"
#include "VdlExt/gui/CSliderBar.h"
#include "VdlExt/gui/CStaticRect.h"
#include "VdlExt/gui/CStepsCounter.h"
#include "VdlExt/gui/CTextMarquee.h"
#include "VdlExt/gui/CWhiteNoise.h"
#include "VdlExt/gui/CSliderMenu.h"
#include "VdlExt/gui/CStatsView.h"
#include "VdlExt/gui/IListProvider.h"
#include "VdlExt/gui/IStatsProvider.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "VdlExt/gui/CTableView.h"
#include "VdlExt/gui/GameWidgets.h"
#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "sal/display/ReferenceResolution.h"
#include "vdltest/NullGuiLayer.h"
#include "vdltest/NullRenderAPI.h"

namespace {

// Every picture is the white pixel at 24 x 24.
class CPixelPictures : public vdl::gui::ISpriteSource {
public:
    bool GetSprite(const char*, vdl::gui::TSpriteDesc& out) override {
        out = vdl::gui::TSpriteDesc();
        out.mTexture = mTexture;
        out.mWidth = out.mHeight = 24.0f;
        return bool(mTexture);
    }
    vdl::galTexture mTexture;
};

// Rows whose count and stamp the input sets; texts may be empty or null.
class CFuzzStats : public vdl::gui::IStatsProvider {
public:
    uint32_t GetStatCount() override { return mCount; }
    // The periods 3, 4 and 2 of the methods here mix the cases: row 5 is a title with empty text
    // and value "9", row 4 has text and a null value.
    const char* GetStatText(uint32_t row) override { return row % 3 == 2 ? "" : "Row"; }
    int32_t GetTimeStamp() override { return mStamp; }
    bool GetStatTitle(uint32_t row) override { return row % 4 == 1; }
    const char* GetStatValue(uint32_t row) override { return row % 2 == 0 ? nullptr : "9"; }
    uint32_t mCount = 0;
    int32_t mStamp = 0;
};
// A list whose count, locks and stamp the input sets; texts may be empty.
class CFuzzList : public vdl::gui::IListProvider {
public:
    uint32_t GetCount() override { return mCount; }
    int32_t GetTimeStamp() override { return mStamp; }
    const char* GetText(uint32_t row) override { return row % 2 ? "x" : ""; }
    vdl::resFileId GetIcon(uint32_t row) override {
        return row % 3 == 2 ? vdl::resFileId("pics/icon.tex") : vdl::resFileId();
    }
    // The low eight bits of mLocks repeat every eight rows: 5 locks rows 0 and 2, then 8 and 10.
    bool GetLocked(uint32_t row) override { return ((mLocks >> (row % 8)) & 1u) != 0; }
    void OnUnregister() override {}
    uint32_t mCount = 0, mLocks = 0;
    int32_t mStamp = 0;
};

struct TWorld {
    vdl::gal::CRenderAPI* api = vdltest::StartNullRenderAPI(512);
    vdl::res::CResManager resources;
    vdl::gui::CGameDataManager manager;
    vdl::gui::CGuiSystem system;
    vdltest::CDropLayer layer;
    CPixelPictures pictures;
    CFuzzStats stats;
    CFuzzList list;
    TWorld() {
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        system.Init(&resources, &manager);
        vdl::gui::RegisterGameWidgets(system);
        system.GetContext()->mRenderAPI = api;
        system.SetScreenLayer(0, &layer);
        // GetPixelTexture takes the context, so mRenderAPI is set before it; the pictures and the
        // banner then share this one texture.
        pictures.mTexture = system.GetAssetManager()->GetPixelTexture(system.GetContext());
        system.GetContext()->mSprites = &pictures;
        vdl::gfxGuiSpriteDesc banner;
        banner.mTexture = pictures.mTexture;
        banner.mWidth = 320.0f;
        banner.mHeight = 60.0f;
        banner.mU1 = banner.mV1 = 1.0f;
        vdl::gui::gBannerSprite = banner;
        vdl::sal::ReferenceResolution::mReferenceWidth = 480;
        vdl::sal::ReferenceResolution::mReferenceHeight = 320;
        vdl::sal::ReferenceResolution::mEnabled = true;
        vdl::gui::RegisterStatsProvider(vdl::gui::IStatsProvider::TStr("fuzzstats"), &stats);
        vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("fuzzlist"), &list);
    }
};

// Built at the first input and reused by the later ones: the row counts are set again each time,
// while the stamps of stats and list keep growing.
TWorld& World() {
    static TWorld* world = new TWorld();
    return *world;
}

// Table and list providers named "fuzz", shaped by the input's last bytes.
class CFuzzTable : public vdl::gui::ITableProvider {
public:
    uint32_t GetColumnCount() override { return mColumns; }
    uint32_t GetRowCount() override { return mRows; }
    int32_t GetTimeStamp() override { return mStamp; }
    uint32_t GetTitleRows() override { return mTitleRows; }
    // Only rows 0, 3, 6 and so on state a height; the rest return 0, so both cases occur in one
    // table.
    uint32_t GetRowHeight(uint32_t row) override { return row % 3 == 0 ? mRowHeight : 0; }
    uint32_t GetColumnWidth(uint32_t column) override { return column == 0 ? mFixedWidth : 0; }
    int32_t GetColumnYOffset(uint32_t column) override { return int32_t(column) - 1; }
    vdl::gui::EColumnType GetColumnType(uint32_t column) override {
        // The last column holds buttons, so a table of one column has nothing else. Adding 1 to
        // column, not taking 1 from mColumns, avoids wrapping at zero columns.
        return column + 1 == mColumns ? vdl::gui::COLUMN_BUTTON : vdl::gui::COLUMN_TEXT;
    }
    const char* GetCellText(uint32_t row, uint32_t column) override {
        return (row + column) % 4 == 0 ? "" : mText;
    }
    vdl::resFileId GetCellIcon(uint32_t row, uint32_t column) override {
        return (row * 3 + column) % 5 == 1 ? vdl::resFileId("pics/icon.tex") : vdl::resFileId();
    }
    // The stamp decides: 9 forces nothing, 10 does. As the stamp moves on half-way through a
    // widget's frames, forcing can switch on or off while the table is live.
    bool IsForcedSelectedOption() const override { return mStamp % 7 == 3; }
    // With one row this is -1 and with none -2, so a forced option may lie outside the table.
    int32_t GetForcedSelectedOption() const override { return int32_t(mRows) - 2; }
    uint32_t mColumns = 0, mRows = 0, mTitleRows = 0, mRowHeight = 0, mFixedWidth = 0;
    int32_t mStamp = 0;
    const char* mText = "";
};

CFuzzTable& FuzzTable() {
    // The lambda runs once, so the name is registered a single time and later inputs just change
    // the fields of the same object.
    static CFuzzTable* table = [] {
        auto* t = new CFuzzTable();
        vdl::gui::CTableView::RegisterProvider(vdl::gui::CTableView::TName("fuzz"), t);
        return t;
    }();
    return *table;
}
CFuzzList& FuzzList() {
    static CFuzzList* list = [] {
        auto* l = new CFuzzList();
        vdl::gui::IListProvider::Register(vdl::gui::IListProvider::TStr("fuzz"), l);
        return l;
    }();
    return *list;
}

using TCreate = vdl::gui::CControl* (*)();
// Each input that parses drives every entry in this order, so a new widget is fuzzed once its
// create function is added here.
const TCreate kCreate[] = {&vdl::gui::CreateBannerButton,   &vdl::gui::CreateCheckBox,
                           &vdl::gui::CreateIconButton,     &vdl::gui::CreateCreditsView,
                           &vdl::gui::CreateFeedbackButton, &vdl::gui::CreateDateChooser,
                           &vdl::gui::CreateTextMarquee,    &vdl::gui::CreateStaticRect,
                           &vdl::gui::CreateRotatingIcon,   &vdl::gui::CreateSliderBar,
                           &vdl::gui::CreateWhiteNoise,     &vdl::gui::CreateStepsCounter,
                           &vdl::gui::CreateStatsView,      &vdl::gui::CreateSliderMenu,
                           &vdl::gui::CreateSliderChooser,  &vdl::gui::CreateTableView,
                           &vdl::gui::CreateIconGridView};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWorld& world = World();
    // The cap keeps the later casts of size to unsigned and int32_t free of loss.
    if (size > (1u << 16)) return 0;
    vdl::res::CUnmanagedRes description;
    vdl::krt::CMemInputStream stream(data, unsigned(size));
    if (!vdl::res::CTextParser::Load(&stream, description, nullptr)) return 0;
    const vdl::res::CResLock root(&description);
    // A one-byte input has no byte before the last, so before is 0.
    const uint8_t last = data[size - 1], before = size > 1 ? data[size - 2] : 0;
    CFuzzTable& table = FuzzTable();
    // Ranges are 0 to 4 columns, 39 rows, 3 title rows and height 31. With last 74 and before 100:
    // 4 columns, 20 rows, 1 title row, row height 12, fixed width 300 and the long text.
    table.mColumns = last % 5;
    table.mRows = before % 40;
    table.mTitleRows = last / 64;
    table.mRowHeight = before / 8;
    table.mFixedWidth = last % 3 == 0 ? 0 : uint32_t(before) * 3;
    table.mStamp = int32_t(size);
    // The long text holds a two-byte and a three-byte UTF-8 character, so cutting it at an
    // arbitrary byte could split one.
    table.mText = (last & 8) ? "a fairly long text for a narrow cell \xC3\xA9\xE6\x97\xA5 of three lines or more" : "ab";
    CFuzzList& list = FuzzList();
    list.mCount = last % 9;
    list.mLocks = before;
    list.mStamp = int32_t(size);
    vdl::gui::CLayout layout(&world.system);
    world.stats.mCount = uint32_t(size % 23);
    world.list.mCount = uint32_t(size % 7);
    for (TCreate create : kCreate) {
        // A global, so it is raised again for each widget rather than relying on what an earlier
        // one left.
        vdl::gui::gBannerReset = true;
        std::unique_ptr<vdl::gui::CControl> control(create());
        // Each widget gets a section of its own; a non-null canvas obliges the LeaveSection at the
        // end of the round.
        vdl::gui::CCanvas* canvas = layout.GetCanvas() != nullptr ? layout.GetCanvas()->EnterSection() : nullptr;
        control->SetCanvas(canvas);
        control->SetLayout(&layout);
        control->Init(root, world.system.GetContext(), &world.manager);
        control->Focus();
        int32_t now = 1000;
        // 140 steps of 33 take now from 1000 to 5620.
        for (int frame = 0; frame < 140; ++frame) {
            control->OnTick();
            now += 33;
            control->OnRender(now);
            if (frame == 70) {
                // Moved between two frames, with the row counts of these two left as they were: a
                // new stamp over unchanged sizes.
                table.mStamp += 1;
                list.mStamp += 1;
            }
            // Frames 5, 25 and so on up to 125 press, and the release follows four frames later,
            // so the widget is ticked and drawn while held. The press x runs from -20 at frame 105
            // to 34 at frame 125, so it falls left of the origin too.
            if (frame % 20 == 5) {
                control->OnMousePress(frame % 7 * 9 - 20, frame % 5 * 11 - 10);
                control->OnMouseMove(frame % 3 * 17, -frame);
                control->OnMouseDrag(frame % 13 * 7 - 30, frame);
                control->OnMouseDrag(frame % 5 * 31, frame);
                control->OnKeyPress(vdl::krt::input::KEY_OK);
            }
            if (frame == 70) {
                // The providers change their rows half-way.
                world.stats.mCount = uint32_t(size % 5);
                ++world.stats.mStamp;
                world.list.mCount = uint32_t(size % 3);
                ++world.list.mStamp;
            }
            if (frame % 20 == 9) {
                control->OnMouseRelease(frame % 11 * 13 - 30, frame % 4 * 20);
                control->OnKeyRelease(vdl::krt::input::KEY_OK);
            }
        }
        control->Update();
        // The cast is null for other widgets. A size of 50 gives 10, 7 and 395950; at the cap the
        // product is 518,979,584, still within int32_t.
        if (auto* date = dynamic_cast<vdl::gui::CDateChooser*>(control.get())) {
            date->SetDate(int32_t(size) - 40, int32_t(size % 29) - 14, int32_t(size * 7919));
            date->Update();
        }
        if (auto* grid = dynamic_cast<vdl::gui::CIconGridView*>(control.get())) {
            grid->ToggleSelected(uint32_t(size % 11));
            // Wraps to 4294967295, far past the lists here, which hold at most 8 rows.
            grid->ToggleSelected(uint32_t(-1));
            grid->Update();
        }
        // Destroyed by hand, since at the end of the round it would outlive the LeaveSection
        // below.
        control.reset();
        if (canvas != nullptr) layout.GetCanvas()->LeaveSection();
    }
    return 0;
}
