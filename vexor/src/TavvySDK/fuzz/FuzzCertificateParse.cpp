// Parses arbitrary bytes as a DER certificate and verifies the result: the
// reader must stay inside the data and the record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "proto/protosslpriv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    std::vector<uint8_t> copy(data, data + size);  // exact size so over-reads are caught
    X509CertificateT cert;
    if (_ParseCertificate(&cert, copy.data(), static_cast<int32_t>(copy.size())) == 0) {
        _VerifyCertificate(&cert, 1);
        _CheckValidity(&cert);
    }
    return 0;
}
