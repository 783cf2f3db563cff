// Checks that an owner of registered tables takes out only its own entries:
// a stand-in registered first under each name stays, and once the stand-in
// is gone too nothing of the owner is left under the name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VdlExt/gui/CTableView.h"
#include "VdlExt/gui/ITableProvider.h"

namespace tabletest {

class StandInTable : public vdl::gui::ITableProvider {
public:
    uint32_t GetColumnCount() override { return 1; }
    uint32_t GetRowCount() override { return 0; }
    int32_t GetTimeStamp() override { return 0; }
};

// `start` makes the owner (registering its tables), `stop` ends or destroys
// it; every name of `names` gets a stand-in registered before `start`, after
// whatever the name held already, which is left as it was.
template <typename Start, typename Stop>
void ExpectOwnEntriesOnlyLeave(const std::vector<std::string>& names, Start start, Stop stop) {
    using vdl::gui::CTableView;
    std::vector<StandInTable> standIns(names.size());
    std::vector<vdl::gui::ITableProvider*> before(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const CTableView::TName name(names[i].c_str());
        before[i] = CTableView::FindProvider(name);
        CTableView::RegisterProvider(name, &standIns[i]);
    }
    start();
    stop();
    for (size_t i = 0; i < names.size(); ++i) {
        const CTableView::TName name(names[i].c_str());
        vdl::gui::ITableProvider* first = before[i] != nullptr ? before[i] : &standIns[i];
        EXPECT_EQ(CTableView::FindProvider(name), first) << names[i] << ": the other owners' entries stay";
        EXPECT_TRUE(CTableView::UnregisterProvider(name, &standIns[i])) << names[i];
        EXPECT_EQ(CTableView::FindProvider(name), before[i]) << names[i] << ": the owner left an entry behind";
        if (before[i] != nullptr) {
            // Behind the first entry: the owner's own must be gone as well.
            CTableView::UnregisterProvider(name, before[i]);
            EXPECT_EQ(CTableView::FindProvider(name), nullptr) << names[i] << ": the owner left an entry behind";
            CTableView::RegisterProvider(name, before[i]);
        }
    }
}

}  // namespace tabletest
