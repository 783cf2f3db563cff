// The store front's image loader: fetches queued images one at a time, one
// step per Run() (a repeating 0.05 s process on the engine scheduler, started
// by the first addImage and ended with the loader), and writes each 2xx
// body to images/<name> in the Documents folder. Names must be 32 upper-case
// hexadecimal digits (an MD5), so no page text reaches a path; addresses must
// be http or https. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qxmtx {

class CUrlConnection;

}  // namespace qxmtx

namespace vdl {
namespace krt {
namespace time {
class CScheduler;
}
}  // namespace krt
}  // namespace vdl

namespace qxmtx {

class KVBImageLoader {
public:
    KVBImageLoader();
    ~KVBImageLoader();
    KVBImageLoader(const KVBImageLoader&) = delete;
    KVBImageLoader& operator=(const KVBImageLoader&) = delete;

    // Queues an image; a queued name gets the new address. False (nothing
    // queued) for a bad name or an address that is not http or https.
    bool addImage(const std::string& url, const std::string& name);
    // One tick: starts the next download when none is in flight.
    void Run();
    // True whenever the queue is empty and nothing is in flight, also for a
    // loader that was never given an image.
    bool imgLoadingFinished() const { return mQueue.empty() && !mRequestStarted; }
    bool requestStarted() const { return mRequestStarted; }
    size_t queued() const { return mQueue.size(); }

    // The folder of the image files ("<Documents>/images/"), and the path of one.
    static std::string ImageFolder();
    static std::string ImagePath(const std::string& name);
    static bool IsImageName(const std::string& name);

    struct TDownload;

private:
    void downloadImage();
    void onFinished(long status, const std::string& bytes);
    void onFailed();
    void removeCurrent();
    void OnTick(unsigned int elapsedMs, vdl::krt::time::CScheduler& scheduler);

    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;
    uint32_t mCacheTimer = kNoTimer;

    std::vector<std::pair<std::string, std::string>> mQueue;  // name, address, in queue order
    std::string mFileName;
    std::string mPrevFileName;
    std::string mImgUrl;
    bool mRequestStarted = false;
    int32_t mNoOfAttempts = 0;
    std::unique_ptr<TDownload> mDownload;
};

// 32 upper-case hexadecimal digits of the MD5 of the text's bytes.
std::string KVBMd5Name(const std::string& text);

}  // namespace qxmtx
