// Zero-configuration publishing and browsing through the in-process network
// and through the shared-folder backend.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sal/net/CNetZeroConf.h"
#include "sal/net/CNetZeroConfFolder.h"
#include "sal/net/CNetZeroConfMemory.h"
#include "sal/platform/CHostSettings.h"
#include "vdltest/HostileFiles.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::salNetZeroConfService;
using vdl::salNetZeroConfServiceBrowser;
using vdl::sal::CNetZeroConfFolder;
using vdl::sal::CNetZeroConfMemory;
using vdl::sal::PollNetZeroConf;
using vdl::sal::TZeroConfAddress;
using vdl::sal::TZeroConfKey;

// The type that most tests publish and browse. The raw record texts in the folder tests spell it
// out again, and one table row has it in capitals, so a change here has to be repeated there.
constexpr const char* kType = "_gr4game._tcp";

// The defaults describe a service on interface 1 in the type and domain that the tests browse, so
// a case passes only the parts it varies.
TZeroConfKey Key(const std::string& name, int32_t interface = 1, const std::string& type = kType,
                 const std::string& domain = "local") {
    TZeroConfKey key;
    key.mInterface = interface;
    key.mName = name;
    key.mType = type;
    key.mDomain = domain;
    return key;
}

// Each text is marked as IPv4 without being looked at, which lets a case hand over an IPv4 address
// that is malformed.
std::vector<TZeroConfAddress> V4(std::initializer_list<const char*> texts) {
    std::vector<TZeroConfAddress> addresses;
    for (const char* text : texts) addresses.push_back({true, text});
    return addresses;
}

// The found list as "address:port:name" items separated by spaces.
std::string Found(const salNetZeroConfServiceBrowser& browser) {
    // Items keep the order of ServicesFound, so comparing this text checks order as well as
    // content. An empty list gives the empty text, while an entry with an empty name still shows
    // its address, port and a closing colon.
    std::string text;
    for (const salNetZeroConfServiceBrowser::TServiceInfo* info : browser.ServicesFound()) {
        if (!text.empty()) text += " ";
        text += std::string(info->mAddress) + ":" + std::to_string(info->mPort) + ":" + info->mName.GetText();
    }
    return text;
}

// Nothing reaches a browser until the backend is polled, and being announced and being resolved
// can take separate polls. The tests therefore poll several times before they read a list.
void Polls(int count) {
    for (int poll = 0; poll < count; ++poll) PollNetZeroConf();
}

// Puts a fresh in-process network in place as the backend for each test. The services and browsers
// are locals of the test bodies, so they end before TearDown takes the backend away, and mNetwork
// outlives both.
class ZeroConfMemory : public ::testing::Test {
protected:
    void SetUp() override { vdl::sal::SetNetZeroConfBackend(&mNetwork); }
    // The backend setting is shared by the whole process. TheSettingChoosesTheFolder installs no
    // backend of its own and needs none left over from here.
    void TearDown() override { vdl::sal::SetNetZeroConfBackend(nullptr); }

    CNetZeroConfMemory mNetwork;
};

// Each row starts with a running search on an empty network, applies its steps, and compares the
// list after three more polls. Steps that need an entry to be listed first do their own polling.
TEST_F(ZeroConfMemory, FoundListFollowsTheAnnouncements) {
    struct TCase {
        const char* mWhat;
        std::function<void(CNetZeroConfMemory&, salNetZeroConfServiceBrowser&)> mSteps;
        const char* mExpected;
    } cases[] = {
        {"a service announced on two interfaces with the same address and port is listed once",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("Host", 1), V4({"10.0.0.5"}), 4000);
             network.Announce(Key("Host", 2), V4({"10.0.0.5"}), 4000);
         },
         "10.0.0.5:4000:Host"},
        {"one host publishing on two ports is listed twice",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("First"), V4({"10.0.0.5"}), 4000);
             network.Announce(Key("Second"), V4({"10.0.0.5"}), 4001);
         },
         "10.0.0.5:4000:First 10.0.0.5:4001:Second"},
        {"a host with several addresses is listed under the first only",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("Multi"), V4({"10.0.0.7", "10.0.0.8"}), 4000);
         },
         "10.0.0.7:4000:Multi"},
        {"a service whose first address is not IPv4 resolves but adds nothing",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             // The first address alone decides. The IPv4 address in second place is not used
             // instead, and "Four" shows that the search goes on to list later services.
             network.Announce(Key("Six"), {{false, "fe80::1"}, {true, "10.0.0.9"}}, 4000);
             network.Announce(Key("Four"), V4({"10.0.0.4"}), 4000);
         },
         "10.0.0.4:4000:Four"},
        {"a first address that is no dotted quad adds nothing",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             // V4 marks both texts as IPv4, so it is the text itself that rules them out: 300 is
             // above the 255 that one part can hold, and "localhost" has no numeric parts.
             network.Announce(Key("Bad"), V4({"10.0.0.300"}), 4000);
             network.Announce(Key("Word"), V4({"localhost"}), 4000);
         },
         ""},
        {"two names at the same address and port are one entry, under the first name",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("Alpha"), V4({"10.0.0.5"}), 4000);
             network.Announce(Key("Beta"), V4({"10.0.0.5"}), 4000);
         },
         "10.0.0.5:4000:Alpha"},
        {"other types and domains are not listed",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("Console", 1, "_VDL_RemoteControl._tcp"), V4({"10.0.0.5"}), 4000);
             network.Announce(Key("Far", 1, kType, "example.org"), V4({"10.0.0.6"}), 4000);
             // Type and domain match in any letter case, so this one is listed although the search
             // asked for the lower-case forms.
             network.Announce(Key("Near", 1, "_GR4GAME._TCP", "LOCAL"), V4({"10.0.0.7"}), 4000);
         },
         "10.0.0.7:4000:Near"},
        {"a removal is honoured by name, type and domain, although the service no longer resolves",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("Gone"), V4({"10.0.0.5"}), 4000);
             network.Announce(Key("Stays"), V4({"10.0.0.6"}), 4000);
             // Both services have to be listed before the removal. Without these polls the row
             // could pass with "Gone" never having been in the list.
             Polls(2);
             // Made unresolvable before it is withdrawn, so the removal cannot depend on resolving
             // the service once more to learn its address and port.
             network.SetResolvable(Key("Gone"), false);
             network.Withdraw(Key("Gone"));
         },
         "10.0.0.6:4000:Stays"},
        {"an entry seen on two interfaces stays until both have removed it",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("Host", 1), V4({"10.0.0.5"}), 4000);
             network.Announce(Key("Host", 2), V4({"10.0.0.5"}), 4000);
             // The entry must be in the list on behalf of both interfaces before one of them goes,
             // otherwise the row would not exercise the shared entry.
             Polls(2);
             network.Withdraw(Key("Host", 1));
         },
         "10.0.0.5:4000:Host"},
        {"a service that does not resolve is not listed, and is once it resolves",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             network.Announce(Key("Late"), V4({"10.0.0.5"}), 4000);
             network.SetResolvable(Key("Late"), false);
             network.Announce(Key("Early"), V4({"10.0.0.6"}), 4000);
             // "Late" is announced first but listed last: an entry joins the list when it
             // resolves, not when it is announced. These polls also show that a service that fails
             // to resolve does not hold up the one behind it.
             Polls(5);
             network.SetResolvable(Key("Late"), true);
         },
         "10.0.0.6:4000:Early 10.0.0.5:4000:Late"},
        {"a name that is not ASCII reads as the empty text",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser&) {
             // The two bytes are one accented letter in UTF-8. The game stays in the list and only
             // its name is dropped, hence the expected text that ends in a colon.
             network.Announce(Key("Caf\xc3\xa9"), V4({"10.0.0.5"}), 4000);
         },
         "10.0.0.5:4000:"},
        {"FinishSearch keeps the list",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser& browser) {
             network.Announce(Key("Kept"), V4({"10.0.0.5"}), 4000);
             Polls(2);
             browser.FinishSearch();
             // Withdrawn after the search has ended, so the removal no longer reaches the list.
             network.Withdraw(Key("Kept"));
         },
         "10.0.0.5:4000:Kept"},
        {"BeginSearch empties the list before the new search finds anything",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser& browser) {
             network.Announce(Key("Old"), V4({"10.0.0.5"}), 4000);
             Polls(2);
             browser.FinishSearch();
             // Withdrawn before the new search starts, so that search has nothing old to find and
             // the final list can hold "New" only.
             network.Withdraw(Key("Old"));
             EXPECT_TRUE(browser.BeginSearch("local", kType));
             EXPECT_EQ(Found(browser), "") << "emptied at once";
             network.Announce(Key("New"), V4({"10.0.0.6"}), 4000);
         },
         "10.0.0.6:4000:New"},
        {"a second BeginSearch ends the first: one search, one list",
         [](CNetZeroConfMemory& network, salNetZeroConfServiceBrowser& browser) {
             network.Announce(Key("Once"), V4({"10.0.0.5"}), 4000);
             EXPECT_TRUE(browser.BeginSearch("local", kType));
         },
         "10.0.0.5:4000:Once"},
    };
    for (const TCase& testCase : cases) {
        // Replaces the fixture's network for this row. It is declared outside the browser's scope
        // so that it is still alive when the browser ends and its pending resolutions can be
        // counted afterwards.
        CNetZeroConfMemory network;
        vdl::sal::SetNetZeroConfBackend(&network);
        {
            salNetZeroConfServiceBrowser browser;
            // The search starts before the steps, so announcements and removals arrive while it is
            // running.
            ASSERT_TRUE(browser.BeginSearch("local", kType)) << testCase.mWhat;
            testCase.mSteps(network, browser);
            Polls(3);
            EXPECT_EQ(Found(browser), testCase.mExpected) << testCase.mWhat;
        }
        EXPECT_EQ(network.PendingResolves(), 0) << testCase.mWhat << ": the browser's end cancels its resolutions";
    }
}

// One address announcing hundreds of games (an attacker's, or a broken
// device) keeps a few of them listed; the games of other addresses, announced
// during the flood or after it, are all listed.
TEST_F(ZeroConfMemory, ManyGamesFromOneAddressLeaveRoomForTheOthers) {
    salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch("local", kType));
    mNetwork.Announce(Key("Before"), V4({"10.0.0.1"}), 4000);
    // Ports run from 5000 to 5311, so every flood entry differs in address and port and none can
    // merge with another as a duplicate.
    for (int index = 0; index < 312; ++index) {
        mNetwork.Announce(Key("Flood" + std::to_string(index)), V4({"10.0.0.66"}), uint16_t(5000 + index));
        // Falls between Flood150 and Flood151, with the flood about half announced.
        if (index == 150) mNetwork.Announce(Key("During"), V4({"10.0.0.2"}), 4000);
    }
    mNetwork.Announce(Key("After"), V4({"10.0.0.3"}), 4000);
    // Far more polls than the table rows use: 315 services are announced in all while at most 32
    // resolutions may be pending, so the answers are spread over many polls.
    Polls(40);
    int flood = 0;
    std::vector<std::string> others;
    for (const salNetZeroConfServiceBrowser::TServiceInfo* info : browser.ServicesFound()) {
        if (std::string(info->mAddress) == "10.0.0.66") {
            ++flood;
        } else {
            others.push_back(info->mName.GetText());
        }
    }
    // Compared as a list, so the three must also appear in the order in which they were announced.
    EXPECT_EQ(others, (std::vector<std::string>{"Before", "During", "After"})) << "every other address's game";
    EXPECT_GE(flood, 1) << "the flooding address is listed too";
    // One and sixteen are the bounds this test accepts, not the exact number a browser keeps for
    // one address.
    EXPECT_LE(flood, 16) << "but only a few of its games";
    EXPECT_LE(mNetwork.PendingResolves(), 32) << "resolutions are asked a few at a time";
}

TEST_F(ZeroConfMemory, ServiceInfoEqualityIgnoresAddressCaseOnly) {
    salNetZeroConfServiceBrowser::TServiceInfo a, b;
    // The two addresses differ in the case of their hexadecimal digits only, and the names below
    // differ outright, so equality has to rest on the address without letter case and on the port.
    std::snprintf(a.mAddress, sizeof a.mAddress, "%s", "FE80::ab");
    std::snprintf(b.mAddress, sizeof b.mAddress, "%s", "fe80::AB");
    a.mPort = b.mPort = 7;
    a.mName = "one";
    b.mName = "two";
    EXPECT_TRUE(a == b) << "address letter case and names take no part";
    b.mPort = 8;
    EXPECT_FALSE(a == b) << "ports compare exactly";
}

TEST_F(ZeroConfMemory, PublishingChecksItsTextsAndRegistersAlternativeNames) {
    // 63 bytes is the longest label DNS allows. The rows try that length and one byte more, to pin
    // the limit from both sides.
    const std::string longest(63, 'n');
    struct TRow {
        std::string mName;
        bool mAccepted;
    } rows[] = {
        {longest, true}, {longest + "n", false}, {"", false}, {"Caf\xc3\xa9", false}, {"Plain Game", true},
    };
    for (const TRow& row : rows) {
        // Made anew for each row, so a name accepted in one row is released before the next. The
        // check for empty records after the loop relies on this.
        salNetZeroConfService service;
        EXPECT_EQ(service.BeginPublish(4000, "local", kType, row.mName.c_str()), row.mAccepted)
            << "name of " << row.mName.size() << " bytes";
    }
    EXPECT_TRUE(mNetwork.Records().empty()) << "services of released handles are withdrawn";

    salNetZeroConfService first, second, third;
    ASSERT_TRUE(first.BeginPublish(4000, "local", kType, "Arena"));
    ASSERT_TRUE(second.BeginPublish(4001, "local", kType, "ARENA"));
    // "Arena" is taken, and so is "Arena #2", because the second service holds "ARENA #2" and case
    // is ignored. The third therefore ends up with "Arena #3".
    ASSERT_TRUE(third.BeginPublish(4002, "local", kType, "Arena"));
    EXPECT_STREQ(first.RegisteredName(), "Arena");
    EXPECT_STREQ(second.RegisteredName(), "ARENA #2") << "names collide ignoring letter case";
    EXPECT_STREQ(third.RegisteredName(), "Arena #3");

    salNetZeroConfServiceBrowser browser;
    ASSERT_TRUE(browser.BeginSearch("local", kType));
    Polls(3);
    // Services published through the handles are announced by the in-process network under the
    // loopback address. Each keeps the port it was published with.
    EXPECT_EQ(Found(browser), "127.0.0.1:4000:Arena 127.0.0.1:4001:ARENA #2 127.0.0.1:4002:Arena #3");

    // A second BeginPublish ends the first publication.
    ASSERT_TRUE(second.BeginPublish(4005, "local", kType, "Moved"));
    Polls(3);
    // "ARENA #2" leaves the list and "Moved" joins at the end as a new entry. "Arena #3" keeps its
    // name although number 2 is now free: a registered name is not renumbered.
    EXPECT_EQ(Found(browser), "127.0.0.1:4000:Arena 127.0.0.1:4002:Arena #3 127.0.0.1:4005:Moved");
    // FinishPublish, then a new BeginPublish on the same handle and object.
    vdl::sal::CNetZeroConfService* object = first.Get();
    first.FinishPublish();
    EXPECT_STREQ(first.RegisteredName(), "");
    ASSERT_TRUE(first.BeginPublish(4000, "local", kType, "Arena"));
    EXPECT_EQ(first.Get(), object);
    // "Arena", "Arena #3" and "Moved": publishing again after FinishPublish leaves no second
    // record behind.
    EXPECT_EQ(mNetwork.Records().size(), 3u);
}

// An unavailable network makes the calls fail, not the objects: the handle stays usable and the
// found list is simply empty.
TEST_F(ZeroConfMemory, WithoutTheDaemonPublishingAndSearchingAnswerFalse) {
    mNetwork.SetAvailable(false);
    salNetZeroConfService service;
    salNetZeroConfServiceBrowser browser;
    EXPECT_FALSE(service.BeginPublish(4000, "local", kType, "Game"));
    EXPECT_FALSE(browser.BeginSearch("local", kType));
    EXPECT_TRUE(service.IsOk()) << "the object is made all the same";
    EXPECT_TRUE(browser.ServicesFound().empty());
}

TEST(ZeroConfNames, AlternativeNames) {
    // At full length the name has to give way to the suffix: 63 letters are cut to 60, and the
    // three bytes of " #2" bring it back to 63.
    const std::string longest(63, 'x');
    struct TRow {
        std::string mName;
        std::string mExpected;
    } rows[] = {
        {"Game", "Game #2"},     {"Game #2", "Game #3"},      {"Game #9", "Game #10"},
        {"Game #", "Game # #2"}, {"Game #x1", "Game #x1 #2"}, {longest, std::string(60, 'x') + " #2"},
    };
    for (const TRow& row : rows) {
        // Room for the 63 bytes of the longest name and the terminating zero.
        char buffer[64];
        vdl::sal::ZeroConfAlternativeName(row.mName.c_str(), buffer, sizeof buffer);
        EXPECT_EQ(buffer, row.mExpected) << row.mName;
        EXPECT_LE(std::string(buffer).size(), 63u);
    }
}

// --- the shared folder ---

class RecordingSink : public vdl::sal::INetZeroConfBrowseSink {
public:
    // Events are noted as short texts: "+" for added, "-" for removed, "=" for resolved and "!"
    // for a failed resolution. Unlike the browser, this sink asks for no resolution itself, so a
    // test that wants one calls Resolve.
    void OnServiceAdded(const TZeroConfKey& key) override { mEvents.push_back("+" + key.mName); }
    void OnServiceRemoved(const TZeroConfKey& key) override { mEvents.push_back("-" + key.mName); }
    void OnServiceResolved(const TZeroConfKey& key, const std::vector<TZeroConfAddress>& addresses,
                           uint16_t port) override {
        // Only the first address is noted. With an empty address list, at() throws and the test
        // fails instead of reading past the end.
        mEvents.push_back("=" + key.mName + "@" + addresses.at(0).mText + ":" + std::to_string(port));
    }
    void OnResolveFailed(const TZeroConfKey& key) override { mEvents.push_back("!" + key.mName); }

    // Clears what it returns, so each call shows only the events since the one before, and an
    // empty text means that nothing was reported in between.
    std::string Take() {
        std::string text;
        for (const std::string& event : mEvents) text += (text.empty() ? "" : " ") + event;
        mEvents.clear();
        return text;
    }
    std::vector<std::string> mEvents;
};

// A child process publishes and then waits while this one browses the same folder. One pipe tells
// the parent that the publication is done, the other tells the child when to end.
TEST(ZeroConfFolder, TwoProcessesShareTheFolder) {
    vdltest::TempDir folder;
    const std::string path = folder.File("services");
    // The publisher is another process; it stays until told to go.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    // Text still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // A child that kept its own copy of this write end could never see the pipe close.
        close(go[1]);
        int status = 1;
        {
            CNetZeroConfFolder backend(path);
            int32_t id = -1;
            if (backend.Publish(id, 4100, "local", kType, "Shared Game")) status = 0;
            const char byte = status == 0 ? 'y' : 'n';
            (void)!write(ready[1], &byte, 1);
            char ignored;
            (void)!read(go[0], &ignored, 1);
            // Leaves inside the backend's scope, so its destructor does not run and the service
            // file stays in the folder. Any other byte lets the backend end first. Both ways use
            // _exit, so the child never returns into the test runner.
            if (ignored == 'q') _exit(status);  // gone without withdrawing
        }
        _exit(status);
    }
    close(ready[1]);
    close(go[0]);
    char published = 0;
    // Waits until the child has published. The first poll below can then rely on the file being
    // there.
    ASSERT_EQ(read(ready[0], &published, 1), 1);
    ASSERT_EQ(published, 'y');

    CNetZeroConfFolder backend(path);
    RecordingSink sink;
    int32_t browse = -1;
    ASSERT_TRUE(backend.Browse(browse, "local", kType, &sink));
    backend.Poll();
    EXPECT_EQ(sink.Take(), "+Shared Game");
    // The key matches the service in the folder with interface 0, not the default of 1 that Key
    // gives.
    ASSERT_TRUE(backend.Resolve(browse, Key("Shared Game", 0)));
    backend.Poll();
    EXPECT_EQ(sink.Take(), "=Shared Game@127.0.0.1:4100");

    // The name is taken in the other process: the next alternative name.
    int32_t own = -1;
    // Differs from the child's name in letter case only, so the collision is found across
    // processes and without regard to case.
    ASSERT_TRUE(backend.Publish(own, 4200, "local", kType, "shared game"));
    EXPECT_EQ(backend.PublishedName(own), "shared game #2");
    backend.Poll();
    EXPECT_EQ(sink.Take(), "+shared game #2");

    // A file that does not parse is passed over.
    std::ofstream(path + "/0000.svc") << "name=Half\ntype=_gr4game._tcp\n";
    backend.Poll();
    EXPECT_EQ(sink.Take(), "");

    // The publisher ends without withdrawing: its file names a process that
    // is gone, so the service is lost all the same, and its name is free.
    ASSERT_EQ(write(go[1], "q", 1), 1);
    int status = 0;
    // Has to come before the poll: until it is waited for, an ended child still occupies its
    // process number and could pass for a living publisher.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    backend.Poll();
    EXPECT_EQ(sink.Take(), "-Shared Game");
    int32_t again = -1;
    ASSERT_TRUE(backend.Publish(again, 4300, "local", kType, "Shared Game"));
    EXPECT_EQ(backend.PublishedName(again), "Shared Game") << "a dead process's name is taken over";
    backend.Unpublish(own);
    backend.Poll();
    // One poll reports both changes, the removal ahead of the addition.
    EXPECT_EQ(sink.Take(), "-shared game #2 +Shared Game");
    close(ready[0]);
    close(go[1]);
}

// Anyone may write the shared folder: a service file that is no regular
// file of at most 1 KiB is passed over at once (a FIFO never blocks the
// browse), named in the log once, and a valid one beside it is found; the
// temporary name a publication writes through may hold anything too.
TEST(ZeroConfFolder, HostileFilesArePassedOverPromptlyAndNamed) {
    vdltest::TempDir folder;
    const std::string path = folder.File("services");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    CNetZeroConfFolder::TFileRecord record;
    record.mName = "Hostile";
    record.mType = kType;
    record.mDomain = "local";
    record.mPort = 4500;
    // Names this running process, so the record counts as that of a living publisher and only the
    // kind of file decides the outcome.
    record.mProcess = long(getpid());
    const std::string valid = CNetZeroConfFolder::FormatRecord(record);
    // The second text is too large whatever the record's length, since the padding alone already
    // fills 1 KiB.
    const vdltest::THostileContents contents{valid, valid + std::string(1024, '#')};
    const std::string file = path + "/hostile.svc";
    for (const vdltest::THostileFileKind& kind : vdltest::HostileFileKinds()) {
        SCOPED_TRACE(kind.mName);
        ASSERT_TRUE(vdltest::PutHostileFile(file, kind.mKind, contents));
        CNetZeroConfFolder backend(path);
        RecordingSink sink;
        int32_t browse = -1;
        ASSERT_TRUE(backend.Browse(browse, "local", kType, &sink));
        // Writes out earlier output first, so that the captured text holds only what the polls
        // print.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        // Opening a FIFO for reading normally blocks until a writer turns up, so the polls run
        // under a time limit instead of hanging the whole test run.
        vdltest::WithinSeconds(30, std::string("a browse over ") + kind.mName, [&] {
            backend.Poll();
            // The second poll is there to bring out a message that would be repeated each time.
            backend.Poll();
        });
        const std::string log = testing::internal::GetCapturedStdout();
        // The control among the kinds: it proves that this browse does report a good file and
        // prints nothing about it.
        if (kind.mKind == vdltest::EHostileFile::VALID) {
            EXPECT_EQ(sink.Take(), "+Hostile");
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(sink.Take(), "") << "passed over";
        const std::string named = "NetZeroConf: " + file + " passed over: it ";
        EXPECT_NE(log.find(named), std::string::npos) << log;
        // The first and last occurrence are at the same place only if the text appears exactly
        // once.
        EXPECT_EQ(log.find(named), log.rfind(named)) << "named once, not at every poll: " << log;
    }
    // The temporary of the next publication is a FIFO, then a link.
    const std::string temporary = path + "/.publishing." + std::to_string(getpid()) + ".1";
    // Opening the FIFO for writing could wait for a reader, and writing through the link would
    // send the record to a device instead of into the folder.
    for (const vdltest::EHostileFile kind : {vdltest::EHostileFile::FIFO, vdltest::EHostileFile::LINK_TO_DEVICE}) {
        ASSERT_TRUE(vdltest::PutHostileFile(temporary, kind, contents));
        CNetZeroConfFolder backend(path);
        int32_t id = -1;
        bool published = false;
        vdltest::WithinSeconds(30, "a publication through a hostile temporary",
                               [&] { published = backend.Publish(id, 4600, "local", kType, "Through"); });
        EXPECT_TRUE(published) << "the temporary is replaced by a new file";
        // A second backend reads the record back from the folder, so the check does not depend on
        // what the publisher remembers.
        CNetZeroConfFolder browser(path);
        RecordingSink sink;
        int32_t browse = -1;
        ASSERT_TRUE(browser.Browse(browse, "local", kType, &sink));
        browser.Poll();
        EXPECT_NE(sink.Take().find("+Through"), std::string::npos) << "the record was written whole";
        struct stat info;
        // lstat looks at the name itself, so a link left behind would count even if its target
        // were missing.
        EXPECT_NE(lstat(temporary.c_str(), &info), 0) << "no temporary is left";
    }
}

TEST(ZeroConfFolder, TheSettingChoosesTheFolder) {
    vdltest::TempDir folder;
    const std::string path = folder.File("chosen");
    vdl::sal::CHostSettings& settings = vdl::sal::CHostSettings::Get();
    // The settings object is shared by the whole process, so the entry is removed again at the
    // end. The inner scope ends the service and the browser before that.
    ASSERT_TRUE(settings.Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "ZeroConfFolder", path.c_str()));
    {
        salNetZeroConfService service;
        salNetZeroConfServiceBrowser browser;
        ASSERT_TRUE(service.BeginPublish(4400, "local", kType, "Folder Game"));
        ASSERT_TRUE(browser.BeginSearch("local", kType));
        Polls(3);
        EXPECT_EQ(Found(browser), "127.0.0.1:4400:Folder Game");
        EXPECT_TRUE(vdltest::Exists(path)) << "the folder is made at the first publication";
        service.FinishPublish();
        Polls(3);
        EXPECT_EQ(Found(browser), "") << "a withdrawn file is a lost service";
    }
    settings.Remove(vdl::sal::CHostSettings::SECTION_BUNDLE, "ZeroConfFolder");
}

TEST(ZeroConfFolder, RecordsParseOnlyWhenWhole) {
    CNetZeroConfFolder::TFileRecord record;
    record.mName = "Game";
    record.mType = kType;
    record.mDomain = "local";
    record.mPort = 4000;
    record.mProcess = 12;
    // Formatting and then parsing the same record gives the accepted text that the list below
    // departs from.
    const std::string good = CNetZeroConfFolder::FormatRecord(record);
    CNetZeroConfFolder::TFileRecord parsed;
    ASSERT_TRUE(CNetZeroConfFolder::ParseRecord(good, parsed));
    EXPECT_EQ(parsed.mName, "Game");
    EXPECT_EQ(parsed.mPort, 4000);
    // Apart from the empty text, each has one fault: no final newline, a port above 65535, port 0,
    // a repeated key, a name that is not ASCII, a negative port, an unknown key. The final newline
    // matters because "process=12" might be the start of "process=123".
    const char* bad[] = {
        "",
        "name=Game\ntype=_gr4game._tcp\ndomain=local\nport=4000\nprocess=12",  // cut short
        "name=Game\ntype=_gr4game._tcp\ndomain=local\nport=70000\nprocess=12\n",
        "name=Game\ntype=_gr4game._tcp\ndomain=local\nport=0\nprocess=12\n",
        "name=Game\nname=Other\ntype=_gr4game._tcp\ndomain=local\nport=4000\nprocess=12\n",
        "name=Caf\xc3\xa9\ntype=_gr4game._tcp\ndomain=local\nport=4000\nprocess=12\n",
        "name=Game\ntype=_gr4game._tcp\ndomain=local\nport=-4\nprocess=12\n",
        "name=Game\ntype=_gr4game._tcp\ndomain=local\nport=4000\nprocess=12\nextra=1\n",
    };
    for (const char* text : bad) EXPECT_FALSE(CNetZeroConfFolder::ParseRecord(text, parsed)) << text;
}

}  // namespace
