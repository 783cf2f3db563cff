// Shows the numeric entries (int, unsigned int, float, double) of a property
// table live, one row per entry, structured into separators and collapsible
// groups by the table's sequence tags. Once per update the time source gives
// the time stamp of new samples. Rows keep addresses of the values: the table
// must neither gain nor lose entries while the monitor lives.
#pragma once

#include "dtl/delegate.h"
#include "dtl/svector.h"
#include "krt/dbg/dsk/CStatVarCtrl.h"

namespace vdl {
class CPropTable;
namespace krt {
namespace dbg {
namespace dsk {

class CStatsMonitorCtrl : public CVerticalLayoutCtrl {
public:
    using TTimeSource = dtl::delegate<double(CPropTable&)>;

    // With ownsTable the monitor releases the handle and frees it
    // (krt::mem::Free) when destroyed.
    CStatsMonitorCtrl(double timeStamp, CPropTable* table, const TTimeSource& timeSource, bool ownsTable);
    ~CStatsMonitorCtrl() override;

    bool Update(double elapsed) override;
    void BeginVarGroup(const char* name);
    void EndVarGroup(const char* name);
    // Takes ownership of the row or group.
    void AddVar(IStatBase* stat);
    void AddSeparator(const char* text);

    CPropTable* GetPropTable() const { return mTable; }
    double GetTimeStamp() const { return mTimeStamp; }

private:
    void Place(ICtrl* ctrl);

    double mTimeStamp;
    CPropTable* mTable;
    bool mOwnsTable;
    TTimeSource mTimeSource;
    dtl::svector<CStatVarGroupCtrl*> mOpenGroups;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
