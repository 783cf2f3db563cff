// Entry points of the more-games store front that the module calls: guest
// login, saving its data and clean-up (Source/KVB). Showing the page itself
// is not built yet: those entries do nothing.
#pragma once

#include <cstdint>

void MTXKVB_StartUp();
void MTXKVB_SendLogin(int32_t storeFrontId);
void MTXKVB_UpdateIds(int32_t hardwareId, int32_t productId, int32_t sellId, const char* appVersion,
                      int32_t storeFrontId);
void MTXKVB_Show(const char* language, const char* source);
void MTXKVB_ClearCache();
void MTXKVB_Pause();
void MTXKVB_Resume();
void MTXKVB_EnterBackground();
void MTXKVB_EnterForeground();
void MTXKVB_CleanUp();
