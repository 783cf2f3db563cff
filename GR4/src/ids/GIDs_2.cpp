// Game identifiers, part 2 of 7: 55 constants, constructed in this order.
#include "ids/GIDs.h"

namespace vdl {
namespace GR4 {

GR4_GID(finish);
GR4_GID(finished);
GR4_GID(hit);
GR4_GID(params);
GR4_GID(relax);
GR4_GID(search);
GR4_GID(shooting);
GR4_GID(states);
GR4_GID(targeting);
GR4_GID(after);
GR4_GID(always);
// Reserved words work as arguments because the macro only pastes and quotes them: this line
// defines gid_and with the text "and", and default, else, if and not go the same way.
GR4_GID(and);
GR4_GID(at);
GR4_GID(before);
GR4_GID(blend);
GR4_GID(characters);
GR4_GID(default);
GR4_GID(each);
GR4_GID(else);
GR4_GID(enter);
GR4_GID(frames);
// Case is ignored when texts are interned, so this constant and gid_head compare equal at run
// time. The two can't be used to tell different things apart.
GR4_GID(Head);
GR4_GID(if);
GR4_GID(in);
GR4_GID(ipad);
GR4_GID(leave);
GR4_GID(MainWeapon);
GR4_GID(marks);
GR4_GID(next);
GR4_GID(not);
GR4_GID(out);
GR4_GID(override);
GR4_GID(partial);
GR4_GID(physics);
GR4_GID(PreviousWeapon);
GR4_GID(restart);
GR4_GID(setanimation);
GR4_GID(setcameraoffset);
GR4_GID(setfov);
GR4_GID(setthirdperson);
GR4_GID(setweapon);
GR4_GID(SpecialWeapon);
GR4_GID(stop);
GR4_GID(team);
GR4_GID(walk);
GR4_GID(weaponFOV_aim);
GR4_GID(weaponFOV_idle);
GR4_GID(air_strike);
GR4_GID(allowwithoutammo);
GR4_GID(area);
GR4_GID(assault);
GR4_GID(autoreload);
GR4_GID(autotarget);
GR4_GID(bottom);
GR4_GID(brannock);

}  // namespace GR4
}  // namespace vdl
