// The SQLite event store: order, caps, exact deletes, failures, crash safety
// and what Python's sqlite3 reads from it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "MtxTestSupport.h"
#include "QXMTX_EventStore.h"
#include "vdltest/HostileFiles.h"
#include "vdltest/TempDir.h"

namespace {

// Type and step go in as decimal text and the timestamp is the same in each record, so it cannot
// decide an order. The first value carries a single quote, a double quote and an SQL statement,
// which would break or alter an insert built by pasting text; the second is empty.
QXMTX_EventRecord Event(const std::string& session, int type, int step) {
    QXMTX_EventRecord record;
    record.session = session;
    record.eventType = std::to_string(type);
    record.step = std::to_string(step);
    record.eventKeyType01 = "1";
    record.eventValue01 = "v'1\"; drop table trackingdb;--";
    record.eventKeyType02 = "2";
    record.eventValue02 = "";
    record.timestamp = "20240101_000000";
    return record;
}

// Types cycle through 10000 to 10006 while steps rise by one, so 14 records hold each type twice
// and 5 records end at type 10004. The counts expected in the tests below rest on this pattern.
std::vector<QXMTX_EventRecord> Events(const std::string& session, int count, int firstStep = 1) {
    std::vector<QXMTX_EventRecord> records;
    for (int i = 0; i < count; ++i) {
        records.push_back(Event(session, 10000 + i % 7, firstStep + i));
    }
    return records;
}

// A VFS over the default one that counts the syncs of its files: those of
// the thread that asks (thread-local) and those of every thread. Made the
// default while it lives, so that the store's connections use it.
class CSyncCountingVfs {
public:
    // The base VFS is copied whole, so calls such as xDelete and xAccess stay the base's own and
    // only xOpen is replaced. SQLite allocates szOsFile bytes for each file, which must hold the
    // wrapper and the real file behind it. The second argument of the register call makes this VFS
    // the default, so it reaches only connections opened afterwards.
    CSyncCountingVfs() {
        sBase = sqlite3_vfs_find(nullptr);
        mVfs = *sBase;
        mVfs.zName = "synccounting";
        mVfs.szOsFile = int(sizeof(TFile)) + sBase->szOsFile;
        mVfs.xOpen = &Open;
        mVfs.pNext = nullptr;
        sqlite3_vfs_register(&mVfs, 1);
    }
    // The base becomes the default again before this VFS is taken out of SQLite's list.
    // Connections opened through it must be closed by then, since they still call into mVfs.
    ~CSyncCountingVfs() {
        sqlite3_vfs_register(sBase, 1);
        sqlite3_vfs_unregister(&mVfs);
    }
    static int ThisThread() { return tSyncs; }
    static int AllThreads() { return sAllSyncs.load(); }

private:
    // SQLite sees only a sqlite3_file pointer, so mBase has to be the first member for the casts
    // in Real and Open to hold.
    struct TFile {
        sqlite3_file mBase;
        sqlite3_file* mReal;
    };
    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<TFile*>(file)->mReal; }
    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        TFile* wrapped = reinterpret_cast<TFile*>(file);
        // The real file object starts right after the wrapper in the same allocation: with 8-byte
        // pointers TFile takes 16 bytes, so it begins at byte 16. Nothing is allocated or freed
        // separately.
        wrapped->mReal = reinterpret_cast<sqlite3_file*>(wrapped + 1);
        const int rc = sBase->xOpen(sBase, name, wrapped->mReal, flags, outFlags);
        // A null pMethods tells SQLite that there is no open file here, so it makes no xClose call
        // on the wrapper.
        if (rc != SQLITE_OK || wrapped->mReal->pMethods == nullptr) {
            wrapped->mBase.pMethods = nullptr;
            return rc;
        }
        // One table serves all wrapped files and is built once, on the first successful open. The
        // lambdas capture nothing, which lets them convert to the C function pointers SQLite
        // expects; each finds its own target through Real.
        static sqlite3_io_methods sMethods = [] {
            sqlite3_io_methods m{};
            // Version 3 announces the shared-memory methods, which a write-ahead log normally
            // needs, and the xFetch pair for memory-mapped reads. With version 1 SQLite would not
            // look at them.
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
            m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); };
            m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                return Real(f)->pMethods->xWrite(Real(f), b, n, o);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); };
            // SQLite calls this on whichever thread runs the sync, so the thread-local counter
            // tells the caller's syncs from those of the store's thread. The call is still passed
            // on, so the data is really synced.
            m.xSync = [](sqlite3_file* f, int flags) {
                ++tSyncs;
                ++sAllSyncs;
                return Real(f)->pMethods->xSync(Real(f), flags);
            };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); };
            m.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
            m.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); };
            m.xFileControl = [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); };
            m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
            m.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) {
                return Real(f)->pMethods->xShmMap(Real(f), r, s, e, p);
            };
            m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); };
            m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); };
            return m;
        }();
        wrapped->mBase.pMethods = &sMethods;
        return rc;
    }

    // These are static because Open and the method table are plain functions without an instance,
    // so one instance at a time is the rule. The counters are never reset: a test takes a reading
    // first and compares later ones with it.
    static sqlite3_vfs* sBase;
    static thread_local int tSyncs;
    static std::atomic<int> sAllSyncs;
    // SQLite keeps the address of this member while it is registered, so the object must stay in
    // place for its whole life.
    sqlite3_vfs mVfs{};
};
sqlite3_vfs* CSyncCountingVfs::sBase = nullptr;
thread_local int CSyncCountingVfs::tSyncs = 0;
std::atomic<int> CSyncCountingVfs::sAllSyncs{0};

// The folder is declared before the store, so the store is destroyed first and never outlives the
// directory its file is in. A failed open in SetUp keeps the test body from running.
class EventStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mStore.Open(mFolder.File("77_trackingdb.sqlite"))); }
    vdltest::TempDir mFolder;
    QXMTX_EventStore mStore;
};

TEST_F(EventStoreTest, SelectsInStoreOrderAndKeepsValuesVerbatim) {
    // The expected types 3, 2, 1 are the reverse of both insertion and type order. Sorting by step
    // alone would put A's step 2 last, so session has to come before step.
    ASSERT_TRUE(mStore.InsertEvents({Event("B", 1, 1), Event("A", 2, 2), Event("A", 3, 1)}));
    const auto events = mStore.SelectEvents(10);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].record.eventType, "3") << "session A step 1 first";
    EXPECT_EQ(events[1].record.eventType, "2");
    EXPECT_EQ(events[2].record.eventType, "1");
    EXPECT_EQ(events[0].record.eventValue01, "v'1\"; drop table trackingdb;--") << "values are bound, not spliced";
    EXPECT_EQ(mStore.GetCount(), 3);
}

TEST_F(EventStoreTest, PostOfHundredFromTwoHundredFiftyLeavesTheNewest) {
    ASSERT_TRUE(mStore.InsertEvents(Events("S", 250)));
    std::vector<int64_t> rows;
    // This takes steps 1 to 100 and leaves 101 to 250. It also needs steps compared as numbers: as
    // text, "101" would sort fourth, after "1", "10" and "100", and be deleted here.
    for (const auto& event : mStore.SelectEvents(100)) {
        rows.push_back(event.rowId);
    }
    EXPECT_EQ(mStore.DeleteRows(rows), 100);
    const auto rest = mStore.SelectEvents(1000);
    ASSERT_EQ(rest.size(), 150u);
    EXPECT_EQ(rest.front().record.step, "101") << "the 150 newest remain";
}

TEST_F(EventStoreTest, CapHoldsByRowCountAcrossTenThousandLifetimeInserts) {
    // Row ids keep rising after deletes: a cap by row id would refuse
    // everything past 10000 lifetime events.
    int64_t stored = 0;
    ASSERT_TRUE(mStore.InsertEvents(Events("S", 9999), &stored));
    EXPECT_EQ(stored, 9999);
    EXPECT_EQ(mStore.DeleteEvents(9999), 9999);
    ASSERT_TRUE(mStore.InsertEvents(Events("T", 2), &stored));
    EXPECT_EQ(stored, 2) << "both stored after 10001 lifetime inserts";
    EXPECT_EQ(mStore.GetCount(), 2);
    // Two rows are present, so 9998 of the 10005 offered fit under the cap of 10000 and 7 are
    // dropped. The insert still returns true: a caller learns of dropped events only from the
    // stored count.
    ASSERT_TRUE(mStore.InsertEvents(Events("U", 10005), &stored));
    EXPECT_EQ(stored, 9998) << "filled up to the cap, the rest dropped";
    EXPECT_EQ(mStore.GetCount(), QXMTX_EventStore::MAX_ROWS);
    ASSERT_TRUE(mStore.InsertEvents(Events("V", 1), &stored));
    EXPECT_EQ(stored, 0) << "a full store takes nothing";
}

TEST_F(EventStoreTest, FailedWriteStoresNothingAndSaysSo) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(mStore.Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "drop table trackingdb", nullptr, nullptr, nullptr), SQLITE_OK);
    // The second connection is closed before the insert, so the failure comes from the missing
    // table and not from a lock held elsewhere.
    sqlite3_close(other);
    EXPECT_FALSE(mStore.InsertEvents(Events("S", 3))) << "the caller keeps its buffer";
}

// The game's thread moves events in, posts and deletes without ever waiting
// for the disk; the store's own thread syncs them, after which a connection
// of its own finds every row, and so does the store opened again.
TEST(EventStoreSync, CommitsNeverSyncOnTheCallingThreadAndBecomeDurableOnTheStoresOwn) {
    vdltest::TempDir folder;
    // Declared before the store, so that the store opens through it and is closed before it is
    // unregistered.
    CSyncCountingVfs vfs;
    QXMTX_EventStore store;
    // The store is first made in a game frame: its set-up waits on no sync.
    const int beforeOpen = CSyncCountingVfs::ThisThread();
    ASSERT_TRUE(store.Open(folder.File("5_trackingdb.sqlite")));
    EXPECT_EQ(CSyncCountingVfs::ThisThread(), beforeOpen) << "a new store's set-up synced on the calling thread";
    ASSERT_TRUE(store.SyncsApart()) << "the store's folder takes a write-ahead log";
    const int before = CSyncCountingVfs::ThisThread();
    const int allBefore = CSyncCountingVfs::AllThreads();
    for (int batch = 0; batch < 5; ++batch) {
        ASSERT_TRUE(store.InsertEvents(Events("S" + std::to_string(batch), 100)));
    }
    std::vector<int64_t> rows;
    // Of the 500 rows, the first 120 are all 100 of S0 and steps 1 to 20 of S1.
    for (const auto& event : store.SelectEvents(120)) rows.push_back(event.rowId);
    EXPECT_EQ(store.DeleteRows(rows), 120);
    // The predicate returns true for types to keep. The result counts types, not rows: here one
    // type goes with 53 rows (11 in S1, 14 each in S2 to S4), leaving 327.
    EXPECT_EQ(store.RemoveDisabledEvents([](int32_t type) { return type != 10002; }), 1);
    EXPECT_EQ(CSyncCountingVfs::ThisThread(), before) << "no commit synced on the calling thread";
    // The caller's count is checked before this wait and again after it, so the wait itself must
    // not sync on the calling thread either.
    store.WaitDurable();
    EXPECT_GT(CSyncCountingVfs::AllThreads(), allBefore) << "the store's thread synced the commits";
    EXPECT_EQ(CSyncCountingVfs::ThisThread(), before);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store.Path().c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "select count(*), min(step) from trackingdb", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    const int64_t kept = sqlite3_column_int64(count, 0);
    // The statement is finalized first, because sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(count);
    sqlite3_close(other);
    EXPECT_EQ(kept, store.GetCount()) << "another connection reads what the store holds";
    const int64_t held = store.GetCount();
    store.Close();
    ASSERT_TRUE(store.Open(folder.File("5_trackingdb.sqlite")));
    EXPECT_EQ(store.GetCount(), held) << "the store opened again holds every committed row";
    const auto first = store.SelectEvents(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].record.session, "S1") << "store order kept: the oldest session's rows first";
}

TEST_F(EventStoreTest, DamagedFileIsReplacedByANewStore) {
    // The store is closed before its file is overwritten, so no open connection works on the
    // replaced bytes. The text lacks SQLite's file header, and the count of 1 at the end shows
    // that the new store began empty.
    mStore.Close();
    FILE* file = std::fopen(mFolder.File("77_trackingdb.sqlite").c_str(), "wb");
    std::fputs("this is not a database file, not at all, but long enough to look like one", file);
    std::fclose(file);
    ASSERT_TRUE(mStore.Open(mFolder.File("77_trackingdb.sqlite")));
    EXPECT_TRUE(mStore.InsertEvents(Events("S", 1)));
    EXPECT_EQ(mStore.GetCount(), 1);
}

// Anything but a regular file at the store's name (a FIFO, a folder, a link
// to nothing or to a device) is left where it is, at once and named in the
// log; a link to nothing gets no target made. A valid store opens.
TEST_F(EventStoreTest, OnlyARegularFileInItsPlaceIsOpenedAndTheOthersAreLeftAloneWithoutBlocking) {
    mStore.Close();
    const vdltest::THostileContents contents{vdltest::ReadFile(mFolder.File("77_trackingdb.sqlite")), ""};
    for (const vdltest::THostileFileKind& kind : vdltest::HostileFileKinds()) {
        if (kind.mKind == vdltest::EHostileFile::OVERSIZED) continue;  // a store has no size bound
        SCOPED_TRACE(kind.mName);
        const std::string path = mFolder.File("hostile_trackingdb.sqlite");
        ASSERT_TRUE(vdltest::PutHostileFile(path, kind.mKind, contents));
        // lstat looks at the entry itself and does not follow a link, so comparing the modes shows
        // whether a link or FIFO is still one.
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        // Text still buffered from earlier output would otherwise end up in the captured log.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        bool opened = false;
        // Opening a FIFO can block until its other end is opened, hence the time limit around the
        // call.
        vdltest::WithinSeconds(30, std::string("the store's open of ") + kind.mName,
                               [&] { opened = mStore.Open(path); });
        const std::string log = testing::internal::GetCapturedStdout();
        if (kind.mKind == vdltest::EHostileFile::VALID) {
            EXPECT_TRUE(opened);
            // Closed again so that the next kind starts without an open store; otherwise its
            // IsOpen check could see this one.
            mStore.Close();
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_FALSE(mStore.IsOpen());
        EXPECT_NE(log.find("The tracking database " + path + " is not a regular file"), std::string::npos) << log;
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0) << "left where it was";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_NE(lstat((path + ".gone").c_str(), &after), 0) << "no link's target was made";
    }
}

TEST_F(EventStoreTest, RemovesDisabledTypes) {
    ASSERT_TRUE(mStore.InsertEvents(Events("S", 14)));
    // Fourteen events hold type 10003 twice, so 12 rows remain while the result is 1, the number
    // of types removed.
    EXPECT_EQ(mStore.RemoveDisabledEvents([](int32_t type) { return type != 10003; }), 1);
    EXPECT_EQ(mStore.GetCount(), 12);
}

TEST_F(EventStoreTest, PythonSqliteReadsTheStore) {
    ASSERT_TRUE(mStore.InsertEvents(Events("S", 5)));
    // Python reads while the store is still open, so rows just committed must be visible to
    // another process.
    const std::string output = mtxtest::RunPython(
        "import sqlite3\n"
        "c = sqlite3.connect(\"" + mStore.Path() + "\")\n"
        "print(c.execute(\"pragma integrity_check\").fetchone()[0])\n"
        "print([r[1] for r in c.execute(\"pragma table_info(trackingdb)\")])\n"
        "print(c.execute(\"select count(*), min(step), max(eventType) from trackingdb\").fetchone())\n");
    // The 1 and 10004 print without quotes, so steps and types are stored as integers although the
    // records carry them as text. The column list also fixes the names and their order.
    EXPECT_EQ(output,
              "ok\n['session', 'eventType', 'step', 'priority', 'eventKeyType01', 'eventValue01', 'eventKeyType02', "
              "'eventValue02', 'timestamp']\n(5, 1, 10004)\n");
}

// A child moves batches of 50 events into the store and reports each commit;
// it is killed at a seeded moment. The store stays sound, every reported batch
// is whole, and no batch is there in part.
TEST(EventStoreCrash, KilledWriterLosesNoCommittedBatch) {
    // The fixed seed gives the same 20 report counts each time; where exactly the kill lands in
    // the child's work still varies.
    std::mt19937 random(2024);
    for (int run = 0; run < 20; ++run) {
        vdltest::TempDir folder;
        const std::string path = folder.File("1_trackingdb.sqlite");
        int reports[2];
        ASSERT_EQ(pipe(reports), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(reports[0]);
            // The child opens its own store after the fork, since an SQLite connection must not be
            // carried across one.
            QXMTX_EventStore store;
            if (!store.Open(path)) {
                _exit(1);
            }
            // At most 150 times 50, or 7500 rows, are written, which stays below the cap, so a
            // batch can't be cut short by it.
            for (int batch = 0; batch < 150; ++batch) {
                if (store.InsertEvents(Events("B" + std::to_string(1000 + batch), 50))) {
                    // A batch is reported only after its insert returned true. Four bytes are
                    // written to a pipe in one piece, so the parent never reads half a report.
                    const int32_t committed = batch;
                    if (write(reports[1], &committed, sizeof committed) != sizeof committed) {
                        _exit(0);
                    }
                }
            }
            // _exit skips destructors and exit handlers, so the child does not run the test
            // program's own shutdown.
            _exit(0);
        }
        // The parent must drop its copy of the write end, or the reads after the kill would never
        // see end of file and would hang.
        close(reports[1]);
        const int wanted = 1 + static_cast<int>(random() % 40);
        std::set<int32_t> committed;
        int32_t batch;
        while (static_cast<int>(committed.size()) < wanted && read(reports[0], &batch, sizeof batch) == sizeof batch) {
            committed.insert(batch);
        }
        // SIGKILL can't be caught, so the child's store gets no chance to close. Waiting for the
        // child then makes sure that its locks are gone and it writes nothing more before the file
        // is opened again.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // Reports already written before the kill.
        while (read(reports[0], &batch, sizeof batch) == sizeof batch) {
            committed.insert(batch);
        }
        close(reports[0]);

        QXMTX_EventStore store;
        ASSERT_TRUE(store.Open(path));
        ASSERT_TRUE(store.IntegrityOk()) << "run " << run;
        std::map<std::string, int> perBatch;
        for (const auto& event : store.SelectEvents(QXMTX_EventStore::MAX_ROWS)) {
            ++perBatch[event.record.session];
        }
        // A batch may be here without a report, if the kill fell between commit and write. It must
        // still have all 50 rows, so this loop covers every batch found, and the next one checks
        // that no reported batch is absent.
        for (const auto& entry : perBatch) {
            EXPECT_EQ(entry.second, 50) << "run " << run << ": batch " << entry.first << " is whole";
        }
        for (int32_t done : committed) {
            EXPECT_EQ(perBatch.count("B" + std::to_string(1000 + done)), 1u)
                << "run " << run << ": reported batch " << done << " is there";
        }
    }
}

}  // namespace
