// The installation secret's file ("kvbsecret" in Documents) as read back:
// any bytes there are kept as the secret only when the whole file is one
// (64 lower-case hexadecimal digits); otherwise a new secret of that form is
// made and written in its place (a new file, private to the user), and read
// back alike.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QXMTX_KVBLogin.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

namespace {

bool IsSecret(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string ReadBack(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const vdltest::TempDir sFolder("qxmtx-secret-fuzz");
    static const bool placed = vdl::sal::host::SetAppFolders(sFolder.Path().c_str(), sFolder.Path().c_str());
    if (!placed) std::abort();
    const std::string path = sFolder.File("kvbsecret");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string secret = qxmtx::KVBLogin::installationSecret();
    if (!IsSecret(secret)) std::abort();
    if (IsSecret(bytes) != (secret == bytes)) std::abort();  // a valid file is kept, any other replaced
    if (ReadBack(path) != secret) std::abort();              // what the next start reads
    struct stat info;
    if (secret != bytes && (stat(path.c_str(), &info) != 0 || (info.st_mode & 0777) != 0600)) std::abort();
    if (qxmtx::KVBLogin::installationSecret() != secret) std::abort();
    return 0;
}
