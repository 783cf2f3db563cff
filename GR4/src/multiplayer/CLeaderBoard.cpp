/*
 * The board collects scored lines and a time stamp, and its provider turns them into table cells
 * whenever the view asks. The provider keeps no lines of its own: it reads the board through a
 * back pointer, so the two live and die together. Table row 0 is the title and row n shows line n
 * - 1. Clearing and adding both renew the stamp that the provider hands to the view. The C
 * functions at the end reach the board through mInstance and run the same two methods.
 */
#include "multiplayer/CLeaderBoard.h"

#include <new>

#include "core/CGameEngine.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CTranslate.h"
#include "krt/mem/Mem.h"
#include "krt/time/Clock.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace GR4 {

CLeaderBoard* CLeaderBoard::mInstance = nullptr;

namespace {

// Ranks and scores share this buffer, so a rank text is overwritten as soon as a score is
// formatted. The longest rank, "-2147483648.", takes 13 bytes with its terminator.
char sLeaderBoardText[64];

// Without an engine or a translator the key itself becomes the title, so the heading is never
// blank for want of a translation.
const char* TranslateTitle(const char* key) {
    gui::CTranslate* translate = CGameEngine::Existing() != nullptr ? CGameEngine::Existing()->mTranslate
                                                                       : nullptr;
    return translate != nullptr ? translate->Translate(key) : key;
}

}  // namespace

CLeaderBoard::CLeaderBoard() {
    // The provider is built in place in engine memory, so the destructor has to run its destructor
    // by hand and then free the block; a plain delete would not match. When the allocation fails
    // mProvider stays null, and the board still collects lines without a table.
    void* memory = krt::mem::Alloc(sizeof(CLeaderBoardProvider), krt::mem::POOL_DEFAULT);
    mProvider = memory != nullptr ? new (memory) CLeaderBoardProvider(this) : nullptr;
    mInstance = this;
}

CLeaderBoard::~CLeaderBoard() {
    // End passes mProvider to the registry, so it must run before the provider is destroyed below.
    if (mRegistered) {
        End();
    }
    if (mProvider != nullptr) {
        mProvider->~CLeaderBoardProvider();
        krt::mem::Free(mProvider);
    }
    // A board constructed later may have taken mInstance over; with A made before B, destroying A
    // leaves B reachable.
    if (mInstance == this) {
        mInstance = nullptr;
    }
}

void CLeaderBoard::Register() {
    // Set even without a provider, so AddLine does not try to register again for each line.
    mRegistered = true;
    if (mProvider != nullptr) {
        gui::CTableView::RegisterProvider(gui::CTableView::TName(kTableName), mProvider);
    }
}

void CLeaderBoard::Init() { Register(); }

void CLeaderBoard::End() {
    if (mProvider != nullptr) {
        gui::CTableView::UnregisterProvider(gui::CTableView::TName(kTableName), mProvider);
    }
    mRegistered = false;
}

void CLeaderBoard::Clear() {
    mLines.clear();
    mTimeStamp = krt::time::GetCurrentMili();
}

void CLeaderBoard::AddLine(int32_t rank, const char* text, int32_t score) {
    if (!mRegistered) {
        Register();
    }
    // Lines stay in the order they arrive; the rank is only shown and never used for sorting.
    mLines.push_back({rank, krt::HashString<krt::CHStrMgrNS>(text != nullptr ? text : ""), score});
    mTimeStamp = krt::time::GetCurrentMili();
}

// The title row counts too: five lines give 6 rows, an empty board gives 1.
uint32_t CLeaderBoardProvider::GetRowCount() { return uint32_t(mBoard->GetLines().size()) + 1u; }

int32_t CLeaderBoardProvider::GetTimeStamp() { return int32_t(mBoard->GetTimeStamp()); }

uint32_t CLeaderBoardProvider::GetRowHeight(uint32_t row) {
    if (gIpadVersion) {
        return row == 0 ? 45u : 43u;
    }
    return row == 0 ? 23u : 20u;
}

resFileId CLeaderBoardProvider::GetRowBackground(uint32_t row) {
    if (row == 0) {
        return resFileId(gIpadVersion ? "gui/tex/gr4_multiplayer_LeaderBoard_yellow_Bar_IPAD.tex"
                                      : "gui/tex/gr4_multiplayer_LeaderBoard_yellow_Bar.tex");
    }
    return resFileId(gIpadVersion ? "gui/tex/gr4_multiplayer_LeaderBoard_Black_Bar_IPAD.tex"
                                  : "gui/tex/gr4_multiplayer_LeaderBoard_Black_Bar.tex");
}

uint32_t CLeaderBoardProvider::GetColumnWidth(uint32_t column) {
    static const uint32_t kWidths[] = {62, 280, 100};
    return column < 3 ? kWidths[column] : 0u;
}

gui::ETextAlignment CLeaderBoardProvider::GetColumnAlignment(uint32_t column) {
    switch (column) {
        case 0:
            return gui::eTextAlignRight;
        case 2:
            return gui::eTextAlignCenter;
        default:
            return gui::eTextAlignLeft;
    }
}

const char* CLeaderBoardProvider::GetCellText(uint32_t row, uint32_t column) {
    if (row == 0) {
        return column == 1 ? TranslateTitle("PLAYER") : column == 2 ? TranslateTitle("SCORE") : "";
    }
    const std::vector<CLeaderBoard::TScore>& lines = mBoard->GetLines();
    // Row 0 has returned above, so the subtraction cannot wrap.
    if (row - 1 >= lines.size()) {
        return "";
    }
    const CLeaderBoard::TScore& line = lines[row - 1];
    switch (column) {
        case 0:
            sal::SPrintf(sLeaderBoardText, sizeof sLeaderBoardText, "%d.", line.rank);
            return sLeaderBoardText;
        case 1:
            return line.name.GetText();
        case 2:
            // Pads with zeros to seven characters, the sign included: 1234 gives "0001234 " and -5
            // gives "-000005 ". Longer scores are printed in full.
            sal::SPrintf(sLeaderBoardText, sizeof sLeaderBoardText, "%07d ", line.score);
            return sLeaderBoardText;
        default:
            return "";
    }
}

gal::TColor CLeaderBoardProvider::GetCellColor(uint32_t row, uint32_t) {
    return row == 0 ? gal::TColor(0.0f, 0.0f, 0.0f, 1.0f) : gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace GR4
}  // namespace vdl

extern "C" void ClearLeaderboard() {
    if (vdl::GR4::CLeaderBoard::mInstance != nullptr) {
        vdl::GR4::CLeaderBoard::mInstance->Clear();
    }
}

extern "C" void AddLeaderboardLine(int rank, const char* name, int score) {
    if (vdl::GR4::CLeaderBoard::mInstance != nullptr) {
        vdl::GR4::CLeaderBoard::mInstance->AddLine(rank, name, score);
    }
}
