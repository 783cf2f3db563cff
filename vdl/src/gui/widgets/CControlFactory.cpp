/*
 * Keeps a table of control names and the functions that create them, sorted by name. Registration
 * inserts at the position a binary search finds, and creation and queries rely on that order with
 * the same search. Init enters the stock controls.
 */
#include "gui/CControlFactory.h"

#include <algorithm>

#include "gui/CDock.h"
#include "gui/CLabelMenu.h"
#include "gui/CPicture.h"
#include "gui/CTextEntryBox.h"
#include "gui/CTextLabel.h"
#include "gui/guiGID.h"

namespace vdl {
namespace gui {

namespace {

// Compares an entry with a bare name, as std::lower_bound needs. Insertion and lookup must share
// this order or entries are missed.
bool FactoryNameBefore(const std::pair<krt::HashString<krt::CHStrMgrNS>, CControlFactory::TCreate>& entry,
                       const krt::HashString<krt::CHStrMgrNS>& name) {
    return entry.first < name;
}

}  // namespace

void CControlFactory::Init() {
    RegisterControl(Key(gid_picture), &CreatePicture);
    RegisterControl(Key(gid_label), &CreateTextLabel);
    RegisterControl(Key(gid_labelmenu), &CreateLabelMenu);
    RegisterControl(Key(gid_dock), &CreateDock);
    RegisterControl(Key(gid_button), &CreateTextButton);
    RegisterControl(Key(gid_entrybox), &CreateEntryBox);
}

void CControlFactory::RegisterControl(const TStr& name, TCreate create) {
    auto position = std::lower_bound(mEntries.begin(), mEntries.end(), name, FactoryNameBefore);
    // The first registration of a name wins; a later one is dropped without notice.
    if (position != mEntries.end() && position->first == name) {
        return;
    }
    mEntries.insert(position, TEntry(name, create));
}

CControl* CControlFactory::CreateControl(const TStr& name) const {
    auto position = std::lower_bound(mEntries.begin(), mEntries.end(), name, FactoryNameBefore);
    // A name registered with a null function yields null here, though IsRegistered reports it as
    // known.
    if (position == mEntries.end() || !(position->first == name) || position->second == nullptr) {
        return nullptr;
    }
    return position->second();
}

bool CControlFactory::IsRegistered(const TStr& name) const {
    auto position = std::lower_bound(mEntries.begin(), mEntries.end(), name, FactoryNameBefore);
    return position != mEntries.end() && position->first == name;
}

}  // namespace gui
}  // namespace vdl
