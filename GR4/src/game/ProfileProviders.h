// The profile screens' provider over the player profile's singleton: the
// grid of players met with their character icons (list "players_history"),
// whose selection the community screens read. The profile provider makes,
// registers and deletes it. Main thread only.
#pragma once

#include <cstdint>

#include "VdlExt/gui/IListProvider.h"

namespace vdl {
namespace GR4 {

class CPlayerHistoryList : public gui::IListProvider {
public:
    uint32_t GetCount() override;
    int32_t GetTimeStamp() override { return 0; }
    const char* GetText(uint32_t row) override;
    // The player's character icon from the player icon list; none without one.
    resFileId GetIcon(uint32_t row) override;
    // The selected players' user ids become the profile's selection.
    void OnIconGridViewSelectionChange(const dtl::svector<bool>& selection) override;
};

}  // namespace GR4
}  // namespace vdl
