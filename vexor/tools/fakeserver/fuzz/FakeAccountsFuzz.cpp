// vexor-fakeserver's --accounts file is outside input: any bytes read as
// accounts or are refused with "line N: reason". Each account read has an
// e-mail, a password and at least one persona whose name is a word of
// letters, digits, "_", "-" and ".".
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "online/FakeServerStack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<vexortest::FakeAccount> accounts;
    std::string error;
    if (!vexortest::ReadFakeAccounts(text, accounts, error)) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    for (const vexortest::FakeAccount& account : accounts) {
        if (account.email.empty() || account.password.empty() || account.personas.empty()) std::abort();
        for (const vexortest::FakePersona& persona : account.personas) {
            if (persona.displayName.empty()) std::abort();
            for (const char c : persona.displayName) {
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') std::abort();
            }
        }
    }
    return 0;
}
