// Recorders for the front end's outputs: the actions its operations raise
// (a state machine that only records) and the events it hands to the news
// and telemetry module (a backend that only records).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "frontend/CEngine.h"
#include "telemetry/Telemetry.h"
#include "gui/CStateManager.h"

namespace gr4test {

// Action names compare ignoring case (the first spelling of a name is the one
// kept), so the recorder keeps them in lower case; Lower spells the expected
// ones alike.
inline std::string Lower(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}
inline std::vector<std::string> Lower(std::vector<std::string> texts) {
    for (std::string& text : texts) {
        text = Lower(text);
    }
    return texts;
}

class ActionRecorder : public vdl::gui::CStateManager {
public:
    ActionRecorder() : CStateManager(nullptr) {}
    bool RaiseAction(const TStr& action) override {
        mActions.push_back(Lower(action.GetText()));
        return true;
    }
    std::vector<std::string> mActions;
};

// Puts a recorder in place of the front end's state machine until Detach (or
// destruction) puts the machine back.
class ActionCapture {
public:
    ActionCapture() = default;
    ActionCapture(const ActionCapture&) = delete;
    ActionCapture& operator=(const ActionCapture&) = delete;
    ~ActionCapture() { Detach(); }
    void Attach(vdl::GR4::CEngine& engine) {
        Detach();
        mEngine = &engine;
        mStates = engine.mStateManager;
        engine.mStateManager = &mRecorder;
    }
    void Detach() {
        if (mEngine != nullptr) {
            mEngine->mStateManager = mStates;
            mEngine = nullptr;
        }
    }
    std::vector<std::string>& Actions() { return mRecorder.mActions; }

private:
    ActionRecorder mRecorder;
    vdl::GR4::CEngine* mEngine = nullptr;
    vdl::gui::CStateManager* mStates = nullptr;
};

struct TLoggedEvent {
    int32_t event = 0;
    int32_t key1 = 0;
    std::string value1;
    bool hasValue1 = false;
    int32_t key2 = 0;
    std::string value2;
    bool hasValue2 = false;
    bool hasDate = false;
    bool operator==(const TLoggedEvent& other) const {
        return event == other.event && key1 == other.key1 && value1 == other.value1 &&
               hasValue1 == other.hasValue1 && key2 == other.key2 && value2 == other.value2 &&
               hasValue2 == other.hasValue2;
    }
};

inline std::ostream& operator<<(std::ostream& out, const TLoggedEvent& e) {
    return out << "{" << e.event << ", " << e.key1 << ", " << (e.hasValue1 ? "\"" + e.value1 + "\"" : "null") << ", "
               << e.key2 << ", " << (e.hasValue2 ? "\"" + e.value2 + "\"" : "null") << "}";
}

// An event with values; null texts are absent values.
inline TLoggedEvent Logged(int32_t event, int32_t key1 = 0, const char* value1 = nullptr, int32_t key2 = 0,
                           const char* value2 = nullptr) {
    TLoggedEvent logged;
    logged.event = event;
    logged.key1 = key1;
    logged.hasValue1 = value1 != nullptr;
    logged.value1 = value1 != nullptr ? value1 : "";
    logged.key2 = key2;
    logged.hasValue2 = value2 != nullptr;
    logged.value2 = value2 != nullptr ? value2 : "";
    return logged;
}

// The module as the game sees it: every call recorded, logging switch kept.
struct TelemetryRecord {
    std::vector<TLoggedEvent> events;
    std::vector<std::string> calls;  // every entry point in call order, with its argument
    bool loggingDisabled = false;
};

inline TelemetryRecord& Telemetry() {
    static TelemetryRecord sRecord;
    return sRecord;
}

inline vdl::GR4::TTelemetryBackend RecordingTelemetry() {
    vdl::GR4::TTelemetryBackend backend;
    backend.log = [](int32_t event, int32_t key1, const char* value1, int32_t key2, const char* value2,
                     const time_t* date) {
        TLoggedEvent logged = Logged(event, key1, value1, key2, value2);
        logged.hasDate = date != nullptr && *date == 1700000000;
        Telemetry().events.push_back(logged);
        Telemetry().calls.push_back("log " + std::to_string(event));
        return 1;
    };
    backend.postEventsByCount = [](int32_t count) {
        Telemetry().calls.push_back("post " + std::to_string(count));
        return int32_t(1);
    };
    backend.getLoggingDisable = []() { return Telemetry().loggingDisabled; };
    backend.setLoggingDisable = [](bool disabled) {
        Telemetry().calls.push_back(std::string("disable ") + (disabled ? "1" : "0"));
        Telemetry().loggingDisabled = disabled;
    };
    backend.setLoggingConfig = [](double first, double interval, double buffer) {
        Telemetry().calls.push_back("config " + std::to_string(int(first)) + " " + std::to_string(int(interval)) +
                                    " " + std::to_string(int(buffer)));
        return 1;
    };
    backend.enterBackground = []() { Telemetry().calls.push_back("background"); };
    backend.enterForeground = []() { Telemetry().calls.push_back("foreground"); };
    backend.cleanUp = []() {
        Telemetry().calls.push_back("cleanup");
        return 1;
    };
    backend.now = []() { return time_t(1700000000); };
    backend.registerHandler = [](void (*)(int32_t, int32_t, const void*)) {
        Telemetry().calls.push_back("register");
        return 1;
    };
    backend.getQXMobileUId = []() {
        Telemetry().calls.push_back("mobile id");
        return int32_t(1);
    };
    return backend;
}

// Installs the recording backend for the scope of a test.
class TelemetryScope {
public:
    TelemetryScope() {
        Telemetry() = TelemetryRecord();
        vdl::GR4::SetTelemetryBackend(RecordingTelemetry());
    }
    ~TelemetryScope() { vdl::GR4::SetTelemetryBackend(vdl::GR4::DefaultTelemetryBackend()); }
    TelemetryScope(const TelemetryScope&) = delete;
    TelemetryScope& operator=(const TelemetryScope&) = delete;
};

}  // namespace gr4test
