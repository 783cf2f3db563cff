// The game's identifier table as it stands on the static identifier list
// after interning: the seven definition files, their texts, the case pairs
// that become one identifier, and the texts shared with the GUI's and the
// engine's tables.
#include "ids/GIDs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "VdlExt/gui/GIDs.h"
#include "anm/anmIds.h"
#include "gal/galGID.h"
#include "gui/guiGID.h"
#include "krt/strings/HashString.h"
#include "sal/libc/libc.h"

namespace {

using vdl::GR4::TGID;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One definition file: its first and last constant, and how many it defines.
struct TFile {
    const TGID* first = nullptr;
    const TGID* last = nullptr;
    unsigned count = 0;
};

const TFile kFiles[] = {
    {&vdl::GR4::gid_accuracy, &vdl::GR4::gid_do_not_move, 209},
    {&vdl::GR4::gid_empty_weapon, &vdl::GR4::gid_camera_damage_feedback, 203},
    {&vdl::GR4::gid_camera_follows_vehicle, &vdl::GR4::gid_ANY, 200},
    {&vdl::GR4::gid_area_name, &vdl::GR4::gid_MsgId_PlayerNotReady, 200},
    {&vdl::GR4::gid_MsgId_PlayerReady, &vdl::GR4::gid_msg, 205},
    {&vdl::GR4::gid_targetOffset, &vdl::GR4::gid_skippable, 177},
    {&vdl::GR4::gid_shear, &vdl::GR4::gid_z, 40},
};

// A file's constants in definition order. The list runs from the most
// recently constructed identifier back, and one file's constants are
// constructed one after another, so they form one run from its last
// definition back to its first.
std::vector<const TGID*> FileConstants(const TFile& file) {
    std::vector<const TGID*> run;
    for (const TGID* id = file.last; id != nullptr; id = id->GetNext()) {
        run.insert(run.begin(), id);
        if (id == file.first || run.size() > 2000) break;
    }
    return run;
}

std::vector<const TGID*> AllConstants() {
    std::vector<const TGID*> all;
    for (const TFile& file : kFiles) {
        const std::vector<const TGID*> run = FileConstants(file);
        all.insert(all.end(), run.begin(), run.end());
    }
    return all;
}

}  // namespace

TEST(GameIdentifiers, SevenFilesHoldTheirCountsOfDistinctTexts) {
    std::set<std::string> texts;
    unsigned total = 0;
    for (size_t i = 0; i < sizeof kFiles / sizeof kFiles[0]; ++i) {
        const std::vector<const TGID*> run = FileConstants(kFiles[i]);
        ASSERT_EQ(run.front(), kFiles[i].first) << "file " << i + 1 << ": its first constant ends the run";
        EXPECT_EQ(run.size(), kFiles[i].count) << "file " << i + 1;
        for (const TGID* id : run) {
            const std::string text = id->GetConstantText();
            EXPECT_TRUE(texts.insert(text).second) << text << " is defined twice";
            for (char c : text) {
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << text;
            }
        }
        total += unsigned(run.size());
    }
    EXPECT_EQ(total, vdl::GR4::kGameGIDCount);
    EXPECT_EQ(total, 1234u);
    EXPECT_STREQ(vdl::GR4::gid_2D.GetConstantText(), "2D");
    EXPECT_STREQ(vdl::GR4::gid_3D.GetConstantText(), "3D");
}

TEST(GameIdentifiers, EachIsInternedUnderItsTextWithCaseIgnored) {
    std::set<const void*> items;
    for (const TGID* id : AllConstants()) {
        EXPECT_EQ(vdl::sal::StrCaseCompare(id->GetText(), id->GetConstantText(), -1), 0) << id->GetConstantText();
        EXPECT_EQ(*id, TStr(id->GetConstantText())) << id->GetConstantText();
        EXPECT_EQ(*id, TStr(Lower(id->GetConstantText()).c_str())) << id->GetConstantText() << " in small letters";
        items.insert(id->GetItem());
    }
    EXPECT_EQ(items.size(), 1234u - 15u) << "15 case pairs share one item each";
    EXPECT_EQ(vdl::GR4::gid_ChatterFX_Reloading, TStr("chatterfx_reloading"));
    EXPECT_NE(vdl::GR4::gid_DoLogin, vdl::GR4::gid_DoLogout);
}

TEST(GameIdentifiers, TheFifteenCasePairsAreOneIdentifier) {
    struct TPair {
        const TGID* a = nullptr;
        const TGID* b = nullptr;
    };
    using namespace vdl::GR4;
    const TPair pairs[] = {
        {&gid_ALL, &gid_all},       {&gid_ANY, &gid_any},         {&gid_Childs, &gid_childs},
        {&gid_Color, &gid_color},   {&gid_Default, &gid_default}, {&gid_Done, &gid_done},
        {&gid_Game, &gid_game},     {&gid_Head, &gid_head},       {&gid_LOD, &gid_lod},
        {&gid_Next, &gid_next},     {&gid_NONE, &gid_none},       {&gid_Scene, &gid_scene},
        {&gid_Skippable, &gid_skippable}, {&gid_targetOffset, &gid_targetoffset},
        {&gid_timeToLive, &gid_timetolive},
    };
    std::map<std::string, int> spellings;
    for (const TGID* id : AllConstants()) ++spellings[Lower(id->GetConstantText())];
    int shared = 0;
    for (const auto& entry : spellings) shared += entry.second > 1 ? 1 : 0;
    EXPECT_EQ(shared, 15) << "texts that differ only in case";
    for (const TPair& pair : pairs) {
        EXPECT_EQ(*pair.a, *pair.b) << pair.a->GetConstantText();
        EXPECT_EQ(pair.a->GetItem(), pair.b->GetItem()) << pair.a->GetConstantText();
    }
    EXPECT_EQ(gid_ALL, TStr("all"));
    // Within one file the later definition is interned first and lends the
    // pair its text.
    EXPECT_STREQ(gid_targetOffset.GetText(), "targetoffset");
    EXPECT_STREQ(gid_timeToLive.GetText(), "timetolive");
    EXPECT_STREQ(gid_Skippable.GetText(), "skippable");
}

TEST(GameIdentifiers, TextsOfOtherTablesAreTheSameIdentifiers) {
    std::set<const void*> game;
    std::map<std::string, const TGID*> byText;
    std::set<std::string> exactTexts;
    for (const TGID* id : AllConstants()) {
        game.insert(id);
        byText[Lower(id->GetConstantText())] = id;
        exactTexts.insert(id->GetConstantText());
    }
    // Every other identifier on the list (GUI, engine, extension and
    // file-private ones) with a game text is the same item.
    unsigned others = 0;
    for (const TGID* id = TGID::sHead(); id != nullptr; id = id->GetNext()) {
        if (game.count(id) != 0) continue;
        const auto found = byText.find(Lower(id->GetConstantText()));
        if (found == byText.end()) continue;
        ++others;
        EXPECT_EQ(id->GetItem(), found->second->GetItem()) << id->GetConstantText();
    }
    EXPECT_GT(others, 100u) << "the game shares texts with the other tables";

    // The GUI identifier table of the extensions: 92 texts letter for letter.
    unsigned exact = 0;
    unsigned caseOnly = 0;
    for (const TGID* id = &vdl::gui::gid_style; id != nullptr; id = id->GetNext()) {
        if (exactTexts.count(id->GetConstantText()) != 0) {
            ++exact;
        } else if (byText.count(Lower(id->GetConstantText())) != 0) {
            ++caseOnly;
        }
        if (id == &vdl::gui::gid_arrowmargin) break;
    }
    EXPECT_EQ(exact, 92u) << "texts standing letter for letter in the GUI identifier table";
    EXPECT_EQ(caseOnly, 0u);

    EXPECT_EQ(vdl::GR4::gid_font, vdl::gui::gid_font);
    EXPECT_EQ(vdl::GR4::gid_type, vdl::gui::gid_type);
    EXPECT_EQ(vdl::GR4::gid_color, vdl::gal::gid_Color);
    EXPECT_EQ(vdl::GR4::gid_scene, vdl::anm::gid_Scene);
    EXPECT_EQ(vdl::GR4::gid_RenderScale, vdl::gui::gid_RenderScale);
}
