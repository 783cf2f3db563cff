// Arbitrary bytes as a list data source (a binary resource file, or else
// resource text) of up to eight queries, then "\n%%\n" and raw bytes that
// drive registrations. Two lists and a row source are registered with the
// game-data manager; each query is made, read, and lists are unregistered,
// replaced and registered again between reads as the bytes say. Nothing may
// crash, read a freed list or leak a data provider.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VdlExt/gui/CListDataProvider.h"
#include "VdlExt/gui/IListProvider.h"
#include "gui/CGameDataManager.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "FuzzInput.h"

using namespace vdl;
using TListName = krt::HashString<krt::CHStrMgrNS>;

namespace {

class TFuzzList : public gui::IListProvider {
public:
    explicit TFuzzList(uint32_t count) : mCount(count) {}
    uint32_t GetCount() override { return mCount; }
    int32_t GetTimeStamp() override { return 0; }
    const char* GetText(uint32_t row) override { return row < mCount ? "text" : nullptr; }
    const char* GetDescription(uint32_t row) override { return row < mCount ? "description" : nullptr; }
    resFileId GetIcon(uint32_t) override { return resFileId("icons/row.tex"); }

private:
    uint32_t mCount;
};

// [ row X ]: X read as a real.
class TFuzzRows : public gui::IGameDataProvider {
public:
    TStr GetId() const override { return TStr("row"); }
    void CreateQuery(gui::CGameDataQuery* query, res::CResLock description) override {
        query->mKind = uint32_t(int32_t(description[1u].AsInt(0)));
    }
    float QueryTReal(const gui::CGameDataQuery* query) const override { return float(int32_t(query->mKind)); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n%%\n");
    const std::string head = input.substr(0, split);
    const std::string moves = split == std::string::npos ? std::string() : input.substr(split + 4);
    res::CUnmanagedRes source;
    krt::CMemInputStream binary(head.data(), unsigned(head.size()));
    if (!res::LoadRes(&binary, source) && !gfxfuzz::ParseText(head, source)) return 0;
    const res::CResLock root(&source);

    gui::CGameDataManager manager;
    TFuzzRows rows;
    manager.AddProvider(&rows);
    gui::IListProvider::SetGameDataManager(&manager);
    const TListName names[2] = {TListName("levels"), TListName("icons")};
    std::vector<std::unique_ptr<TFuzzList>> owned;
    auto registerList = [&](int which, uint32_t count) {
        owned.push_back(std::make_unique<TFuzzList>(count));
        gui::IListProvider::Register(names[which], owned.back().get());
    };
    registerList(0, 3);
    registerList(1, 5);

    // The root is one source, or an array of sources when its first element
    // is itself an array.
    std::vector<res::CResLock> sources;
    if (root[0u].GetCell() != nullptr && root[0u].GetCell()->IsPlainArray()) {
        for (uint32_t i = 0; i < root.Size() && i < 8; ++i) sources.push_back(root[i]);
    } else {
        sources.push_back(root);
    }
    std::vector<std::unique_ptr<gui::CGameDataQuery>> queries;
    for (const res::CResLock& description : sources) {
        queries.push_back(std::make_unique<gui::CGameDataQuery>());
        manager.CreateQuery(queries.back().get(), description);
    }
    size_t step = 0;
    for (int round = 0; round < 8; ++round) {
        for (const auto& query : queries) {
            if (query->mProvider == nullptr) continue;
            volatile float real = query->mProvider->QueryTReal(query.get());
            const char* text = query->mProvider->QueryString(query.get());
            if (text == nullptr) std::abort();
            (void)real;
        }
        const uint8_t move = step < moves.size() ? uint8_t(moves[step++]) : 0;
        const int which = move & 1;
        switch ((move >> 1) % 4) {
            case 0: break;
            case 1: gui::IListProvider::Unregister(names[which]); break;
            case 2: registerList(which, move >> 3); break;
            default:
                if (!queries.empty()) queries.erase(queries.begin() + (move >> 3) % queries.size());
                break;
        }
    }
    queries.clear();
    gui::IListProvider::Unregister(names[0]);
    gui::IListProvider::Unregister(names[1]);
    gui::IListProvider::SetGameDataManager(nullptr);
    return 0;
}
