// A keyring in memory for the module's tests: one password per e-mail, every
// call counted; one that does not answer keeps nothing.
#pragma once

#include "GR4/PasswordKeyring.h"

#include <map>
#include <string>

namespace vdl {
namespace GR4 {
namespace test {

class FakeKeyring : public IPasswordKeyring {
public:
    bool Store(const char* email, const char* password) override {
        ++calls;
        if (!answers)
            return false;
        items[email] = password;
        return true;
    }
    bool Lookup(const char* email, std::string& password) override {
        ++calls;
        password.clear();
        auto found = items.find(email);
        if (!answers || found == items.end())
            return false;
        password = found->second;
        return true;
    }
    void Forget(const char* email) override {
        ++calls;
        if (answers)
            items.erase(email);
    }
    // The password kept for `email`, "" when none.
    std::string Kept(const char* email) const {
        auto found = items.find(email);
        return found != items.end() ? found->second : std::string();
    }

    std::map<std::string, std::string> items;
    bool answers = true;
    int calls = 0;
};

}  // namespace test
}  // namespace GR4
}  // namespace vdl
