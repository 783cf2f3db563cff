// The remote debug console over loopback TCP: the default set-up behind the
// kernel hooks, the access token, replay, commands, watches on the hand clock
// and the message bytes, read by an independent struct reader
// (console_oracle.py).
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "TestPaths.h"
#include "krt/app/CApplicationBase.h"
#include "krt/dbg/CConsoleClient.h"
#include "krt/dbg/CDebugMgr_Net.h"
#include "krt/dbg/CDebugService_Watches.h"
#include "krt/dbg/DebugMgr.h"
#include "krt/ptable/CPropHolder.h"
#include "sal/net/CNetiPhoneBase.h"
#include "sal/net/CNetZeroConfMemory.h"
#include "sal/net/NetZeroConfBackend.h"
#include "sal/platform/info.h"
#include "vdltest/NotifyCapture.h"
#include "vdltest/TempDir.h"

using namespace vdl;
using namespace vdl::krt::dbg;
using nettest::PumpUntil;
using nettest::Pump;
using TName = krt::HashString<krt::CHStrMgrNS>;

namespace {

// Starts the remote console the way an application does, through configuration and debug manager,
// and drives it with real TCP clients in the same process. Server and clients both advance when
// the test pumps frames, so a test acts, pumps, and then looks at what its clients received. Start
// must succeed before a client connects, as the port is read from the running manager. Time limits
// and periods pass on the hand clock, and service publications land in an in-memory backend that
// the tests can read.
class NamedApplication : public krt::CApplicationBase {
public:
    explicit NamedApplication(const char* name) : mName(name) {}
    const char* GetDataPath() const override { return "/data/"; }
    const char* GetApplicationName() const override { return mName; }
    // Borrowed, not copied; the tests pass string literals.
    const char* mName;
};

std::string ReadAll(const std::string& path) { return vdltest::ReadFile(path); }

class RemoteConsole : public nettest::NetKernel {
protected:
    // The base comes first because the console needs the task queues and the network core. The
    // temporary folder is where the token file will appear, and the console has to be registered
    // before Start calls krtDebugMgrInit.
    void SetUp() override {
        nettest::NetKernel::SetUp();
        ASSERT_TRUE(krt::PropRegistryInit());
        sal::SetNetZeroConfBackend(&mZeroConf);
        ASSERT_TRUE(sal::host::SetAppFolders(mFolder.Path().c_str(), mFolder.Path().c_str()));
        RegisterRemoteConsole();
    }
    // Takes things down from the outside in: clients and manager go while the network core still
    // runs, and the base then pumps until the closing sockets are gone and ends the core.
    void TearDown() override {
        mClients.clear();
        // Also reached after tests that ended the manager themselves, so a second end has to do no
        // harm.
        krtDebugMgrEnd();
        SetDebugMgrHooks({nullptr, nullptr});
        SetRemoteConsoleConfig({});
        // The global backend points at a member of this fixture and must be let go before the
        // fixture is destroyed.
        sal::SetNetZeroConfBackend(nullptr);
        nettest::NetKernel::TearDown();
    }
    // Without a token the console makes one of 32 characters, which RemoteConsoleToken returns; a
    // given token is used as it is.
    bool Start(const char* address = "127.0.0.1", const char* name = "GR4", const char* token = nullptr) {
        TRemoteConsoleConfig config;
        config.mEnabled = true;
        config.mListenAddress = address;
        config.mToken = token;
        SetRemoteConsoleConfig(config);
        // Lives only until Start returns, so the application can be read during krtDebugMgrInit
        // but not afterwards.
        NamedApplication application(name);
        return krtDebugMgrInit(&application);
    }
    // Needs a manager, which does not exist after a start under the name "TCPConsole".
    uint16_t Port() const { return RemoteConsoleManager()->Listener().Port(); }
    // A client connected with the token (or the given text); online once this returns.
    CConsoleClient& Connect(const std::string& token) {
        // Held by pointer so that the returned reference stays valid when the vector grows; the
        // token test keeps its first client while adding four more.
        mClients.emplace_back(new CConsoleClient());
        CConsoleClient& client = *mClients.back();
        EXPECT_TRUE(client.Connect("127.0.0.1", Port(), token));
        // Online means connected, not admitted: a client without a token gets this far too.
        EXPECT_TRUE(PumpUntil([&] { return client.IsOnline(); }));
        return client;
    }
    CConsoleClient& Authenticated() {
        CConsoleClient& client = Connect(RemoteConsoleToken());
        // ConnectedClients answers for the whole manager and counts only clients whose token was
        // taken. The wait therefore tells something about this client only while no other one is
        // admitted.
        EXPECT_TRUE(PumpUntil([&] { return RemoteConsoleManager()->ConnectedClients(); }));
        // Gives the replayed lines time to arrive, so that a test clearing Received afterwards
        // starts from an empty list.
        Pump(20);
        return client;
    }
    // Needs a running manager, since s_pDefaultInstance is null before a successful start and
    // after the end.
    static CDebugService_Log* Log() {
        return static_cast<CDebugService_Log*>(CDebugMgr::s_pDefaultInstance->FindService(TName("Log")));
    }
    static CDebugService_Command* Commands() {
        return static_cast<CDebugService_Command*>(CDebugMgr::s_pDefaultInstance->FindService(TName("Command")));
    }
    // The defaults give lines tagged "[application]"; the fixed file and line number come back in
    // the expected text of the message bytes test.
    static void LogText(const char* text, uint32_t library = 0x0FFFFF01u, int type = CLogger::kApplication) {
        CLogger::TEntry entry;
        entry.mLibrary = library;
        entry.mType = type;
        entry.mText = text;
        entry.mFile = "game.cpp";
        entry.mLine = 7;
        Log()->Logger()->AddEntry(entry);
    }
    static std::vector<std::string> Texts(CConsoleClient& client, const std::string& kind) {
        std::vector<std::string> texts;
        for (const CConsoleClient::TReceived& received : client.Received()) {
            if (received.mKind == kind) texts.push_back(received.mText);
        }
        return texts;
    }

    vdltest::TempDir mFolder;
    sal::CNetZeroConfMemory mZeroConf;
    std::vector<std::unique_ptr<CConsoleClient>> mClients;
};

TEST_F(RemoteConsole, ListensOnTheAddressAndPublishesOnlyOffLoopback) {
    char host[256] = {};
    ASSERT_TRUE(salNetGetMyHostName(host, sizeof host));
    struct TCase {
        const char* address;
        bool published;
    } cases[] = {{"127.0.0.1", false}, {"0.0.0.0", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(Start(c.address));
        ASSERT_NE(Port(), 0);
        // A loopback listener cannot be reached from other machines, so nothing is published for
        // it.
        ASSERT_EQ(mZeroConf.Records().size(), c.published ? 1u : 0u);
        if (c.published) {
            EXPECT_EQ(mZeroConf.Records()[0].mKey.mName, std::string(host) + "-GR4");
            EXPECT_EQ(mZeroConf.Records()[0].mKey.mType, "_VDL_RemoteControl._tcp");
            EXPECT_EQ(mZeroConf.Records()[0].mKey.mDomain, "local");
            EXPECT_EQ(mZeroConf.Records()[0].mPort, Port());
        }
        // Reached on loopback either way, and the token file holds the token, mode 0600.
        CConsoleClient& client = Authenticated();
        EXPECT_TRUE(client.IsOnline());
        struct stat info;
        ASSERT_EQ(stat(mFolder.File("remote_console.token").c_str(), &info), 0);
        // The mask removes the file type bits and leaves the permissions: read and write for the
        // owner, nothing for anyone else.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadAll(mFolder.File("remote_console.token")), RemoteConsoleToken() + "\n");
        EXPECT_EQ(RemoteConsoleToken().size(), 32u);
        // Ending everything inside the loop also shows that the console can be started a second
        // time in one process.
        mClients.clear();
        krtDebugMgrEnd();
        EXPECT_TRUE(mZeroConf.Records().empty());
        EXPECT_EQ(CDebugMgr::s_pDefaultInstance, nullptr);
    }
}

TEST_F(RemoteConsole, TcpConsoleAndFailedStartsLeaveNothingRunning) {
    // This name turns the console off altogether, so there is not even a manager, unlike the
    // failed starts below, which leave one that still has to be ended.
    EXPECT_FALSE(Start("127.0.0.1", "TCPConsole"));
    EXPECT_EQ(CDebugMgr::s_pDefaultInstance, nullptr);
    EXPECT_EQ(RemoteConsoleManager(), nullptr);
    // Adding a command with no manager running must simply return.
    krtDebugCommand_Add(TName("SetState"), krtDebugCommandDelegate());
    EXPECT_FALSE(vdltest::Exists(mFolder.File("remote_console.token")));

    // An address that is not ours, one that does not parse, a short token and
    // a refused publication.
    mZeroConf.SetAvailable(false);
    for (const char* address : {"192.0.2.1", "300.1.1.1", "0.0.0.0"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(Start(address));
        EXPECT_EQ(CDebugMgr::s_pDefaultInstance, nullptr);
        ASSERT_NE(RemoteConsoleManager(), nullptr);
        EXPECT_FALSE(RemoteConsoleManager()->Listener().IsOk());
        EXPECT_FALSE(RemoteConsoleManager()->Service().IsOk());
        EXPECT_TRUE(mZeroConf.Records().empty());
        krtDebugMgrEnd();
    }
    EXPECT_FALSE(Start("127.0.0.1", "GR4", "short"));
    EXPECT_FALSE(vdltest::Exists(mFolder.File("remote_console.token")));
}

TEST_F(RemoteConsole, TheTokenGatesEverything) {
    ASSERT_TRUE(Start("127.0.0.1", "GR4", "0123456789abcdef-set"));
    EXPECT_EQ(RemoteConsoleToken(), "0123456789abcdef-set");
    // Logged before any client exists, so it can reach one only through the replay.
    LogText("before");
    int commands = 0;
    struct THandler {
        int* count;
        void Run(const krtDebugCommandWords&) { ++*count; }
    } handler{&commands};
    krtDebugCommand_Add(TName("Ping"), krtDebugCommandDelegate(&handler, &THandler::Run));

    // No token: nothing arrives, commands are dropped, and 10 s close it.
    CConsoleClient& silent = Connect("");
    Pump(50);
    LogText("live");
    Pump(50);
    EXPECT_TRUE(silent.Received().empty());
    EXPECT_FALSE(RemoteConsoleManager()->ConnectedClients());
    // At most 200 frames of 100 ms, or 20 s, which leaves room for the ten-second limit.
    EXPECT_TRUE(PumpUntil([&] { return silent.IsClosed(); }, 200, 100));
    EXPECT_GE(nettest::HandClock::Now(), 10000u);

    // A wrong token, or a command before the token, closes at once.
    for (const char* first : {"auth 0123456789abcdef-sex", "Ping", "auth 0123456789abcdef-set extra"}) {
        // The three are a token of the right length with another last character, a registered
        // command, and the right token followed by an extra word.
        SCOPED_TRACE(first);
        CConsoleClient& wrong = Connect("");
        wrong.SendCommand(first);
        // PumpUntil gives up after 2000 frames of 1 ms. Those 2 s are well below the ten-second
        // limit, so a close seen here is not the time-out.
        EXPECT_TRUE(PumpUntil([&] { return wrong.IsClosed(); }));
        EXPECT_TRUE(wrong.Received().empty());
    }
    EXPECT_EQ(commands, 0);

    // The right token: the replay, then live lines and commands.
    CConsoleClient& right = Authenticated();
    LogText("after");
    right.SendCommand("Ping");
    Pump(50);
    // Logged during the start, hence first in the replay. It names the token's file and not the
    // token.
    const std::string listening = "[application] Remote console: listening on 127.0.0.1 port " +
                                  std::to_string(Port()) + " (token in remote_console.token)";
    EXPECT_EQ(Texts(right, "LogLine"), (std::vector<std::string>{listening, "[application] before",
                                                                  "[application] live", "[application] after"}));
    EXPECT_EQ(commands, 1);
    EXPECT_TRUE(silent.Received().empty());
}

// The console's time limits run on its clock: a client whose connection
// shook hands and then sends nothing, one that announced a message of 65,535
// bytes and sent 100 of them, and one that gave the token and went silent are
// each closed within the keep-alive watch or the token's ten seconds.
TEST_F(RemoteConsole, SilentAndHalfSentClientsAreClosedOnTheClock) {
    ASSERT_TRUE(Start("127.0.0.1", "GR4", "0123456789abcdef-set"));
    enum EKind { eSilent, eHalfMessage, eSilentAfterToken, eKinds };
    const char* const kWhat[eKinds] = {"silent after the handshake", "65,535 bytes announced, 100 sent",
                                       "silent after the token"};
    std::vector<std::unique_ptr<nettest::RawPeer>> peers;
    std::vector<int> kinds;
    for (int round = 0; round < 4; ++round) {
        for (int kind = 0; kind < eKinds; ++kind) {
            peers.emplace_back(new nettest::RawPeer());
            nettest::RawPeer& peer = *peers.back();
            ASSERT_TRUE(peer.Connect(Port()));
            ASSERT_TRUE(peer.Handshake());
            const int command = peer.IdOf("RemoteCommand");
            ASSERT_GE(command, 0);
            if (kind == eHalfMessage) {
                std::vector<uint8_t> big = nettest::WireMessage(uint16_t(command), 65535, std::vector<uint8_t>(65535, 'a'));
                // Keeps the 12-byte header, which still announces 65,535 bytes, and the first 100
                // bytes of the payload.
                big.resize(12 + 100);
                ASSERT_TRUE(peer.Send(big));
            } else if (kind == eSilentAfterToken) {
                const std::vector<uint8_t> token = EncodeRemoteCommand("auth 0123456789abcdef-set");
                ASSERT_TRUE(peer.Send(nettest::WireMessage(uint16_t(command), uint16_t(token.size()), token)));
            }
            kinds.push_back(kind);
        }
    }
    // Makes sure that a token was really accepted; otherwise the third kind would be no different
    // from the first.
    ASSERT_TRUE(PumpUntil([&] { return RemoteConsoleManager()->ConnectedClients(); }, 200, 10))
        << "the token was taken";
    const uint32_t start = nettest::HandClock::Now();
    ASSERT_TRUE(PumpUntil([&] {
        bool all = true;
        for (auto& peer : peers) {
            // Reading is what notices the end of the stream. It comes before the test of `all`, so
            // that every peer is read in each frame even when an earlier one is still open.
            peer->Read();
            peer->mReceived.clear();
            all = all && peer->Ended();
        }
        return all;
    }, 300, 50)) << "every such client closed";
    // Counted from after the last handshake: ten seconds plus one for slack. The wait above could
    // run to 15 s, so this check is the tighter one.
    EXPECT_LE(nettest::HandClock::Now() - start, 11000u) << "within the keep-alive watch or the token's 10 s";
    // `kinds` runs parallel to `peers` and tells which behaviour a failing index had.
    for (size_t index = 0; index < peers.size(); ++index) EXPECT_TRUE(peers[index]->Ended()) << kWhat[kinds[index]];
    EXPECT_FALSE(RemoteConsoleManager()->ConnectedClients());
}

TEST_F(RemoteConsole, ALateClientGetsTheLast199LinesOldestFirst) {
    ASSERT_TRUE(Start());
    for (int line = 0; line < 250; ++line) LogText(("line " + std::to_string(line)).c_str());
    CConsoleClient& client = Authenticated();
    LogText("new");
    Pump(50);
    const std::vector<std::string> texts = Texts(client, "LogLine");
    // 199 replayed lines and the live one, so index 198 is the last of the replay.
    ASSERT_EQ(texts.size(), 200u);
    EXPECT_EQ(texts.front(), "[application] line 51");
    EXPECT_EQ(texts[198], "[application] line 249");
    EXPECT_EQ(texts.back(), "[application] new");
}

TEST_F(RemoteConsole, CommandsReachTheirHandlers) {
    ASSERT_TRUE(Start());
    struct TRecorder {
        std::vector<std::string>* calls;
        std::string tag;
        void Run(const krtDebugCommandWords& words) {
            std::string call = tag;
            for (const TName& word : words) call += std::string(" ") + word.GetText();
            calls->push_back(call);
        }
    };
    std::vector<std::string> calls;
    TRecorder first{&calls, "a"}, second{&calls, "b"};
    // Handlers of one name run in the order they were added, and adding the same delegate twice
    // makes it run twice.
    krtDebugCommand_Add(TName("SetState"), krtDebugCommandDelegate(&first, &TRecorder::Run));
    krtDebugCommand_Add(TName("SetState"), krtDebugCommandDelegate(&second, &TRecorder::Run));
    krtDebugCommand_Add(TName("Twice"), krtDebugCommandDelegate(&first, &TRecorder::Run));
    krtDebugCommand_Add(TName("Twice"), krtDebugCommandDelegate(&first, &TRecorder::Run));
    CConsoleClient& client = Authenticated();
    struct TCase {
        std::vector<uint8_t> block;
        std::vector<std::string> calls;
    };
    // The texts contain zero bytes, so each string is built with an explicit length: "SetState",
    // "Start" and their two terminators make 15.
    const auto Block = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // The second case shows that names match without regard to case and that the handler sees the
    // registered spelling. In the third, the empty word made by the double zero ends the block.
    const TCase cases[] = {
        {Block(std::string("SetState\0Start\0", 15)), {"a SetState Start", "b SetState Start"}},
        {Block(std::string("sEtStAtE\0Start\0", 15)), {"a SetState Start", "b SetState Start"}},
        {Block(std::string("SetState\0Start\0\0Ignored\0", 24)), {"a SetState Start", "b SetState Start"}},
        // A last word without terminator is dropped.
        {Block(std::string("SetState\0Start\0Cut", 18)), {"a SetState Start", "b SetState Start"}},
        {Block(std::string("Twice\0", 6)), {"a Twice", "a Twice"}},
        {Block(std::string("Unknown\0x\0", 10)), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.block.begin(), c.block.end()));
        calls.clear();
        client.SendRaw(c.block);
        Pump(30);
        EXPECT_EQ(calls, c.calls);
    }
    // Compared as a difference, so the count need not start at zero.
    const int helps = Commands()->HelpCount();
    client.SendCommand("help");
    Pump(30);
    EXPECT_EQ(Commands()->HelpCount(), helps + 1);

    // One remove takes both registrations away, and the entry with them.
    krtDebugCommand_Remove(TName("Twice"), krtDebugCommandDelegate(&first, &TRecorder::Run));
    calls.clear();
    client.SendCommand("Twice");
    Pump(30);
    EXPECT_TRUE(calls.empty());
    // Looks at the table itself, since an entry left without handlers would be just as silent as a
    // removed one.
    for (const CDebugService_Command::TListening& listening : Commands()->Listeners()) {
        EXPECT_FALSE(listening.mName == TName("Twice"));
    }
    // A block above 4096 bytes is dropped.
    std::vector<uint8_t> large = Block(std::string("SetState\0", 9));
    large.resize(4097, 'x');
    // With its final zero the block is well formed, so its size, one byte over the limit, is the
    // only reason to drop it.
    large.back() = 0;
    client.SendRaw(large);
    Pump(30);
    EXPECT_TRUE(calls.empty());
}

// Blocks from a hostile client, straight into the parser and the service.
TEST(RemoteCommandParser, BadBlocksStopAtTheirEnd) {
    std::vector<uint8_t> manyWords;
    manyWords.insert(manyWords.end(), {'S', 0});
    // "S" and 10,000 times "w" take 20,002 bytes and still split into 10,001 words: the 4096-byte
    // limit is not kept by SplitRemoteCommand itself.
    for (int word = 0; word < 10000; ++word) manyWords.insert(manyWords.end(), {'w', 0});
    std::vector<uint8_t> large(4097, 'a');
    struct TCase {
        const char* name;
        std::vector<uint8_t> block;
        size_t words;
    } cases[] = {{"empty", {}, 0},
                 {"no terminator", {'S', 'e', 't'}, 0},
                 {"all zeros", std::vector<uint8_t>(64, 0), 0},
                 {"4097 bytes without terminator", large, 0},
                 {"10,000 words", manyWords, 10001}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied into a block of exactly its size, so that ASan sees any read past it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.block.size() + 1]);
        std::copy(c.block.begin(), c.block.end(), exact.get());
        std::vector<std::string> words;
        // An empty block is passed as a null pointer with size zero, which the parser must accept.
        SplitRemoteCommand(c.block.empty() ? nullptr : exact.get(), int(c.block.size()), words);
        EXPECT_EQ(words.size(), c.words);
        EXPECT_FALSE(IsAuthCommand(exact.get(), int(c.block.size()), "0123456789abcdef"));
    }
    EXPECT_TRUE(TokenEquals("abc", "abc"));
    EXPECT_FALSE(TokenEquals("abc", "abd"));
    // A common beginning is not enough; the lengths must agree too.
    EXPECT_FALSE(TokenEquals("abc", "abcd"));
}

TEST_F(RemoteConsole, WatchesGoOutOncePerPeriodWithTheirLatestValue) {
    ASSERT_TRUE(Start());
    // Ten seconds without a client: values wait, one per name.
    for (int second = 0; second < 10; ++second) {
        // The name is formatted first, so these calls all update the one entry "player/health".
        DoShow<int>(nullptr, 0, 0, 0, second, "player/%s", "health");
        DoShow<float>(nullptr, 0, 0, 0, 0.5f, "player/speed");
        if (second == 5) DoShow<int>(nullptr, 0, 0, 0, 3, "player/ammo");
        Pump(10, 100);
    }
    DoShow<int>(nullptr, 0, 0, 0, 42, "player/%s", "health");
    CConsoleClient& client = Authenticated();
    ASSERT_TRUE(PumpUntil([&] { return !Texts(client, "DebugWatchMsg").empty(); }, 100, 10));
    Pump(5, 10);
    // The order follows the latest update and not the first: ammo was last shown in second 5,
    // speed in second 9, and health once more after the loop.
    EXPECT_EQ(Texts(client, "DebugWatchMsg"),
              (std::vector<std::string>{"[watch] player/ammo = 3", "[watch] player/speed = 0.500",
                                        "[watch] player/health = 42"}));

    // Updaters run right before each snapshot (an empty one is not added);
    // this one records when.
    struct TUpdater {
        std::vector<uint32_t> times;
        void Run() { times.push_back(nettest::HandClock::Now()); }
    } updater;
    AddWatchUpdater(CDebugService_Watches::TUpdater());
    AddWatchUpdater(CDebugService_Watches::TUpdater(&updater, &TUpdater::Run));
    // Steps of 1 ms, so that the recorded time is the exact frame of the snapshot; 700 of them
    // cover a whole period.
    ASSERT_TRUE(PumpUntil([&] { return !updater.times.empty(); }, 700, 1));
    const uint32_t snapshot = updater.times.back();
    client.Received().clear();
    // Shown at 100 ms and 400 ms: once, after 500 ms, with the second value.
    const auto PumpTo = [&](uint32_t ms) { PumpUntil([&] { return nettest::HandClock::Now() >= snapshot + ms; }); };
    // PumpTo counts from the snapshot and not from the current time, so the three stops lie at
    // 100, 400 and 500 ms of one period.
    PumpTo(100);
    DoShow<int>(nullptr, 0, 0, 0, 1, "score");
    PumpTo(400);
    DoShow<int>(nullptr, 0, 0, 0, 2, "score");
    PumpTo(500);
    // At exactly 500 ms nothing has gone out yet; the period has to be exceeded, which puts the
    // next snapshot at 501.
    EXPECT_TRUE(Texts(client, "DebugWatchMsg").empty());
    EXPECT_EQ(updater.times.size(), 1u);
    Pump(30, 1);
    EXPECT_EQ(Texts(client, "DebugWatchMsg"), (std::vector<std::string>{"[watch] score = 2"}));
    ASSERT_EQ(updater.times.size(), 2u);
    EXPECT_EQ(updater.times[1], snapshot + 501);
    // The table is empty after a snapshot: nothing goes out again.
    Pump(200, 10);
    EXPECT_EQ(Texts(client, "DebugWatchMsg").size(), 1u);
    // An equal delegate is enough to find the entry. It has to go before `updater` leaves the
    // scope, since the delegate points at it.
    RemoveWatchUpdater(CDebugService_Watches::TUpdater(&updater, &TUpdater::Run));
    const size_t runs = updater.times.size();
    // 100 frames of 10 ms are a full second, time for about two more snapshots.
    Pump(100, 10);
    EXPECT_EQ(updater.times.size(), runs);
}

TEST_F(RemoteConsole, LargeSendsAreRefusedWithAReport) {
    ASSERT_TRUE(Start());
    CConsoleClient& client = Authenticated();
    client.Received().clear();
    vdltest::NotifyCapture reports;
    // One byte more than the 16-bit payload size of the message header can express; 65,535 is the
    // largest that fits and is sent below.
    std::vector<uint8_t> big(65536, 1);
    void* id = RemoteConsoleManager()->CreateMsgId("LogLine");
    RemoteConsoleManager()->Send(id, big.data(), int(big.size()));
    Pump(30);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_TRUE(client.Received().empty());
    RemoteConsoleManager()->Send(id, big.data(), 65535);
    ASSERT_TRUE(PumpUntil([&] { return !client.Received().empty(); }));
    EXPECT_EQ(client.Received()[0].mBytes.size(), 65535u);
}

// The bytes of each message kind, written to a file and read back by
// console_oracle.py from the published layouts.
TEST_F(RemoteConsole, MessageBytesMatchTheStructReader) {
    ASSERT_TRUE(Start());
    CConsoleClient& client = Authenticated();
    client.Received().clear();
    LogText("draw failed", 264, CLogger::kError);
    LogText("app text", 0x0FFFFF01u, CLogger::kApplication);
    LogText("odd library", 5, CLogger::kWarning);
    Log()->Logger()->BeginBlock();
    Log()->Logger()->BeginBlock();
    LogText("indented");
    Log()->Logger()->EndBlock();
    Log()->Logger()->EndBlock();
    // One end more than there were begins: the depth must stay at zero, so "flush" comes out
    // without indentation, while "indented" has two spaces for each of its two levels.
    Log()->Logger()->EndBlock();
    LogText("flush");
    // 61 parts, more than a tree message holds. The first 50 become items of their own, and the
    // 51st takes the rest unsplit: ten times "p/" and "leaf".
    std::string sixty;
    for (int part = 0; part < 60; ++part) sixty += "p/";
    sixty += "leaf";
    for (const std::string& text : {std::string("world/level/door"), std::string("plain"),
                                    std::string("/rooted"), sixty}) {
        DoDefaultLogTree("tree.cpp", 12, text.c_str());
    }
    DoShow<int>(nullptr, 0, 0, 0, 777, "abcde");
    // Waits for the watch before the long line is logged, so that the messages arrive in the order
    // of the expected text.
    ASSERT_TRUE(PumpUntil([&] { return !Texts(client, "DebugWatchMsg").empty(); }, 200, 10));
    // A line too long for its area is cut at a UTF-8 boundary.
    std::string longText;
    // 600 signs of two bytes make 1200. The expected 1076 bytes are 538 whole signs, so none of
    // the x characters after them survive.
    for (int sign = 0; sign < 600; ++sign) longText += "\xC3\xA9";
    longText += std::string(3000, 'x');
    CLogger::TEntry entry;
    // Library, type and line keep their defaults, which the last expected line shows as no tag,
    // black and 0. The entry borrows its texts, so both strings have to outlive AddEntry.
    entry.mText = longText.c_str();
    std::string longFile(3000, 'f');
    entry.mFile = longFile.c_str();
    Log()->Logger()->AddEntry(entry);
    // The five lines from LogText and the long one; the replay was cleared at the start.
    ASSERT_TRUE(PumpUntil([&] { return Texts(client, "LogLine").size() == 6; }));

    const std::string path = mFolder.File("messages.bin");
    {
        // The inner block closes the stream, so the file is complete before the script opens it.
        std::ofstream out(path, std::ios::binary);
        for (const CConsoleClient::TReceived& received : client.Received()) {
            const uint32_t size = uint32_t(received.mBytes.size());
            out << received.mKind << '\n';
            // The size goes in front because the message bytes may contain line ends themselves;
            // it is written in the machine's own byte order.
            out.write(reinterpret_cast<const char*>(&size), 4);
            out.write(reinterpret_cast<const char*>(received.mBytes.data()), std::streamsize(size));
        }
    }
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR + "/tests/console_oracle.py " + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose waits for the script and returns its status, so a reader that stops with an error
    // fails here and shows its output.
    EXPECT_EQ(pclose(pipe), 0) << output;
    const std::string expected =
        "LogLine tag=gfx colour=255,0,0 line=7 file=game.cpp text=draw failed\n"
        "LogLine tag=application colour=0,0,0 line=7 file=game.cpp text=app text\n"
        "LogLine tag=(no VdlLibToStr) colour=255,190,50 line=7 file=game.cpp text=odd library\n"
        "LogLine tag=application colour=0,0,0 line=7 file=game.cpp text=    indented\n"
        "LogLine tag=application colour=0,0,0 line=7 file=game.cpp text=flush\n"
        "LogTree line=12 file=tree.cpp items=3 [world|level|door]\n"
        "LogTree line=12 file=tree.cpp items=1 [plain]\n"
        "LogTree line=12 file=tree.cpp items=2 [|rooted]\n"
        "LogTree line=12 file=tree.cpp items=51 leaf=p/p/p/p/p/p/p/p/p/p/leaf\n"
        "DebugWatchMsg size=30 name=abcde value=777\n"
        "LogLine tag=(no VdlLibToStr) colour=0,0,0 line=0 file=" + longFile.substr(0, 3000) +
        " text=" + longText.substr(0, 1076) + "\n";
    EXPECT_EQ(output, expected);
}

}  // namespace
