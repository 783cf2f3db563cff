// The root view controller: decides on interface rotation. On a tablet the
// platform turns the views; on a phone the picture is turned by the display's
// vertical flip instead.
#pragma once

namespace vdl {
namespace sal {
namespace app {
namespace iPhone {

class ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(int orientation);

    // The orientation the platform turned the views to (it does so only when
    // the question above says yes); launch leaves landscape right.
    int interfaceOrientation = 3;
};

}  // namespace iPhone
}  // namespace app
}  // namespace sal
}  // namespace vdl
