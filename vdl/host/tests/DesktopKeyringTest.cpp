// The desktop keyring: when it calls the secret service (a named session bus,
// no earlier failure) over stand-in calls; the game's module over the real
// one is GR4's (online/community/tests/DesktopKeyringModuleTest.cpp).
#include "DesktopKeyring.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using vdl::host::CDesktopKeyring;
using vdl::host::TSecretServiceCalls;

// The secret service as the keyring's calls see it: items by e-mail, every
// call counted, an error on demand.
struct StandInService {
    // The service's calls are static functions with no object to work on, so they share their
    // state through this one instance.
    static StandInService& get() {
        static StandInService service;
        return service;
    }
    static const char* bus() { return get().busAddress; }
    static bool store(const char* email, const char* password) {
        StandInService& service = get();
        // Counted before the failure check, so a call that fails still counts as one attempt.
        // Reading the bus address is not counted.
        ++service.calls;
        if (service.failing)
            return false;
        service.items[email] = password;
        return true;
    }
    static bool lookup(const char* email, std::string& password) {
        StandInService& service = get();
        ++service.calls;
        if (service.failing) {
            // Leaves text behind although it fails, to show whether the keyring passes on the
            // result of a failed look-up.
            password = "half an answer";
            return false;
        }
        auto found = service.items.find(email);
        if (found != service.items.end())
            password = found->second;
        // An e-mail with no item is still a success and leaves the password as it was; the keyring
        // has to tell an empty answer from an error by itself.
        return true;
    }
    static bool clear(const char* email) {
        StandInService& service = get();
        ++service.calls;
        if (service.failing)
            return false;
        service.items.erase(email);
        return true;
    }
    static TSecretServiceCalls serviceCalls() {
        TSecretServiceCalls made;
        made.sessionBusAddress = &bus;
        made.store = &store;
        made.lookup = &lookup;
        made.clear = &clear;
        return made;
    }

    // Nothing connects to this address; the keyring only has to see that one is given.
    const char* busAddress = "unix:path=/run/user/1000/bus";
    bool failing = false;
    int calls = 0;
    std::map<std::string, std::string> items;
};

class DesktopKeyringCallsTest : public ::testing::Test {
protected:
    // The instance is static and outlives each test, so its items, count and failure switch are
    // put back to their defaults here.
    void SetUp() override { StandInService::get() = StandInService(); }
    StandInService& service() { return StandInService::get(); }
};

TEST_F(DesktopKeyringCallsTest, AnsweringServiceKeepsReplacesAndForgets) {
    CDesktopKeyring keyring(StandInService::serviceCalls());
    // Filled beforehand so that the check for an empty string proves the look-up clears the old
    // text when it finds nothing.
    std::string password = "stale";
    EXPECT_FALSE(keyring.Lookup("a@example.test", password)) << "nothing kept yet";
    EXPECT_EQ(password, "");
    EXPECT_TRUE(keyring.Store("a@example.test", "first"));
    EXPECT_TRUE(keyring.Store("a@example.test", "second"));
    EXPECT_TRUE(keyring.Store("b@example.test", "other"));
    ASSERT_TRUE(keyring.Lookup("a@example.test", password));
    EXPECT_EQ(password, "second") << "a later store replaces the e-mail's password";
    keyring.Forget("a@example.test");
    EXPECT_FALSE(keyring.Lookup("a@example.test", password));
    // Compares the whole map, so it also shows that forgetting one e-mail left the other's item
    // alone.
    EXPECT_EQ(service().items, (std::map<std::string, std::string>{{"b@example.test", "other"}}));
    EXPECT_FALSE(keyring.IsSilenced()) << "no item is no error";
}

TEST_F(DesktopKeyringCallsTest, NothingIsTriedWithoutABusAnEmailOrAPassword) {
    struct Case {
        const char* bus;
        const char* email;
        const char* password;
    };
    const Case cases[] = {
        {nullptr, "a@example.test", "pw"},
        {"", "a@example.test", "pw"},
        {"unix:path=/run/user/1000/bus", "", "pw"},
        {"unix:path=/run/user/1000/bus", nullptr, "pw"},
    };
    for (const Case& c : cases) {
        service().busAddress = c.bus;
        CDesktopKeyring keyring(StandInService::serviceCalls());
        std::string password;
        EXPECT_FALSE(keyring.Store(c.email, c.password));
        EXPECT_FALSE(keyring.Lookup(c.email, password));
        keyring.Forget(c.email);
        // The count is not set back between the cases, so a call made in an earlier one would show
        // here too.
        EXPECT_EQ(service().calls, 0) << (c.bus != nullptr ? c.bus : "(no bus)") << " "
                                      << (c.email != nullptr ? c.email : "(no e-mail)");
    }
    service().busAddress = "unix:path=/run/user/1000/bus";
    CDesktopKeyring keyring(StandInService::serviceCalls());
    EXPECT_FALSE(keyring.Store("a@example.test", ""));
    EXPECT_FALSE(keyring.Store("a@example.test", nullptr));
    EXPECT_EQ(service().calls, 0) << "an empty password is not kept";

    // The bus is there but store, lookup and clear are not set, as when the library is absent.
    // Forget returns nothing, so for it the check is that the call comes back at all.
    TSecretServiceCalls none;
    none.sessionBusAddress = &StandInService::bus;
    CDesktopKeyring withoutLibrary(none);
    std::string password;
    EXPECT_FALSE(withoutLibrary.Store("a@example.test", "pw"));
    EXPECT_FALSE(withoutLibrary.Lookup("a@example.test", password));
    withoutLibrary.Forget("a@example.test");
}

TEST_F(DesktopKeyringCallsTest, TheFirstErrorSilencesTheKeyringForGood) {
    enum EFirst { eStore, eLookup, eForget };
    for (EFirst first : {eStore, eLookup, eForget}) {
        // Each first error needs a service with its own count and items, and a keyring that has
        // not been silenced yet.
        StandInService::get() = StandInService();
        // Put straight into the map, so the call count stays at 0 until the keyring makes its own
        // attempt.
        service().items["a@example.test"] = "kept";
        CDesktopKeyring keyring(StandInService::serviceCalls());
        service().failing = true;
        std::string password;
        if (first == eStore)
            EXPECT_FALSE(keyring.Store("a@example.test", "pw"));
        else if (first == eLookup)
            EXPECT_FALSE(keyring.Lookup("a@example.test", password));
        else
            keyring.Forget("a@example.test");
        // This matters in the look-up case, where the service wrote half an answer before failing;
        // in the other two nothing touches the string.
        EXPECT_EQ(password, "") << "a failed look-up hands nothing on";
        EXPECT_TRUE(keyring.IsSilenced()) << int(first);
        ASSERT_EQ(service().calls, 1);

        // The service works again from here on, so the refusals that follow can only come from the
        // keyring remembering the error.
        service().failing = false;
        EXPECT_FALSE(keyring.Store("a@example.test", "pw"));
        EXPECT_FALSE(keyring.Lookup("a@example.test", password));
        keyring.Forget("a@example.test");
        EXPECT_EQ(service().calls, 1) << "nothing is tried after the first error, case " << int(first);
        // The old value shows that neither the later store nor the later forget reached the
        // service.
        EXPECT_EQ(service().items["a@example.test"], "kept");
    }
}

}  // namespace
