// Entry points of the more-games store front that the module calls
// (Source/KVB): opening and closing the page, its ids, pause and resume,
// its cache, guest login, saving its data and clean-up.
#pragma once

#include <cstdint>

#include "QXMTX_Main.h"

void MTXKVB_StartUp();
// The one handler that hears the store front's own event (33, closed).
int MTXKVB_RegisterHandler(MTX_EventHandler handler);
// 1; the store front stays open when it already is.
int MTXKVB_EnterMoreGames(int32_t hardwareId, int32_t productId, int32_t sellId, const char* language,
                          const char* appVersion, int32_t storeFrontId, const char* context);
// 1, or 0 when it was not open. Sends event 33 through the store front's handler.
int MTXKVB_ExitMoreGames();
void MTXKVB_UpdateIds(int32_t hardwareId, int32_t productId, int32_t sellId, const char* appVersion,
                      int32_t storeFrontId);
void MTXKVB_PauseMoreGames();
void MTXKVB_ResumeMoreGames();
void MTXKVB_EnterBackground();
void MTXKVB_EnterForeground();
void MTXKVB_SaveData();
void MTXKVB_CleanUp();
int MTXKVB_ClearMoreGamesCache();
// Registered with the module while the store front is open: a forced post
// that ended (event 1 or 2) opens the tapped link.
void KVBMTXEventHandler(MTX_EventID event, int32_t requestId, const void* data);
void MTXKVB_SendLogin(int32_t storeFrontId);
void MTXKVB_LoginDone();
