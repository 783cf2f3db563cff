// Game identifiers, part 4 of 7: 52 constants, constructed in this order.
#include "ids/GIDs.h"

namespace vdl {
namespace GR4 {

GR4_GID(bullets);
GR4_GID(collisions);
GR4_GID(completed);
GR4_GID(condition);
GR4_GID(control);
GR4_GID(controls);
GR4_GID(deathzones);
GR4_GID(distinct);
GR4_GID(enable);
GR4_GID(enabled);
GR4_GID(equal);
GR4_GID(factor);
GR4_GID(follow);
GR4_GID(force);
GR4_GID(greater);
GR4_GID(hideentities);
GR4_GID(icons);
GR4_GID(index);
GR4_GID(inside);
GR4_GID(less);
GR4_GID(message);
GR4_GID(msgbox);
GR4_GID(names);
GR4_GID(NONE);
GR4_GID(setting);
GR4_GID(shots);
GR4_GID(showscene);
GR4_GID(spawns);
GR4_GID(state);
GR4_GID(subtitles);
GR4_GID(title);
GR4_GID(visible);
GR4_GID(wait);
GR4_GID(zoom);
// No C++ name can start with a digit, but pasted after gid_ the argument gives the valid name
// gid_3D, while the text stays "3D".
GR4_GID(3D);
GR4_GID(achievement);
GR4_GID(achievements);
GR4_GID(DeathMatch);
GR4_GID(dogtags);
GR4_GID(fire);
GR4_GID(game_params);
GR4_GID(gameover);
GR4_GID(hand_grenade);
GR4_GID(lookat);
GR4_GID(move);
GR4_GID(music);
GR4_GID(PlayerProfile);
GR4_GID(Respawn);
GR4_GID(stat_sp_shoots);
GR4_GID(bluetooth);
GR4_GID(ConnectivityLost);
// Shares its item with gid_Done in GIDs_5.cpp. C++ fixes no construction order between source
// files, so the place of this line doesn't settle which spelling the pair gets; compare the
// identifiers, not their GetText.
GR4_GID(done);

}  // namespace GR4
}  // namespace vdl
