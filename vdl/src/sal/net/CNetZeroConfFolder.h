// The folder backend, for several processes of one machine where no daemon
// runs: every publication is one file in the shared folder (written whole
// under a temporary name and linked into place, so that a taken name is
// found atomically and readers never see half a file). Browsing lists the
// folder at every Poll; files of processes that are gone, and files that do
// not parse, are passed over; so is anything but a regular file of at most
// 1 KiB (a FIFO, a folder, a link, a device), read without blocking, and each
// such file or one that does not parse is logged once with its name.
// Publications resolve to "127.0.0.1".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sal/net/NetZeroConfBackend.h"

namespace vdl {
namespace sal {

class CNetZeroConfFolder : public INetZeroConfBackend {
public:
    explicit CNetZeroConfFolder(const std::string& folder);
    ~CNetZeroConfFolder() override;

    bool Publish(int32_t& id, uint16_t port, const char* domain, const char* type, const char* name) override;
    void Unpublish(int32_t id) override;
    std::string PublishedName(int32_t id) const override;
    bool Browse(int32_t& id, const char* domain, const char* type, INetZeroConfBrowseSink* sink) override;
    void StopBrowse(int32_t id) override;
    bool Resolve(int32_t browseId, const TZeroConfKey& key) override;
    void CancelResolve(int32_t browseId, const TZeroConfKey& key) override;
    void Poll() override;

    // One service file's contents; false when the text does not parse.
    struct TFileRecord {
        std::string mName;
        std::string mType;
        std::string mDomain;
        uint16_t mPort = 0;
        long mProcess = 0;
    };
    static std::string FormatRecord(const TFileRecord& record);
    static bool ParseRecord(const std::string& text, TFileRecord& record);

private:
    struct TPublication {
        int32_t mId;
        std::string mPath;
        std::string mName;
    };
    struct TBrowse {
        int32_t mId;
        std::string mDomain;
        std::string mType;
        INetZeroConfBrowseSink* mSink;
        std::vector<std::pair<TZeroConfKey, uint16_t>> mSeen;
        std::vector<TZeroConfKey> mResolves;
    };
    TBrowse* FindBrowse(int32_t id);
    std::vector<std::pair<TZeroConfKey, uint16_t>> ListFolder(const std::string& domain, const std::string& type) const;

    std::string mFolder;
    std::vector<TPublication> mPublications;
    std::vector<TBrowse> mBrowses;
    int32_t mNextId;
    // The files the last listing refused, with their reasons.
    mutable std::map<std::string, std::string> mRefused;
};

}  // namespace sal
}  // namespace vdl
