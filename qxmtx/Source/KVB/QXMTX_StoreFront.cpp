/*
 * Implements the store front's entry points, of which only saving, entering the background and
 * cleaning up do any work here.
 */
#include "QXMTX_StoreFront.h"

#include "QXMTX_KVBLogin.h"
#include "QXMTX_MMTracking.h"

void MTXKVB_StartUp() {}
void MTXKVB_UpdateIds(int32_t, int32_t, int32_t, const char*, int32_t) {}
void MTXKVB_Show(const char*, const char*) {}
void MTXKVB_ClearCache() {}
void MTXKVB_Pause() {}
void MTXKVB_Resume() {}

void MTXKVB_SaveData() {
    if (qxmtx::KVBLogin* login = MTXKVB_CurrentLogin()) {
        login->saveLoginFlagIfAccepted();
    }
}

void MTXKVB_EnterBackground() { MTXKVB_SaveData(); }
void MTXKVB_EnterForeground() {}

void MTXKVB_CleanUp() {
    // Saved first, while the login has not yet been told that it is done.
    MTXKVB_SaveData();
    MTXKVB_LoginDone();
    qxmtx::QXMTX_MMTracking::CancelAll();
}
