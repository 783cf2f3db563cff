// Brings the news module up once for a fuzz target: Documents in /tmp, a
// handler that ignores events, no server (nothing is ever sent: no tick runs).
#pragma once

#include "QXMTX_Main.h"
#include "sal/platform/info.h"

inline void FuzzMtxIgnoreEvent(MTX_EventID, int32_t, const void*) {}

inline bool FuzzMtxStartModule() {
    vdl::sal::host::SetAppFolders("/tmp/", "/tmp/");
    MTX_RegisterHandler(FuzzMtxIgnoreEvent);
    MTX_SetLoggingConfig(60, -1, 50);
    return true;
}
