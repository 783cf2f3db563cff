// The zero-configuration folder is shared by every process of the machine:
// the input is one service file of it ("fuzz.svc", written whole), which a
// browse reads and parses at its poll. A service is found only from a file
// of at most 1 KiB that parses whole as a record of a live process, with the
// record's name and port; a record that parses formats back to itself; the
// file is named in the log at most once while it stays as it is.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sal/net/CNetZeroConfFolder.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::sal::CNetZeroConfFolder;
using vdl::sal::TZeroConfAddress;
using vdl::sal::TZeroConfKey;

class CFoundSink : public vdl::sal::INetZeroConfBrowseSink {
public:
    void OnServiceAdded(const TZeroConfKey& key) override { mFound.push_back(key.mName); }
    void OnServiceRemoved(const TZeroConfKey&) override { ++mRemoved; }
    void OnServiceResolved(const TZeroConfKey&, const std::vector<TZeroConfAddress>&, uint16_t port) override {
        mPort = port;
    }
    void OnResolveFailed(const TZeroConfKey&) override { mPort = 0; }
    std::vector<std::string> mFound;
    int mRemoved = 0;
    uint16_t mPort = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const vdltest::TempDir folder("zeroconf-fuzz");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(folder.File("fuzz.svc"), std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    CNetZeroConfFolder::TFileRecord record;
    const bool parses = CNetZeroConfFolder::ParseRecord(bytes, record);
    if (parses) {
        CNetZeroConfFolder::TFileRecord again;
        if (!CNetZeroConfFolder::ParseRecord(CNetZeroConfFolder::FormatRecord(record), again) ||
            again.mName != record.mName || again.mType != record.mType || again.mDomain != record.mDomain ||
            again.mPort != record.mPort || again.mProcess != record.mProcess) {
            std::abort();
        }
    }
    const std::string type = parses ? record.mType : std::string("_gr4game._tcp");
    const std::string domain = parses ? record.mDomain : std::string("local");
    CNetZeroConfFolder backend(folder.Path());
    CFoundSink sink;
    int32_t browse = -1;
    if (!backend.Browse(browse, domain.c_str(), type.c_str(), &sink)) std::abort();
    backend.Poll();
    backend.Poll();
    if (!sink.mFound.empty()) {
        // Found only from a whole record of at most 1 KiB, once, by its own name.
        if (!parses || size > 1024 || sink.mFound.size() != 1 || sink.mFound[0] != record.mName) std::abort();
        TZeroConfKey key;
        key.mName = record.mName;
        key.mType = record.mType;
        key.mDomain = record.mDomain;
        backend.Resolve(browse, key);
        backend.Poll();
        if (sink.mPort != record.mPort) std::abort();
    }
    if (sink.mRemoved != 0) std::abort();  // nothing was there before
    return 0;
}
