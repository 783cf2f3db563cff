// Arbitrary account-form texts: the input split at its first two zero bytes
// into e-mail, birthday and country. The form check must answer with one of
// its screen texts or accept, and the birthday's parts are never negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/community/CCommunityGameModule_vexor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = i < 2 ? text.find('\0', start) : std::string::npos;
        parts[i] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    vdl::GR4::TBirthday date = vdl::GR4::ParseBirthday(parts[1].c_str());
    if (date.year < 0 || date.month < 0 || date.day < 0)
        std::abort();
    vdl::GR4::TAccountForm form;
    form.email = parts[0].c_str();
    form.password0 = "pw";
    form.password1 = "pw";
    form.birthday = parts[1].c_str();
    form.country = parts[2].c_str();
    const char* fault = vdl::GR4::CheckAccountForm(form, 2026, 13);
    static const char* const kFaults[] = {"E-MAIL EMPTY", "AUTH_ERR_INVALID_EMAIL", "COUNTRY EMPTY",
                                          "BIRTHDAY EMPTY", "TOO YOUNG"};
    if (fault != nullptr) {
        bool known = false;
        for (const char* each : kFaults)
            known = known || std::strcmp(fault, each) == 0;
        if (!known)
            std::abort();
    } else if (std::strchr(form.email, '@') == nullptr || 2026 - date.year < 13) {
        std::abort();  // accepted without an at sign, or too young
    }
    return 0;
}
