// The formatter: the game-data provider "format" that builds texts from a
// format text and the values of other providers' queries, described as
// ["format", format, parameter 1, parameter 2, ...]. The format is a string or
// a nested description (a translated text); every parameter is a nested
// description. "%d" prints an integer, "%s" a text, any other letter a real
// with two decimals; "%%" and "&" print "%". Results are rebuilt when an input's
// time stamp grows, at GetTimeStamp, and once more after a read in the very
// millisecond of an input's stamp (a change later in it keeps that stamp).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/IGameDataProvider.h"

namespace vdl {
namespace gui {

class CFormat : public IGameDataProvider {
public:
    struct TParameter {
        uint32_t mKind = 0;  // 1 integer, 2 text, 0 real
        CGameDataQuery mQuery;
        int32_t mStamp = 0;
        std::string mText;
    };
    struct TQuery {
        std::string mFormat;
        int32_t mFormatStamp = 0;
        CGameDataQuery mFormatQuery;
        std::vector<std::unique_ptr<TParameter>> mParameters;
        std::string mResult;
        // An input's stamp was of the millisecond of the last read: the
        // inputs of that stamp are read again at the next update.
        bool mRecheck = false;
    };

    CFormat() = default;
    TStr GetId() const override;
    void SetGameDataManager(CGameDataManager* manager) override { mManager = manager; }
    void CreateQuery(CGameDataQuery* query, res::CResLock description) override;
    void DestroyQuery(CGameDataQuery* query) override;
    int32_t GetTimeStamp(const CGameDataQuery* query) const override;
    const char* QueryString(const CGameDataQuery* query) const override;
    float QueryTReal(const CGameDataQuery* query) const override;

    void ExecuteQuery(TQuery* query) const;
    void UpdateQueryStrings(TQuery* query) const;

    // The text of a real as parameters of kind 0 print it: the integer part
    // and, when positive, two digits of hundredths (rounded at the third).
    static void PrintReal(float value, std::string& out);

private:
    CGameDataManager* mManager = nullptr;
};

}  // namespace gui
}  // namespace vdl
