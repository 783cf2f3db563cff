/*
 * Loads pages over a URL connection and answers the store front's two scripts from the body
 * received, using libxml2 to find images and curl to resolve their addresses. A load runs from
 * navigate through the connection's callbacks to either OnFinish or EndFailed, and the delegate
 * hears of it at each turn. Incoming bytes are collected apart from the page shown, which is
 * replaced only when a load succeeds. The delegate may read the new page from inside its finish
 * callback, so all state is updated before that call.
 */
#include "QXMTX_KVBWebView.h"

#include <curl/curl.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>

#include "QXMTX_UrlConnection.h"
#include "QXMTX_Util.h"

namespace qxmtx {

// Scripts are recognised by comparing the whole text, so callers have to pass these constants
// unchanged.
const char kKVBOuterHtmlScript[] = "document.documentElement.outerHTML";
const char kKVBImageListScript[] =
    "var n = document.images.length; var names = [];for (var i = 0; i < n; i++) { "
    "names.push(document.images[i].src);} String(names);";

namespace {

// Visits a node before its children and then its next sibling, which gives document order; the
// recursion is as deep as the elements are nested. An img without src is left out, while one whose
// address cannot be resolved stays in with an empty one.
void CollectImages(xmlNode* node, const std::string& pageUrl, std::vector<TKVBPageImage>& images) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && node->name != nullptr &&
            xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>("img")) == 0) {
            xmlChar* source = xmlGetProp(node, reinterpret_cast<const xmlChar*>("src"));
            if (source != nullptr) {
                TKVBPageImage image;
                image.source = reinterpret_cast<const char*>(source);
                image.resolved = KVBResolveUrl(pageUrl, image.source);
                images.push_back(image);
                // xmlGetProp returns an allocated copy that the caller has to free.
                xmlFree(source);
            }
        }
        CollectImages(node->children, pageUrl, images);
    }
}

class CKVBHeadlessWebView : public IKVBWebView, private IUrlConnectionDelegate {
public:
    explicit CKVBHeadlessWebView(IKVBWebViewDelegate* delegate) : mDelegate(delegate) {
        mModel.mHasDelegate = delegate != nullptr;
    }

    void loadRequest(const std::string& url) override { navigate(url, KVB_NAVIGATION_OTHER); }

    // Shows the text at once: the delegate is neither asked nor told, and a load in progress is
    // dropped.
    void loadHTMLString(const std::string& html, const std::string& baseFolder) override {
        mConnection.reset();
        mLoading = false;
        mPageUrl.clear();
        mBody = html;
        mModel.mRequestUrl.clear();
        mModel.mHtml = html;
        mModel.mBaseUrl = "file://" + baseFolder;
        mModel.mScriptsEnabled = false;
    }

    // Drops the connection without telling the delegate; the page shown before stays as it is.
    void stopLoading() override {
        mConnection.reset();
        mLoading = false;
    }

    bool isLoading() const override { return mLoading; }

    std::string pageUrl() const override { return mPageUrl; }

    std::string stringByEvaluatingJavaScript(const std::string& script) override {
        mModel.mEvaluatedScripts.push_back(script);
        if (script == kKVBOuterHtmlScript) {
            return mBody;
        }
        if (script == kKVBImageListScript) {
            std::string names;
            for (const TKVBPageImage& image : KVBPageImages(mBody, mPageUrl)) {
                // An unresolved image adds an empty item, or nothing while the list is still
                // empty: "", "a", "" gives "a,". KVBSplitImageList drops such items.
                if (!names.empty()) {
                    names += ',';
                }
                names += image.resolved;
            }
            return names;
        }
        return "";  // no script engine: anything else is only recorded
    }

    void navigate(const std::string& url, int navigationType) override {
        // Asked before anything changes, so a refusal leaves the current page, and a load still
        // running, untouched.
        if (mDelegate != nullptr && !mDelegate->webViewShouldStartLoad(*this, url, navigationType)) {
            return;
        }
        mConnection.reset();
        mPendingUrl = url;
        mModel.mRequestUrl = url;
        mLoading = true;
        if (mDelegate != nullptr) {
            mDelegate->webViewDidStartLoad(*this);
        }
        if (!IsWebLink(url)) {
            // This failure is reported from inside navigate, so the delegate can receive both the
            // start and the failure before the call returns.
            EndFailed("unsupported address");
            return;
        }
        TUrlRequest request;
        request.url = EscapeUrlText(url);
        request.timeoutSeconds = 60;
        mConnection = CUrlConnection::Start(request, this);
        if (!mConnection) {
            EndFailed("the address cannot be loaded");
        }
    }

    vdl::sal::app::iPhone::CWebView& model() override { return mModel; }

private:
    void OnResponse(long, const std::string&) override { mReceived.clear(); }
    void OnData(const char* bytes, size_t size) override { mReceived.append(bytes, size); }
    void OnFinish(long status) override {
        // A page engine shows an error page as a page; the store front would
        // then cache it over the last good one, so a status outside 2xx is a
        // failed load.
        if (status < 200 || status > 299) {
            EndFailed("HTTP status " + std::to_string(status));
            return;
        }
        mLoading = false;
        mPageUrl = mPendingUrl;
        // The swap hands over the new body without copying it and leaves the old page in
        // mReceived, which is why that is cleared next.
        mBody.swap(mReceived);
        mReceived.clear();
        mModel.mHtml = mBody;
        mModel.mBaseUrl = mPageUrl;
        mModel.mScriptsEnabled = true;
        if (mDelegate != nullptr) {
            mDelegate->webViewDidFinishLoad(*this);  // may destroy this view: nothing may follow
        }
    }
    void OnFail(const std::string& reason) override { EndFailed(reason); }

    // Leaves mBody and mPageUrl alone, so after a failed load the scripts still answer for the
    // last good page.
    void EndFailed(const std::string& reason) {
        mLoading = false;
        mReceived.clear();
        if (mDelegate != nullptr) {
            mDelegate->webViewDidFailLoad(*this, reason);  // may destroy this view
        }
    }

    IKVBWebViewDelegate* mDelegate;
    vdl::sal::app::iPhone::CWebView mModel;
    std::unique_ptr<CUrlConnection> mConnection;
    // Becomes mPageUrl only on success; until then pageUrl() goes on naming the page before.
    std::string mPendingUrl;
    std::string mPageUrl;
    std::string mBody;
    std::string mReceived;
    bool mLoading = false;
};

}  // namespace

std::unique_ptr<IKVBWebView> CreateKVBWebView(IKVBWebViewDelegate* delegate) {
    return std::make_unique<CKVBHeadlessWebView>(delegate);
}

std::string KVBResolveUrl(const std::string& base, const std::string& reference) {
    CURLU* url = curl_url();
    if (url == nullptr) {
        return "";
    }
    std::string resolved;
    if (!reference.empty() && reference[0] == '#') {
        // A fragment alone names the page itself (curl would drop the file
        // name); the base must still be a URL.
        if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) {
            resolved = base.substr(0, base.find('#')) + EscapeUrlText(reference);
        }
        curl_url_cleanup(url);
        return resolved;
    }
    // The reference is taken as the page engine would: spaces and other
    // characters that may not stand in a URL are escaped first.
    const std::string escaped = EscapeUrlText(reference);
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, escaped.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) {
            resolved = text;
        }
        curl_free(text);
    }
    curl_url_cleanup(url);
    return resolved;
}

std::vector<TKVBPageImage> KVBPageImages(const std::string& html, const std::string& pageUrl) {
    std::vector<TKVBPageImage> images;
    // htmlReadMemory takes the length as an int, so a larger text would not survive the cast
    // below.
    if (html.empty() || html.size() > static_cast<size_t>(INT_MAX)) {
        return images;
    }
    // The text is always read as UTF-8. The options let the parser repair broken markup, keep
    // quiet about it and stay off the network.
    htmlDocPtr document =
        htmlReadMemory(html.data(), static_cast<int>(html.size()), pageUrl.c_str(), "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (document == nullptr) {
        return images;
    }
    CollectImages(xmlDocGetRootElement(document), pageUrl, images);
    xmlFreeDoc(document);
    return images;
}

}  // namespace qxmtx
