// The store front against the scripted loopback server on a hand-driven
// clock: addresses, the link policy, the link timer, offline pages, the page
// cache with its images, and the bars. Bundle files come from the packed
// content of the build.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "MtxTestSupport.h"
#include "QXMTX_Globals.h"
#include "QXMTX_KVBBars.h"
#include "QXMTX_KVBController.h"
#include "QXMTX_KVBImageLoader.h"
#include "QXMTX_KVBPage.h"
#include "QXMTX_StoreFront.h"
#include "QXMTX_UrlConnection.h"
#include "QXMTX_UserInfo.h"
#include "TestPaths.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/time/CScheduler.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/platform/CHostSettings.h"
#include "vdltest/TempDir.h"

namespace {

using qxmtx::KVBController;
using qxmtx::KVBCurrentController;
using vdltest::ReadFile;
using vexortest::THttpReply;
using vexortest::THttpRequest;
namespace device = vdl::sal::app::iPhone;

const char kPagePath[] = "/w5pane-iphone-gameframe/moregames.jsp";

// The launcher hook is a plain function without a context, so the list has to be reachable from
// outside the fixture. It outlives a test, which is why SetUp clears it.
std::vector<std::string>& LaunchedUrls() {
    static std::vector<std::string> urls;
    return urls;
}

// Reports success without opening anything, so the store front goes on as after a real launch.
bool RecordLaunch(const char* url) {
    LaunchedUrls().push_back(url);
    return true;
}

// Answers for the network class hook: with "N" the store front takes its offline path, and "W"
// brings the network back.
const char* NoNetwork() { return "N"; }
const char* Wifi() { return "W"; }

bool IsFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Copies of the compared fields, so a result stays valid after a test clears m_TrackingData.
struct TRecorded {
    std::string type, key1, value1, key2, value2;
};

// A test opens the store front, moves time with Step or Run, and then reads what the server was
// asked, what was recorded and what was launched. Nothing moves the fake clock but these two
// helpers, so a timer cannot fire between two checks.
class KVBStoreFrontTest : public mtxtest::MtxTest {
protected:
    void SetUp() override {
        mtxtest::MtxTest::SetUp();
        LaunchedUrls().clear();
        vdl::sal::app::host::SetUrlLauncher(RecordLaunch);
        UseDevice("phone");
        vdl::krt::io::CFileSystem* files = vdl::krt::io::CFileSystem::GetInstance();
        // The content folder becomes the root first; the package is then added as a further file
        // system, and bundle pictures, texts and the static page can be read before a test opens
        // the store front.
        files->Init(vdl::krt::io::CPath((std::string(VDL_CONTENT_DIR) + "/").c_str(), true));
        vdl::krt::io::CFileId packageId;
        packageId.SetFullName((std::string(VDL_CONTENT_DIR) + "/core.pak").c_str());
        mPackage = vdl::krt::io::CreatePackagerFilesystemForReading(packageId, vdl::krt::io::CPath("iphone"));
        ASSERT_NE(mPackage, nullptr) << "the content package of the build must be there";
        files->AddFileSystem(mPackage);
        StartServer();
        // The base address is taken from the running server, so this has to follow StartServer.
        SetBundle("MGServerAddr", mServer.BaseUrl().c_str());
        // The page is read anew for each request, so SetPage also changes what a later reload
        // gets. The handler runs on the server's thread, hence the lock.
        Route(kPagePath, [this](const THttpRequest&) {
            std::lock_guard<std::mutex> lock(mRoutesMutex);
            return THttpReply::Make(200, "text/html", mPage);
        });
        qxmtx::CheckMTXController();
        QXMTX_UserInfo& user = qxmtx::CheckMTXUserInfo();
        // These ids return in the expected queries as deviceId=5, sellid=1001 and gameid=77.
        user.m_iHWID = 5;
        user.m_iAppSellId = 1001;
        user.m_iKVBId = 77;
        user.m_iQXUID = 4321;  // no user-id request in the way
    }

    void TearDown() override {
        // The store front goes before the file system its bundle files come from, and the package
        // is taken out of the file system before it is destroyed.
        MTXKVB_ExitMoreGames();
        MTXKVB_CleanUp();
        vdl::krt::io::CFileSystem::GetInstance()->RemoveFileSystem(mPackage);
        vdl::krt::io::DestroyPackagerFilesystem(mPackage);
        vdl::krt::io::CFileSystem::End();
        vdl::sal::app::host::SetUrlLauncher(nullptr);
        UseDevice("phone");
        if (device::CAlertView* alert = device::CAlertView::Visible()) {
            // The alert can outlive the controller closed above. Without a delegate its dismissal
            // calls nobody.
            alert->mDelegate = nullptr;
            alert->DismissWithButtonIndex(0, false);
        }
        mtxtest::MtxTest::TearDown();
    }

    static void UseDevice(const char* name) {
        // ASSERT_TRUE needs a function that returns void, so the profile is applied here and not
        // handed back.
        device::TDeviceProfile profile;
        ASSERT_TRUE(device::GetDeviceProfile(name, profile));
        device::host::ResetDevice(profile);
    }

    // Advances the clock and the scheduler by `ms`, a step at most 50 ms.
    void Step(uint32_t ms) {
        // Step(120) runs 50, 50 and 20 ms. The clock moves before the scheduler, so a callback
        // that reads the time sees the moment it runs at.
        while (ms > 0) {
            const uint32_t step = ms < 50 ? ms : 50;
            mtxtest::gFakeNanoseconds += uint64_t(step) * 1000000ull;
            vdl::krt::time::GetEngineScheduler().UpdateFixedStep(step);
            ms -= step;
        }
    }
    // Steps of 50 ms with the sockets watched in between, until `done`.
    bool Run(const std::function<bool()>& done, int maxSteps = 400) {
        // The condition is tested before each step, so one that already holds costs no time. 400
        // steps are 20 s on the fake clock, enough for the 3 s link timer to fire during a wait;
        // tests that count launches use Step instead.
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) {
                return true;
            }
            qxmtx::urlconnections::Wait(10);
            Step(50);
        }
        // The last step may have been the one that fulfilled the condition.
        return done();
    }

    // Valid only while the store front is open: after a close there is no current controller to
    // dereference.
    KVBController& Controller() { return *KVBCurrentController(); }
    qxmtx::IKVBWebView& WebView() { return *Controller().kvbView->mWebView; }

    void Open(const char* language = "en") {
        MTX_ShowMoreGames(language, "menu");
        ASSERT_NE(KVBCurrentController(), nullptr);
    }
    // Opens and waits for the catalogue page and its images.
    void OpenAndLoad(const char* language = "en") {
        Open(language);
        // Both halves are needed: the page can be complete while its images are still on their
        // way, and the cache is checked only after both.
        ASSERT_TRUE(Run([this] { return !WebView().isLoading() && qxmtx::KVBCurrentImageLoader()->imgLoadingFinished(); }))
            << "the page and its images must load";
    }

    std::vector<TRecorded> Recorded(const std::string& type) {
        std::vector<TRecorded> found;
        for (const auto& entry : qxmtx::CheckMTXUserInfo().m_TrackingData) {
            const QXMTX_EventRecord& record = entry.second;
            if (record.eventType == type) {
                found.push_back({record.eventType, record.eventKeyType01, record.eventValue01, record.eventKeyType02,
                                 record.eventValue02});
            }
        }
        return found;
    }
    size_t RecordedLinkEvents() {
        size_t count = 0;
        // The four events a link can record. Opening (30001) and a category change (30005) are
        // left out, so a freshly opened store front counts 0.
        for (const char* type : {"30002", "30004", "30017", "30018"}) {
            count += Recorded(type).size();
        }
        return count;
    }

    // The catalogue page the server answers; set under the routes' lock, which
    // the server thread takes before it answers.
    void SetPage(const std::string& html) {
        std::lock_guard<std::mutex> lock(mRoutesMutex);
        mPage = html;
    }

    // Created in SetUp and destroyed in TearDown; the file system only refers to it in between.
    vdl::krt::io::IFileSystem* mPackage = nullptr;
    // Without images, so that a test that does not care about them has none to wait for.
    std::string mPage = "<html><body><p>games</p></body></html>";
};

TEST_F(KVBStoreFrontTest, PhoneAddressCarriesTheIdsAndEndsWithTheCategory) {
    Open("de");
    // Waits only for the request, as the answer does not matter for the address.
    ASSERT_TRUE(Run([this] { return !RequestsTo(kPagePath).empty(); }));
    const std::string query = RequestsTo(kPagePath)[0].mQuery;
    // The country may be empty but the udid may not. regex_match has to cover the whole query, so
    // anything after cat=you fails too.
    const std::regex expected(
        "gameid=77&gamelocale=de&country=[A-Z]*&udid=[^&]+&sellid=1001&width=320&height=480&deviceId=5&cat=you");
    EXPECT_TRUE(std::regex_match(query, expected)) << query;
    const auto opened = Recorded("30001");
    ASSERT_EQ(opened.size(), 1u) << "opening is recorded once";
    // Key type 4 carries the place the store front was opened from, the "menu" that Open passes.
    EXPECT_EQ(opened[0].key1, "4");
    EXPECT_EQ(opened[0].value1, "menu");
    EXPECT_TRUE(qxmtx::gMtx.showingMoreGames);
    EXPECT_EQ(device::ApplicationState().mKeyWindow, Controller().window.get()) << "the store front's window is key";
}

TEST_F(KVBStoreFrontTest, NewIdsWhileOpenLoadThePageAgain) {
    OpenAndLoad();
    // 6, 2002 and 88 come back below as deviceId, sellid and gameid.
    MTXKVB_UpdateIds(6, 1, 2002, "2.0", 88);
    // Two requests in all: the one from opening and the one the new ids cause.
    ASSERT_TRUE(Run([this] { return RequestsTo(kPagePath).size() == 2 && !WebView().isLoading(); }));
    const std::string query = RequestsTo(kPagePath)[1].mQuery;
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(query.rfind("gameid=88&", 0), 0u) << query;
    EXPECT_NE(query.find("&sellid=2002&"), std::string::npos) << query;
    EXPECT_NE(query.find("&deviceId=6&cat=you"), std::string::npos) << query;
    EXPECT_EQ(Recorded("30001").size(), 2u) << "entering again is recorded again";
    // The bar is not told apart by its view kind but by its class, hence the cast.
    size_t navBars = 0;
    for (const auto& view : Controller().kvbView->view->subviews()) {
        navBars += dynamic_cast<const qxmtx::KVBNavBar*>(view.get()) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(navBars, 1u) << "the bars are replaced, not stacked";
}

TEST_F(KVBStoreFrontTest, TabletAddressHasNoCategoryAndRecordsTheEmptyOne) {
    UseDevice("tablet");
    OpenAndLoad();
    EXPECT_EQ(Controller().mClientType, 1);
    EXPECT_EQ(Controller().kvbView->catBar, nullptr) << "tablets show no bars";
    EXPECT_NE(Controller().kvbView->backBt, nullptr) << "tablets show a back button";
    const std::string query = RequestsTo(kPagePath).at(0).mQuery;
    EXPECT_EQ(query.find("cat="), std::string::npos) << query;
    // "&deviceId=5" has 11 characters, so nothing may follow the device id where a phone has its
    // category.
    EXPECT_EQ(query.substr(query.size() - 11), "&deviceId=5") << query;
    EXPECT_NE(query.find("&width=768&height=1024&"), std::string::npos) << query;

    // The numeric fragment is the product id: "#12" is recorded as event 30004 with value 12,
    // though the navigation is no tapped link.
    WebView().navigate(mServer.BaseUrl() + "/game#12", qxmtx::KVB_NAVIGATION_OTHER);
    const auto shown = Recorded("30004");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].value1, "12");
    EXPECT_EQ(shown[0].key2, "13");
    EXPECT_EQ(shown[0].value2, "") << "a tablet records the empty category";
}

TEST_F(KVBStoreFrontTest, LinkPolicy) {
    // Type 0 is a tapped link, held back and opened outside. The other types load in the web view,
    // and of these only type 5 with a fragment that is a number above zero records an event. An
    // address with cat=hot still records "you", the category the bar shows.
    const struct {
        const char* name;
        std::string path;
        int type;
        const char* event;  // "" for none
        const char* key2;
        const char* value2;
        bool loads;
        bool opensOutside;
    } cases[] = {
        {"featured", "/go?p=123&ft=1", 0, "30017", "13", "you", false, true},
        {"sidebar", "/go?p=123&sb=2", 0, "30018", "15", "2", false, true},
        {"plain", "/go?p=123", 0, "30002", "13", "you", false, true},
        {"query category is replaced by the bar's", "/go?p=9&cat=hot", 0, "30002", "13", "you", false, true},
        {"numeric fragment", "/page#7", 5, "30004", "13", "you", true, false},
        {"zero fragment", "/page#0", 5, "", "", "", true, false},
        {"word fragment", "/page#top", 5, "", "", "", true, false},
        {"form", "/page?f=1", 1, "", "", "", true, false},
        {"back or forward", "/page?b=1", 2, "", "", "", true, false},
        {"reload", "/page?r=1", 3, "", "", "", true, false},
        {"form again", "/page?g=1", 4, "", "", "", true, false},
    };
    Route("/page", [](const THttpRequest&) { return THttpReply::Make(200, "text/html", "<html>x</html>"); });
    OpenAndLoad();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row counts its own events, so those of the row before have to go.
        qxmtx::CheckMTXUserInfo().m_TrackingData.clear();
        const size_t before = RequestsTo("/page").size();
        // A tapped link leaves its address and the flag behind. Clearing them lets the row start
        // fresh, and a timer left from an earlier row finds no target when the waits below move
        // the clock.
        Controller().mTargetURL.clear();
        Controller().openingBrowser = false;
        WebView().navigate(mServer.BaseUrl() + c.path, c.type);
        if (c.event[0] != 0) {
            const auto recorded = Recorded(c.event);
            ASSERT_EQ(recorded.size(), 1u) << "the link records its event";
            EXPECT_EQ(recorded[0].key1, "12");
            EXPECT_EQ(recorded[0].key2, c.key2);
            EXPECT_EQ(recorded[0].value2, c.value2);
        } else {
            EXPECT_EQ(RecordedLinkEvents(), 0u) << "nothing is recorded";
        }
        EXPECT_EQ(Controller().openingBrowser, c.opensOutside);
        EXPECT_EQ(!Controller().mTargetURL.empty(), c.opensOutside);
        if (c.loads) {
            // Compared with the count before the row, as all loading rows share the path "/page".
            ASSERT_TRUE(Run([&] { return RequestsTo("/page").size() == before + 1 && !WebView().isLoading(); }))
                << "the page loads in the web view";
        } else {
            // Counts over all rows so far, so a late load of an earlier link would show here as
            // well.
            EXPECT_EQ(RequestsTo("/go").size(), 0u) << "a tapped link never loads in the web view";
        }
    }
    EXPECT_TRUE(LaunchedUrls().empty()) << "nothing opened before the post ended or the timer ran";
}

TEST_F(KVBStoreFrontTest, BackLinkClosesWithEvent33AndRecordsNothing) {
    OpenAndLoad();
    qxmtx::CheckMTXUserInfo().m_TrackingData.clear();
    // A link whose address ends in back() is a command to close and not a product link, so it
    // leaves no tracking record.
    WebView().navigate(mServer.BaseUrl() + "/x/back()", qxmtx::KVB_NAVIGATION_LINK_CLICKED);
    EXPECT_EQ(KVBCurrentController(), nullptr);
    EXPECT_FALSE(qxmtx::gMtx.showingMoreGames);
    EXPECT_EQ(CountOf(MTX_EVENT_STORE_FRONT), 1u) << "the game hears that the store front closed";
    EXPECT_EQ(RecordedLinkEvents(), 0u);
    Step(100);  // the closed objects go at the next update
    // The second call finds nothing open, returns 0 and must not send the event again, which the
    // count after it checks.
    EXPECT_EQ(MTXKVB_ExitMoreGames(), 0) << "closing twice";
    EXPECT_EQ(CountOf(MTX_EVENT_STORE_FRONT), 1u);
}

TEST_F(KVBStoreFrontTest, ForcedPostEndingAtOneSecondOpensTheLinkAndTheTimerThenFindsNothing) {
    // The forced post never ends by itself here: the test ends it at 1 s.
    Route("/tracking/api/core/logEvent", [](const THttpRequest&) { return THttpReply::Silent(); });
    OpenAndLoad();
    const std::string link = mServer.BaseUrl() + "/go?p=123&ft=1";
    WebView().navigate(link, qxmtx::KVB_NAVIGATION_LINK_CLICKED);
    ASSERT_TRUE(Controller().openingBrowser);
    EXPECT_TRUE(Controller().kvbView->indicator->mAnimating) << "the indicator runs while the link opens";

    // Closing now would lose the link that is waiting for its post, so the controller has to stay.
    Controller().kvbView->backAction();
    ASSERT_NE(KVBCurrentController(), nullptr) << "back is ignored while a link opens";

    Step(1000);
    EXPECT_TRUE(LaunchedUrls().empty());
    // Stands for the end of the post. It opens the link and clears the target, which is what later
    // leaves the timer with nothing to do.
    MTX_Events_Send(MTX_EVENT_POST_DONE, 0, nullptr);
    ASSERT_EQ(LaunchedUrls().size(), 1u) << "the ended post opens the link";
    EXPECT_EQ(LaunchedUrls()[0], link);
    EXPECT_FALSE(Controller().openingBrowser);
    // 1000 + 2500 ms is 3.5 s after the tap, so the first timer has run out by now.
    Step(2500);
    EXPECT_EQ(LaunchedUrls().size(), 1u) << "the 3 s timer finds no target";

    // Without an ended post the timer opens the link at 3 s, once.
    WebView().navigate(link, qxmtx::KVB_NAVIGATION_LINK_CLICKED);
    // 2950 ms is one 50 ms step before the timer's 3 s; the 100 ms after it pass the limit.
    Step(2950);
    EXPECT_EQ(LaunchedUrls().size(), 1u);
    Step(100);
    EXPECT_EQ(LaunchedUrls().size(), 2u) << "the timer opens the link after 3 s";
    // Time for two more periods, in which a repeating timer would have launched the link again.
    Step(6000);
    EXPECT_EQ(LaunchedUrls().size(), 2u) << "the timer runs once";

    Controller().kvbView->backAction();
    EXPECT_EQ(KVBCurrentController(), nullptr) << "back closes once the link was handed over";
    EXPECT_EQ(CountOf(MTX_EVENT_STORE_FRONT), 1u);
}

TEST_F(KVBStoreFrontTest, LinksThatAreNotWebAddressesAreRecordedButNotOpened) {
    OpenAndLoad();
    // The query is still parsed, so p=5 gives a plain product record. Only the opening depends on
    // the address.
    WebView().navigate("javascript:alert(1)?p=5", qxmtx::KVB_NAVIGATION_LINK_CLICKED);
    EXPECT_EQ(Recorded("30002").size(), 1u);
    EXPECT_FALSE(Controller().openingBrowser);
    // Longer than the 3 s of the link timer, so a target kept by mistake would have been launched.
    Step(3100);
    EXPECT_TRUE(LaunchedUrls().empty());
}

TEST_F(KVBStoreFrontTest, NoNetworkShowsTheAlertAndTheStaticPageAndAnswersLinksWithTheAlert) {
    // Set before Open, because the store front decides between the server and the static page
    // while it opens.
    qxmtx::host::SetNetworkClassQuery(NoNetwork);
    Open("de");
    device::CAlertView* alert = device::CAlertView::Visible();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->mTitle, "Keine Verbindung");
    EXPECT_EQ(alert->mMessage, "Für weitere Spiele wird eine Netzwerkverbindung benötigt.");
    EXPECT_EQ(alert->ButtonTitleAtIndex(0), "OK");
    EXPECT_TRUE(Controller().alertPresent);
    EXPECT_TRUE(RequestsTo(kPagePath).empty()) << "nothing is requested without a network";
    const auto& model = WebView().model();
    EXPECT_NE(model.mHtml.find("<h1>More games</h1>"), std::string::npos) << "the static page of the bundle";
    EXPECT_FALSE(model.mScriptsEnabled);
    EXPECT_EQ(Controller().kvbView->catBar, nullptr);
    // 480 - 44 - 2 leaves 434 points for the page, with nothing taken off for a category bar.
    EXPECT_FLOAT_EQ(model.mFrame.mHeight, 480.0f - 44.0f - 2.0f) << "no category bar: the page takes its place";

    Controller().kvbView->backAction();
    ASSERT_NE(KVBCurrentController(), nullptr) << "back is ignored while an alert is up";
    // The dismissal reaches the controller as the alert's delegate, which lowers alertPresent and
    // so lets back work again.
    alert->DismissWithButtonIndex(0, false);
    EXPECT_FALSE(Controller().alertPresent);

    WebView().navigate("http://127.0.0.1:1/go?p=1", qxmtx::KVB_NAVIGATION_LINK_CLICKED);
    EXPECT_EQ(Recorded("30002").size(), 1u) << "the tap is recorded";
    EXPECT_NE(device::CAlertView::Visible(), nullptr) << "and answered with the alert";
    // Without a target neither an ended post nor a timer can open the link later.
    EXPECT_TRUE(Controller().mTargetURL.empty());
    // The fixture's own SetUp and TearDown do not touch this hook, so the test puts a network back
    // for those that follow.
    qxmtx::host::SetNetworkClassQuery(Wifi);
}

TEST_F(KVBStoreFrontTest, TextsFallBackToEnglish) {
    // This bundle value alone takes the offline path, without a replaced network query. The alert
    // it brings shows which language's texts are in use.
    SetBundle("WiFiOffHack", "true");
    Open("fr");
    ASSERT_NE(device::CAlertView::Visible(), nullptr);
    EXPECT_EQ(device::CAlertView::Visible()->mTitle, "No connection");
    EXPECT_EQ(Controller().getString("CatYouStr"), "For you");
    // A key without a text gives an empty string, with no fallback to the key's name.
    EXPECT_EQ(Controller().getString("NoSuchKey"), "");
}

TEST_F(KVBStoreFrontTest, ErrorPagesAreNotCachedAndShowTheServerAlert) {
    // A page that loaded but says "HTTP ERROR", then a failing status.
    SetPage("<html><body><h2>HTTP ERROR 503</h2></body></html>");
    Open();
    ASSERT_TRUE(Run([this] { return device::CAlertView::Visible() != nullptr; }));
    EXPECT_EQ(device::CAlertView::Visible()->mMessage, "The games could not be loaded. Please try again later.");
    EXPECT_TRUE(qxmtx::KVBCachedHTMLData().empty()) << "an error page is not cached";
    EXPECT_NE(WebView().model().mHtml.find("<h1>More games</h1>"), std::string::npos) << "the static page instead";
    // Closed first, so that the second part opens anew and asks the server under the changed
    // route.
    MTXKVB_ExitMoreGames();

    Route(kPagePath, [](const THttpRequest&) { return THttpReply::Make(500, "text/html", "<p>oops</p>"); });
    Open();
    // The flag is set once the static page has taken the place of the failed load.
    ASSERT_TRUE(Run([this] { return Controller().kvbView->showingLocalData; }));
    EXPECT_TRUE(qxmtx::KVBCachedHTMLData().empty());
    EXPECT_EQ(WebView().model().mHtml.find("oops"), std::string::npos);
}

TEST_F(KVBStoreFrontTest, CataloguePageIsCachedWithItsImagesAndShownOffline) {
    const std::string base = mServer.BaseUrl();
    // Covers a quoted and a bare background, a relative and an absolute image, two addresses with
    // entities, and a data address, which must stay as it is because there is nothing to fetch.
    SetPage("<html><body>"
            "<div style=\"background-image:url('" + base + "/bg.png?a=1&amp;b=2')\">q</div>"
            "<div style=\"background-image:url(" + base + "/bg2.png)\">u</div>"
            "<img src=\"/img/rel.png\"><img src=\"" + base + "/abs.png?x=1&amp;y=2\">"
            "<img src=\"data:image/png;base64,AAAA\">"
            "</body></html>");
    const std::map<std::string, std::string> served = {
        {"/bg.png", "BG-quoted"}, {"/bg2.png", "BG-bare"}, {"/img/rel.png", "REL"}, {"/abs.png", "ABS"}};
    for (const auto& image : served) {
        // Copied into the handler by value: it answers on the server's thread after this pass of
        // the loop is over.
        const std::string bytes = image.second;
        Route(image.first, [bytes](const THttpRequest&) { return THttpReply::Make(200, "image/png", bytes); });
    }
    OpenAndLoad();

    // The names are the MD5 of the references, computed by Python's hashlib.
    const std::string names = mtxtest::RunPython(
        "import hashlib,sys\n"
        "b=sys.argv[1] if len(sys.argv)>1 else \"" + base + "\"\n"
        "for t in [\"\\x27\"+b+\"/bg.png?a=1&b=2\\x27\", b+\"/bg2.png\", b+\"/img/rel.png\", b+\"/abs.png?x=1&y=2\"]:\n"
        "  sys.stdout.write(hashlib.md5(t.encode()).hexdigest().upper()+\" \")");
    std::istringstream split(names);
    std::string quoted, bare, relative, absolute;
    split >> quoted >> bare >> relative >> absolute;
    // The fourth name is there only if Python ran and gave all four, so a failure here concerns
    // the helper and not the cache.
    ASSERT_EQ(absolute.size(), 32u) << names;

    const std::string& cached = qxmtx::KVBCachedHTMLData();
    EXPECT_EQ(cached, "<html><body>"
                      "<div style=\"background-image:url('images/" + quoted + "')\">q</div>"
                      "<div style=\"background-image:url('images/" + bare + "')\">u</div>"
                      "<img src=\"images/" + relative + "\"><img src=\"images/" + absolute + "\">"
                      "<img src=\"data:image/png;base64,AAAA\">"
                      "</body></html>");
    // The files lie under the names the page refers to and hold the server's bytes unchanged.
    EXPECT_EQ(ReadFile(qxmtx::KVBImageLoader::ImagePath(quoted)), "BG-quoted");
    EXPECT_EQ(ReadFile(qxmtx::KVBImageLoader::ImagePath(bare)), "BG-bare");
    EXPECT_EQ(ReadFile(qxmtx::KVBImageLoader::ImagePath(relative)), "REL");
    EXPECT_EQ(ReadFile(qxmtx::KVBImageLoader::ImagePath(absolute)), "ABS");
    ASSERT_EQ(RequestsTo("/bg.png").size(), 1u);
    EXPECT_EQ(RequestsTo("/bg.png")[0].mQuery, "a=1&b=2") << "the address is fetched without its quotes and entities";

    MTX_EnterBackground();
    EXPECT_EQ(qxmtx::KVBReadCachedPage(ReadFile(mDocuments.File("cachedPage"))), cached)
        << "the finished loader lets the page be written";

    // Offline, at the next start: the cached page with every image on disk.
    MTXKVB_ExitMoreGames();
    MTXKVB_CleanUp();
    MTXKVB_StartUp();
    SetBundle("WiFiOffHack", "true");
    Open();
    const auto& model = WebView().model();
    EXPECT_EQ(model.mHtml, cached);
    // References like "images/<name>" are relative, so the base has to be the folder above images
    // for them to be found without a network.
    EXPECT_EQ(model.mBaseUrl, "file://" + mDocuments.Path());
    EXPECT_FALSE(model.mScriptsEnabled) << "the cached remote page runs no script";
    const std::regex reference("images/([0-9A-F]{32})");
    size_t references = 0;
    for (std::sregex_iterator it(model.mHtml.begin(), model.mHtml.end(), reference), end; it != end; ++it) {
        ++references;
        // The path and the reference are joined without a slash, so the Documents path has to end
        // in one.
        EXPECT_TRUE(IsFile(mDocuments.Path() + (*it)[0].str())) << (*it)[0].str() << " resolves against the base";
    }
    // Four and not five, as the data address was not rewritten. The count also keeps the loop from
    // passing without a match.
    EXPECT_EQ(references, 4u);

    MTX_ClearMoreGamesCache();
    EXPECT_TRUE(qxmtx::KVBCachedHTMLData().empty());
    // Memory and disk both have to be empty, or the next start would bring the old page back.
    EXPECT_EQ(qxmtx::KVBReadCachedPage(ReadFile(mDocuments.File("cachedPage"))), "");
}

TEST_F(KVBStoreFrontTest, ImagesAlreadyOnDiskAreNotFetchedAgainAndTheLoaderIsKept) {
    const std::string base = mServer.BaseUrl();
    SetPage("<img src=\"" + base + "/a.png\">");
    Route("/a.png", [](const THttpRequest&) { return THttpReply::Make(200, "image/png", "A"); });
    OpenAndLoad();
    // Only the address is compared later, to see that reopening made no second loader.
    qxmtx::KVBImageLoader* loader = qxmtx::KVBCurrentImageLoader();
    MTXKVB_ExitMoreGames();
    OpenAndLoad();
    EXPECT_EQ(qxmtx::KVBCurrentImageLoader(), loader) << "closing and reopening keeps the image loader";
    EXPECT_EQ(RequestsTo("/a.png").size(), 1u) << "the image on disk is not fetched again";
    // The page is asked for again on each opening; only the image is spared.
    EXPECT_EQ(RequestsTo(kPagePath).size(), 2u);
}

TEST_F(KVBStoreFrontTest, CategoryBarTouches) {
    OpenAndLoad();
    qxmtx::KVBCatBar& bar = *Controller().kvbView->catBar;
    EXPECT_FLOAT_EQ(bar.mFrame.mY, 430.0f);
    // The bar starts with "you", so the first touch changes nothing. A second touch at 64 repeats
    // "new", and 320 lies outside the bar and keeps "soon". The rows build on one another, so
    // their order matters.
    const struct {
        float x;
        const char* category;
        bool changes;
    } cases[] = {{0, "you", false}, {64, "new", true}, {64, "new", false}, {319, "soon", true}, {320, "soon", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        qxmtx::CheckMTXUserInfo().m_TrackingData.clear();
        // Taken before the touch, so that the load it causes is the one counted.
        const size_t loads = RequestsTo(kPagePath).size();
        bar.touchesEnded(c.x, 20);
        EXPECT_EQ(bar.currentCategory(), c.category);
        const auto recorded = Recorded("30005");
        ASSERT_EQ(recorded.size(), c.changes ? 1u : 0u) << "only a new category is recorded";
        if (c.changes) {
            EXPECT_EQ(recorded[0].key1, "13");
            EXPECT_EQ(recorded[0].value1, c.category);
            EXPECT_EQ(recorded[0].key2, "4");
            EXPECT_EQ(recorded[0].value2, "menu");
            ASSERT_TRUE(Run([&] { return RequestsTo(kPagePath).size() == loads + 1; }));
            const std::string query = RequestsTo(kPagePath).back().mQuery;
            EXPECT_EQ(query.substr(query.rfind("&cat=")), std::string("&cat=") + c.category);
        } else {
            // Time for a load that was put off to a later update to show up.
            Step(200);
            EXPECT_EQ(RequestsTo(kPagePath).size(), loads) << "nothing is loaded";
        }
        // All five are checked on each row, so a button that stays lit after the change is
        // noticed.
        for (int index = 0; index < 5; ++index) {
            EXPECT_EQ(bar.button(index)->buttonPressed(), bar.button(index)->title() == c.category)
                << "only the current category is selected";
        }
    }
    // The buttons are laid out from the images' PNG headers (36 x 26).
    const auto& soon = bar.buttonSoon.imageView();
    // 256 is the left edge of the fifth button, and a 36 wide image in 64 leaves 14 on each side:
    // 270. The vertical place is 10.5 + 2 = 12.5.
    EXPECT_FLOAT_EQ(soon->mFrame.mX, 4 * 64.0f + (64.0f - 36.0f) * 0.5f);
    EXPECT_FLOAT_EQ(soon->mFrame.mY, (47.0f - 26.0f) * 0.5f + 2.0f);
    EXPECT_EQ(soon->mImage.name, "soon_hi.png") << "the selected image";
    EXPECT_EQ(bar.buttonYou.imageView()->mImage.name, "you_lo.png");
    EXPECT_EQ(bar.buttonSoon.titleLabel()->mText, "Soon");
    EXPECT_FLOAT_EQ(bar.buttonSoon.titleLabel()->mFrame.mY, 47.0f - 24.0f - 1.0f);
}

TEST_F(KVBStoreFrontTest, CategoryButtonWithoutItsSelectedImageTakesTheWholeButton) {
    // The buttons take their size from these globals. No bar is laid out here, so the test sets
    // them to a fifth of 320 and the bar's height.
    qxmtx::KVB_BUTTON_WIDTH = 64.0f;
    qxmtx::KVB_BUTTON_HEIGHT = 47.0f;
    qxmtx::KVBCatButton button;
    button.initWithTitle("hot", "Hot", true);
    // The second picture does not exist, so there is no size from a PNG header to centre by.
    button.setImages(qxmtx::KVBBundleImage("hot_lo.png"), qxmtx::KVBBundleImage("hot_missing.png"));
    qxmtx::KVBView parent(qxmtx::KVBView::VIEW_PLAIN);
    button.renderAtPoint(128.0f, 0.0f, parent);
    const auto& frame = button.imageView()->mFrame;
    EXPECT_FLOAT_EQ(frame.mX, 128.0f);
    EXPECT_FLOAT_EQ(frame.mY, 0.0f);
    // 64 - 2 and 47 - 2: the image view falls back to the button's own size less two points, at
    // the button's corner instead of centred.
    EXPECT_FLOAT_EQ(frame.mWidth, 62.0f);
    EXPECT_FLOAT_EQ(frame.mHeight, 45.0f);
    EXPECT_EQ(parent.subviews().size(), 2u) << "image view and label";
}

TEST_F(KVBStoreFrontTest, NavigationBarTitles) {
    // The 38 wide logo is centred at 141, so the label after it starts at 141 + 38 + 5 = 184; the
    // German one starts 5 points earlier, at 179.
    const float logoX = (320.0f - 38.0f) * 0.5f;
    const float gamesX = logoX + 38.0f + 5.0f;
    const struct {
        const char* language;
        const char* title;
        const char* games;  // null: no games label
        float gamesLabelX;
    } cases[] = {
        {"en", "More", "Games", gamesX},
        {"de", "Mehr", "Spiele", gamesX - 5.0f},
        {"fr", "More Games ", nullptr, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Offline, so each language can be opened and closed without waiting for a page.
        SetBundle("WiFiOffHack", "true");
        Open(c.language);
        const qxmtx::KVBNavBar& bar = *Controller().kvbView->navBar;
        std::vector<const qxmtx::KVBView*> labels;
        const qxmtx::KVBView* logo = nullptr;
        // Labels are kept in the order they were added, title first. The logo is known by its
        // picture, as the bar holds other views with images.
        for (const auto& view : bar.subviews()) {
            if (view->mKind == qxmtx::KVBView::VIEW_LABEL) {
                labels.push_back(view.get());
            } else if (view->mImage.name == "qxlogo_kvb.png") {
                logo = view.get();
            }
        }
        ASSERT_NE(logo, nullptr);
        ASSERT_EQ(labels.size(), c.games != nullptr ? 2u : 1u);
        EXPECT_EQ(labels[0]->mText, c.title);
        EXPECT_EQ(labels[0]->mAlignment, qxmtx::KVB_ALIGN_RIGHT);
        if (c.games != nullptr) {
            EXPECT_FLOAT_EQ(labels[0]->mFrame.mX, 42.0f);
            EXPECT_FLOAT_EQ(logo->mFrame.mX, logoX);
            EXPECT_EQ(labels[1]->mText, c.games);
            EXPECT_FLOAT_EQ(labels[1]->mFrame.mX, c.gamesLabelX);
        } else {
            // The single title has no fixed width, so the expected places are worked out from the
            // width the label got.
            const float width = labels[0]->mFrame.mWidth;
            EXPECT_GT(width, 0.0f);
            EXPECT_FLOAT_EQ(labels[0]->mFrame.mX, (320.0f - width) * 0.5f) << "one centred title";
            EXPECT_FLOAT_EQ(logo->mFrame.mX, labels[0]->mFrame.mX + width) << "the logo follows the title";
        }
        // The back button closes the store front.
        for (const auto& view : bar.subviews()) {
            if (view->mKind == qxmtx::KVBView::VIEW_BUTTON) {
                EXPECT_EQ(view->mImage.name, "back_lo.png");
                EXPECT_FLOAT_EQ(view->mImage.width, 32.0f) << "the size comes from the PNG header";
                // Back is ignored while an alert is up, and the offline opening has just shown
                // one.
                if (device::CAlertView* alert = device::CAlertView::Visible()) {
                    alert->DismissWithButtonIndex(0, false);
                }
                view->tap();
                // The tap closes the store front that owns the bar, so the loop must not go on to
                // the next of its views.
                break;
            }
        }
        EXPECT_EQ(KVBCurrentController(), nullptr) << "the back button closes the store front";
    }
}

TEST_F(KVBStoreFrontTest, RotationOnATabletLaysOutAgainAndTellsThePage) {
    UseDevice("tablet");
    OpenAndLoad();
    qxmtx::KVBViewController& view = *Controller().kvbView;
    EXPECT_TRUE(view.shouldAutorotateToInterfaceOrientation(device::ORIENTATION_LANDSCAPE_LEFT));
    // The portrait size of 768 x 1024 has to turn into 1024 x 768 here.
    view.willRotateToInterfaceOrientation(device::ORIENTATION_LANDSCAPE_LEFT);
    EXPECT_TRUE(view.landscapeMode);
    EXPECT_FLOAT_EQ(WebView().model().mFrame.mWidth, 1024.0f);
    EXPECT_FLOAT_EQ(WebView().model().mFrame.mHeight, 768.0f);
    // The script list must not be empty before back() is used on it.
    ASSERT_FALSE(WebView().model().mEvaluatedScripts.empty());
    // The getter is replaced before the handler is called, so a page that reads window.orientation
    // in its handler gets the new -90.
    EXPECT_EQ(WebView().model().mEvaluatedScripts.back(),
              "window.__defineGetter__('orientation',function(){return -90;});window.onorientationchange();");
}

TEST_F(KVBStoreFrontTest, NoServerAddressRequestsNothing) {
    // Replaces the address SetUp gave; the test server still runs and would see a request sent to
    // it.
    SetBundle("MGServerAddr", "");
    Open();
    // Ten updates of 50 ms, so that a load put off to a later update would have been started.
    Step(500);
    EXPECT_TRUE(RequestsTo(kPagePath).empty());
    EXPECT_NE(WebView().model().mHtml.find("<h1>More games</h1>"), std::string::npos) << "the static page";
}

}  // namespace
