// Game identifiers, part 5 of 7: 65 constants, constructed in this order.
#include "ids/GIDs.h"

namespace vdl {
namespace GR4 {

GR4_GID(scoreboard);
GR4_GID(CreateLocalGame_error);
GR4_GID(Done);
GR4_GID(Friend);
GR4_GID(JoinLocalGame_error);
// GIDs.h declares no gid_LoginEmail, but the login form's settings key has this text, and the
// constant gives that key its spelling. Without the line the table would also fall one short of
// kGameGIDCount.
GR4_GID(LoginEmail);
GR4_GID(LoginPassword);
GR4_GID(Next);
GR4_GID(PlayerLost);
GR4_GID(StartGame);
GR4_GID(StartGameReady);
GR4_GID(testing_vexor);
GR4_GID(TOS);
GR4_GID(actions);
GR4_GID(aim);
GR4_GID(alertness);
GR4_GID(all);
GR4_GID(ally);
GR4_GID(ambient);
GR4_GID(animation);
GR4_GID(animations);
GR4_GID(behaviour);
GR4_GID(camera);
GR4_GID(cancel);
GR4_GID(center);
GR4_GID(checkpoint);
// Interned as the same item as gid_Color and the engine's vdl::gal::gid_Color, so a match on one
// is a match on all three.
GR4_GID(color);
GR4_GID(conditions);
GR4_GID(cover_position_prob);
GR4_GID(crouch);
GR4_GID(current_level);
GR4_GID(current_sublevel);
GR4_GID(cutscene);
GR4_GID(cutscenes);
GR4_GID(death);
GR4_GID(delay);
GR4_GID(density);
GR4_GID(difficulty);
GR4_GID(distance);
GR4_GID(document);
GR4_GID(dogtag);
GR4_GID(end);
GR4_GID(entities);
GR4_GID(entity);
GR4_GID(error_message);
// An identifier whose text is "false", not a truth value.
GR4_GID(false);
GR4_GID(file);
GR4_GID(fog);
GR4_GID(frame);
GR4_GID(general);
GR4_GID(god_mode);
GR4_GID(height);
GR4_GID(host);
GR4_GID(icon);
GR4_GID(idle);
GR4_GID(knife);
GR4_GID(life);
GR4_GID(links);
GR4_GID(loop);
GR4_GID(material);
GR4_GID(max_level_completed);
GR4_GID(max_level_played);
GR4_GID(mesh);
GR4_GID(meshposition);
GR4_GID(mode);

}  // namespace GR4
}  // namespace vdl
