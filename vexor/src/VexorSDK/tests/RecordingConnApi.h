// A recording stand-in of the connection manager's calls for the game
// network's tests, fuzz targets and benchmarks: every call becomes one line
// of `trace` ("<call> <values>"), the client list follows host, connect,
// add and remove as the library's does, and a test raises the manager's
// events itself (event). One stand-in at a time per process.
#pragma once

#include "VexorSDK/vexornetworkadapter/connapicalls.h"

#include <TavvySDK/tavvysock/tavvylib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace VexorTest {

class RecordingConnApi {
public:
    RecordingConnApi() { current() = this; }
    ~RecordingConnApi() {
        for (Manager* manager : mManagers)
            freeManager(manager);
        current() = nullptr;
    }
    RecordingConnApi(const RecordingConnApi&) = delete;
    RecordingConnApi& operator=(const RecordingConnApi&) = delete;

    static const Vexor::VexorNetworkAdapter::ConnApiCalls& Calls() {
        static const Vexor::VexorNetworkAdapter::ConnApiCalls calls = {
            &create,  &destroy, &online,     &host,          &connect, &migrate, &addClient2, &removeClient2,
            &start,   &stop,    &rematch,    &disconnect,    &clientList, &status, &control, &netConnControl,
            &netConnStatus,
        };
        return calls;
    }

    static std::string FourCC(int32_t selector) {
        std::string text;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = char((uint32_t(selector) >> shift) & 0xFF);
            text += (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        return text;
    }

    // Raises one event of the last manager made, as its idle would.
    void event(int32_t index, int32_t kind, int32_t oldStatus, int32_t newStatus) {
        Manager* manager = last();
        if (manager == nullptr || manager->callback == nullptr)
            return;
        ConnApiCbInfoT info = {index, kind, oldStatus, newStatus};
        manager->callback(manager->handle(), &info, manager->userData);
    }
    // The game link status of a client of the last manager.
    void setLinkStatus(int32_t index, uint8_t status) {
        if (Manager* manager = last()) {
            if (index >= 0 && index < manager->list->iMaxClients)
                manager->list->Clients[index].GameInfo.eStatus = status;
        }
    }
    ConnApiClientListT* clients() const { return mManagers.empty() ? nullptr : mManagers.back()->list; }
    // Lines of the trace that start with one of the prefixes.
    std::vector<std::string> only(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> out;
        for (const std::string& line : trace) {
            for (const char* prefix : prefixes) {
                if (line.rfind(prefix, 0) == 0) {
                    out.push_back(line);
                    break;
                }
            }
        }
        return out;
    }
    uint32_t liveManagers() const {
        uint32_t live = 0;
        for (Manager* manager : mManagers)
            live += manager->destroyed ? 0 : 1;
        return live;
    }

    std::vector<std::string> trace;
    int32_t addClientResult = 0;
    bool failCreate = false;
    int32_t tunnelPort = 7673;
    int32_t gamePort = 1899;
    int32_t voicePort = 6000;
    uint32_t localAddress = 0x7F000001;

private:
    struct Manager {
        ConnApiRefT* handle() { return reinterpret_cast<ConnApiRefT*>(this); }
        ConnApiCallbackT callback;
        void* userData;
        ConnApiClientListT* list;
        bool destroyed;
    };

    static RecordingConnApi*& current() {
        static RecordingConnApi* stub = nullptr;
        return stub;
    }
    static RecordingConnApi& self() { return *current(); }
    static Manager* of(ConnApiRefT* ref) { return reinterpret_cast<Manager*>(ref); }
    Manager* last() const { return mManagers.empty() ? nullptr : mManagers.back(); }
    static void freeManager(Manager* manager) {
        std::free(manager->list);
        delete manager;
    }
    void say(const std::string& line) { trace.push_back(line); }
    static std::string clientText(const ConnApiUserInfoT& user) {
        return std::string(user.strName) + "#" + std::to_string(user.uClientId);
    }
    static std::string listText(const ConnApiUserInfoT* clients, int32_t count) {
        std::string text;
        for (int32_t index = 0; clients != nullptr && index < count; ++index) {
            text += index == 0 ? "" : " ";
            text += clients[index].strName[0] != '\0' ? clientText(clients[index]) : "-";
        }
        return text;
    }
    static void fill(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count) {
        ConnApiClientListT* list = of(ref)->list;
        for (int32_t index = 0; clients != nullptr && index < count && index < list->iMaxClients; ++index) {
            if (clients[index].strName[0] == '\0')
                continue;
            list->Clients[index].UserInfo = clients[index];
            ++list->iNumClients;
        }
    }

    static ConnApiRefT* create(int32_t gamePort, int32_t maxClients, ConnApiCallbackT callback, void* userData,
                               CommConstructT) {
        self().say("create " + std::to_string(gamePort) + " " + std::to_string(maxClients));
        if (self().failCreate)
            return nullptr;
        Manager* manager = new Manager();
        const size_t bytes = sizeof(ConnApiClientListT) + sizeof(ConnApiClientT) * size_t(maxClients);
        manager->list = static_cast<ConnApiClientListT*>(std::calloc(1, bytes));
        manager->list->iMaxClients = maxClients;
        manager->callback = callback;
        manager->userData = userData;
        manager->destroyed = false;
        self().mManagers.push_back(manager);
        return manager->handle();
    }
    static void destroy(ConnApiRefT* ref) {
        self().say("destroy");
        of(ref)->destroyed = true;
        of(ref)->callback = nullptr;
    }
    static void online(ConnApiRefT*, const char* gameName, const char* userName, const TavvyAddrT*) {
        self().say(std::string("online ") + gameName + " '" + userName + "'");
    }
    static void host(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t session) {
        self().say("host " + std::to_string(count) + " " + std::to_string(session) + " [" + listText(clients, count) +
                   "]");
        fill(ref, clients, count);
    }
    static void connect(ConnApiRefT* ref, const ConnApiUserInfoT* clients, int32_t count, uint32_t session) {
        self().say("connect " + std::to_string(count) + " " + std::to_string(session) + " [" +
                   listText(clients, count) + "]");
        fill(ref, clients, count);
    }
    static void migrate(ConnApiRefT*) { self().say("migrate"); }
    static int32_t addClient2(ConnApiRefT* ref, const ConnApiUserInfoT* user, int32_t index) {
        self().say("addClient " + std::to_string(index) + " " + clientText(*user));
        if (self().addClientResult == 0 && index >= 0 && index < of(ref)->list->iMaxClients) {
            of(ref)->list->Clients[index].UserInfo = *user;
            ++of(ref)->list->iNumClients;
        }
        return self().addClientResult;
    }
    static int32_t removeClient2(ConnApiRefT* ref, const char* name, int32_t index) {
        self().say(std::string("removeClient ") + name + " " + std::to_string(index));
        if (index >= 0 && index < of(ref)->list->iMaxClients)
            std::memset(&of(ref)->list->Clients[index], 0, sizeof(ConnApiClientT));
        return 0;
    }
    static void start(ConnApiRefT*) { self().say("start"); }
    static void stop(ConnApiRefT*) { self().say("stop"); }
    static void rematch(ConnApiRefT*) { self().say("rematch"); }
    static void disconnect(ConnApiRefT*) { self().say("disconnect"); }
    static const ConnApiClientListT* clientList(ConnApiRefT* ref) { return of(ref)->list; }
    static int32_t status(ConnApiRefT*, int32_t selector, void* buffer, int32_t size) {
        const std::string name = FourCC(selector);
        self().say("status " + name);
        if (name == "tprt")
            return self().tunnelPort;
        if (name == "gprt")
            return self().gamePort;
        if (name == "vprt")
            return self().voicePort;
        if (name == "gsrv" && buffer != nullptr && size >= int32_t(sizeof(ConnApiClientT))) {
            std::memset(buffer, 0, sizeof(ConnApiClientT));
            return 0;
        }
        return -1;
    }
    static int32_t control(ConnApiRefT* ref, int32_t selector, int32_t value, int32_t value2, void* pointer) {
        const std::string name = FourCC(selector);
        if (name == "cbfp") {
            ConnApiCallbackT callback = nullptr;
            std::memcpy(&callback, &pointer, sizeof(callback));
            of(ref)->callback = callback;
        }
        std::string line = "control " + name + " ";
        if (name == "voip" || name == "voig")
            line += FourCC(value);
        else
            line += std::to_string(value);
        line += " " + std::to_string(value2);
        if (name == "dsrv" || name == "gsrv" || name == "tunl")
            line += std::string(" '") + (pointer != nullptr ? static_cast<const char*>(pointer) : "") + "'";
        else if (pointer != nullptr)
            line += name == "cbfp" ? " callback" : " pointer";
        self().say(line);
        static const char* const ignored[] = {"jinp", "!res", "stim"};
        for (const char* selectorName : ignored) {
            if (name == selectorName)
                return -1;
        }
        return 0;
    }
    static int32_t netConnControl(int32_t selector, int32_t value, int32_t, void*, void*) {
        self().say("netconn " + FourCC(selector) + " " + std::to_string(value));
        return 0;
    }
    static int32_t netConnStatus(int32_t selector, int32_t, void*, int32_t) {
        self().say("netstatus " + FourCC(selector));
        return int32_t(self().localAddress);
    }

    std::vector<Manager*> mManagers;
};

}  // namespace VexorTest
