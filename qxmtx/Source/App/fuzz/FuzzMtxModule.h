// Brings the news module up once for a fuzz target: Documents in a temporary
// folder removed when the process ends, a handler that ignores events, no
// server (nothing is ever sent: no tick runs).
#pragma once

#include "QXMTX_Main.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

inline void FuzzMtxIgnoreEvent(MTX_EventID, int32_t, const void*) {}

inline bool FuzzMtxStartModule() {
    static const vdltest::TempDir sDocuments("qxmtx-fuzz");
    vdl::sal::host::SetAppFolders(sDocuments.Path().c_str(), sDocuments.Path().c_str());
    MTX_RegisterHandler(FuzzMtxIgnoreEvent);
    MTX_SetLoggingConfig(60, -1, 50);
    return true;
}
