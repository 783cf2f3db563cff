// The table-provider registry against a vector model, the slider index rule,
// and TruncateText on multi-byte texts laid out with a small real font.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FontFixture.h"
#include "VdlExt/gui/CSliderChooser.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CContext.h"
#include "gui/CFontManager.h"
#include "gui/CText.h"
#include "gui/CTextProvider.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropHolder.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"

using vdl::GVec2;
using vdl::gui::CSliderChooser;
using vdl::gui::CTableView;

namespace {

class NamedProvider : public vdl::gui::ITableProvider {
public:
    uint32_t GetColumnCount() override { return 1; }
    uint32_t GetRowCount() override { return 1; }
    int32_t GetTimeStamp() override { return 1; }
};

}  // namespace

TEST(TableProviderRegistry, RegisterAndUnregisterSequencesFollowAVectorModel) {
    const std::vector<std::string> names = {"scores", "Countries", "days"};
    NamedProvider providers[6];
    std::vector<std::pair<std::string, vdl::gui::ITableProvider*>> model;
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    auto modelFind = [&](const std::string& name) -> vdl::gui::ITableProvider* {
        for (const auto& e : model) {
            if (e.first == lower(name)) return e.second;
        }
        return nullptr;
    };
    std::mt19937 random(34);
    for (int step = 0; step < 400; ++step) {
        const std::string& name = names[random() % names.size()];
        // Names are case-insensitive: register and look up in either case.
        const std::string spelled = (random() % 2) ? name : lower(name);
        if (random() % 3 != 0) {
            vdl::gui::ITableProvider* provider = &providers[random() % 6];
            CTableView::RegisterProvider(CTableView::TName(spelled.c_str()), provider);
            model.emplace_back(lower(name), provider);
        } else {
            vdl::gui::ITableProvider* expected = modelFind(name);
            EXPECT_EQ(CTableView::UnregisterProvider(CTableView::TName(spelled.c_str())), expected) << step;
            std::vector<std::pair<std::string, vdl::gui::ITableProvider*>> kept;
            for (const auto& e : model) {
                if (e.first != lower(name)) kept.push_back(e);
            }
            model = kept;
        }
        for (const std::string& n : names) {
            EXPECT_EQ(CTableView::FindProvider(CTableView::TName(n.c_str())), modelFind(n)) << step << " " << n;
        }
    }
    for (const std::string& n : names) CTableView::UnregisterProvider(CTableView::TName(n.c_str()));
    EXPECT_EQ(CTableView::UnregisterProvider(CTableView::TName("scores")), nullptr) << "nothing left, no registry";
    EXPECT_EQ(CTableView::FindProvider(CTableView::TName("")), nullptr);
}

TEST(TableProviderRegistry, TwoProvidersUnderOneNameFirstWinsAndBothGo) {
    NamedProvider first, second, other;
    CTableView::RegisterProvider(CTableView::TName("scores"), &first);
    CTableView::RegisterProvider(CTableView::TName("other"), &other);
    CTableView::RegisterProvider(CTableView::TName("SCORES"), &second);
    EXPECT_EQ(CTableView::FindProvider(CTableView::TName("scores")), &first);
    EXPECT_EQ(CTableView::UnregisterProvider(CTableView::TName("scores")), &first);
    EXPECT_EQ(CTableView::FindProvider(CTableView::TName("scores")), nullptr) << "the second entry went too";
    EXPECT_EQ(CTableView::FindProvider(CTableView::TName("other")), &other);
    EXPECT_EQ(CTableView::UnregisterProvider(CTableView::TName("missing")), nullptr);
    EXPECT_EQ(CTableView::UnregisterProvider(CTableView::TName("other")), &other);
}

TEST(SliderPositionToIndex, TruncatesTowardZeroLessOneForNegativesModuloTheCount) {
    struct Case {
        float position;
        uint32_t count;
        uint32_t index;
    } cases[] = {
        {2.5f, 4, 2},   {4.5f, 4, 0},   {-0.5f, 4, 3},  {-1.0f, 4, 2},  {-1.0f, 5, 3},
        {0.0f, 4, 0},   {-0.0f, 4, 0},  {3.999f, 4, 3}, {7.5f, 5, 2},   {-4.5f, 4, 3},
        {-8.0f, 4, 3},  {2.5f, 0, 0},   {-3.0f, 0, 0},  {0.5f, 1, 0},   {-0.25f, 1, 0},
        {1e30f, 7, 1},  {16777216.0f, 5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSliderChooser::PositionToIndex(c.position, c.count), c.index) << c.position << " of " << c.count;
    }
    // Not finite: index 0 rather than an undefined conversion.
    EXPECT_EQ(CSliderChooser::PositionToIndex(std::numeric_limits<float>::quiet_NaN(), 4), 0u);
    EXPECT_EQ(CSliderChooser::PositionToIndex(std::numeric_limits<float>::infinity(), 4), 0u);
}

namespace {

bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (extra == 9 || i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// A font of letters, '.', 'é' and '日' (advance 6, line height 10) as font 0
// of a text provider in a context.
class TruncateWorld : public ::testing::Test {
protected:
    TruncateWorld() {
        folder = "/tmp/vdlext-truncate-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
        resources.Init();
        resources.AddFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>(),
                             new (vdl::krt::mem::Alloc(sizeof(vdl::res::CQNTFactory))) vdl::res::CQNTFactory());
        fonts.SetResManager(&resources);
        guitest::FontSpec s;
        s.height = 10;
        s.ascender = 9;
        s.descender = 2;
        s.glyphs.push_back(guitest::Solid(' ', 0, 0, 0, 0, 6));
        s.glyphs.push_back(guitest::Solid('.', 1, 1, 0, 1, 2));
        for (char c = 'a'; c <= 'z'; ++c) s.glyphs.push_back(guitest::Solid(uint16_t(c), 5, 7, 0, 7, 6));
        s.glyphs.push_back(guitest::Solid(0x00E9, 5, 7, 0, 7, 6));
        s.glyphs.push_back(guitest::Solid(0x65E5, 5, 7, 0, 7, 6));
        EXPECT_TRUE(guitest::SaveFont(s, folder + "f.font"));
        EXPECT_TRUE(fonts.AddFont(0, vdl::resFileId((folder + "f.font").c_str())));
        provider.SetFontManager(&fonts);
        provider.SetFont(0);
        context.mTextProvider = &provider;
    }
    ~TruncateWorld() override {
        // The provider keeps its font until it goes: before the fonts' end.
        providerOwner.reset();
        fonts.Done();
        resources.Done();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    size_t Lines(const std::string& text, GVec2<int> box) {
        vdl::gui::CTextGen g = provider.CreateTextGen(text.c_str(), box, vdl::gui::eTextAlignLeft,
                                                      vdl::gui::eTextEffectNone, nullptr);
        vdl::gui::CText layout;
        g.GenerateText(layout);
        size_t lines = 0;
        for (const auto& line : layout.GetLines()) lines += line.mStart != nullptr;
        return lines;
    }
    std::string folder;
    vdl::res::CResManager resources;
    vdl::gui::CFontManager fonts;
    std::unique_ptr<vdl::gui::CTextProvider> providerOwner = std::make_unique<vdl::gui::CTextProvider>();
    vdl::gui::CTextProvider& provider = *providerOwner;
    vdl::gui::CContext context;
};

}  // namespace

TEST_F(TruncateWorld, ShortensMultiByteTextsOnCharacterBoundariesToTwoLines) {
    const std::string e = "\xC3\xA9", sun = "\xE6\x97\xA5";
    struct Case {
        const char* label;
        std::string text;
        int width;
    } cases[] = {
        {"two-byte words", e + e + e + " " + e + e + " " + e + e + e + " " + e + e + e + e + " " + e + e + " " + e + e,
         40},
        {"three-byte words", sun + sun + " " + sun + sun + sun + " " + sun + " " + sun + sun + " " + sun + sun + sun,
         30},
        {"mixed", "ab" + e + " c" + sun + "d " + e + e + "f " + sun + "gh " + e + "i " + sun + sun + " xy", 36},
    };
    for (const Case& c : cases) {
        const GVec2<int> box(c.width, 100);
        ASSERT_GT(Lines(c.text, box), 2u) << c.label << ": the fixture needs three lines or more";
        GVec2<int> size(-1, -1);
        const vdl::gui::CTextGen result = vdl::gui::TruncateText(&context, c.text.c_str(), box,
                                                                 vdl::gui::eTextAlignLeft, vdl::gui::eTextEffectNone,
                                                                 &size);
        const std::string shown = result.GetText();
        ASSERT_GE(shown.size(), 3u) << c.label;
        ASSERT_EQ(shown.substr(shown.size() - 3), "...") << c.label;
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_TRUE(ValidUtf8(kept)) << c.label << ": " << kept;
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.label << ": a prefix of the text";
        EXPECT_LE(Lines(shown, box), 2u) << c.label;
        EXPECT_EQ(size.y, result.GetTextSize().y) << c.label << ": the measured size is reported";
        // One character more would not have fitted.
        size_t next = kept.size() + 1;
        while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80) ++next;
        EXPECT_GT(Lines(c.text.substr(0, next) + "...", box), 2u) << c.label << ": the longest prefix that fits";
    }
}

TEST_F(TruncateWorld, TakesAtMostTheFirst63BytesCutOnACharacterBoundary) {
    const std::string e = "\xC3\xA9", sun = "\xE6\x97\xA5";
    struct Case {
        std::string unit;
        size_t expected;
    } cases[] = {{e, 62}, {sun, 63}, {"a", 63}, {"\xA8", 63} /* stray continuation bytes: no character to keep whole */};
    for (const Case& c : cases) {
        std::string text;
        for (int i = 0; i < 40; ++i) text += c.unit;
        const vdl::gui::CTextGen result = vdl::gui::TruncateText(&context, text.c_str(), GVec2<int>(1000, 100),
                                                                 vdl::gui::eTextAlignLeft,
                                                                 vdl::gui::eTextEffectNone, nullptr);
        EXPECT_EQ(std::string(result.GetText()), text.substr(0, c.expected)) << c.unit;
    }
    // Two lines or fewer: whole; no provider: empty.
    EXPECT_EQ(std::string(vdl::gui::TruncateText(&context, "ab cd", GVec2<int>(20, 100), vdl::gui::eTextAlignLeft,
                                                 vdl::gui::eTextEffectNone, nullptr)
                              .GetText()),
              "ab cd");
    vdl::gui::CContext bare;
    GVec2<int> size(5, 5);
    EXPECT_EQ(std::string(vdl::gui::TruncateText(&bare, "ab", GVec2<int>(20, 100), vdl::gui::eTextAlignLeft,
                                                 vdl::gui::eTextEffectNone, &size)
                              .GetText()),
              "");
    EXPECT_EQ(size.x, 0);
}
