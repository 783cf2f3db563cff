// Loads arbitrary bytes as a binary resource file and reads it as each of the
// front end's data tables: difficulty settings, the level list with its game
// parameters, the languages list and the countries. Every reader must stay inside the
// resource and leave usable values: positive difficulty factors, lookups
// that answer for any count, sub-level names for every index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "account/CAccountTables.h"
#include "data/CDifficultySettings.h"
#include "data/CLanguagesList.h"
#include "data/TGameParams.h"
#include "ids/GIDs.h"
#include "progress/CLevelLibrary.h"
#include "ResFuzzSupport.h"
#include "res/CResLock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdl::res::CUnmanagedRes res;
    if (!gr4fuzz::LoadFuzzedRes(data, size, res)) return 0;
    const vdl::res::CResLock root(&res);

    vdl::GR4::CDifficultySettings difficulty;
    difficulty.Load(root);
    for (const float* factors : {difficulty.mAI.health, difficulty.mAI.vehicleHealth, difficulty.mAI.accuracy,
                                 difficulty.mAlly.health, difficulty.mAlly.accuracy}) {
        for (uint32_t level = 0; level < vdl::GR4::CDifficultySettings::kLevels; ++level) {
            if (!(factors[level] > 0.0f)) std::abort();
        }
    }
    for (uint32_t count : {0u, 1u, 7u, 0xFFFFFFFFu}) {
        difficulty.GetSpawnMaxEnemiesModifier(count);
        difficulty.GetSpawnToKillModifier(count);
    }

    vdl::GR4::TGameParams params;
    params.Load(root(vdl::GR4::Key(vdl::GR4::gid_game_params)));
    if (params.mPlayerTicksPerRecoveryIncrement < 1) std::abort();

    {
        vdl::GR4::CLevelLibrary library;
        library.Load(root);
        const uint32_t parts = library.GetNumSubLevels();
        for (uint32_t n = 0; n < parts && n < 4096; ++n) library.GetSubLevelName(n);
        if (!library.GetSubLevelName(parts).IsEmpty()) std::abort();
    }

    vdl::GR4::CLanguagesList languages(nullptr, nullptr);
    languages.LoadLanguages(root);
    for (uint32_t i = 0; i < languages.GetCount(); ++i) {
        languages.GetText(i);
        languages.GetFontClass(i);
        vdl::GR4::GetLanguage(&languages, i, true);
    }
    languages.FindStartLanguage("zh-Hans");

    vdl::GR4::CCountries countries(root);
    const uint32_t rows = countries.GetRowCount();
    for (uint32_t row = 0; row < rows && row < 4096; ++row) countries.GetCellText(row, 0);
    if (*countries.GetCellText(rows, 0) != 0) std::abort();
    countries.FindCode("us");
    return 0;
}
