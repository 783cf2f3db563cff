// The debug orders the driver's input script gives the level's entities:
// hold one, walk it to a point, set its life, arm it with a weapon of the
// level's table, fire its weapon at another entity, hold its body on one
// sample of a clip at a place; and for the developer the free camera and the
// logic map's drawing. An entity under orders logs reaching its point and the
// tick its physics goes; a player under orders still dies. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {

class CFreeCamera;
class CLevelCameras;
class ISceneLevel;

class CLevelOrders {
public:
    // `level`: whose entities, weapons table and clock the orders use;
    // `cameras`: the level's, whose active camera the free camera becomes
    // and gives back. Both outlive this.
    CLevelOrders(ISceneLevel& level, CLevelCameras& cameras);
    ~CLevelOrders();
    CLevelOrders(const CLevelOrders&) = delete;
    CLevelOrders& operator=(const CLevelOrders&) = delete;

    // `words` = NAME then one of
    //   hold             its controller posts nothing from now on
    //   goto X Y         it walks to the point (and holds)
    //   life L           its life is set to L
    //   weapon NAME      the weapons table's NAME, loaded, replaces the
    //                    weapon in its hand (or fills the first primary slot)
    //                    and is selected
    //   fire TARGET      one shot of its current weapon at the target's aim
    //                    point, as the entity's own shot (damage, kills and
    //                    statistics follow), spending a bullet
    //   pose CLIP SAMPLE X Y HEADING
    //   camera free|game
    //   logicmap 0|1|2
    // False with the reason in `error` for an unknown entity or order.
    bool Run(const std::vector<std::string>& words, std::string& error);
    // The free camera goes; the caller has taken the active camera back.
    void End();

private:
    ISceneLevel& mLevel;
    CLevelCameras& mCameras;
    // The developer's free camera of "camera free", until the level ends.
    std::unique_ptr<CFreeCamera> mFreeCamera;
};

}  // namespace GR4
}  // namespace vdl
