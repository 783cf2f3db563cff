// Quality-of-service probes: latency, bandwidth, external address and NAT
// type of this client against the online service's QoS servers (HTTP for
// parameters, then UDP probes), or latency against a peer's listener; and
// the listener that answers other clients' probes. One prober owns one UDP
// socket for all its requests; each request reports every change of its
// status through the callback. The prober runs from the host idle list
// (NetConnIdle); its receive path runs on the socket layer's receive thread
// under the prober's section "qosapi".
#pragma once

#include <cstdint>

#include "TavvySDK/tavvysock/tavvynet.h"

struct QosApiRefT;

// Status flags of a request.
constexpr uint32_t QOSAPI_STATFL_COMPLETE = 1;
constexpr uint32_t QOSAPI_STATFL_PARTIAL = 2;
constexpr uint32_t QOSAPI_STATFL_DATA = 4;
constexpr uint32_t QOSAPI_STATFL_CONTACTED = 16;
constexpr uint32_t QOSAPI_STATFL_TIMEDOUT = 32;
constexpr uint32_t QOSAPI_STATFL_FAILED = 64;

// Request flags.
constexpr uint32_t QOSAPI_REQUESTFL_LATENCY = 1;

// QosApiListen flags; 0 means start, replace the data (13).
constexpr uint32_t QOSAPI_LISTENFL_START = 1;
constexpr uint32_t QOSAPI_LISTENFL_STOP = 2;
constexpr uint32_t QOSAPI_LISTENFL_SET = 4;

constexpr int32_t QOSAPI_MAXPROBES = 64;
constexpr int32_t QOSAPI_MAXDATA = 256;

struct QosApiRequestInfoT {
    uint32_t uRequestId;
    uint32_t uStartTime;  // NetTick at creation; the time-out runs from here
    uint32_t uResponderAddr;
    uint32_t uProbesSent;
    uint32_t uProbesRecv;
    uint8_t aData[QOSAPI_MAXDATA];
    uint32_t uDataLen;
    uint32_t uMinLatency;     // ms
    uint32_t uMedianLatency;  // ms
    uint32_t uUpBitsPerSec;
    uint64_t uDownBitsPerSec;
    uint32_t uStatusFlags;
    // As the responder saw this client (port and address in network order).
    TavvySockaddrT ExternalAddr;
};

enum QosApiCBTypeE : int32_t {
    QOSAPI_CBTYPE_NATTYPE = 0,
    QOSAPI_CBTYPE_STATUS = 1
};

struct QosApiCBInfoT {
    const QosApiRequestInfoT* pRequestInfo;  // a copy; null for QOSAPI_CBTYPE_NATTYPE
    int32_t iNatType;
    uint32_t uOldStatus;
    uint32_t uNewStatus;
};

// Runs on the idle list's thread, outside the prober's section. It may
// cancel requests but must not destroy the prober.
using QosApiCallbackT = void (*)(QosApiRefT* ref, QosApiCBInfoT* info, QosApiCBTypeE type, void* userData);

QosApiRefT* QosApiCreate(QosApiCallbackT callback, void* userData, uint16_t servicePort);
void QosApiDestroy(QosApiRefT* ref);
int32_t QosApiListen(QosApiRefT* ref, const uint8_t* data, uint32_t length, int32_t ignored, uint32_t flags);
// The request id (2..65535), or 0 when the request did not start.
uint32_t QosApiRequest(QosApiRefT* ref, const TavvyAddrT* peer, uint32_t probeCount, uint32_t rate, uint32_t flags);
uint32_t QosApiServiceRequest(QosApiRefT* ref, const char* server, int32_t ignored, uint32_t probeCount,
                              uint32_t rate, uint32_t flags);
uint32_t QosApiServiceRequest2(QosApiRefT* ref, const char* server, uint16_t probePort, int32_t ignored,
                               uint32_t probeCount, uint32_t rate, uint32_t flags);
int32_t QosApiCancelRequest(QosApiRefT* ref, uint32_t requestId);
int32_t QosApiGetNatType(QosApiRefT* ref);
// 'cbfp' (pointer-sized: the callback), 'lena', 'ldis', 'lprt', 'rira',
// 'sbps', 'sdat', 'spam', 'sprt', 'time', 'uidx', and 'mbwp' (the most
// bandwidth probes a server may ask for, default 64).
int32_t QosApiControl(QosApiRefT* ref, int32_t selector, int32_t value, void* pointer);
int32_t QosApiStatus(QosApiRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size);

