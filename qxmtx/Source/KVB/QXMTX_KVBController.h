// The more-games store front: the controller (configuration, texts, ids, the
// catalogue address, the window) and its view controller (web view, link
// policy, page cache, offline page, alerts, rotation). Opened and closed
// through the MTXKVB_ entries of QXMTX_StoreFront.h. Links open outside the
// game, for http and https only; the cached page is shown with scripts off.
// Timers (the link's 3 s, the image loader's 0.05 s) run on the engine
// scheduler. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "QXMTX_KVBWebView.h"
#include "QXMTX_KVBViews.h"
#include "sal/app/iPhone/Overlays.h"

namespace vdl {
namespace krt {
namespace time {
class CScheduler;
}
}  // namespace krt
}  // namespace vdl

namespace qxmtx {

class KVBController;
class KVBNavBar;
class KVBCatBar;
class KVBImageLoader;

// Layout globals, points; 0 until the first layout.
extern float KVB_MAIN_SCREEN_WIDTH, KVB_MAIN_SCREEN_HEIGHT;
extern float KVB_WEBVIEW_XPOS, KVB_WEBVIEW_YPOS, KVB_WEBVIEW_WIDTH, KVB_WEBVIEW_HEIGHT;
extern float KVB_BUTTON_WIDTH, KVB_BUTTON_HEIGHT;

class KVBViewController : public IKVBWebViewDelegate, public vdl::sal::app::iPhone::IAlertViewDelegate {
public:
    KVBViewController();
    ~KVBViewController() override;
    KVBViewController(const KVBViewController&) = delete;
    KVBViewController& operator=(const KVBViewController&) = delete;

    void loadView();
    void initKVBView(KVBController* controller);
    void calcViewFrames(int orientation);
    void displayWebView(const std::string& url);
    void displayWebViewFromData(const std::string& html, const std::string& baseFolder);
    void loadLocalPage();
    void downloadPage();
    void SaveImage(const std::string& reference, const std::string& name);
    void showAlert(const std::string& title, const std::string& message);
    void showBackButton();
    void openTargetURL();
    void backAction();
    bool shouldAutorotateToInterfaceOrientation(int orientation) const;
    void willRotateToInterfaceOrientation(int orientation);

    // IKVBWebViewDelegate.
    bool webViewShouldStartLoad(IKVBWebView& view, const std::string& url, int navigationType) override;
    void webViewDidStartLoad(IKVBWebView& view) override;
    void webViewDidFinishLoad(IKVBWebView& view) override;
    void webViewDidFailLoad(IKVBWebView& view, const std::string& error) override;
    // IAlertViewDelegate: the alert went away.
    void AlertDidDismiss(vdl::sal::app::iPhone::CAlertView& alert, int buttonIndex) override;
    void didPresentAlertView();

    // The category the bars show: the category bar's on a phone, "" otherwise.
    std::string currentCategory() const;

    std::unique_ptr<IKVBWebView> mWebView;
    KVBController* kvbController = nullptr;  // the owner
    std::string connectionType;  // "W", "G" or "N"; "" before the first look
    bool showingLocalData = false;
    bool webLoadingStarted = false;
    bool landscapeMode = false;
    std::shared_ptr<KVBCatBar> catBar;
    std::shared_ptr<KVBNavBar> navBar;
    std::shared_ptr<KVBView> backBt;
    std::shared_ptr<KVBView> indicator;
    std::shared_ptr<KVBView> view;      // the root view
    std::shared_ptr<KVBView> webFrame;  // the web view's place in the view tree
    std::unique_ptr<vdl::sal::app::iPhone::CAlertView> alert;

private:
    void replaceWebView();
    void OnLinkTimer(unsigned int elapsedMs, vdl::krt::time::CScheduler& scheduler);
    void stopLinkTimer();
    uint32_t mLinkTimerId;
    uint32_t mLinkTimerStart = 0;  // scheduler time of the tap, ms
};

class KVBController {
public:
    KVBController();
    ~KVBController();
    KVBController(const KVBController&) = delete;
    KVBController& operator=(const KVBController&) = delete;

    void enterKVB();
    void exitKVB();
    void refreshView();
    void loadJSONFiles();
    // The texts of a UTF-16 texts file for mLangCode, else "en".
    std::map<std::string, std::string> getFileContents(const std::string& bundleFile, const std::string& key);
    // "" when there is no such text.
    std::string getString(const std::string& key) const;
    void loadWeb(const std::string& category);
    std::string getNetworkConnectionType() const;
    void logServer(int32_t eventType, int32_t keyType1, const std::string& value1, int32_t keyType2,
                   const std::string& value2);
    void onPostEventsDone();
    // "MGServerAddr"; "" when unset (no request is made then).
    static std::string serverAddress();

    std::shared_ptr<KVBView> window;
    std::unique_ptr<KVBViewController> kvbView;
    std::map<std::string, std::string> strings;
    int32_t mHardwareID = 0;
    int32_t mProductID = 0;
    int32_t mApplicationSellID = 0;
    std::string mLangCode;
    std::string mApplicationVersion;
    std::string mContext;
    std::string mTargetURL;
    bool exitedKVB = false;
    int32_t mClientType = 0;  // 1 tablet, 0 phone
    int32_t mGameId = 0;
    bool openingBrowser = false;
    bool alertPresent = false;
};

// The open store front, or null; the image loader, or null; the cached page.
KVBController* KVBCurrentController();
KVBImageLoader* KVBCurrentImageLoader();
const std::string& KVBCachedHTMLData();

}  // namespace qxmtx
