// Stand-in of the match layer's online leaderboard table: the lines the
// online layer enters through ClearLeaderboard and AddLeaderboardLine.
#pragma once

#include <string>
#include <vector>

namespace vdl {
namespace GR4 {

struct CLeaderBoardLine {
    int rank;
    std::string name;
    int score;
};

class CLeaderBoard {
public:
    static std::vector<CLeaderBoardLine>& Lines();
};

}  // namespace GR4
}  // namespace vdl

extern "C" void ClearLeaderboard();
extern "C" void AddLeaderboardLine(int rank, const char* name, int score);
