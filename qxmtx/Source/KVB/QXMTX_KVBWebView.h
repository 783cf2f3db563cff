// The store front's web view: what the view controller needs of a page
// engine (load an address, show HTML over a base folder, ask before each
// navigation, two script evaluations) and the headless implementation the
// host uses, which has no HTML engine: it fetches through the module's URL
// connections, answers "document.documentElement.outerHTML" with the body and
// the image-list script with the resolved `src` of every `img`, and runs no
// script. What it shows is recorded in the shell's web-page model
// (`CWebView`); nothing is drawn on screen. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sal/app/iPhone/Overlays.h"

namespace qxmtx {

// Navigation types as the page engine reports them.
enum EKVBNavigationType : int {
    KVB_NAVIGATION_LINK_CLICKED = 0,
    KVB_NAVIGATION_FORM_SUBMITTED = 1,
    KVB_NAVIGATION_BACK_FORWARD = 2,
    KVB_NAVIGATION_RELOAD = 3,
    KVB_NAVIGATION_FORM_RESUBMITTED = 4,
    KVB_NAVIGATION_OTHER = 5
};

class IKVBWebView;

// Called from inside the web view's own calls or from the URL-connection
// pump; a callback may destroy the web view only by returning first to a
// caller that no longer touches it (the view controller replaces views from
// its own calls, never from inside a callback of the same view).
class IKVBWebViewDelegate {
public:
    virtual ~IKVBWebViewDelegate() = default;
    // False keeps the page engine from loading the address.
    virtual bool webViewShouldStartLoad(IKVBWebView& view, const std::string& url, int navigationType) = 0;
    virtual void webViewDidStartLoad(IKVBWebView& view) = 0;
    virtual void webViewDidFinishLoad(IKVBWebView& view) = 0;
    virtual void webViewDidFailLoad(IKVBWebView& view, const std::string& error) = 0;
};

class IKVBWebView {
public:
    virtual ~IKVBWebView() = default;
    // Asks the delegate (navigation type "other"), then loads the address.
    virtual void loadRequest(const std::string& url) = 0;
    // Shows the HTML with the folder's file URL as its base; no script runs.
    virtual void loadHTMLString(const std::string& html, const std::string& baseFolder) = 0;
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;
    // The address of the page on screen ("" for HTML shown from data).
    virtual std::string pageUrl() const = 0;
    virtual std::string stringByEvaluatingJavaScript(const std::string& script) = 0;
    // The user follows a link or the page navigates: asks the delegate with
    // the type and loads the address when allowed.
    virtual void navigate(const std::string& url, int navigationType) = 0;
    // The shell's model of the view: frame, loaded address, HTML and base.
    virtual vdl::sal::app::iPhone::CWebView& model() = 0;
};

// The two scripts of the store front and the orientation change.
extern const char kKVBOuterHtmlScript[];
extern const char kKVBImageListScript[];

// Makes the host's web view; the delegate is not owned and must outlive it.
std::unique_ptr<IKVBWebView> CreateKVBWebView(IKVBWebViewDelegate* delegate);

struct TKVBPageImage {
    std::string source;    // the `src` attribute as the page states it (entities decoded)
    std::string resolved;  // resolved against the page address; "" when it cannot be
};

// The `img` elements of an HTML text in document order, parsed with the
// HTML parser of libxml2 and resolved with curl's URL parser.
std::vector<TKVBPageImage> KVBPageImages(const std::string& html, const std::string& pageUrl);
// A reference resolved against a base address; "" when either cannot be parsed.
std::string KVBResolveUrl(const std::string& base, const std::string& reference);

}  // namespace qxmtx
