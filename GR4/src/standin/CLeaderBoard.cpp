/*
 * Keeps the table in one function-local static, made on first use, which both C functions change;
 * a null name is stored as an empty string.
 */
#include "standin/CLeaderBoard.h"

namespace vdl {
namespace GR4 {

std::vector<CLeaderBoardLine>& CLeaderBoard::Lines() {
    static std::vector<CLeaderBoardLine> lines;
    return lines;
}

}  // namespace GR4
}  // namespace vdl

extern "C" void ClearLeaderboard() { vdl::GR4::CLeaderBoard::Lines().clear(); }

extern "C" void AddLeaderboardLine(int rank, const char* name, int score) {
    vdl::GR4::CLeaderBoard::Lines().push_back({rank, name != nullptr ? name : "", score});
}
