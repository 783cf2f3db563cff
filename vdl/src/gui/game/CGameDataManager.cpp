/*
 * Routes data queries to providers registered by id, and saves and loads the state of these
 * providers as one resource file. A query description begins with an id; the manager finds that
 * provider and lets it fill in the query, which from then on talks to the provider directly.
 * Providers are held as bare pointers in a list sorted by id, which the lookups rely on. A saved
 * file has one dictionary per provider id and a version number beside them.
 */
#include "gui/CGameDataManager.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "krt/io/CFileSystem.h"
#include "krt/streams/Streams.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResIO.h"
#include "res/EditResRef.h"
#include "res/ResFile.h"

namespace vdl {
namespace gui {

namespace {

// Compares an entry with a bare id for the binary searches below, so it must use the same order in
// which entries are inserted.
bool IdBefore(const std::pair<krt::HashString<krt::CHStrMgrNS>, IGameDataProvider*>& entry,
              const krt::HashString<krt::CHStrMgrNS>& id) {
    return entry.first < id;
}

const char kVersionKey[] = "version";

}  // namespace

CGameDataQuery::CGameDataQuery(CGameDataQuery&& other) noexcept
    : mProvider(other.mProvider), mKey(other.mKey), mKind(other.mKind), mData(other.mData) {
    // The data now belongs to the new query. The source keeps its provider but no data, so a
    // provider's DestroyQuery must accept a query whose data is null.
    other.mData = nullptr;
}

// A copy takes the provider, key and kind but not the data, which has one owner; sharing it would
// free it twice. A provider that works from the data needs CreateQuery called on the copy first.
CGameDataQuery& CGameDataQuery::operator=(const CGameDataQuery& other) {
    if (this != &other) {
        Reset();
        mProvider = other.mProvider;
        mKey = other.mKey;
        mKind = other.mKind;
    }
    return *this;
}

CGameDataQuery& CGameDataQuery::operator=(CGameDataQuery&& other) noexcept {
    if (this != &other) {
        // Frees what this query held through its old provider before the fields that identify that
        // provider are overwritten.
        Reset();
        mProvider = other.mProvider;
        mKey = other.mKey;
        mKind = other.mKind;
        mData = other.mData;
        other.mData = nullptr;
    }
    return *this;
}

void CGameDataQuery::Reset() {
    if (mProvider != nullptr) {
        // The provider must be called while the fields are still set, since it finds its data
        // through the query.
        mProvider->DestroyQuery(this);
    }
    mProvider = nullptr;
    mKey = TStr();
    mKind = 0;
    mData = nullptr;
}

// Inserts the provider at its sorted place. A second provider with the same id takes over the
// first one's entry, so an id occurs once in the list.
void CGameDataManager::AddProvider(IGameDataProvider* provider) {
    if (provider == nullptr) {
        return;
    }
    const TStr id = provider->GetId();
    auto position = std::lower_bound(mProviders.begin(), mProviders.end(), id, IdBefore);
    if (position != mProviders.end() && position->first == id) {
        position->second = provider;
    } else {
        mProviders.insert(position, TEntry(id, provider));
    }
    provider->SetGameDataManager(this);
}

// The entry is found by id, not by pointer, so a provider must report the same id here as when it
// was added.
void CGameDataManager::RemoveProvider(IGameDataProvider* provider) {
    if (provider == nullptr) {
        return;
    }
    const TStr id = provider->GetId();
    auto position = std::lower_bound(mProviders.begin(), mProviders.end(), id, IdBefore);
    if (position != mProviders.end() && position->first == id) {
        mProviders.erase(position);
    }
}

IGameDataProvider* CGameDataManager::FindProvider(TStr id) const {
    auto position = std::lower_bound(mProviders.begin(), mProviders.end(), id, IdBefore);
    // The search returns the first entry not before the id, which may be a different one, so
    // equality has to be checked as well.
    return position != mProviders.end() && position->first == id ? position->second : nullptr;
}

// Only an array whose first element is an id can name a provider. For other descriptions, or an
// unknown id, the query's provider becomes null, which callers must test before using it.
void CGameDataManager::CreateQuery(CGameDataQuery* query, const res::CResLock& description) {
    if (query == nullptr) {
        return;
    }
    const res::CResLock first = description.Type() == res::eArray ? description[0u] : res::CResLock();
    const TStr id = first.Type() == res::eId ? first.AsStrId(TStr()) : TStr();
    // The provider is set before it is asked to fill in the query, so one that adds nothing of its
    // own is still reachable through it.
    query->mProvider = id.IsEmpty() ? nullptr : FindProvider(id);
    if (query->mProvider != nullptr) {
        query->mProvider->CreateQuery(query, description);
    }
}

void CGameDataManager::Save(res::EditResRef root) {
    res::EditRes* editable = root.GetRes();
    if (editable == nullptr) {
        return;
    }
    for (const TEntry& entry : mProviders) {
        res::EditResRef dictionary = editable->Create(res::eDict);
        // Each provider writes into a fresh dictionary of its own, so equal key names in two
        // providers cannot collide.
        entry.second->Serialize(dictionary);
        root.AddPair(entry.first, dictionary);
    }
    root.AddPair(TStr(kVersionKey), mVersion);
}

bool CGameDataManager::Save(krt::io::CFileId file) {
    // A non-zero reason is set at the start, so the returns that have no system error to report
    // still leave one.
    mSaveError = EIO;
    res::EditRes editable;
    Save(editable.GetRoot());

    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr) {
        return false;
    }
    // A relative path is completed here, before the temporary name is derived, so that both names
    // point into the same folder.
    if (file.GetPath().IsRelative()) {
        krt::io::CPath folder = fileSystem->GetWorkingFolder();
        folder.Compose(file.GetPath());
        file.SetPath(folder);
    }
    // The new contents go to a temporary beside the file and replace it only
    // once completely written, so a failed or interrupted save keeps the old one.
    const krt::io::CFileName& name = file.GetFileName();
    krt::HashString<krt::CHStrMgrCS> extension(name.mExtension.GetText());
    // The suffix is added to the existing extension: "dat" becomes "dat.tmp", and a file without
    // an extension gets "tmp".
    const krt::HashString<krt::CHStrMgrCS> temporaryExtension =
        extension.IsEmpty() ? krt::HashString<krt::CHStrMgrCS>("tmp")
                            : krt::HashString<krt::CHStrMgrCS>((std::string(extension.GetText()) + ".tmp").c_str());
    const krt::io::CFileId temporary(file.GetPath(),
                                     krt::io::CFileName(name.mName.GetText(), temporaryExtension.GetText()));

    // The system's reason of the step that failed, kept before any later
    // call sets errno again.
    const auto failed = [this]() {
        // Some failures set no errno; they are reported as EIO so that a failed save never shows
        // the value for success.
        mSaveError = errno != 0 ? errno : EIO;
        return false;
    };
    // errno is cleared before each step so that a value left by an earlier call is not taken for
    // this step's reason.
    errno = 0;
    krt::IOutputStream* stream = fileSystem->OpenOutputStream(temporary, krt::io::OPEN_WRITE);
    if (stream == nullptr) {
        return failed();
    }
    bool written = res::SaveRes(stream, editable, res::eCompressionNone, true);
    if (!written) failed();
    errno = 0;
    // The stream is closed even after a failed write. Its result counts too, because buffered data
    // may reach the disk only now.
    const bool closed = fileSystem->Close(stream);
    // A close error is recorded only when the write succeeded, so the first failure remains the
    // reported one.
    if (written && !closed) failed();
    errno = 0;
    // The rename is tried only when writing and closing both succeeded. If both did and this
    // branch is still entered, the rename is what failed, and errno is its reason.
    if (!written || !closed || !fileSystem->RenameFile(temporary, file)) {
        if (written && closed) failed();
        const int reason = mSaveError;
        fileSystem->RemoveFile(temporary);
        mSaveError = reason;
        return false;
    }
    mSaveError = 0;
    return true;
}

bool CGameDataManager::Load(krt::io::CFileId file) {
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr || !fileSystem->FileExists(file)) {
        return false;
    }
    krt::IInputStream* stream = fileSystem->OpenInputStream(file);
    if (stream == nullptr) {
        return false;
    }
    res::CUnmanagedRes resource;
    const bool read = res::LoadRes(stream, resource);
    // The stream is closed before the result is looked at, so a file that cannot be parsed does
    // not leave it open.
    fileSystem->Close(stream);
    if (!read) {
        return false;
    }
    const res::CResLock root(&resource);
    if (!root.IsOk()) {
        return false;
    }
    // The resource is local and goes away on return, so providers must copy what they want to keep
    // from the dictionaries they are given.
    return Load(root);
}

bool CGameDataManager::Load(res::CResLock root) {
    // A file without a version entry is passed on to the providers as version 0.
    const float version = root.DictFind(TStr(kVersionKey)).AsFloat(0.0f);
    bool result = true;
    // Loading stops at the first provider that fails; those before it in the list keep what they
    // have already read. A provider with no dictionary in the file is skipped without being
    // called, and this does not count as a failure.
    for (const TEntry& entry : mProviders) {
        if (!result) {
            break;
        }
        const res::CResLock dictionary = root.DictFind(entry.first);
        if (dictionary.IsOk()) {
            result = entry.second->UnSerialize(dictionary, version);
        }
    }
    return result;
}

}  // namespace gui
}  // namespace vdl
