/*
 * Runs an in-app store front from a set of C entry points. Entering builds one controller in a
 * shared state object; the controller loads its texts, has its view controller lay out bars and
 * web view, and logs the visit. The web view then reports back through callbacks: a finished page
 * is rewritten and kept as the offline copy, a failed one is replaced by a local page, and a
 * tapped link is logged first and opened in the browser afterwards. Objects that may still be
 * running when they are replaced or closed are parked in the shared state and freed later.
 */
#include "QXMTX_KVBController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "QXMTX_Globals.h"
#include "QXMTX_KVBBars.h"
#include "QXMTX_KVBImageLoader.h"
#include "QXMTX_KVBLinks.h"
#include "QXMTX_KVBLogin.h"
#include "QXMTX_KVBPage.h"
#include "QXMTX_KVBTexts.h"
#include "QXMTX_MMTracking.h"
#include "QXMTX_StoreFront.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"
#include "krt/time/CScheduler.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"
#include "res/resFileId.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/platform/info.h"

namespace qxmtx {

// All zero until calcViewFrames fills them, so it has to run before a bar, web view or page
// address is made from them. loadLocalPage also changes the web view height.
float KVB_MAIN_SCREEN_WIDTH = 0.0f, KVB_MAIN_SCREEN_HEIGHT = 0.0f;
float KVB_WEBVIEW_XPOS = 0.0f, KVB_WEBVIEW_YPOS = 0.0f, KVB_WEBVIEW_WIDTH = 0.0f, KVB_WEBVIEW_HEIGHT = 0.0f;
float KVB_BUTTON_WIDTH = 0.0f, KVB_BUTTON_HEIGHT = 0.0f;

namespace {

using vdl::krt::time::CScheduler;
using vdl::krt::time::GetEngineScheduler;
namespace device = vdl::sal::app::iPhone;

// Name below the Documents folder. Start-up reads this file, saving writes it, and clearing the
// cache overwrites it with an empty page.
const char kCachedPageFile[] = "cachedPage";
const char kConfigResource[] = "kvb/kvbconfig.bin";
// Longest wait between tapping a link and opening it, for the case that the event posting has not
// reported its end by then.
const uint32_t kLinkTimerMs = 3000;
// Makes the page see the given angle as window.orientation and then runs its change handler. The
// %d is filled with 0, 180, 90 or -90.
const char kOrientationScript[] = "window.__defineGetter__('orientation',function(){return %d;});window.onorientationchange();";

// Objects that may still be on the call stack when they are replaced (a web
// view calling back, the controller closing from its own button): they are
// freed at the next scheduler update or at clean-up.
struct TKVBRetired {
    // A shared_ptr<void> keeps the deleter of the type it was made from, so web views and
    // controllers can share one list and still be destroyed correctly.
    std::vector<std::shared_ptr<void>> items;
    uint32_t processId = CScheduler::INVALID_ID;

    // One scheduler process serves the whole batch. While the scheduler is not initialised the
    // item just stays in the list, until a later Add can connect or Stop frees it.
    void Add(std::shared_ptr<void> item) {
        items.push_back(std::move(item));
        CScheduler& scheduler = GetEngineScheduler();
        if (processId == CScheduler::INVALID_ID && scheduler.IsInitialised()) {
            processId = scheduler.Connect(CScheduler::TDelegate(this, &TKVBRetired::OnUpdate),
                                          CScheduler::eVariableStep, 0, 0);
        }
    }
    // Disconnects and resets the id before freeing, so that an Add made by a destructor connects a
    // new process instead of relying on the one that is ending.
    void OnUpdate(unsigned int, CScheduler& scheduler) {
        scheduler.Disconnect(processId);
        processId = CScheduler::INVALID_ID;
        Clear();
    }
    void Clear() {
        // The items die with this local vector, after the member list is already empty. A
        // destructor that calls Add therefore does not change a list that is being cleared.
        std::vector<std::shared_ptr<void>> freed;
        freed.swap(items);
    }
    void Stop() {
        if (processId != CScheduler::INVALID_ID && GetEngineScheduler().IsInitialised()) {
            GetEngineScheduler().Disconnect(processId);
        }
        processId = CScheduler::INVALID_ID;
        Clear();
    }
};

// Members are destroyed in reverse order, so the retired list, declared first, outlives the
// controller and the image loader.
struct TKVBState {
    TKVBRetired retired;
    std::unique_ptr<KVBController> controller;
    MTX_EventHandler eventCallback = nullptr;
    std::unique_ptr<KVBImageLoader> imageLoader;
    std::string cachedHTMLData;
    // Status bar orientation from before the store front opened. The controller's constructor
    // records it and exitKVB puts it back on phones.
    int32_t prevOrientation = device::ORIENTATION_PORTRAIT;
};

TKVBState& KVBState() {
    static TKVBState state;
    return state;
}

// Both sides must exceed 512 points: 768 x 1024 is a tablet, 320 x 568 is not because of its
// width. The answer sets mClientType, which selects the layout throughout.
bool KVBIsTablet() {
    const device::TDeviceProfile& profile = device::DeviceProfile();
    return profile.mBoundsWidth > 512.0f && profile.mBoundsHeight > 512.0f;
}

device::TRect KVBScreenBounds() {
    const device::TDeviceProfile& profile = device::DeviceProfile();
    return {0.0f, 0.0f, profile.mBoundsWidth, profile.mBoundsHeight};
}

// The country of the user's locale: the territory of the first locale
// variable that names one ("de_AT.UTF-8" gives "AT"); "" when none does.
std::string KVBCountryCode() {
    // Unset and empty variables are skipped, and the first one with a value decides. With LC_ALL=C
    // the result is "" even if LANG is de_AT.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == 0) {
            continue;
        }
        const std::string text = value;
        const size_t underscore = text.find('_');
        if (underscore == std::string::npos) {
            return "";
        }
        std::string country;
        // Stops at the first character that is not a letter, which drops an encoding suffix. The
        // casts to unsigned char are needed because isalpha and toupper are undefined for negative
        // char values.
        for (size_t i = underscore + 1; i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); ++i) {
            country += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        }
        return country;
    }
    return "";
}

// True for regular files only; a folder of the same name does not count.
bool KVBFileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Null before the store front is entered and again as soon as it starts to close, even though the
// closed controller may live on in the retired list for a while.
KVBController* KVBCurrentController() { return KVBState().controller.get(); }
KVBImageLoader* KVBCurrentImageLoader() { return KVBState().imageLoader.get(); }
const std::string& KVBCachedHTMLData() { return KVBState().cachedHTMLData; }

// ---------------------------------------------------------------- controller

KVBController::KVBController() {
    // Must be read before enterKVB, since an alert shown on a phone sets the status bar to
    // portrait.
    KVBState().prevOrientation = device::ApplicationState().mStatusBarOrientation;
    mClientType = KVBIsTablet() ? 1 : 0;
    kvbView = std::make_unique<KVBViewController>();
    kvbView->loadView();
    window = std::make_shared<KVBView>(KVBView::VIEW_WINDOW, KVBScreenBounds());
    window->mBackgroundColour = 0xFFFFFFFFu;
}

KVBController::~KVBController() {
    // The view controller's web view may still call back: it goes first.
    kvbView.reset();
}

// A missing text becomes "", which loadWeb takes as "no server" and answers with the local page.
std::string KVBController::serverAddress() {
    const char* address = BundleText("MGServerAddr");
    return address != nullptr ? address : "";
}

// The texts come first because initKVBView may already show an alert made from them. This also
// runs on an open store front when MTXKVB_UpdateIds brings new ids, so each step has to cope with
// being repeated.
void KVBController::enterKVB() {
    loadJSONFiles();
    kvbView->initKVBView(this);
    refreshView();
    logServer(30001, 4, mContext, 0, "");
}

void KVBController::exitKVB() {
    // Set first: the controller can stay alive in the retired list, and this flag makes late load
    // results and a pending link do nothing.
    exitedKVB = true;
    if (kvbView && kvbView->view) {
        kvbView->view->removeFromSuperview();
    }
    // Gives up the key window only if it is still ours, so that a window which has taken over in
    // the meantime keeps its role.
    if (window && device::ApplicationState().mKeyWindow == window.get()) {
        device::ApplicationState().mKeyWindow = nullptr;
    }
    window.reset();
    if (mClientType == 0) {
        device::ApplicationState().mStatusBarOrientation = KVBState().prevOrientation;
    }
}

// Puts the view into the window and makes that the key window. After exitKVB the window is gone
// and the call does nothing.
void KVBController::refreshView() {
    if (!window) {
        return;
    }
    window->addSubview(kvbView->view);
    window->mKey = true;
    device::ApplicationState().mKeyWindow = window.get();
}

// Works in two steps: the config resource names the strings file, and that file is read for the
// current language. If either step fails the table stays empty, and getString returns "" for each
// key.
void KVBController::loadJSONFiles() {
    strings.clear();
    vdl::res::CUnmanagedRes config;
    std::string stringsFile;
    if (vdl::res::LoadRes(vdl::resFileId(kConfigResource), config)) {
        using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
        const vdl::res::CResLock root(&config);
        stringsFile = root(TStr("StringsFile")).AsChar("");
    }
    if (stringsFile.empty()) {
        WarningLog("Error!!!!!!Default asset settings file not found: \"kvbconfig.plist\".");
        return;
    }
    strings = getFileContents(stringsFile, "strings");
    if (strings.empty()) {
        WarningLog("Error!!!!!!Error messages file or targeted language not found: %s", stringsFile.c_str());
    }
}

// "strings" is the one key served; another key or an unreadable file gives an empty map.
std::map<std::string, std::string> KVBController::getFileContents(const std::string& bundleFile,
                                                                  const std::string& key) {
    std::string bytes;
    if (key != "strings" || !KVBReadBundleFile(bundleFile, bytes)) {
        return {};
    }
    return KVBReadTexts(bytes, mLangCode);
}

std::string KVBController::getString(const std::string& key) const {
    const auto it = strings.find(key);
    return it != strings.end() ? it->second : std::string();
}

// Collects ids, language, country and screen size into the page address. The size comes from the
// layout globals, so calcViewFrames must have run. Tablets pass an empty category because they
// have no category bar.
void KVBController::loadWeb(const std::string& category) {
    const std::string server = serverAddress();
    if (server.empty()) {
        // No store-front server configured: nothing is requested.
        DebugLog("KVB: Load Web: no server address");
        kvbView->loadLocalPage();
        return;
    }
    TKVBPageParams params;
    params.server = server;
    params.gameId = mGameId;
    params.language = mLangCode;
    params.country = KVBCountryCode();
    params.deviceId = UniqueDeviceIdentifier();
    params.sellId = mApplicationSellID;
    params.width = KVB_MAIN_SCREEN_WIDTH;
    params.height = KVB_MAIN_SCREEN_HEIGHT;
    params.hardwareId = mHardwareID;
    params.phone = mClientType == 0;
    params.category = category;
    const std::string url = KVBPageAddress(params);
    DebugLog("KVB: Load Web: URL: %s", UrlForLog(url).c_str());
    kvbView->displayWebView(url);
}

std::string KVBController::getNetworkConnectionType() const {
    const char* type = MTX_GetNetworkConnectionType();
    if (type == nullptr || type[0] == 0) {
        WarningLog("KVB: the network connection type could not be read");
        // "N" is also what the view controller treats as offline, so an unreadable connection type
        // leads to the alert and the local page.
        return "N";
    }
    return type;
}

// A keyType2 of 0 means there is no second value, and null is passed in its place.
void KVBController::logServer(int32_t eventType, int32_t keyType1, const std::string& value1, int32_t keyType2,
                              const std::string& value2) {
    const time_t now = static_cast<time_t>(WallClockNow());
    MTX_LogQXServer(eventType, keyType1, value1.c_str(), keyType2, keyType2 != 0 ? value2.c_str() : nullptr, &now);
}

void KVBController::onPostEventsDone() {
    if (kvbView) {
        kvbView->openTargetURL();
    }
}

// ----------------------------------------------------------- view controller

KVBViewController::KVBViewController() : mLinkTimerId(CScheduler::INVALID_ID) {}

// The link timer and the alert both hold a plain pointer to this object. The timer is
// disconnected, and the delegate is cleared before the alert is dismissed, so that the dismissal
// does not call back into an object being destroyed.
KVBViewController::~KVBViewController() {
    stopLinkTimer();
    if (alert) {
        alert->mDelegate = nullptr;
        if (alert->mOnScreen) {
            alert->DismissWithButtonIndex(0, false);
        }
    }
    mWebView.reset();
}

void KVBViewController::loadView() {
    view = std::make_shared<KVBView>(KVBView::VIEW_PLAIN, KVBScreenBounds());
}

// Builds the whole screen anew, for the first entry as well as for changed ids. Offline it shows
// an alert and the local page; online it loads the catalogue, with a category bar on phones.
void KVBViewController::initKVBView(KVBController* controller) {
    kvbController = controller;
    if (navBar) {
        navBar->removeFromSuperview();
    }
    if (catBar) {
        catBar->removeFromSuperview();
    }
    // The bars must be gone before calcViewFrames, which rebuilds the ones it finds.
    navBar.reset();
    catBar.reset();
    calcViewFrames(device::ApplicationState().mStatusBarOrientation);
    view->mMultipleTouchEnabled = false;
    DebugLog("KVB: Frame Width: %f :: Frame Height: %f", static_cast<double>(KVB_MAIN_SCREEN_WIDTH),
             static_cast<double>(KVB_MAIN_SCREEN_HEIGHT));
    const bool phone = controller->mClientType == 0;
    if (phone) {
        navBar = std::make_shared<KVBNavBar>();
        navBar->initNavBar(controller);
        view->addSubview(navBar);
    }
    controller->mTargetURL.clear();
    // The WiFiOffHack setting forces the offline path without asking for the real connection type.
    connectionType = BundleBool("WiFiOffHack") ? "N" : controller->getNetworkConnectionType();
    if (connectionType == "N") {
        showAlert(controller->getString("AlertTitleStr"), controller->getString("AlertMsgStr"));
        loadLocalPage();
    } else {
        showingLocalData = false;
        if (!phone) {
            controller->loadWeb("");
        } else {
            // The bar is set up before the page is loaded because its current category becomes
            // part of the page address.
            catBar = std::make_shared<KVBCatBar>();
            catBar->initCatBar({0.0f, KVB_MAIN_SCREEN_HEIGHT - 50.0f, KVB_MAIN_SCREEN_WIDTH, 50.0f}, controller);
            view->addSubview(catBar);
            catBar->renderAtPoint();
            controller->loadWeb(catBar->currentCategory());
        }
    }
    showBackButton();
    controller->exitedKVB = false;
    webLoadingStarted = false;
}

// Recomputes the layout globals and then rebuilds or resizes whatever already exists. It serves
// both the first layout and a rotation, and leaves landscapeMode true on tablets only.
void KVBViewController::calcViewFrames(int orientation) {
    const bool tablet = kvbController != nullptr && kvbController->mClientType == 1;
    const device::TRect bounds = KVBScreenBounds();
    landscapeMode = orientation == device::ORIENTATION_LANDSCAPE_RIGHT || orientation == device::ORIENTATION_LANDSCAPE_LEFT;
    // The device bounds are taken as portrait, so width and height are swapped: 768 x 1024 becomes
    // 1024 x 768.
    if (tablet && landscapeMode) {
        KVB_MAIN_SCREEN_WIDTH = bounds.mHeight;
        KVB_MAIN_SCREEN_HEIGHT = bounds.mWidth;
    } else {
        landscapeMode = false;
        KVB_MAIN_SCREEN_WIDTH = bounds.mWidth;
        KVB_MAIN_SCREEN_HEIGHT = bounds.mHeight;
    }
    if (tablet) {
        KVB_WEBVIEW_XPOS = 0.0f;
        KVB_WEBVIEW_YPOS = 0.0f;
        KVB_WEBVIEW_WIDTH = KVB_MAIN_SCREEN_WIDTH;
        KVB_WEBVIEW_HEIGHT = KVB_MAIN_SCREEN_HEIGHT;
    } else {
        KVB_WEBVIEW_XPOS = 0.0f;
        KVB_WEBVIEW_YPOS = 45.0f;
        KVB_WEBVIEW_WIDTH = KVB_MAIN_SCREEN_WIDTH;
        // Leaves room for the bars and a small gap. On a 320 x 480 screen the height is 480 - 44 -
        // 50 - 2 = 384, so the web view runs from 45 to 429 and the category bar starts at 430.
        KVB_WEBVIEW_HEIGHT = KVB_MAIN_SCREEN_HEIGHT - 44.0f - 50.0f - 2.0f;
        if (connectionType == "N") {
            KVB_WEBVIEW_HEIGHT += 50.0f;
        }
    }
    // The bars take their sizes from the globals when they are initialised, so new ones are made
    // instead of moving the old.
    if (navBar) {
        navBar->removeFromSuperview();
        navBar = std::make_shared<KVBNavBar>();
        navBar->initNavBar(kvbController);
        view->addSubview(navBar);
    }
    if (catBar) {
        catBar->removeFromSuperview();
        catBar = std::make_shared<KVBCatBar>();
        catBar->initCatBar({0.0f, KVB_MAIN_SCREEN_HEIGHT - 50.0f, KVB_MAIN_SCREEN_WIDTH, 50.0f}, kvbController);
        view->addSubview(catBar);
        catBar->renderAtPoint();
    }
    // The web view is kept and just gets its new frame, which avoids reloading the page on a
    // rotation.
    if (mWebView) {
        const TKVBRect frame{KVB_WEBVIEW_XPOS, KVB_WEBVIEW_YPOS, KVB_WEBVIEW_WIDTH, KVB_WEBVIEW_HEIGHT};
        mWebView->model().mFrame = frame;
        if (webFrame) {
            webFrame->mFrame = frame;
        }
    }
}

// Each load gets a fresh web view. The browser object and webFrame, its placeholder in the view
// tree, are separate and must be given the same frame.
void KVBViewController::replaceWebView() {
    if (webFrame) {
        webFrame->removeFromSuperview();
    }
    // The old view may be the one calling us.
    if (mWebView) {
        KVBState().retired.Add(std::shared_ptr<IKVBWebView>(std::move(mWebView)));
    }
    mWebView = CreateKVBWebView(this);
    const TKVBRect frame{KVB_WEBVIEW_XPOS, KVB_WEBVIEW_YPOS, KVB_WEBVIEW_WIDTH, KVB_WEBVIEW_HEIGHT};
    mWebView->model().mFrame = frame;
    mWebView->model().mOnScreen = true;
    webFrame = std::make_shared<KVBView>(KVBView::VIEW_WEB, frame);
    webFrame->mBackgroundColour = 0x000000FFu;
    view->addSubview(webFrame);
}

void KVBViewController::displayWebView(const std::string& url) {
    replaceWebView();
    if (indicator) {
        indicator->removeFromSuperview();
    }
    float width = KVB_WEBVIEW_WIDTH;
    float height = KVB_WEBVIEW_HEIGHT;
    if (landscapeMode) {
        std::swap(width, height);
    }
    // A 60 point square in the middle of the web view. For a 320 x 384 web view at y 45 it lands
    // at x (320 - 60) / 2 = 130 and y 45 + (384 - 60) / 2 = 207.
    indicator = std::make_shared<KVBView>(
        KVBView::VIEW_INDICATOR,
        TKVBRect{KVB_WEBVIEW_XPOS + (width - 60.0f) * 0.5f, KVB_WEBVIEW_YPOS + (height - 60.0f) * 0.5f, 60.0f, 60.0f});
    indicator->mAnimating = true;
    view->addSubview(indicator);
    showBackButton();
    // Last: a load that fails at once shows the local page from here.
    mWebView->loadRequest(url);
}

void KVBViewController::displayWebViewFromData(const std::string& html, const std::string& baseFolder) {
    replaceWebView();
    mWebView->loadHTMLString(html, baseFolder);
    showBackButton();
}

void KVBViewController::loadLocalPage() {
    // Keeps downloadPage from storing the local page as if it were a fresh catalogue page.
    // initKVBView clears it when it goes online.
    showingLocalData = true;
    if (kvbController != nullptr && kvbController->mClientType == 0) {
        // No category bar below the local page: the page takes its 50 points
        // (set, not added, so that a second local page does not grow it again).
        KVB_WEBVIEW_HEIGHT = KVB_MAIN_SCREEN_HEIGHT - 44.0f - 2.0f;
    }
    if (indicator) {
        indicator->mAnimating = false;
    }
    const std::string& cached = KVBState().cachedHTMLData;
    if (!cached.empty()) {
        // The rewritten references are images/<MD5> below the Documents folder.
        const std::string base = vdl::sal::GetAppWritePath();
        DebugLog("KVB: Local Temp Dir: %s", base.c_str());
        displayWebViewFromData(cached, base);
        return;
    }
    // Without a cached page, the page named by the "StaticPage" text is read from the bundle. A
    // name containing a slash is not read. With no usable name or file, an empty page is
    // displayed.
    const std::string name = kvbController != nullptr ? kvbController->getString("StaticPage") : std::string();
    std::string html;
    if (!name.empty() && name.find('/') == std::string::npos && !KVBReadBundleFile(name, html)) {
        html.clear();
    }
    DebugLog("KVB: URL: %s", name.c_str());
    displayWebViewFromData(html, KVBBundleFolder());
}

// Turns the page just loaded into the offline copy: takes its HTML and image list by script,
// rewrites the image references to local names, queues the images and keeps the HTML in memory. It
// reaches the disk through MTXKVB_SaveData.
void KVBViewController::downloadPage() {
    if (connectionType == "N" || showingLocalData || !mWebView) {
        return;
    }
    const std::string html = mWebView->stringByEvaluatingJavaScript(kKVBOuterHtmlScript);
    // An error page from the server counts as a successful load for the web view, so it is
    // recognised by its text. It is replaced by the local page and does not overwrite the cached
    // one.
    if (html.find("HTTP ERROR") != std::string::npos) {
        showAlert(kvbController->getString("AlertTitleStr"), kvbController->getString("ServerErrMsg"));
        loadLocalPage();
        kvbController->refreshView();
        return;
    }
    const std::vector<std::string> sources =
        KVBSplitImageList(mWebView->stringByEvaluatingJavaScript(kKVBImageListScript));
    const TKVBRewrittenPage page = KVBRewritePage(html, sources, mWebView->pageUrl());
    for (const TKVBImageRequest& image : page.images) {
        SaveImage(image.url, image.name);
    }
    KVBState().cachedHTMLData = page.html;
}

// Skips references without "http" and images already on disk, so reloading a page does not fetch
// its images again.
void KVBViewController::SaveImage(const std::string& reference, const std::string& name) {
    if (reference.find("http") == std::string::npos || KVBFileExists(KVBImageLoader::ImagePath(name))) {
        return;
    }
    if (KVBState().imageLoader) {
        KVBState().imageLoader->addImage(KVBStripQuotes(reference), name);
    }
}

void KVBViewController::showAlert(const std::string& title, const std::string& message) {
    if (kvbController != nullptr && kvbController->mClientType == 0) {
        device::ApplicationState().mStatusBarOrientation = device::ORIENTATION_PORTRAIT;
    }
    if (alert) {
        // Detaches the old alert first, so that its dismissal cannot clear alertPresent while the
        // new one is showing.
        alert->mDelegate = nullptr;
    }
    alert = std::make_unique<device::CAlertView>();
    alert->mTitle = title;
    alert->mMessage = message;
    alert->mButtonTitles.push_back(kvbController != nullptr ? kvbController->getString("AlertButStr") : "");
    alert->mDelegate = this;
    alert->Show();
    didPresentAlertView();
}

// While alertPresent is set, backAction ignores taps. AlertDidDismiss releases it.
void KVBViewController::didPresentAlertView() {
    if (kvbController != nullptr) {
        kvbController->alertPresent = true;
    }
}

void KVBViewController::AlertDidDismiss(device::CAlertView&, int) {
    if (kvbController != nullptr) {
        kvbController->alertPresent = false;
    }
}

// Tablets only, as phones have the navigation bar. The button is made again after each page change
// so that it is added after the new web frame and lies above it. Without its image there is no
// button.
void KVBViewController::showBackButton() {
    if (kvbController == nullptr || kvbController->mClientType != 1) {
        return;
    }
    if (backBt) {
        backBt->removeFromSuperview();
        backBt.reset();
    }
    const TKVBImage normal = KVBBundleImage("back_lo.png");
    if (!normal.IsValid()) {
        return;
    }
    backBt = std::make_shared<KVBView>(KVBView::VIEW_BUTTON, TKVBRect{5.0f, 30.0f, normal.width, normal.height});
    backBt->mImage = normal;
    backBt->mHighlightedImage = KVBBundleImage("back_hi.png");
    backBt->mAction = [this] { backAction(); };
    view->addSubview(backBt);
}

// Can be called at any time, also when no timer runs.
void KVBViewController::stopLinkTimer() {
    if (mLinkTimerId != CScheduler::INVALID_ID && GetEngineScheduler().IsInitialised()) {
        GetEngineScheduler().Disconnect(mLinkTimerId);
    }
    mLinkTimerId = CScheduler::INVALID_ID;
}

void KVBViewController::OnLinkTimer(unsigned int, CScheduler& scheduler) {
    // Measured from the tap: fixed-step processes are aligned to multiples of
    // their period, which would open the link early.
    if (scheduler.GetLastUpdateTime() - mLinkTimerStart < kLinkTimerMs) {
        return;
    }
    stopLinkTimer();  // once
    openTargetURL();
}

// Reached from the link timer and from the end of event posting, whichever comes first. The target
// is cleared before launching, so the later of the two finds it empty and returns.
void KVBViewController::openTargetURL() {
    if (indicator) {
        indicator->mAnimating = false;
    }
    KVBController* controller = kvbController;
    if (controller == nullptr || controller->exitedKVB || controller->mTargetURL.empty()) {
        return;
    }
    controller->openingBrowser = false;
    const std::string target = controller->mTargetURL;
    controller->mTargetURL.clear();
    if (!IsKVBOpenableAddress(target) || !MTX_LaunchURL(target.c_str())) {
        WarningLog("KVB: the link could not be opened: %s", UrlForLog(target).c_str());
    }
}

// Ignored while a link is about to open or an alert is showing.
void KVBViewController::backAction() {
    if (kvbController == nullptr || kvbController->openingBrowser || kvbController->alertPresent) {
        return;
    }
    if (indicator) {
        indicator->mAnimating = false;
    }
    if (mWebView && webLoadingStarted) {
        mWebView->stopLoading();
    }
    // backBt still holds the tapped button here, so taking it out of the view does not destroy the
    // action that is running.
    view->removeAllSubviews();
    MTXKVB_ExitMoreGames();  // destroys this object: nothing may follow
}

std::string KVBViewController::currentCategory() const { return catBar ? catBar->currentCategory() : std::string(); }

// Decides what the web view may load itself: returning true lets it go on. Page-driven loads and
// the form range pass, whereas a clicked link is handled here and refused.
bool KVBViewController::webViewShouldStartLoad(IKVBWebView&, const std::string& url, int navigationType) {
    DebugLog("KVB: Load URL: %s", UrlForLog(url).c_str());
    if (navigationType == KVB_NAVIGATION_OTHER) {
        const size_t hash = url.find('#');
        if (hash != std::string::npos) {
            const std::string fragment = url.substr(hash + 1);
            // The fragment must be a number above 0 to be logged: "#12" logs 12, while "#", "#0"
            // and "#a1" log nothing.
            const bool digits = !fragment.empty() && fragment.find_first_not_of("0123456789") == std::string::npos;
            if (digits && LeadingInt(fragment) > 0) {
                kvbController->logServer(30004, 12, fragment, 13, currentCategory());
            }
        }
        return true;
    }
    // A range test, so it depends on the order of the navigation constants.
    if (navigationType >= KVB_NAVIGATION_FORM_SUBMITTED && navigationType <= KVB_NAVIGATION_FORM_RESUBMITTED) {
        return true;
    }
    if (navigationType != KVB_NAVIGATION_LINK_CLICKED) {
        return false;
    }
    if (url.find("back()") != std::string::npos) {
        MTXKVB_ExitMoreGames();  // destroys this object: nothing may follow
        return false;
    }
    // Cuts out the part between "?" and "#": "page?id=5#top" gives "id=5". Without a "?" the query
    // stays empty and is parsed as such.
    std::string query;
    const size_t question = url.find('?');
    if (question != std::string::npos) {
        query = url.substr(question + 1);
        const size_t hash = query.find('#');
        if (hash != std::string::npos) {
            query.erase(hash);
        }
    }
    TKVBLinkQuery parsed = ParseKVBLinkQuery(query);
    DebugLog("KVB: Product ID : %s", parsed.productId.c_str());
    DebugLog("KVB: Featured   : %d", parsed.featured ? 1 : 0);
    DebugLog("KVB: Category   : %s", parsed.category.c_str());
    DebugLog("KVB: Sidebar   : %d", parsed.sidebar);
    // On phones the selected category button decides what is logged, whatever category the link
    // itself names.
    if (kvbController->mClientType == 0) {
        parsed.category = currentCategory();
    }
    const TKVBLinkRecord record = KVBLinkRecord(parsed, parsed.category);
    kvbController->logServer(record.event, record.keyType1, record.value1, record.keyType2, record.value2);
    MTX_PostEventsData();
    if (connectionType == "N") {
        showAlert(kvbController->getString("AlertTitleStr"), kvbController->getString("AlertMsgStr"));
        return false;
    }
    if (!IsKVBOpenableAddress(url)) {
        WarningLog("KVB: a link that is not http or https is not opened");
        return false;
    }
    // From here the link is pending. It opens when posting reports done or failed, or when the
    // timer runs out.
    kvbController->mTargetURL = url;
    if (indicator) {
        indicator->mAnimating = true;
    }
    kvbController->openingBrowser = true;
    // A second tap replaces the target and starts the full wait again, so there is one timer at
    // most.
    stopLinkTimer();
    CScheduler& scheduler = GetEngineScheduler();
    // Both the start time and the connection below are taken from the scheduler, so it must be
    // running first.
    if (!scheduler.IsInitialised()) {
        scheduler.Init();
    }
    mLinkTimerStart = scheduler.GetLastUpdateTime();
    mLinkTimerId = scheduler.Connect(CScheduler::TDelegate(this, &KVBViewController::OnLinkTimer),
                                     CScheduler::eVariableStep, 0, 0);
    return false;
}

void KVBViewController::webViewDidStartLoad(IKVBWebView&) {
    DebugLog("KVB: KVB Load Started: %lld", static_cast<long long>(WallClockNow()));
    webLoadingStarted = true;
}

void KVBViewController::webViewDidFinishLoad(IKVBWebView&) {
    DebugLog("KVB: KVB Load Finished111: %lld", static_cast<long long>(WallClockNow()));
    // A closed store front may still get this call from its web view, and must not change the
    // cached page any more.
    if (kvbController == nullptr || kvbController->exitedKVB) {
        return;
    }
    if (indicator) {
        indicator->mAnimating = false;
    }
    downloadPage();
    DebugLog("KVB: KVB Load Finished222: %lld", static_cast<long long>(WallClockNow()));
}

// loadLocalPage replaces the very web view that is calling, which is why replaceWebView retires
// the old one instead of destroying it.
void KVBViewController::webViewDidFailLoad(IKVBWebView&, const std::string& error) {
    DebugLog("KVB: Webview Load: Error: %s", error.c_str());
    if (kvbController == nullptr || kvbController->exitedKVB) {
        return;
    }
    showAlert(kvbController->getString("AlertTitleStr"), kvbController->getString("ServerErrMsg"));
    loadLocalPage();
    kvbController->refreshView();
}

// Tablets turn to each orientation, phones stay in portrait.
bool KVBViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    return (kvbController != nullptr && kvbController->mClientType == 1) || orientation == device::ORIENTATION_PORTRAIT;
}

// The frames are updated before the page is told, so its handler runs with the new size set. An
// orientation outside the four known ones still updates the frames but sends no script.
void KVBViewController::willRotateToInterfaceOrientation(int orientation) {
    calcViewFrames(orientation);
    if (!mWebView) {
        return;
    }
    int degrees = 0;
    switch (orientation) {
        case device::ORIENTATION_PORTRAIT: degrees = 0; break;
        case device::ORIENTATION_PORTRAIT_UPSIDE_DOWN: degrees = 180; break;
        case device::ORIENTATION_LANDSCAPE_RIGHT: degrees = 90; break;
        case device::ORIENTATION_LANDSCAPE_LEFT: degrees = -90; break;
        default: return;
    }
    char script[160];
    std::snprintf(script, sizeof script, kOrientationScript, degrees);
    mWebView->stringByEvaluatingJavaScript(script);
}

}  // namespace qxmtx

// ------------------------------------------------------------- C interface

using qxmtx::KVBController;
using qxmtx::KVBState;

void MTXKVB_StartUp() {
    std::string bytes;
    if (qxmtx::ReadWholeFile(qxmtx::DocumentsPath(qxmtx::kCachedPageFile), bytes) && !bytes.empty()) {
        KVBState().cachedHTMLData = qxmtx::KVBReadCachedPage(bytes);
    }
}

// There is one slot: a new handler replaces the old one, and null turns the closing event off.
int MTXKVB_RegisterHandler(MTX_EventHandler handler) {
    KVBState().eventCallback = handler;
    return 1;
}

void KVBMTXEventHandler(MTX_EventID event, int32_t, const void*) {
    // Failure counts like success here, since a link should open even if its log event could not
    // be sent.
    if ((event == MTX_EVENT_POST_DONE || event == MTX_EVENT_POST_FAILED) && KVBState().controller) {
        KVBState().controller->onPostEventsDone();
    }
}

int MTXKVB_EnterMoreGames(int32_t hardwareId, int32_t productId, int32_t sellId, const char* language,
                          const char* appVersion, int32_t storeFrontId, const char* context) {
    if (KVBState().controller) {
        return 1;  // already open
    }
    qxmtx::gMtx.showingMoreGames = true;
    MTX_RegisterHandler(KVBMTXEventHandler);
    // The loader belongs to the shared state and not to the controller, so it survives closing and
    // is reused by the next visit until clean-up.
    if (!KVBState().imageLoader) {
        KVBState().imageLoader = std::make_unique<qxmtx::KVBImageLoader>();
    }
    KVBState().controller = std::make_unique<KVBController>();
    KVBController& controller = *KVBState().controller;
    controller.mHardwareID = hardwareId;
    controller.mProductID = productId;
    controller.mGameId = storeFrontId;
    controller.mApplicationSellID = sellId;
    controller.mLangCode = language != nullptr ? language : "";
    controller.mApplicationVersion = appVersion != nullptr ? appVersion : "";
    controller.mContext = context != nullptr ? context : "";
    // Must come after the fields above, because entering already logs the context and builds the
    // page address from the ids.
    controller.enterKVB();
    return 1;
}

// Returns 0 and sends no event if nothing is open, so calling it twice is harmless. The handler is
// looked up in the list first and unregistered just when it is there.
int MTXKVB_ExitMoreGames() {
    qxmtx::gMtx.showingMoreGames = false;
    if (!qxmtx::gMtx.callbacks.empty()) {
        auto& list = qxmtx::gMtx.callbacks;
        if (std::find(list.begin(), list.end(), KVBMTXEventHandler) != list.end()) {
            MTX_UnregisterHandler(KVBMTXEventHandler);
        }
    }
    if (!KVBState().controller) {
        return 0;
    }
    // The controller may be what called us (a tapped "back()" or the back
    // button): it is destroyed after its callers have returned.
    std::shared_ptr<KVBController> closed(std::move(KVBState().controller));
    KVBState().retired.Add(closed);
    closed->exitKVB();
    if (KVBState().eventCallback != nullptr) {
        KVBState().eventCallback(MTX_EVENT_STORE_FRONT, 0, nullptr);
    }
    return 1;
}

// Does nothing unless the store front is open. Otherwise it enters again with the new ids, which
// rebuilds the screen, loads the page and logs another visit; language and context stay as they
// were.
void MTXKVB_UpdateIds(int32_t hardwareId, int32_t productId, int32_t sellId, const char* appVersion,
                      int32_t storeFrontId) {
    KVBController* controller = KVBState().controller.get();
    if (controller == nullptr) {
        return;
    }
    controller->mHardwareID = hardwareId;
    controller->mProductID = productId;
    controller->mApplicationSellID = sellId;
    controller->mApplicationVersion = appVersion != nullptr ? appVersion : "";
    controller->mGameId = storeFrontId;
    controller->enterKVB();
}

void MTXKVB_ResumeMoreGames() {
    KVBController* controller = KVBState().controller.get();
    if (controller != nullptr && controller->window) {
        controller->window->mKey = true;
        vdl::sal::app::iPhone::ApplicationState().mKeyWindow = controller->window.get();
    }
}

void MTXKVB_PauseMoreGames() {}
void MTXKVB_EnterForeground() {}

void MTXKVB_SaveData() {
    const std::string& cached = KVBState().cachedHTMLData;
    // An empty cache is not written, so a page saved earlier stays on disk.
    if (!cached.empty()) {
        qxmtx::WriteFileAtomically(qxmtx::DocumentsPath(qxmtx::kCachedPageFile), qxmtx::KVBArchiveCachedPage(cached));
    }
    if (qxmtx::KVBLogin* login = MTXKVB_CurrentLogin()) {
        login->saveLoginFlagIfAccepted();
    }
}

void MTXKVB_EnterBackground() {
    qxmtx::KVBImageLoader* loader = KVBState().imageLoader.get();
    // The cached HTML refers to local image files, so it is saved once the loader has finished
    // fetching them.
    if (loader != nullptr && loader->imgLoadingFinished() && !KVBState().cachedHTMLData.empty()) {
        MTXKVB_SaveData();
    }
}

// Saving must precede the resets, as it depends on the loader's state. The controller goes before
// the retired list is emptied, which also disconnects its scheduler process.
void MTXKVB_CleanUp() {
    qxmtx::KVBImageLoader* loader = KVBState().imageLoader.get();
    if (loader != nullptr && loader->imgLoadingFinished() && !KVBState().cachedHTMLData.empty()) {
        MTXKVB_SaveData();
        KVBState().cachedHTMLData.clear();
    }
    KVBState().imageLoader.reset();
    // The module ends: an open store front goes without an event.
    KVBState().controller.reset();
    KVBState().retired.Stop();
    qxmtx::gMtx.showingMoreGames = false;
    MTXKVB_LoginDone();
    qxmtx::QXMTX_MMTracking::CancelAll();
}

// The file has to be overwritten here because MTXKVB_SaveData skips an empty cache and would leave
// the old page to be read at the next start.
int MTXKVB_ClearMoreGamesCache() {
    qxmtx::WriteFileAtomically(qxmtx::DocumentsPath(qxmtx::kCachedPageFile), qxmtx::KVBArchiveCachedPage(""));
    KVBState().cachedHTMLData.clear();
    return 1;
}
