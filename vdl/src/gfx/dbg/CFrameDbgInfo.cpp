#include "gfx/CAnimLayer.h"
#include "gfx/CDbgRecords.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnAnim.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnFrame.h"
#include "gfx/CScnGrp.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "gfx/gfxScnFrame.h"
#include "krt/io/CFileId.h"
#include "krt/utils/OpenFileDlg.h"

#include "DbgTableEntries.h"

namespace vdl {
namespace gfx {

namespace {

using TQuat = numeric::TQuaternion<float>;

const uint32_t kObjectFlagBits[4] = {CScnFrame::kVisible, CScnFrame::kShadowCaster, CScnFrame::kShadowReceiver,
                                     CScnFrame::kCullable};
const char* const kObjectFlagNames[4] = {"Visible", "Shadow caster", "Shadow receiver", "Cullable"};
// Scene-frame kinds mask of SetFlagsRec: objects only.
const uint32_t kObjectsOnly = 1u << CScnFrame::eObject;

// World position and rotation of the frame's node; the node's scale.
void FrameTransform(const CScnFrame* frame, GVec3<float>& position, TQuat& rotation, GVec3<float>& scale) {
    const CHierarchyNode* node = frame->GetNode();
    if (node == nullptr) {
        position = GVec3<float>();
        rotation = TQuat(0.0f, 0.0f, 0.0f, 1.0f);
        scale = GVec3<float>(1.0f, 1.0f, 1.0f);
        return;
    }
    const CHierarchyNode* parent = node->GetParent();
    if (parent != nullptr) {
        position = parent->GetGlobal().TransformPoint(node->mLocalPos);
        rotation = parent->GetGlobalRot() * node->mLocalRot;
    } else {
        position = node->mLocalPos;
        rotation = node->mLocalRot;
    }
    scale = node->mScale;
}

}  // namespace

CFrameDbgInfo::CFrameDbgInfo() {
    for (int& entry : mEntries) {
        entry = -1;
    }
}

CFrameDbgInfo::~CFrameDbgInfo() {
    End();
    ReleaseVisuals();
}

uintptr_t CFrameDbgInfo::KeyOf(const TName& name) {
    const auto* item = name.GetItem();
    return item != nullptr ? uintptr_t(item->mExactCRC) + uintptr_t(item->mLength) : 0u;
}

void CFrameDbgInfo::Init(CScnFrame* frame) {
    End();
    mFrame = frame;
    if (mFrame == nullptr) {
        return;
    }
    ExportTweaks(mTable);
    OpenPanel();
}

void CFrameDbgInfo::OpenPanel() {
    krtDebugWidget::TParams params;
    params.mFlags = 31;
    params.mColor = GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mPanel = krtGetDebugDesktop().CreateTweakPanel(mFrame->GetName(), params, &mTable,
                                                   krtDebugDesktop::TOnTweak(this, &CFrameDbgInfo::SyncTweaks), false);
    if (mFrame->AsObj() != nullptr) {
        mPanel.AddFootButton("Show Visuals", krtDebugWidget::TOnClick(this, &CFrameDbgInfo::OnShowVisuals), nullptr);
    }
    mPanel.OnCloseDelegate(krtDebugWidget::TOnClose(this, &CFrameDbgInfo::OnClose));
    if (CanPlayAnimation()) {
        mPanel.AddFootButton("SetAnimation", krtDebugWidget::TOnClick(this, &CFrameDbgInfo::OnSetAnimation), nullptr);
    }
    for (const TButton& button : mButtons) {
        mPanel.AddFootButton(button.mName.GetText(), krtDebugWidget::TOnClick(this, &CFrameDbgInfo::OnCustomButton),
                             reinterpret_cast<void*>(button.mKey));
    }
}

void CFrameDbgInfo::End() {
    mFrame = nullptr;
    DestroyTweakPanel();
    for (int& entry : mEntries) {
        entry = -1;
    }
    while (mButtons.size() > 0) {
        mButtons.erase(mButtons.end() - 1);
    }
}

bool CFrameDbgInfo::ExportTweaks(CPropTable& table) {
    using krt::TSequenceTag;
    SetTableTag(table, "BeginHierarchyAnim", TSequenceTag::eBegin, "<Hierarchy Animation>");
    if (CAnimDbgInfo* hierarchy = GetHierarchyAnim(false)) {
        hierarchy->ExportAnimation(table);
    }
    SetTableTag(table, "EndHierarchyAnim", TSequenceTag::eEnd, "<Hierarchy Animation>");
    SetTableTag(table, "BeginPropAnim", TSequenceTag::eBegin, "<Property Animation>");
    if (CAnimDbgInfo* property = GetPropAnim()) {
        property->ExportAnimation(table);
    }
    SetTableTag(table, "EndPropAnim", TSequenceTag::eEnd, "<Property Animation>");
    if (mFrame != nullptr) {
        ExportFrame(mFrame, table);
        if (CScnObj* object = mFrame->AsObj()) {
            ExportObject(object, table);
        }
    }
    return true;
}

void CFrameDbgInfo::ExportFrame(CScnFrame* frame, CPropTable& table) {
    GVec3<float> position, scale;
    TQuat rotation;
    FrameTransform(frame, position, rotation, scale);
    SetTableTag(table, "BeginFrame", krt::TSequenceTag::eBegin, "<Frame>");
    mEntries[SLOT_POSITION] = SetTableEntry(table, "Position", position);
    mEntries[SLOT_ROTATION] = SetTableEntry(table, "Rotation", rotation);
    mEntries[SLOT_SCALE] = SetTableEntry(table, "Scale", scale);
    mEntries[SLOT_ANIMABLE] = SetTableEntry(table, "Animable", frame->GetAnimable());
    SetTableTag(table, "EndFrame", krt::TSequenceTag::eEnd, "<Frame>");
}

void CFrameDbgInfo::ExportObject(CScnObj* object, CPropTable& table) {
    const uint32_t flags = object->GetFlags();
    SetTableTag(table, "BeginObj", krt::TSequenceTag::eBegin, "<Object>");
    for (int i = 0; i < 4; ++i) {
        mEntries[SLOT_VISIBLE + i] = SetTableEntry(table, kObjectFlagNames[i], (flags & kObjectFlagBits[i]) != 0);
    }
    mEntries[SLOT_LAYER] = SetTableEntry(table, "Layer", unsigned(flags >> 28));
    SetTableTag(table, "EndObj", krt::TSequenceTag::eEnd, "<Object>");
}

bool CFrameDbgInfo::SyncTweaks(CPropTable& table) {
    if (mFrame == nullptr) {
        return true;
    }
    if (CAnimDbgInfo* hierarchy = GetHierarchyAnim(false)) {
        hierarchy->SyncAnimation(table);
    }
    SyncFrame(mFrame, table);
    if (CScnObj* object = mFrame->AsObj()) {
        SyncObject(object, table);
    }
    return true;
}

void CFrameDbgInfo::SyncFrame(CScnFrame* frame, CPropTable& table) {
    GVec3<float> position, scale;
    TQuat rotation;
    FrameTransform(frame, position, rotation, scale);
    table.SetValue(uint32_t(mEntries[SLOT_POSITION]), position);
    table.SetValue(uint32_t(mEntries[SLOT_ROTATION]), rotation);
    table.SetValue(uint32_t(mEntries[SLOT_SCALE]), scale);
    table.SetValue(uint32_t(mEntries[SLOT_ANIMABLE]), frame->GetAnimable());
}

void CFrameDbgInfo::SyncObject(CScnObj* object, CPropTable& table) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t index = uint32_t(mEntries[SLOT_VISIBLE + i]);
        if (index < table.GetSize() && table.IsModified(index)) {
            const bool value = table.GetValue<bool>(index);
            object->SetFlagsRec(kObjectFlagBits[i], value ? kObjectFlagBits[i] : 0u, kObjectsOnly);
        } else {
            table.SetValue(index, (object->GetFlags() & kObjectFlagBits[i]) != 0);
        }
        table.SetModified(index, false);
    }
    const uint32_t layer = uint32_t(mEntries[SLOT_LAYER]);
    if (layer < table.GetSize() && table.IsModified(layer)) {
        const unsigned value = table.GetValue<unsigned>(layer);
        object->SetFlagsRec(CScnFrame::kLayerMask, (value & 0xFu) << 28, kObjectsOnly);
    }
    table.SetValue(layer, unsigned(object->GetFlags() >> 28));
    table.SetModified(layer, false);
}

bool CFrameDbgInfo::CanPlayAnimation() const {
    return mFrame != nullptr && (mFrame->GetType() == CScnFrame::eObject || mFrame->GetType() == CScnFrame::eCamera ||
                                 mFrame->GetType() == CScnFrame::eGroup);
}

CScnAnim* CFrameDbgInfo::HierarchyAnim(bool create) const {
    if (mFrame == nullptr) {
        return nullptr;
    }
    switch (mFrame->GetType()) {
        case CScnFrame::eCamera:
            return static_cast<CScnCam*>(mFrame)->CreateHierarchyAnim();
        case CScnFrame::eGroup:
            return mFrame->AsGrp()->CreateHierarchyAnim();
        case CScnFrame::eObject: {
            CScnObj* object = mFrame->AsObj();
            CAnimLayerList* list = object->CreateDefaultController(object->GetController() == nullptr || create);
            return list != nullptr ? list->GetBaseAnim() : nullptr;
        }
        default:
            return nullptr;
    }
}

CAnimDbgInfo* CFrameDbgInfo::GetHierarchyAnim(bool create) {
    CScnAnim* anim = HierarchyAnim(create);
    return anim != nullptr ? anim->CreateDbgInfo() : nullptr;
}

CAnimDbgInfo* CFrameDbgInfo::GetPropAnim() {
    if (mFrame == nullptr) {
        return nullptr;
    }
    CScnAnim* anim = nullptr;
    switch (mFrame->GetType()) {
        case CScnFrame::eObject:
            anim = mFrame->AsObj()->CreatePropAnim();
            break;
        case CScnFrame::eCamera:
            anim = static_cast<CScnCam*>(mFrame)->CreatePropAnim();
            break;
        case CScnFrame::eGroup:
            anim = mFrame->AsGrp()->CreatePropAnim();
            break;
        default:
            break;
    }
    return anim != nullptr ? anim->CreateDbgInfo() : nullptr;
}

uint32_t CFrameDbgInfo::FindCustomButton(uintptr_t key) const {
    for (uint32_t i = 0; i < mButtons.size(); ++i) {
        if (mButtons[i].mKey == key) {
            return i;
        }
    }
    return mButtons.size();
}

void CFrameDbgInfo::AddButton(const TName& name, const TAction& action) {
    if (mFrame == nullptr) {
        return;
    }
    const uintptr_t key = KeyOf(name);
    const uint32_t found = FindCustomButton(key);
    if (found < mButtons.size()) {
        mButtons[found].mAction = action;
        return;
    }
    TButton button;
    button.mKey = key;
    button.mName = name;
    button.mAction = action;
    if (mButtons.push_back(button) == nullptr) {
        return;
    }
    mPanel.AddFootButton(name.GetText(), krtDebugWidget::TOnClick(this, &CFrameDbgInfo::OnCustomButton),
                         reinterpret_cast<void*>(key));
}

void CFrameDbgInfo::RemoveButton(const TAction& action) {
    if (mFrame == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < mButtons.size(); ++i) {
        if (mButtons[i].mAction == action) {
            mButtons.erase(mButtons.begin() + i);
            return;
        }
    }
}

void CFrameDbgInfo::RemoveButtonByName(const TName& name) {
    if (mFrame == nullptr) {
        return;
    }
    const uint32_t found = FindCustomButton(KeyOf(name));
    if (found < mButtons.size()) {
        mButtons.erase(mButtons.begin() + found);
    }
}

void CFrameDbgInfo::OnCustomButton(void* key) {
    if (mFrame == nullptr) {
        return;
    }
    const uint32_t found = FindCustomButton(reinterpret_cast<uintptr_t>(key));
    if (found < mButtons.size() && !mButtons[found].mAction.empty()) {
        gfxScnFrame frame(mFrame);
        const TAction action = mButtons[found].mAction;
        action(frame);
    }
}

void CFrameDbgInfo::OnSetAnimation(void*) {
    CAnimDbgInfo* hierarchy = GetHierarchyAnim(true);
    CAnimDbgInfo* property = GetPropAnim();
    if (hierarchy == nullptr && property == nullptr) {
        return;
    }
    // Name and pattern pairs, each NUL-terminated, the list ended by an empty name.
    static const char kFilter[] = "All\0*.*\0Bin\0*.bin\0Anm\0*.anm\0";
    krt::io::CFileId file;
    if (!krt::utils::CreateOpenFileDlg(file, kFilter)) {
        return;
    }
    if (hierarchy != nullptr) {
        hierarchy->SetAnimation(file);
    }
    if (property != nullptr) {
        property->SetAnimation(file);
    }
    RebuildTable();
}

void CFrameDbgInfo::RebuildTable() {
    const bool open = mPanel.IsOk();
    DestroyTweakPanel();
    mTable.Remove(0, mTable.GetSize());
    for (int& entry : mEntries) {
        entry = -1;
    }
    ExportTweaks(mTable);
    if (ptable* entries = mTable.GetTable()) {
        ++entries->mStructureCounter;
        ++entries->mValueCounter;
    }
    if (open && mFrame != nullptr) {
        OpenPanel();
    }
}

void CFrameDbgInfo::ReleaseVisuals() {
    while (mVisuals.size() > 0) {
        TVisualEntry& entry = mVisuals[mVisuals.size() - 1];
        if (entry.mInfo != nullptr) {
            entry.mInfo->Release();
        }
        if (entry.mVisual != nullptr) {
            entry.mVisual->Release();
        }
        mVisuals.erase(mVisuals.end() - 1);
    }
}

void CFrameDbgInfo::OnShowVisuals(void*) {
    if (mVisualSelector.IsOk()) {
        krtDebugWidgetToolBar(mVisualSelector).ClearButtons();
        mVisualSelector.Destroy();
    }
    ReleaseVisuals();
    CScnObj* object = mFrame != nullptr ? mFrame->AsObj() : nullptr;
    if (object == nullptr) {
        return;
    }
    krtDebugWidget::TParams params;
    params.mFlags = 23;
    params.mColor = GVec4<float>(0.0f, 0.0f, 0.0f, 0.25f);
    mVisualSelector = krtGetDebugDesktop().CreateToolBar(TName("Select Visual"), params);
    krtDebugWidgetToolBar toolBar(mVisualSelector);
    for (int i = 0; i < object->GetNumVisuals(); ++i) {
        TVisualEntry entry;
        entry.mName = object->GetVisualId(i);
        entry.mVisual = object->GetVisual(i);
        if (mVisuals.push_back(entry) == nullptr) {
            break;
        }
        if (entry.mVisual != nullptr) {
            entry.mVisual->AddRef();
        }
        toolBar.AddToolButton(entry.mName.GetText(), krtDebugWidget::TOnClick(this, &CFrameDbgInfo::OnShowVisual),
                              reinterpret_cast<void*>(uintptr_t(mVisuals.size() - 1)));
    }
}

void CFrameDbgInfo::OnShowVisual(void* index) {
    const uintptr_t position = reinterpret_cast<uintptr_t>(index);
    if (position >= mVisuals.size()) {
        return;
    }
    TVisualEntry& entry = mVisuals[uint32_t(position)];
    if (entry.mInfo == nullptr) {
        entry.mInfo = new CVisualDbgInfo(entry.mName, entry.mVisual);
        entry.mInfo->AddRef();
    }
    entry.mInfo->Show();
}

CVisualDbgInfo* CFrameDbgInfo::GetVisualInfo(uint32_t index) const {
    return index < mVisuals.size() ? mVisuals[index].mInfo : nullptr;
}

void CFrameDbgInfo::OnClose(krtDebugWidget) {
    mPanel = krtDebugWidget();
    if (mFrame != nullptr) {
        mFrame->DestroyDbgInfo();  // may release this object: nothing follows
    }
}

// The hierarchy animation's inspector is left to its animation, which frees
// it: a frame's destructor ends this inspector after the frame's kind is
// already gone, so nothing here may reach into the frame.
void CFrameDbgInfo::DestroyTweakPanel() {
    if (mPanel.IsOk()) {
        mPanel.OnCloseDelegate(krtDebugWidget::TOnClose());
        mPanel.Destroy();
        mPanel = krtDebugWidget();
    }
    if (mVisualSelector.IsOk()) {
        krtDebugWidgetToolBar(mVisualSelector).ClearButtons();
        mVisualSelector.Destroy();
        mVisualSelector = krtDebugWidget();
    }
}

}  // namespace gfx
}  // namespace vdl
