// Push registration and friend invitations over the publisher's mobile back
// end. The link between the mobile user id (the telemetry module's) and the
// signed-in player's identity id is registered with one endpoint; a game
// invitation to a friend's identity id goes out through the push-template
// endpoint, and its answer becomes a result for a listener. Both are JSON
// bodies POSTed over the news module's URL connection (certificates checked);
// the endpoints are the bundle's for the server environment in use.
//
// Every request has its own connection, state and answer. All calls run on
// the main thread; Update, once per frame, drives the connections and reports
// every invitation result that came in since the last frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {

// The game id and inviting player's name that invitations carry; the
// community module sets them before it sends invitations.
extern int32_t gInvitationGameId;
extern char gInvitationInviter[64];

class IPushNotificationListener {
public:
    enum EResult : int32_t { RESULT_OK = 0, RESULT_ERROR = 1 };
    virtual ~IPushNotificationListener() = default;
    // `text` is valid for the call only: "Inivitation Sent" with RESULT_OK,
    // else the error to show.
    virtual void OnPushNotificationResult(EResult result, const char* text) = 0;
};

struct TPushAnswer {
    IPushNotificationListener::EResult result;
    const char* text;  // static
};
// Reads the back end's answer to an invitation: a JSON object whose top-level
// "resultCode" is an integer of the known rows. Anything else, malformed or
// empty text included, is RESULT_ERROR "Error sending invitation".
TPushAnswer ReadPushAnswer(const std::string& answer);

class PushNotification {
public:
    enum : size_t { MAX_ANSWER_BYTES = 65536 };
    enum : long { TIMEOUT_SECONDS = 120 };

    PushNotification();
    // Drops any open request: no listener hears of it.
    ~PushNotification();
    PushNotification(const PushNotification&) = delete;
    PushNotification& operator=(const PushNotification&) = delete;

    // Takes both endpoints from the bundle for "ServerEnvironment".
    void setSolvaneURLs();
    // Posts the signed-in player's identity link; a new one replaces one in
    // flight. Its answer is only logged.
    void registerKernovaId();
    // Posts an invitation to `targetKernovaId` for `mListener`. While one is
    // in flight the new one is dropped and reported as an error on the next
    // Update to the listener set now; the one in flight keeps its listener.
    void sendPushNotificationTemplate();
    void Update();
    // Cancels every open request and forgets every unreported result.
    void DropRequests();

    // 32 upper-case hexadecimal digits of the MD5 digest of the bytes.
    static std::string md5(const std::string& text);

    // 1 while an invitation is in flight.
    int32_t requestState() const;
    // 1 while an invitation's result has not been reported.
    int32_t action() const;
    bool registrationInFlight() const;

    // The next invitation's target and listener (not owned).
    std::string targetKernovaId;
    IPushNotificationListener* mListener = nullptr;

    struct TRequest;
    struct TReport;

private:
    friend struct PushNotificationProbe;
    // Starts `request`; false (and nothing open) when the URL cannot start.
    bool NetworkingURLPostRequest(TRequest& request, const std::string& url, const std::string& body);
    void OnRequestEnded(TRequest& request, bool finished);

    std::string mStoreKernovaIdURL;
    std::string mSendPushNotificationTemplateURL;
    std::unique_ptr<TRequest> mRegistration;
    std::unique_ptr<TRequest> mInvitation;
    // Invitation outcomes in the order they ended, reported by Update.
    std::vector<TReport> mReports;
};

// The process's push object; it lives until the process ends.
PushNotification& ThePushNotification();

void InitPushNotifications();
void UpdatePushNotification();
void RegisterKernovaId();
void SendPushNotification(const char* targetKernovaId, IPushNotificationListener* listener);
// Drops the process object's open requests (the community module's end).
void DropPushNotifications();

}  // namespace GR4
}  // namespace vdl
