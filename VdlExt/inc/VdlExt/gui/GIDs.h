// The engine extensions' identifier table: one static hash string per word
// the game widgets name (property names, description keys, query fields).
// gid_X has the text "X". Until the shared-string manager starts each holds
// the empty item; afterwards the interned item of its text (case ignored), so
// a text shared with another table ("color" and "Color") is one identifier.
// No text here stands in the GUI library's own table.
#pragma once

#include "gui/guiGID.h"

namespace vdl {
namespace gui {

extern TGID gid_arrowmargin;
extern TGID gid_cellheight;
extern TGID gid_cellwidth;
extern TGID gid_itemcolor;
extern TGID gid_itemcount;
extern TGID gid_labelcolor;
extern TGID gid_labeleffect;
extern TGID gid_labelfont;
extern TGID gid_multipleselection;
extern TGID gid_pages;
extern TGID gid_selectedfile;
extern TGID gid_selectedicon;
extern TGID gid_selectedoverlay;
extern TGID gid_selectioncount;
extern TGID gid_showlabels;
extern TGID gid_arrowmarginx;
extern TGID gid_arrowmarginy;
extern TGID gid_image;
extern TGID gid_image_x2;
extern TGID gid_lockicon;
extern TGID gid_options_x2;
extern TGID gid_optionwidth;
extern TGID gid_selectedgraphic;
extern TGID gid_selectedversion;
extern TGID gid_text_overlays;
extern TGID gid_textonly;
extern TGID gid_topborder;
extern TGID gid_version;
extern TGID gid_arrow_down_offset;
extern TGID gid_arrow_up_offset;
extern TGID gid_bgimage;
extern TGID gid_innerborder;
extern TGID gid_innermargin;
extern TGID gid_offset;
extern TGID gid_outerborder;
extern TGID gid_rowborder;
extern TGID gid_selectedbgcolor;
extern TGID gid_singleline;
extern TGID gid_tableprovider;
extern TGID gid_virtualheight;
extern TGID gid_autooff;
extern TGID gid_bgcolor1;
extern TGID gid_bgcolor2;
extern TGID gid_blink;
extern TGID gid_blinkcount;
extern TGID gid_bordercolor1;
extern TGID gid_bordercolor2;
extern TGID gid_highlightif;
extern TGID gid_pressedoffset;
extern TGID gid_textoffset;
extern TGID gid_textoffsetx;
extern TGID gid_achievements;
extern TGID gid_arrowsfont;
extern TGID gid_drawarrow;
extern TGID gid_iconbgcolor;
extern TGID gid_iconpadding;
extern TGID gid_pageborder;
extern TGID gid_pagecount;
extern TGID gid_stats;
extern TGID gid_statsprovider;
extern TGID gid_title;
extern TGID gid_bgfile_day;
extern TGID gid_bgfile_month;
extern TGID gid_bgfile_year;
extern TGID gid_date;
extern TGID gid_fgfile_day;
extern TGID gid_fgfile_month;
extern TGID gid_fgfile_year;
extern TGID gid_maxvalue;
extern TGID gid_thumbcolor;
extern TGID gid_thumbfile;
extern TGID gid_thumbwidth;
extern TGID gid_value;
extern TGID gid_checkboxwidth;
extern TGID gid_checked;
extern TGID gid_file_checked;
extern TGID gid_highlightfile;
extern TGID gid_margin;
extern TGID gid_optionscount;
extern TGID gid_displacement_x;
extern TGID gid_displacement_y;
extern TGID gid_color1;
extern TGID gid_textmargin;
extern TGID gid_description;
extern TGID gid_icon;
extern TGID gid_onpressed;
extern TGID gid_pulse;
extern TGID gid_limit;
extern TGID gid_arrow_down;
extern TGID gid_arrow_up;
extern TGID gid_arrowleft;
extern TGID gid_arrowright;
extern TGID gid_bgcolor;
extern TGID gid_bordercolor;
extern TGID gid_color;
extern TGID gid_color2;
extern TGID gid_cycling;
extern TGID gid_file_off;
extern TGID gid_file_on;
extern TGID gid_highlight;
extern TGID gid_iconmarginx;
extern TGID gid_iconmarginy;
extern TGID gid_interactive;
extern TGID gid_onchange;
extern TGID gid_provider;
extern TGID gid_scrollarrows;
extern TGID gid_selectedcolor;
extern TGID gid_selectedindex;
extern TGID gid_selectedpage;
extern TGID gid_speed;
extern TGID gid_textoffsety;
extern TGID gid_titlebgcolor;
extern TGID gid_titlefont;
extern TGID gid_titletextcolor;
extern TGID gid_useselection;
extern TGID gid_doubleres;
extern TGID gid_RenderScale;
extern TGID gid_style;

// Count of the identifiers above.
constexpr unsigned kExtGIDCount = 118;

}  // namespace gui
}  // namespace vdl
