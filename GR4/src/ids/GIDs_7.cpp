// Game identifiers, part 7 of 7: 40 constants, constructed in this order.
#include "ids/GIDs.h"

namespace vdl {
namespace GR4 {

GR4_GID(shear);
GR4_GID(show);
GR4_GID(showlabels);
GR4_GID(sndfile);
GR4_GID(Spring);
GR4_GID(stats);
GR4_GID(StatsMusic);
GR4_GID(statsprovider);
GR4_GID(stretch);
// The GUI table has this text too, and GIDsTest expects 92 such texts to agree letter for letter.
// Spelt "Style", it would still be the same item, but the exact matches would drop to 91.
GR4_GID(style);
GR4_GID(tableprovider);
GR4_GID(terms);
GR4_GID(text);
GR4_GID(textmargin);
GR4_GID(textoffset);
GR4_GID(textoffsetx);
GR4_GID(textoffsety);
GR4_GID(textonly);
GR4_GID(thickness);
GR4_GID(thumbcolor);
GR4_GID(thumbfile);
GR4_GID(thumbwidth);
GR4_GID(titlebgcolor);
GR4_GID(titlefont);
GR4_GID(titletextcolor);
GR4_GID(to);
GR4_GID(topborder);
GR4_GID(transition);
GR4_GID(turn);
GR4_GID(twist);
GR4_GID(u);
GR4_GID(useselection);
GR4_GID(v);
GR4_GID(Vexor);
GR4_GID(virtualheight);
GR4_GID(visual);
GR4_GID(weapon2);
GR4_GID(x);
GR4_GID(y);
// The walk from here back to gid_shear must count 40. A constant added between them takes that to
// 41 and kGameGIDCount from 1234 to 1235.
GR4_GID(z);

}  // namespace GR4
}  // namespace vdl
