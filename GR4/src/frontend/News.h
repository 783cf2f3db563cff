// The front end's side of the news module: the handler it registers, the
// language-numbered requests the menus make, and the legal pages of the
// application bundle. The front end (CEngine::gExistingInstance) keeps the
// state; without one these do nothing. Main thread only.
#pragma once

#include <cstdint>

namespace vdl {
namespace GR4 {

class CLanguagesList;

// The news module's event handler: events 38 and 39 set the mobile user
// identifier (telemetry); the others go to the front end.
void MTXStore_EventHandlerCallback(int32_t event, int32_t requestId, const void* data);
// Registers MTXStore_EventHandlerCallback with the news module (once).
void RegisterNewsHandler();

// Tickers, messages and the banner in the language of that number.
void GetTickers(uint32_t language);
// The news module's page of more games in the language of that number of
// `languages` (not owned; null: English).
void EnterMoreGames(const CLanguagesList* languages, uint32_t language);

// Element `index` (0 privacy, 1 terms, 2 licence) of the bundle key
// "URL_legal_" + code, whose value holds the three addresses separated by
// spaces; "" when the key or the element is missing. The text stays valid
// until the next call.
const char* GetURLFromBundle(const char* code, uint32_t index);

}  // namespace GR4
}  // namespace vdl
