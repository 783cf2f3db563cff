// The GUI library's identifier table: one static hash string per word the
// library compares (resource keys, property and type names, keywords).
// gid_X has the text "X". Until the shared-string manager starts each holds
// the empty item; afterwards the interned item of its text (case ignored).
#pragma once

#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace gui {

using TGID = krt::StaticHashString<krt::CHStrMgrNS>;

// The identifier as the plain shared string that resource lookups take.
inline const krt::HashString<krt::CHStrMgrNS>& Key(const TGID& id) { return id; }

extern TGID gid_language;
extern TGID gid_oneof;
extern TGID gid_keys;
extern TGID gid_languagecount;
extern TGID gid_offsets;
extern TGID gid_resetclock;
extern TGID gid_glyphs;
extern TGID gid_metrics;
extern TGID gid_data;
extern TGID gid_count;
extern TGID gid_codes;
extern TGID gid_offsetsx;
extern TGID gid_offsetsy;
extern TGID gid_widths;
extern TGID gid_heights;
extern TGID gid_advances;
extern TGID gid_dataoffsets;
extern TGID gid_kerning;
extern TGID gid_sizeX;
extern TGID gid_sizeY;
extern TGID gid_format;
extern TGID gid_mips;
extern TGID gid_height;
extern TGID gid_ascender;
extern TGID gid_descender;
extern TGID gid_icons;
extern TGID gid_sizes;
extern TGID gid_metafont;
extern TGID gid_file;
extern TGID gid_codepage;
extern TGID gid_RLE565;
extern TGID gid_R4G4B4A4;
extern TGID gid_LUT8;
extern TGID gid_R8G8B8A8;
extern TGID gid_left;
extern TGID gid_right;
extern TGID gid_top;
extern TGID gid_bottom;
extern TGID gid_hard;
extern TGID gid_soft;
extern TGID gid_type;
extern TGID gid_border;
extern TGID gid_translate;
extern TGID gid_true;
extern TGID gid_false;
extern TGID gid_navigation;
extern TGID gid_name;
extern TGID gid_x;
extern TGID gid_y;
extern TGID gid_focusable;
extern TGID gid_focused;
extern TGID gid_omnifocus;
extern TGID gid_width;
extern TGID gid_vspring;
extern TGID gid_hspring;
extern TGID gid_control;
extern TGID gid_bezier;
extern TGID gid_linear;
extern TGID gid_animation;
extern TGID gid_datasources;
extern TGID gid_offscreen;
extern TGID gid_background;
extern TGID gid_alpha;
extern TGID gid_center_hotspot;
extern TGID gid_Actions;
extern TGID gid_Modules;
extern TGID gid_ui;
extern TGID gid_clock;
extern TGID gid_ANYKEY;
extern TGID gid_LSK;
extern TGID gid_RSK;
extern TGID gid_ESC;
extern TGID gid_LEFT;
extern TGID gid_RIGHT;
extern TGID gid_OK;
extern TGID gid_SKIP;
extern TGID gid_option;
extern TGID gid_options;
extern TGID gid_VirtualUIs;
extern TGID gid_attract;
extern TGID gid_AutoResetOptions;
extern TGID gid_MainMenuImpl;
extern TGID gid_attract_play_times;
extern TGID gid_screen;
extern TGID gid_popup;
extern TGID gid_mode;
extern TGID gid_previous_state;
extern TGID gid_picture;
extern TGID gid_label;
extern TGID gid_labelmenu;
extern TGID gid_picturemenu;
extern TGID gid_dock;
extern TGID gid_button;
extern TGID gid_entrybox;
extern TGID gid_alphablend;
extern TGID gid_color_r;
extern TGID gid_color_g;
extern TGID gid_color_b;
extern TGID gid_scale;
extern TGID gid_subrect_x;
extern TGID gid_subrect_y;
extern TGID gid_subrect_width;
extern TGID gid_subrect_height;
extern TGID gid_file_x2;
extern TGID gid_onclick;
extern TGID gid_text;
extern TGID gid_align;
extern TGID gid_center;
extern TGID gid_effect;
extern TGID gid_none;
extern TGID gid_shadow;
extern TGID gid_strong;
extern TGID gid_stroke;
extern TGID gid_bigstroke;
extern TGID gid_textcolor;
extern TGID gid_strokecolor;
extern TGID gid_font;
extern TGID gid_scroll;
extern TGID gid_valign;
extern TGID gid_middle;
extern TGID gid_alpha_multiplier;
extern TGID gid_overlay;
extern TGID gid_uppercase;
extern TGID gid_selectedoption;
extern TGID gid_onselect;
extern TGID gid_horizontal;
extern TGID gid_separation;
extern TGID gid_selectedtextcolor;
extern TGID gid_backgroundimage;
extern TGID gid_selectedbackgroundimage;
extern TGID gid_scale_background;
extern TGID gid_items;
extern TGID gid_wraparround;
extern TGID gid_bigsize;
extern TGID gid_smallsize;
extern TGID gid_code_version;
extern TGID gid_action;
extern TGID gid_email;
extern TGID gid_password;
extern TGID gid_default;
extern TGID gid_first_number;
extern TGID gid_last_number;
extern TGID gid_repeat;
extern TGID gid_prefix;
extern TGID gid_images;

// Count of the identifiers above.
constexpr unsigned kGIDCount = 145;

}  // namespace gui
}  // namespace vdl
