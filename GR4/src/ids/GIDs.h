// The game's identifier table: one static hash string per fixed name the game
// compares or looks up (resource keys, settings, GUI triggers and actions,
// module names, network messages, statistics). gid_X has the text "X". Until
// the shared-string manager starts each holds the empty item; afterwards the
// interned item of its text with case ignored, so texts that differ only in
// case ("Done" and "done") and texts of the engine's and the GUI's tables are
// one identifier at run time. Defined in GIDs_1.cpp to GIDs_7.cpp; each file
// constructs its constants in definition order, which decides the text a
// case pair of one file shares (the later one's).
// A constant no code names stays when its text appears anywhere else (a
// resource key, a table of the engine's, a string of the code): interned at
// start, it gives the item the spelling that logs, pictures and saved keys
// then carry, whatever spelling the later lookups bring. Such a constant is
// defined in its file only; this header declares the ones code names (add
// the declaration of another here when code comes to name it).
#pragma once

#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace GR4 {

using TGID = krt::StaticHashString<krt::CHStrMgrNS>;
using TGIDKey = krt::HashString<krt::CHStrMgrNS>;

// The identifier as the plain shared string that resource lookups and the
// settings store take.
inline const TGIDKey& Key(const TGID& id) { return id; }

// Defines gid_<text> with the text spelt as the name.
#define GR4_GID(text) TGID gid_##text(#text)

// Number of constants in the table, declared here or not.
constexpr unsigned kGameGIDCount = 1234;

extern TGID gid_accuracy;
extern TGID gid_ai;
extern TGID gid_alertness_notify_on_hit;
extern TGID gid_ally_shoot_distance;
extern TGID gid_autotarget_capsule_scale;
extern TGID gid_change_physics_radius;
extern TGID gid_crouch_footstep_volume;
extern TGID gid_font;
extern TGID gid_Game;
extern TGID gid_hand_grenade_accuracy;
extern TGID gid_hand_grenade_damage;
extern TGID gid_health;
extern TGID gid_InvitationReceived;
extern TGID gid_iso;
extern TGID gid_key;
extern TGID gid_languages;
extern TGID gid_last_level;
extern TGID gid_LoadingModule;
extern TGID gid_main_weapon_damage;
extern TGID gid_max_enemies;
extern TGID gid_max_targeting_dist_from_last_player_pos;
extern TGID gid_modifiers;
extern TGID gid_movement_stick_alpha;
extern TGID gid_number_spawned;
extern TGID gid_objective_message_time;
extern TGID gid_objective_visibility_distance;
extern TGID gid_player_back_damage_factor;
extern TGID gid_player_crouch_speed;
extern TGID gid_player_speed;
extern TGID gid_player_ticks_before_recovery;
extern TGID gid_player_ticks_per_recovery;
extern TGID gid_player_ticks_per_recovery_increment;
extern TGID gid_show_blood_percent;
extern TGID gid_spawn_points;
extern TGID gid_SplashScreen;
extern TGID gid_target_impact_time;
extern TGID gid_TouchDetection;
extern TGID gid_translations;
extern TGID gid_turning_scale;
extern TGID gid_vehicle_health;
extern TGID gid_weapon_inertia;
extern TGID gid_checkpoint_level;
extern TGID gid_checkpoint_sublevel;
extern TGID gid_Childs;
extern TGID gid_current_level_index;
extern TGID gid_Default;
extern TGID gid_head;
extern TGID gid_levels;
extern TGID gid_levels_multi;
extern TGID gid_levels_single;
extern TGID gid_LOD;
extern TGID gid_multiplayer_levels;
extern TGID gid_ChatterFX_Reloading;
extern TGID gid_do_not_move;
extern TGID gid_empty_weapon;
extern TGID gid_default;
extern TGID gid_Head;
extern TGID gid_next;
extern TGID gid_camera_damage_feedback;
extern TGID gid_camera_follows_vehicle;
extern TGID gid_childs;
extern TGID gid_ALL;
extern TGID gid_ANY;
extern TGID gid_area_name;
extern TGID gid_NONE;
extern TGID gid_2D;
extern TGID gid_3D;
extern TGID gid_game_params;
extern TGID gid_stat_sp_shoots;
extern TGID gid_done;
extern TGID gid_MsgId_PlayerNotReady;
extern TGID gid_MsgId_PlayerReady;
extern TGID gid_DoLogin;
extern TGID gid_DoLogout;
extern TGID gid_Done;
extern TGID gid_Next;
extern TGID gid_testing_vexor;
extern TGID gid_all;
extern TGID gid_ally;
extern TGID gid_checkpoint;
extern TGID gid_color;
extern TGID gid_cover_position_prob;
extern TGID gid_current_level;
extern TGID gid_current_sublevel;
extern TGID gid_difficulty;
extern TGID gid_god_mode;
extern TGID gid_max_level_completed;
extern TGID gid_max_level_played;
extern TGID gid_msg;
extern TGID gid_targetOffset;
extern TGID gid_timeToLive;
extern TGID gid_Skippable;
extern TGID gid_none;
extern TGID gid_Scene;
extern TGID gid_scene;
extern TGID gid_type;
extern TGID gid_value;
extern TGID gid_any;
extern TGID gid_arrowmargin;
extern TGID gid_Color;
extern TGID gid_game;
extern TGID gid_lod;
extern TGID gid_RenderScale;
extern TGID gid_targetoffset;
extern TGID gid_timetolive;
extern TGID gid_skippable;
extern TGID gid_shear;
extern TGID gid_style;
extern TGID gid_z;

}  // namespace GR4
}  // namespace vdl
