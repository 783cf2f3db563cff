// The telemetry store's SQLite file as the module finds it in Documents: any
// bytes open as a store (a file that is no database, or a damaged one, is
// replaced by a new store) whose reads, deletes and writes stay within what
// they were asked for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QXMTX_EventStore.h"
#include "vdltest/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    static const vdltest::TempDir sFolder("qxmtx-store-fuzz");
    const std::string path = sFolder.File("77_trackingdb.sqlite");
    std::remove((path + "-journal").c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return 0;
    QXMTX_EventStore store;
    if (!store.Open(path)) return 0;
    const int64_t count = store.GetCount();
    if (count < 0) std::abort();
    const auto first = store.SelectEvents(20);
    if (first.size() > 20) std::abort();
    store.IntegrityOk();
    store.RemoveDisabledEvents([](int32_t type) { return type % 2 == 0; });
    std::vector<int64_t> rows;
    for (const auto& event : first) rows.push_back(event.rowId);
    const int64_t deleted = store.DeleteRows(rows);
    if (deleted > int64_t(rows.size())) std::abort();
    if (store.DeleteEvents(3) > 3) std::abort();
    QXMTX_EventRecord record;
    record.session = "S";
    record.eventType = "10001";
    record.step = "1";
    record.eventKeyType01 = "1";
    record.eventValue01 = "v";
    record.eventKeyType02 = "2";
    record.timestamp = "20240101_000000";
    int64_t stored = -1;
    if (store.InsertEvents({record}, &stored) && (stored < 0 || stored > 1)) std::abort();
    if (store.SelectEvents(5).size() > 5) std::abort();
    store.Close();
    return 0;
}
