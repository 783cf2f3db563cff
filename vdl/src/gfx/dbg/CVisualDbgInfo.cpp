#include "gfx/CDbgRecords.h"
#include "gfx/CVisual.h"

namespace vdl {
namespace gfx {

CVisualDbgInfo::CVisualDbgInfo(const krt::HashString<krt::CHStrMgrNS>& name, CVisual* visual)
    : mVisual(visual), mName(name) {}

CVisualDbgInfo::~CVisualDbgInfo() { DestroyTweakPanel(); }

void CVisualDbgInfo::Show() {
    if (mVisual == nullptr || mPanel.IsOk()) {
        return;
    }
    ExportTweaks(mTable);
    krtDebugWidget::TParams params;
    params.mFlags = 31;
    params.mColor = GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mPanel = krtGetDebugDesktop().CreateTweakPanel(mName, params, &mTable,
                                                   krtDebugDesktop::TOnTweak(this, &CVisualDbgInfo::SyncTweaks), false);
    mPanel.OnCloseDelegate(krtDebugWidget::TOnClose(this, &CVisualDbgInfo::OnClose));
}

bool CVisualDbgInfo::ExportTweaks(CPropTable& table) {
    if (mVisual != nullptr) {
        mVisual->ExportDbgInfo(table);
    }
    return true;
}

bool CVisualDbgInfo::SyncTweaks(CPropTable& table) {
    if (mVisual != nullptr) {
        mVisual->SyncDbgInfo(table);
    }
    return true;
}

void CVisualDbgInfo::OnClose(krtDebugWidget) { mPanel = krtDebugWidget(); }

void CVisualDbgInfo::DestroyTweakPanel() {
    if (!mPanel.IsOk()) {
        return;
    }
    mPanel.OnCloseDelegate(krtDebugWidget::TOnClose());
    mPanel.Destroy();
    mPanel = krtDebugWidget();
}

}  // namespace gfx
}  // namespace vdl
