// Game identifiers, part 3 of 7: 48 constants, constructed in this order.
#include "ids/GIDs.h"

namespace vdl {
namespace GR4 {

GR4_GID(cannon);
GR4_GID(childs);
GR4_GID(class);
GR4_GID(corvin);
GR4_GID(count);
GR4_GID(damage);
GR4_GID(dispersion);
GR4_GID(Docked);
GR4_GID(effect);
GR4_GID(firstperson);
GR4_GID(FOV_aim);
GR4_GID(FOV_idle);
GR4_GID(global);
GR4_GID(gravity);
GR4_GID(grenade);
GR4_GID(Helpers);
GR4_GID(high);
GR4_GID(include);
GR4_GID(left);
GR4_GID(locked);
GR4_GID(low);
// The macro pastes and quotes its argument unexpanded, so a header that defines a macro called max
// changes neither the constant's name nor its text.
GR4_GID(max);
GR4_GID(medium);
GR4_GID(multiplayer);
GR4_GID(pistol);
GR4_GID(primary_turret);
GR4_GID(projectile);
GR4_GID(random);
GR4_GID(right);
GR4_GID(rocket);
GR4_GID(shield);
GR4_GID(shotgun);
GR4_GID(sniper);
GR4_GID(sounds);
GR4_GID(static);
GR4_GID(thirdperson);
GR4_GID(time_out);
GR4_GID(timer);
GR4_GID(top);
GR4_GID(trace);
GR4_GID(UnDocked);
GR4_GID(vibrate);
GR4_GID(volume);
GR4_GID(weapons);
GR4_GID(active);
GR4_GID(ALL);
GR4_GID(alpha);
// GIDsTest starts its walk of this file here and follows GetNext back to the first constant. One
// added below this line stays out of that walk until kFiles names it as the last.
GR4_GID(ANY);

}  // namespace GR4
}  // namespace vdl
