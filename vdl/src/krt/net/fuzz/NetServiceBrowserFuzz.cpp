// Drives the in-process zero-configuration network with announcements,
// withdrawals, unresolvable services and searches made from the input, with
// the engine's local browser on top. After every update the platform list
// holds no two entries of one address and port, its names are ASCII, and
// the browser's list is exactly the platform's; a finished search empties
// the browser's list.
//
// Input: operations, each an opcode byte and its operands:
//   0 announce: interface, name length, name bytes, address kind (0 IPv4
//     from 4 bytes, 1 text of up to 16 bytes, 2 IPv6 first), 2 port bytes
//   1 withdraw (announcement index)   2 update   3 toggle resolvable (index)
//   4 finish the search               5 begin a search
//   6 publish our own service (name length, name bytes)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "krt/net/krtNetServiceBrowser.h"
#include "krt/net/service/CNetServiceBrowserLocal.h"
#include "krt/strings/CHStrMgr.h"
#include "sal/net/CNetZeroConfMemory.h"

namespace {

constexpr size_t kMaxInput = 4096;
constexpr int kMaxOperations = 256;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool More() const { return mPosition < mSize; }
    uint8_t Byte() { return mPosition < mSize ? mData[mPosition++] : 0; }
    std::string Text(size_t length) {
        const size_t take = std::min(length, mSize - mPosition);
        std::string text(reinterpret_cast<const char*>(mData + mPosition), take);
        mPosition += take;
        return text;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckLists(const vdl::krt::CNetServiceBrowserLocal& browser, const vdl::salNetZeroConfServiceBrowser& platform) {
    const auto& entries = platform.ServicesFound();
    for (uint32_t a = 0; a < entries.size(); ++a) {
        for (const char* c = entries[a]->mName.GetText(); *c != 0; ++c) Check(static_cast<unsigned char>(*c) < 0x80);
        for (uint32_t b = a + 1; b < entries.size(); ++b) Check(!(*entries[a] == *entries[b]));
    }
    if (!browser.IsSearching()) {
        Check(browser.Services().size() == 0);
        return;
    }
    Check(browser.Services().size() == entries.size());
    for (uint32_t index = 0; index < entries.size(); ++index) {
        bool listed = false;
        for (const vdl::krtNetServiceDesc& desc : browser.Services()) {
            listed = listed ||
                     (desc.mPort == entries[index]->mPort && std::strcmp(desc.mAddress, entries[index]->mAddress) == 0);
        }
        Check(listed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) size = kMaxInput;
    Reader input(data, size);
    vdl::sal::CNetZeroConfMemory network;
    vdl::sal::SetNetZeroConfBackend(&network);
    {
        auto* browser = new vdl::krt::CNetServiceBrowserLocal();
        const vdl::krtNetServiceBrowser handle(browser);
        browser->Init("local", "_gr4game._tcp", vdl::krtNetServiceBrowser::TResultListener());
        browser->BeginSearch();
        std::vector<vdl::sal::TZeroConfKey> announced;
        std::vector<vdl::salNetZeroConfService> ours;
        vdl::dtl::any_ptr taskData;
        for (int operation = 0; operation < kMaxOperations && input.More(); ++operation) {
            switch (input.Byte() % 7) {
                case 0: {
                    vdl::sal::TZeroConfKey key;
                    key.mInterface = input.Byte() % 4;
                    key.mName = input.Text(input.Byte() % 80);
                    key.mType = "_gr4game._tcp";
                    key.mDomain = "local";
                    std::vector<vdl::sal::TZeroConfAddress> addresses;
                    const uint8_t kind = input.Byte() % 3;
                    if (kind == 0) {
                        char text[16];
                        const uint8_t a = input.Byte(), b = input.Byte(), c = input.Byte(), d = input.Byte();
                        std::snprintf(text, sizeof text, "%u.%u.%u.%u", a, b, c, d);
                        addresses.push_back({true, text});
                    } else if (kind == 1) {
                        addresses.push_back({true, input.Text(input.Byte() % 17)});
                    } else {
                        addresses.push_back({false, "fe80::1"});
                        addresses.push_back({true, "10.0.0.1"});
                    }
                    const uint16_t port = uint16_t(input.Byte() | (input.Byte() << 8));
                    network.Announce(key, addresses, port);
                    announced.push_back(key);
                    break;
                }
                case 1:
                    if (!announced.empty()) network.Withdraw(announced[input.Byte() % announced.size()]);
                    break;
                case 2:
                    vdl::sal::PollNetZeroConf();
                    browser->UpdateTrapi(0, vdl::krtTask(), taskData);
                    if (browser->ZeroConfBrowser().IsOk()) CheckLists(*browser, browser->ZeroConfBrowser());
                    break;
                case 3:
                    if (!announced.empty()) {
                        const vdl::sal::TZeroConfKey& key = announced[input.Byte() % announced.size()];
                        for (const auto& record : network.Records()) {
                            if (record.mKey == key) network.SetResolvable(key, !record.mResolvable);
                        }
                    }
                    break;
                case 4:
                    browser->FinishSearch();
                    break;
                case 5:
                    browser->BeginSearch();
                    break;
                case 6: {
                    const std::string name = input.Text(input.Byte() % 80);
                    vdl::salNetZeroConfService service;
                    service.BeginPublish(4000, "local", "_gr4game._tcp", name.c_str());
                    if (ours.size() < 16) ours.push_back(service);
                    break;
                }
            }
        }
        vdl::sal::PollNetZeroConf();
        browser->UpdateTrapi(0, vdl::krtTask(), taskData);
        browser->FinishSearch();
        browser->UpdateTrapi(0, vdl::krtTask(), taskData);
        Check(browser->Services().size() == 0);
        browser->End();
    }
    vdl::sal::SetNetZeroConfBackend(nullptr);
    return 0;
}
