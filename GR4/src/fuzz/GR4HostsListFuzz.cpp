// Found-game names from any device on the network: each input line is a
// service name; every line is parsed, the lines go into the found-games
// table and every cell of every row (and one past) is read. The input is
// also a host name whose published name must stay one label of seven fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "multiplayer/CHostsList.h"
#include "gui/CSettings.h"
#include "krt/strings/CHStrMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    if (!vdl::krt::CHStrMgr::Holder().IsRunning()) vdl::krt::CHStrMgr::Holder().Init();
    using vdl::GR4::CHostsList;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<CHostsList::TGame> games;
    size_t start = 0;
    while (start <= input.size() && games.size() < 64) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        CHostsList::TGame game;
        game.name = input.substr(start, end - start).c_str();
        game.serviceId = int32_t(games.size() * 2654435761u);
        game.players = int32_t(end - start);
        CHostsList::ParseGameName(game.name.c_str(), game);
        games.push_back(game);
        start = end + 1;
    }
    vdl::gui::CSettings settings(vdl::gui::CSettings::TStr("option"));
    settings.SetTReal(vdl::gui::CSettings::TStr("host"), float(size % 7) - 1.0f);
    CHostsList list(&settings);
    list.UpdateData(games.data(), uint32_t(games.size()));
    list.UpdateData(games.data(), uint32_t(games.size() / 2));
    const int32_t forced = list.GetForcedSelectedOption();
    if (forced < -1 || forced >= int32_t(list.GetRowCount())) std::abort();
    for (uint32_t row = 0; row <= list.GetRowCount(); ++row) {
        for (uint32_t column = 0; column <= list.GetColumnCount(); ++column) {
            if (std::strlen(list.GetCellText(row, column)) >= 32) std::abort();
            (void)list.GetCellIcon(row, column).GetFullNameNoCopy();
            (void)list.GetColumnWidth(column);
        }
    }

    const char* published = CHostsList::GetNewGameName(10, input.c_str(), &settings);
    const size_t length = std::strlen(published);
    size_t tabs = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(published[i]);
        if (byte >= 0x80) std::abort();
        tabs += byte == '\t' ? 1 : 0;
    }
    if (length > CHostsList::kMaxServiceNameBytes || tabs != 6) std::abort();
    return 0;
}
