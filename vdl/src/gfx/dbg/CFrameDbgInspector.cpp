#include "gfx/CDbgRecords.h"
#include "gfx/CScnFrame.h"

namespace vdl {
namespace gfx {

namespace {

void* const kRootUserData = reinterpret_cast<void*>(intptr_t(-1));
// Deeper frames are left out of the tree.
const unsigned kMaxTreeDepth = 256;

}  // namespace

void CFrameDbgInspector::Init(CScnFrame* frame) {
    mFrame = frame;
    Update();
}

void CFrameDbgInspector::CloseWindow() {
    if (mWindow.IsOk()) {
        mWindow.OnCloseDelegate(krtDebugWidget::TOnClose());
        mWindow.Destroy();
        mWindow = krtDebugWidget();
    }
}

void CFrameDbgInspector::ReleaseListed() {
    while (mListed.size() > 0) {
        CScnFrame* frame = mListed[mListed.size() - 1];
        mListed.erase(mListed.end() - 1);
        frame->Release();
    }
}

void CFrameDbgInspector::Update() {
    CloseWindow();
    ReleaseListed();
    if (mFrame == nullptr) {
        return;
    }
    krtDebugWidget::TParams params;
    params.mFlags = 31;
    params.mColor = GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mWindow = krtGetDebugDesktop().CreateTreeView(mFrame->GetName(), params, 32);
    mWindow.OnCloseDelegate(krtDebugWidget::TOnClose(this, &CFrameDbgInspector::OnClose));
    krtDebugWidgetTreeView tree(mWindow);
    const uint32_t root = tree.Add(mFrame->GetName().GetText(), kRootUserData, 0);
    tree.AddButton(root, ">", krtDebugWidget::TOnClick(this, &CFrameDbgInspector::OnOpen));
    tree.AddButton(root, "+", krtDebugWidget::TOnClick(this, &CFrameDbgInspector::OnInfo));
    FillTreeView(mFrame->GetChild(), root, 0);
}

void CFrameDbgInspector::FillTreeView(CScnFrame* frame, uint32_t parent, unsigned depth) {
    if (depth >= kMaxTreeDepth) {
        return;
    }
    krtDebugWidgetTreeView tree(mWindow);
    for (; frame != nullptr; frame = frame->GetNextSibling()) {
        if (mListed.push_back(frame) == nullptr) {
            return;
        }
        frame->AddRef();
        void* userData = reinterpret_cast<void*>(uintptr_t(mListed.size() - 1));
        const uint32_t node = tree.Add(frame->GetName().GetText(), userData, parent);
        tree.AddButton(node, ">", krtDebugWidget::TOnClick(this, &CFrameDbgInspector::OnOpen));
        tree.AddButton(node, "+", krtDebugWidget::TOnClick(this, &CFrameDbgInspector::OnInfo));
        FillTreeView(frame->GetChild(), node, depth + 1);
    }
}

void CFrameDbgInspector::OnOpen(void* userData) {
    if (userData == kRootUserData) {
        if (mFrame != nullptr) {
            mFrame->CreateDbgInspector();  // rebuilds this inspector's window
        }
        return;
    }
    if (CScnFrame* frame = GetListed(uint32_t(reinterpret_cast<uintptr_t>(userData)))) {
        frame->CreateDbgInspector();
    }
}

void CFrameDbgInspector::OnInfo(void* userData) {
    if (userData == kRootUserData) {
        if (mFrame != nullptr) {
            mFrame->CreateDbgInfo();
        }
        return;
    }
    if (CScnFrame* frame = GetListed(uint32_t(reinterpret_cast<uintptr_t>(userData)))) {
        frame->CreateDbgInfo();
    }
}

void CFrameDbgInspector::OnClose(krtDebugWidget) {
    mWindow = krtDebugWidget();
    if (mFrame != nullptr) {
        mFrame->DestroyDbgInspector();  // destroys this object: nothing follows
    }
}

void CFrameDbgInspector::End() {
    mFrame = nullptr;
    ReleaseListed();
    CloseWindow();
}

}  // namespace gfx
}  // namespace vdl
