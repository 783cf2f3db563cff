// The engine extensions' identifier table against the list of texts the
// widgets name: each constant holds its own text, all are distinct, none
// stands in the GUI library's table, and a text that an engine table spells
// in other letter case is the same identifier at run time.
#include "VdlExt/gui/GIDs.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "anm/anmIds.h"
#include "gal/galGID.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/strings/HashString.h"
#include "sal/libc/libc.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

// Pairs a constant with the text it should hold. The address is kept, not a copy, so the tests
// look at the constant object itself and can ask it for both its constant text and its interned
// item.
struct TEntry {
    const vdl::gui::TGID* id;
    const char* text;
};

// The expected texts are written out by hand, independent of the definitions. A new constant needs
// a row here and a new number in each of the count checks below. Letter case matters in these
// rows: "RenderScale" is the one text with capitals.
const TEntry kTable[] = {
    {&vdl::gui::gid_arrowmargin, "arrowmargin"},
    {&vdl::gui::gid_cellheight, "cellheight"},
    {&vdl::gui::gid_cellwidth, "cellwidth"},
    {&vdl::gui::gid_itemcolor, "itemcolor"},
    {&vdl::gui::gid_itemcount, "itemcount"},
    {&vdl::gui::gid_labelcolor, "labelcolor"},
    {&vdl::gui::gid_labeleffect, "labeleffect"},
    {&vdl::gui::gid_labelfont, "labelfont"},
    {&vdl::gui::gid_multipleselection, "multipleselection"},
    {&vdl::gui::gid_pages, "pages"},
    {&vdl::gui::gid_selectedfile, "selectedfile"},
    {&vdl::gui::gid_selectedicon, "selectedicon"},
    {&vdl::gui::gid_selectedoverlay, "selectedoverlay"},
    {&vdl::gui::gid_selectioncount, "selectioncount"},
    {&vdl::gui::gid_showlabels, "showlabels"},
    {&vdl::gui::gid_arrowmarginx, "arrowmarginx"},
    {&vdl::gui::gid_arrowmarginy, "arrowmarginy"},
    {&vdl::gui::gid_image, "image"},
    {&vdl::gui::gid_image_x2, "image_x2"},
    {&vdl::gui::gid_lockicon, "lockicon"},
    {&vdl::gui::gid_options_x2, "options_x2"},
    {&vdl::gui::gid_optionwidth, "optionwidth"},
    {&vdl::gui::gid_selectedgraphic, "selectedgraphic"},
    {&vdl::gui::gid_selectedversion, "selectedversion"},
    {&vdl::gui::gid_text_overlays, "text_overlays"},
    {&vdl::gui::gid_textonly, "textonly"},
    {&vdl::gui::gid_topborder, "topborder"},
    {&vdl::gui::gid_version, "version"},
    {&vdl::gui::gid_arrow_down_offset, "arrow_down_offset"},
    {&vdl::gui::gid_arrow_up_offset, "arrow_up_offset"},
    {&vdl::gui::gid_bgimage, "bgimage"},
    {&vdl::gui::gid_innerborder, "innerborder"},
    {&vdl::gui::gid_innermargin, "innermargin"},
    {&vdl::gui::gid_offset, "offset"},
    {&vdl::gui::gid_outerborder, "outerborder"},
    {&vdl::gui::gid_rowborder, "rowborder"},
    {&vdl::gui::gid_selectedbgcolor, "selectedbgcolor"},
    {&vdl::gui::gid_singleline, "singleline"},
    {&vdl::gui::gid_tableprovider, "tableprovider"},
    {&vdl::gui::gid_virtualheight, "virtualheight"},
    {&vdl::gui::gid_autooff, "autooff"},
    {&vdl::gui::gid_bgcolor1, "bgcolor1"},
    {&vdl::gui::gid_bgcolor2, "bgcolor2"},
    {&vdl::gui::gid_blink, "blink"},
    {&vdl::gui::gid_blinkcount, "blinkcount"},
    {&vdl::gui::gid_bordercolor1, "bordercolor1"},
    {&vdl::gui::gid_bordercolor2, "bordercolor2"},
    {&vdl::gui::gid_highlightif, "highlightif"},
    {&vdl::gui::gid_pressedoffset, "pressedoffset"},
    {&vdl::gui::gid_textoffset, "textoffset"},
    {&vdl::gui::gid_textoffsetx, "textoffsetx"},
    {&vdl::gui::gid_achievements, "achievements"},
    {&vdl::gui::gid_arrowsfont, "arrowsfont"},
    {&vdl::gui::gid_drawarrow, "drawarrow"},
    {&vdl::gui::gid_iconbgcolor, "iconbgcolor"},
    {&vdl::gui::gid_iconpadding, "iconpadding"},
    {&vdl::gui::gid_pageborder, "pageborder"},
    {&vdl::gui::gid_pagecount, "pagecount"},
    {&vdl::gui::gid_stats, "stats"},
    {&vdl::gui::gid_statsprovider, "statsprovider"},
    {&vdl::gui::gid_title, "title"},
    {&vdl::gui::gid_bgfile_day, "bgfile_day"},
    {&vdl::gui::gid_bgfile_month, "bgfile_month"},
    {&vdl::gui::gid_bgfile_year, "bgfile_year"},
    {&vdl::gui::gid_date, "date"},
    {&vdl::gui::gid_fgfile_day, "fgfile_day"},
    {&vdl::gui::gid_fgfile_month, "fgfile_month"},
    {&vdl::gui::gid_fgfile_year, "fgfile_year"},
    {&vdl::gui::gid_maxvalue, "maxvalue"},
    {&vdl::gui::gid_thumbcolor, "thumbcolor"},
    {&vdl::gui::gid_thumbfile, "thumbfile"},
    {&vdl::gui::gid_thumbwidth, "thumbwidth"},
    {&vdl::gui::gid_value, "value"},
    {&vdl::gui::gid_checkboxwidth, "checkboxwidth"},
    {&vdl::gui::gid_checked, "checked"},
    {&vdl::gui::gid_file_checked, "file_checked"},
    {&vdl::gui::gid_highlightfile, "highlightfile"},
    {&vdl::gui::gid_margin, "margin"},
    {&vdl::gui::gid_optionscount, "optionscount"},
    {&vdl::gui::gid_displacement_x, "displacement_x"},
    {&vdl::gui::gid_displacement_y, "displacement_y"},
    {&vdl::gui::gid_color1, "color1"},
    {&vdl::gui::gid_textmargin, "textmargin"},
    {&vdl::gui::gid_description, "description"},
    {&vdl::gui::gid_icon, "icon"},
    {&vdl::gui::gid_onpressed, "onpressed"},
    {&vdl::gui::gid_pulse, "pulse"},
    {&vdl::gui::gid_limit, "limit"},
    {&vdl::gui::gid_arrow_down, "arrow_down"},
    {&vdl::gui::gid_arrow_up, "arrow_up"},
    {&vdl::gui::gid_arrowleft, "arrowleft"},
    {&vdl::gui::gid_arrowright, "arrowright"},
    {&vdl::gui::gid_bgcolor, "bgcolor"},
    {&vdl::gui::gid_bordercolor, "bordercolor"},
    {&vdl::gui::gid_color, "color"},
    {&vdl::gui::gid_color2, "color2"},
    {&vdl::gui::gid_cycling, "cycling"},
    {&vdl::gui::gid_file_off, "file_off"},
    {&vdl::gui::gid_file_on, "file_on"},
    {&vdl::gui::gid_highlight, "highlight"},
    {&vdl::gui::gid_iconmarginx, "iconmarginx"},
    {&vdl::gui::gid_iconmarginy, "iconmarginy"},
    {&vdl::gui::gid_interactive, "interactive"},
    {&vdl::gui::gid_onchange, "onchange"},
    {&vdl::gui::gid_provider, "provider"},
    {&vdl::gui::gid_scrollarrows, "scrollarrows"},
    {&vdl::gui::gid_selectedcolor, "selectedcolor"},
    {&vdl::gui::gid_selectedindex, "selectedindex"},
    {&vdl::gui::gid_selectedpage, "selectedpage"},
    {&vdl::gui::gid_speed, "speed"},
    {&vdl::gui::gid_textoffsety, "textoffsety"},
    {&vdl::gui::gid_titlebgcolor, "titlebgcolor"},
    {&vdl::gui::gid_titlefont, "titlefont"},
    {&vdl::gui::gid_titletextcolor, "titletextcolor"},
    {&vdl::gui::gid_useselection, "useselection"},
    {&vdl::gui::gid_doubleres, "doubleres"},
    {&vdl::gui::gid_RenderScale, "RenderScale"},
    {&vdl::gui::gid_style, "style"}
};

}  // namespace

// Checks each row in three ways, by constant text, by interned text and by equality with an
// identifier made at run time, and then counts the interned items to show that no two constants
// share one.
TEST(ExtIdentifiers, HoldTheirOwnTextsAndAreDistinct) {
    // Stops the test at once when a row is missing or extra, as the later count of items would
    // then say nothing about the constants.
    ASSERT_EQ(sizeof kTable / sizeof kTable[0], 118u);
    EXPECT_EQ(vdl::gui::kExtGIDCount, 118u);
    // Holds item addresses, so constants that resolve to the same item collapse into one element.
    std::set<const void*> items;
    for (const TEntry& entry : kTable) {
        // Compares with letter case, unlike the next check, because the constant's own text must
        // be spelled exactly as in the row.
        EXPECT_STREQ(entry.id->GetConstantText(), entry.text);
        // Letter case is ignored here, since the interned item may be shared with an engine table
        // that spells the text differently, such as gid_Color beside gid_color.
        EXPECT_EQ(vdl::sal::StrCaseCompare(entry.id->GetText(), entry.text, -1), 0)
            << entry.text << ": interned under its own text";
        // Builds the identifier afresh from the row's text, which shows that a name read at run
        // time finds the same identifier as the constant.
        EXPECT_EQ(*entry.id, TStr(entry.text)) << entry.text << ": resolved to the interned item";
        items.insert(entry.id->GetItem());
    }
    // Two constants sharing one item would leave 117 here, even if each of them passed the checks
    // in the loop.
    EXPECT_EQ(items.size(), 118u) << "118 distinct identifiers";
}

// Collects the GUI library's constants by walking the static list, then compares each of them with
// each row of the table. The walk depends on the order in which the constants were linked, so the
// two end points must stay the last and the first definition.
TEST(ExtIdentifiers, NoneStandsInTheGuiLibrarysTable) {
    // The GUI library's constants are consecutive on the static list (one
    // definition file): from its last definition back to its first.
    std::vector<const char*> gui;
    // The cast gives the loop variable the static string type, which is what GetNext walks along.
    // The null test ends the walk if the list runs out before the first definition is reached.
    for (auto* id = static_cast<vdl::krt::StaticHashString<vdl::krt::CHStrMgrNS>*>(&vdl::gui::gid_images);
         id != nullptr; id = id->GetNext()) {
        gui.push_back(id->GetConstantText());
        // Tested after the push, so that the first definition is collected as well.
        if (id == &vdl::gui::gid_language) break;
    }
    // Without this a walk that ended early would leave few texts to compare, and the loops below
    // would pass without having proved anything.
    ASSERT_EQ(gui.size(), size_t(vdl::gui::kGIDCount)) << "the GUI table's constants, first to last";
    for (const TEntry& entry : kTable) {
        for (const char* text : gui) {
            // Ignores letter case because texts that differ only in case are one identifier, so
            // "Color" in one table and "color" in the other would already be a clash.
            EXPECT_NE(vdl::sal::StrCaseCompare(text, entry.text, -1), 0) << entry.text << " stands in the GUI table";
        }
    }
}

// Here sharing is expected: the engine's gal and anm tables define the same names with a capital,
// and both constants must resolve to one identifier whichever of them was interned first.
TEST(ExtIdentifiers, TextsOfTheEngineTablesInOtherLetterCaseAreTheSameIdentifiers) {
    EXPECT_EQ(vdl::gui::gid_color, vdl::gal::gid_Color);
    EXPECT_EQ(vdl::gui::gid_value, vdl::gal::gid_Value);
    EXPECT_EQ(vdl::gui::gid_offset, vdl::anm::gid_Offset);
    EXPECT_EQ(vdl::gui::gid_version, vdl::anm::gid_Version);
}

// Does the same for texts that arrive at run time, in two spellings that differ from the
// constant's own.
TEST(ExtIdentifiers, ColorEqualsARunTimeColor) {
    EXPECT_EQ(vdl::gui::gid_color, TStr("Color"));
    EXPECT_EQ(vdl::gui::gid_color, TStr("COLOR"));
    // The counterpart to the equalities above: a longer text with the same beginning must stay a
    // different identifier.
    EXPECT_NE(vdl::gui::gid_color, vdl::gui::gid_color2);
}
