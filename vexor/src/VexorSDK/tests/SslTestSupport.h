// The secure online server of the tests: "online.example.test" resolved to
// loopback, a server certificate from a built-in authority, and the trust
// file in a temporary folder.
#pragma once

#include "ssl/CertFactory.h"
#include "ssl/SslTestServer.h"

#include <TavvySDK/proto/protossl.h>
#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace VexorTest {

inline int32_t ResolveOnlineHost(const char* name, uint32_t* hostAddr, void*) {
    if (std::string(name) != "online.example.test")
        return -1;
    *hostAddr = 0x7F000001u;
    return 0;
}

// Trust file installed for the scope; the folder is removed afterwards.
class ScopedTrustFolder {
public:
    ScopedTrustFolder() {
        char folder[] = "/tmp/vexorsdk-test-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            mFolder = folder;
            mTrusted = ProtoSSLSetTrustFile(vexortest::WriteBuiltinTrustFile(mFolder).c_str());
        }
    }
    ~ScopedTrustFolder() {
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder);
    }
    // The count of authorities the client now trusts.
    int32_t trusted() const { return mTrusted; }

private:
    std::string mFolder;
    int32_t mTrusted = -1;
};

// A server for "online.example.test" that answers one application record.
inline vexortest::SslServerOptions OnlineServerOptions(uint32_t serial) {
    vexortest::CertSpec spec;
    spec.subject = {"US", "Oregon", "Portland", "Example Games", {"Online"}, "online.example.test"};
    spec.issuer = &vexortest::BuiltinAuthorities()[2];
    spec.serial = serial;
    vexortest::TestCert cert = vexortest::MakeCert(spec);
    vexortest::SslServerOptions options;
    options.chain = {cert.der};
    options.key = cert.key;
    options.echoCount = 1;
    return options;
}

}  // namespace VexorTest
