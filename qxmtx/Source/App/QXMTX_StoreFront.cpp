/*
 * Gives these store front entry points empty bodies, so calling them does nothing and their
 * arguments go unread.
 */
#include "QXMTX_StoreFront.h"

void MTXKVB_StartUp() {}
void MTXKVB_SendLogin(int32_t) {}
void MTXKVB_UpdateIds(int32_t, int32_t, int32_t, const char*, int32_t) {}
void MTXKVB_Show(const char*, const char*) {}
void MTXKVB_ClearCache() {}
void MTXKVB_Pause() {}
void MTXKVB_Resume() {}
void MTXKVB_EnterBackground() {}
void MTXKVB_EnterForeground() {}
void MTXKVB_CleanUp() {}
