#include "gui/CTranslate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gui/GuiConvert.h"
#include "gui/CGameDataManager.h"
#include "gui/guiGID.h"
#include "krt/dbg/Notify.h"
#include "krt/time/Clock.h"
#include "res/BinArray.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/EditRes.h"
#include "res/EditResRef.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

namespace {

struct TOneOf {
    std::vector<krt::HashString<krt::CHStrMgrNS>> mKeys;
    CGameDataQuery mIndex;
};

}  // namespace

class CTranslate::Impl {
public:
    struct TKey {
        TStr mKey;
        uint32_t mOffset;
    };

    std::vector<krt::io::CFileId> mTables;
    uint32_t mLanguage = kNoLanguage;
    float mLanguageValue = -1.0f;
    res::CResLock mTable;
    std::vector<TKey> mKeys;
    const char* mText = nullptr;
    int32_t mTimeStamp = 0;
    CGameDataManager* mManager = nullptr;
    std::vector<TStr> mMissingKeys;

    void AddMissingKey(const TStr& key) {
        if (std::find(mMissingKeys.begin(), mMissingKeys.end(), key) == mMissingKeys.end()) {
            mMissingKeys.push_back(key);
        }
    }
    void DumpMissingKeys() const {}

    // The table's text of the key; `missing` (the key's own text when null)
    // for a key the table lacks.
    const char* Lookup(const TStr& key, const char* missing = nullptr) {
        auto position = std::lower_bound(mKeys.begin(), mKeys.end(), key,
                                         [](const TKey& entry, const TStr& k) { return entry.mKey < k; });
        if (position != mKeys.end() && position->mKey == key && mText != nullptr) {
            return mText + position->mOffset;
        }
        AddMissingKey(key);
        return missing != nullptr ? missing : key.GetText();
    }

    void SetLanguage(uint32_t language);
    void SetLanguageTReal(float value);
    bool BindTable(const res::CResLock& root, const char* name);
};

bool CTranslate::Impl::BindTable(const res::CResLock& root, const char* name) {
    const res::CResLock data = root.DictFind(Key(gid_data));
    const res::CResLock keys = root.DictFind(Key(gid_keys));
    const res::CResLock offsets = root.DictFind(Key(gid_offsets));
    const res::BinArray blob = data.AsBinArray(res::BinArray());
    const uint64_t bytes = uint64_t(blob.mElemSize) * blob.mCount;
    const char* refusal = nullptr;
    if (!root.IsOk()) {
        refusal = "cannot be loaded";
    } else if (blob.mData == nullptr || bytes == 0) {
        refusal = "has no \"data\"";
    } else if (static_cast<const char*>(blob.mData)[bytes - 1] != 0) {
        refusal = "has a last text without its terminating zero";
    } else if (keys.Type() != res::eArray || offsets.Type() != res::eArray) {
        refusal = "lacks \"keys\" or \"offsets\"";
    } else if (keys.Size() != offsets.Size()) {
        refusal = "has different counts of \"keys\" and \"offsets\"";
    }
    std::vector<TKey> bound;
    if (refusal == nullptr) {
        bound.reserve(keys.Size());
        for (uint32_t i = 0; i < keys.Size() && refusal == nullptr; ++i) {
            const res::CResLock key = keys[i];
            const res::CResLock offset = offsets[i];
            if (key.Type() != res::eId || offset.Type() != res::eUInt) {
                refusal = "has a key that is not an identifier or an offset that is not unsigned";
            } else if (offset.AsUnsigned(0) >= bytes) {
                refusal = "has an offset outside \"data\"";
            } else {
                bound.push_back(TKey{key.AsStrId(TStr()), offset.AsUnsigned(0)});
            }
        }
    }
    if (refusal != nullptr) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "translation table %s %s; keys show as themselves", name, refusal);
        mTable = res::CResLock();
        mKeys.clear();
        mText = nullptr;
        return false;
    }
    mText = static_cast<const char*>(blob.mData);
    mKeys.swap(bound);
    if (mKeys.size() >= 2) {
        std::sort(mKeys.begin(), mKeys.end(), [](const TKey& a, const TKey& b) { return a.mKey < b.mKey; });
    }
    return true;
}

void CTranslate::Impl::SetLanguage(uint32_t language) {
    if (language >= mTables.size() || language == mLanguage) {
        return;
    }
    mTable = res::CResLock();
    mKeys.clear();
    mText = nullptr;
    mLanguage = language;
    mLanguageValue = static_cast<float>(language);
    const std::string name = mTables[language].GetFullNameNoCopy();
    res::CResManager* resources = mManager != nullptr ? mManager->GetResManager() : nullptr;
    if (resources != nullptr) {
        const res::CResRef ref = res::CResIdQNT<res::CBinRes>(resFileId(name.c_str()), resources).Load();
        mTable = res::CResLock(ref);
    }
    BindTable(mTable, name.c_str());
    mTimeStamp = static_cast<int32_t>(krt::time::GetCurrentMili());
}

void CTranslate::Impl::SetLanguageTReal(float value) {
    mLanguageValue = value;
    const uint32_t count = static_cast<uint32_t>(mTables.size());
    if (count == 0) {
        return;
    }
    const float remainder = static_cast<float>(std::fmod(double(value), double(count)));
    int64_t language = SaturateToInt(remainder);
    if (value < 0.0f) {
        language -= 1;
    }
    if (language < 0) {
        language += count;
    }
    if (language < 0 || language >= int64_t(count)) {
        language = 0;
    }
    if (uint32_t(language) != mLanguage) {
        SetLanguage(uint32_t(language));
    }
}

CTranslate::CTranslate(CGameDataManager* manager) : mImpl(new Impl()) { mImpl->mManager = manager; }

CTranslate::CTranslate(const CTranslate& other) : IGameDataProvider(other), mImpl(new Impl(*other.mImpl)) {}

CTranslate& CTranslate::operator=(const CTranslate& other) {
    if (this != &other) {
        Impl* copy = new Impl(*other.mImpl);
        delete mImpl;
        mImpl = copy;
        mTimeStamp = other.mTimeStamp;
    }
    return *this;
}

CTranslate::~CTranslate() { delete mImpl; }

void CTranslate::AddLanguageTable(uint32_t, krt::io::CFileId file) {
    mImpl->mTables.push_back(file);
    if (mImpl->mLanguage == kNoLanguage) {
        mImpl->SetLanguage(0);
    }
}

void CTranslate::SetLanguage(uint32_t language) { mImpl->SetLanguage(language); }
uint32_t CTranslate::GetCurrentLanguage() const { return mImpl->mLanguage; }
void CTranslate::SetCurrentLanguage(float value) { mImpl->SetLanguageTReal(value); }
const char* CTranslate::Translate(const TStr& key) { return mImpl->Lookup(key); }

const char* CTranslate::Translate(const char* key) {
    if (key == nullptr || key[0] == 0) {
        return "";
    }
    // Keys ignore case and keep their first spelling; a missing key comes
    // back as the caller wrote it, not as another spelling of it.
    return mImpl->Lookup(TStr(key), key);
}

CGameDataManager* CTranslate::GetDataManager() const { return mImpl->mManager; }
uint32_t CTranslate::GetLanguageCount() const { return uint32_t(mImpl->mTables.size()); }
uint32_t CTranslate::GetKeyCount() const { return uint32_t(mImpl->mKeys.size()); }
uint32_t CTranslate::GetMissingKeyCount() const { return uint32_t(mImpl->mMissingKeys.size()); }
CTranslate::TStr CTranslate::GetMissingKey(uint32_t index) const {
    return index < mImpl->mMissingKeys.size() ? mImpl->mMissingKeys[index] : TStr();
}
float CTranslate::GetLanguageValue() const { return mImpl->mLanguageValue; }
bool CTranslate::HasTable() const { return mImpl->mText != nullptr; }

CTranslate::TStr CTranslate::GetId() const { return Key(gid_translate); }

void CTranslate::CreateQuery(CGameDataQuery* query, res::CResLock description) {
    if (query == nullptr) {
        return;
    }
    const res::CResLock element = description[1u];
    switch (element.Type()) {
        case res::eString:
            query->mKind = KIND_KEY;
            query->mKey = TStr(element.AsChar(""));
            break;
        case res::eId: {
            const TStr word = element.AsStrId(TStr());
            if (word == Key(gid_language)) {
                query->mKind = KIND_LANGUAGE;
            } else if (word == Key(gid_languagecount)) {
                query->mKind = KIND_LANGUAGE_COUNT;
            } else if (word == Key(gid_oneof)) {
                query->mKind = KIND_ONE_OF;
                TOneOf* oneOf = new TOneOf();
                const res::CResLock list = description[2u];
                if (list.Type() == res::eArray) {
                    for (uint32_t i = 0; i < list.Size(); ++i) {
                        const res::CResLock item = list[i];
                        if (item.Type() != res::eId && item.Type() != res::eString) {
                            break;
                        }
                        oneOf->mKeys.push_back(TStr(item.AsChar("")));
                    }
                }
                query->mData = oneOf;
                if (mImpl->mManager != nullptr) {
                    mImpl->mManager->CreateQuery(&oneOf->mIndex, description[3u]);
                }
                return;
            } else {
                query->mKind = KIND_KEY;
                query->mKey = word;
            }
            break;
        }
        case res::eArray: {
            query->mKind = KIND_NESTED;
            CGameDataQuery* nested = new CGameDataQuery();
            query->mData = nested;
            if (mImpl->mManager != nullptr) {
                mImpl->mManager->CreateQuery(nested, element);
            }
            return;
        }
        default:
            return;
    }
    if (query->mKind == KIND_KEY && !query->mKey.IsEmpty()) {
        const auto& keys = mImpl->mKeys;
        const bool present = std::binary_search(
            keys.begin(), keys.end(), Impl::TKey{query->mKey, 0},
            [](const Impl::TKey& a, const Impl::TKey& b) { return a.mKey < b.mKey; });
        if (!present) {
            mImpl->AddMissingKey(query->mKey);
        }
    }
}

void CTranslate::DestroyQuery(CGameDataQuery* query) {
    if (query == nullptr || query->mData == nullptr) {
        return;
    }
    if (query->mKind == KIND_NESTED) {
        delete static_cast<CGameDataQuery*>(query->mData);  // its destructor tells its provider
    } else if (query->mKind == KIND_ONE_OF) {
        delete static_cast<TOneOf*>(query->mData);
    }
    query->mData = nullptr;
}

float CTranslate::QueryTReal(const CGameDataQuery* query) const {
    if (query == nullptr) {
        return 0.0f;
    }
    if (query->mKind == KIND_LANGUAGE) {
        return mImpl->mLanguageValue;
    }
    if (query->mKind == KIND_LANGUAGE_COUNT) {
        return static_cast<float>(mImpl->mTables.size());
    }
    return 0.0f;
}

const char* CTranslate::QueryString(const CGameDataQuery* query) const {
    if (query == nullptr) {
        return "";
    }
    switch (query->mKind) {
        case KIND_KEY:
            return query->mKey.IsEmpty() ? "" : mImpl->Lookup(query->mKey);
        case KIND_NESTED: {
            const CGameDataQuery* nested = static_cast<const CGameDataQuery*>(query->mData);
            if (nested == nullptr || nested->mProvider == nullptr) {
                return "";
            }
            const char* key = nested->mProvider->QueryString(nested);
            return key == nullptr || key[0] == 0 ? "" : mImpl->Lookup(TStr(key));
        }
        case KIND_ONE_OF: {
            const TOneOf* oneOf = static_cast<const TOneOf*>(query->mData);
            if (oneOf == nullptr || oneOf->mKeys.empty()) {
                return "";
            }
            const float x = oneOf->mIndex.mProvider != nullptr ? oneOf->mIndex.mProvider->QueryTReal(&oneOf->mIndex)
                                                               : 0.0f;
            const int64_t n = int64_t(oneOf->mKeys.size());
            // The integer part saturates to 32 bits; NaN picks the first key.
            int64_t index = std::isnan(x) ? 0 : x >= 0.0f ? int64_t(SaturateToInt(x)) : -1;
            index %= n;
            if (index < 0) {
                index += n;
            }
            return mImpl->Lookup(oneOf->mKeys[size_t(index)]);
        }
        default:
            return "";
    }
}

void CTranslate::UpdateTReal(CGameDataQuery*, float value) { mImpl->SetLanguageTReal(value); }

bool CTranslate::UnSerialize(const res::CResLock& dictionary, float) {
    const res::CResLock language = dictionary.DictFind(Key(gid_language));
    if (language.Type() == res::eUInt) {
        mImpl->SetLanguage(language.AsUnsigned(0));
    }
    mImpl->mLanguageValue = static_cast<float>(mImpl->mLanguage);
    return true;
}

void CTranslate::Serialize(res::EditResRef& dictionary) {
    dictionary.AddPair(Key(gid_language), static_cast<unsigned int>(mImpl->mLanguage));
}

int32_t CTranslate::GetTimeStamp(const CGameDataQuery* query) const {
    const int32_t stamp = mImpl->mTimeStamp;
    if (query == nullptr || query->mData == nullptr) {
        return stamp;
    }
    const CGameDataQuery* inner = nullptr;
    if (query->mKind == KIND_NESTED) {
        inner = static_cast<const CGameDataQuery*>(query->mData);
    } else if (query->mKind == KIND_ONE_OF) {
        inner = &static_cast<const TOneOf*>(query->mData)->mIndex;
    } else {
        return stamp;
    }
    const int32_t other = inner->mProvider != nullptr ? inner->mProvider->GetTimeStamp(inner) : 0;
    return other > stamp ? other : stamp;
}

}  // namespace gui
}  // namespace vdl
