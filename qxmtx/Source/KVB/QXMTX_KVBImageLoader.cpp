/*
 * Downloads queued page images one after another and stores each under the name it was queued
 * with. addImage fills the queue and connects the repeating timer, whose ticks reach Run; Run
 * copies the front entry and downloadImage starts its connection. The connection reports to
 * TDownload, which passes the outcome to onFinished or onFailed. An entry stays in the queue until
 * removeCurrent takes it out, so a failed image is started again by a later tick. mRequestStarted
 * stays set during a download and holds further ticks back.
 */
#include "QXMTX_KVBImageLoader.h"

#include <sys/stat.h>

#include <cerrno>

#include "QXMTX_UrlConnection.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"
#include "krt/strings/CMD5.h"
#include "krt/time/CScheduler.h"
#include "sal/platform/info.h"

namespace qxmtx {

std::string KVBMd5Name(const std::string& text) {
    vdl::krt::CMD5 md5;
    md5.AddData(text.data(), static_cast<unsigned>(text.size()));
    uint8_t digest[16];
    md5.GetHash(digest);
    static const char kHex[] = "0123456789ABCDEF";
    std::string name;
    // High half first: the byte 0xA7 becomes "A7". The upper-case digits matter, as IsImageName
    // refuses lower-case ones.
    for (uint8_t byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

struct KVBImageLoader::TDownload : IUrlConnectionDelegate {
    KVBImageLoader* owner = nullptr;
    long status = 0;
    std::string bytes;
    std::unique_ptr<CUrlConnection> connection;

    void OnResponse(long code, const std::string&) override {
        status = code;
        bytes.clear();
    }
    void OnData(const char* data, size_t size) override { bytes.append(data, size); }
    void OnFinish(long code) override { owner->onFinished(code, bytes); }
    void OnFail(const std::string& reason) override {
        DebugLog("KVB: Image failed: %s", reason.c_str());
        owner->onFailed();
    }
};

KVBImageLoader::KVBImageLoader() = default;

KVBImageLoader::~KVBImageLoader() {
    vdl::krt::time::CScheduler& scheduler = vdl::krt::time::GetEngineScheduler();
    // The timer's delegate holds this object, so it has to be disconnected before the object goes.
    if (mCacheTimer != kNoTimer && scheduler.IsInitialised()) {
        scheduler.Disconnect(mCacheTimer);
    }
}

void KVBImageLoader::OnTick(unsigned int, vdl::krt::time::CScheduler&) { Run(); }

std::string KVBImageLoader::ImageFolder() { return std::string(vdl::sal::GetAppWritePath()) + "images/"; }

std::string KVBImageLoader::ImagePath(const std::string& name) { return ImageFolder() + name; }

bool KVBImageLoader::IsImageName(const std::string& name) {
    if (name.size() != 32) {
        return false;
    }
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

bool KVBImageLoader::addImage(const std::string& url, const std::string& name) {
    if (!IsImageName(name) || !IsWebLink(url)) {
        return false;
    }
    if (mCacheTimer == kNoTimer) {
        vdl::krt::time::CScheduler& scheduler = vdl::krt::time::GetEngineScheduler();
        if (!scheduler.IsInitialised()) {
            scheduler.Init();
        }
        mCacheTimer = scheduler.Connect(vdl::krt::time::CScheduler::TDelegate(this, &KVBImageLoader::OnTick),
                                        vdl::krt::time::CScheduler::eFixedStep, 50, 0);
    }
    // A name already queued keeps its place and takes the new address, so a name is in the queue
    // at most once and removeCurrent can stop at the first match.
    for (auto& entry : mQueue) {
        if (entry.first == name) {
            entry.second = url;
            return true;
        }
    }
    mQueue.emplace_back(name, url);
    return true;
}

void KVBImageLoader::Run() {
    if (mRequestStarted) {
        return;
    }
    if (mQueue.empty()) {
        return;
    }
    if (!mFileName.empty()) {
        mPrevFileName = mFileName;
    }
    mFileName = mQueue.front().first;
    mImgUrl = mQueue.front().second;
    downloadImage();
}

void KVBImageLoader::downloadImage() {
    TUrlRequest request;
    request.url = EscapeUrlText(mImgUrl);
    request.timeoutSeconds = 120;
    mRequestStarted = true;
    mDownload = std::make_unique<TDownload>();
    mDownload->owner = this;
    mDownload->connection = CUrlConnection::Start(request, mDownload.get());
    if (!mDownload->connection) {
        onFailed();
    }
}

void KVBImageLoader::removeCurrent() {
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
        if (it->first == mFileName) {
            mQueue.erase(it);
            break;
        }
    }
    mFileName.clear();
    mPrevFileName.clear();
}

void KVBImageLoader::onFinished(long status, const std::string& bytes) {
    // Only a 2xx body is an image; an error page is a failed attempt.
    if (status < 200 || status > 299) {
        onFailed();
        return;
    }
    // An empty 2xx body writes no file, yet the entry is finished with and not retried.
    if (!bytes.empty()) {
        const std::string folder = ImageFolder();
        if (mkdir(folder.c_str(), 0700) == 0) {
            DebugLog("KVB: Images Directory created");
        }
        if (WriteFileAtomically(ImagePath(mFileName), bytes)) {
            DebugLog("KVB: File Saved");
        }
    }
    mNoOfAttempts = 0;
    removeCurrent();
    mRequestStarted = false;
    // The connection is dropped at the next download; it may be calling us now.
}

// An image gets five attempts. The first failure finds mPrevFileName empty and sets the count to
// 0. Run then makes both names equal, so failures two to four raise it to 1, 2 and 3, and the
// fifth sees 3 and removes the entry. The count is left at 4, but removeCurrent has cleared both
// names, so the next image's first failure sets it back to 0.
void KVBImageLoader::onFailed() {
    if (!mPrevFileName.empty() && mPrevFileName == mFileName) {
        if (mNoOfAttempts > 2) {
            removeCurrent();
        }
        ++mNoOfAttempts;
    } else {
        mNoOfAttempts = 0;
    }
    mRequestStarted = false;
}

}  // namespace qxmtx
