// Game data behind the GUI: providers registered by id with the game-data
// manager, and the queries through which controls read and write a value.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "res/CResLock.h"

namespace vdl {
namespace res {
class EditResRef;
}
namespace gui {

class CGameDataManager;
class IGameDataProvider;

// One bound value. The provider is not owned; `mData` belongs to the
// provider, made by its CreateQuery and freed by its DestroyQuery, which the
// query's destructor calls. A copy takes provider, key and kind and no data; a
// move takes the data along.
class CGameDataQuery {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    CGameDataQuery() = default;
    CGameDataQuery(const CGameDataQuery& other) : mProvider(other.mProvider), mKey(other.mKey), mKind(other.mKind) {}
    CGameDataQuery(CGameDataQuery&& other) noexcept;
    CGameDataQuery& operator=(const CGameDataQuery& other);
    CGameDataQuery& operator=(CGameDataQuery&& other) noexcept;
    ~CGameDataQuery() { Reset(); }

    // Lets the provider free its data, then empties the query.
    void Reset();

    IGameDataProvider* mProvider = nullptr;
    TStr mKey;
    uint32_t mKind = 0;
    void* mData = nullptr;
};

class IGameDataProvider {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    // Outlives every query that names it: the screens holding queries are
    // torn down before their providers.
    virtual ~IGameDataProvider() = default;
    virtual TStr GetId() const = 0;
    virtual void SetGameDataManager(CGameDataManager*) {}
    // Fills key, kind and data from the whole description (element 0 is this
    // provider's id).
    virtual void CreateQuery(CGameDataQuery* query, res::CResLock description) = 0;
    virtual void DestroyQuery(CGameDataQuery*) {}
    virtual bool QueryBool(const CGameDataQuery*) const { return false; }
    virtual float QueryTReal(const CGameDataQuery*) const { return 0.0f; }
    virtual const char* QueryString(const CGameDataQuery*) const { return ""; }
    virtual void UpdateBool(CGameDataQuery*, bool) {}
    virtual void UpdateTReal(CGameDataQuery*, float) {}
    virtual void UpdateString(CGameDataQuery*, const char*) {}
    // The value behind the query is secret (a typed password): a provider
    // that saves its values keeps this one in memory only.
    virtual void MarkQuerySecret(const CGameDataQuery*) {}
    // The provider's dictionary of the settings file; false refuses it.
    virtual bool UnSerialize(const res::CResLock&, float /*version*/) { return true; }
    // Fills an empty dictionary with what the provider keeps.
    virtual void Serialize(res::EditResRef&) {}
    // Engine-clock milliseconds of the last change a query shows; only grows.
    virtual int32_t GetTimeStamp(const CGameDataQuery*) const { return mTimeStamp; }
    virtual void OnUnregister() {}

protected:
    int32_t mTimeStamp = 0;
};

}  // namespace gui
}  // namespace vdl
