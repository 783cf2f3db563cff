// Feeds arbitrary documents to the UPnP client as its gateway's device
// description or as the answer to one of its SOAP actions (200 or a 500
// fault): the scans stay within the text, and whatever follows up goes
// only to the loopback discard port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TavvySDK/proto/protoupnp.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "proto/protoupnppriv.h"

namespace {

const char kFuzzDescription[] =
    "<root><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
    "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
    "<controlURL>http://127.0.0.1:9/ctl</controlURL><SCPDURL>/s.xml</SCPDURL></service>"
    "<service><serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType>"
    "<controlURL>http://127.0.0.1:9/ctl2</controlURL><SCPDURL>/s.xml</SCPDURL></service>"
    "</serviceList></device></root>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ProtoUpnpRefT* ref = [] {
        SocketCreate(0);
        ProtoUpnpRefT* made = ProtoUpnpCreate();
        std::atexit([] {
            ProtoUpnpDestroy(ProtoUpnpGetRef());
            SocketDestroy(0);
        });
        return made;
    }();
    if (ref == nullptr || size < 1 || size > 20000)
        return 0;
    // A known gateway first, so that SOAP outcomes have a service to act on.
    ProtoUpnpControl(ref, TavvyFourCC("abrt"), 0, 0, nullptr);
    static const char search[] =
        "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n"
        "Location: http://127.0.0.1:9/d.xml\r\n\r\n";
    _ProtoUpnpFeedAnswer(ref, 1, 200, search, static_cast<int32_t>(sizeof(search) - 1));
    _ProtoUpnpFeedAnswer(ref, 2, 200, kFuzzDescription, static_cast<int32_t>(std::strlen(kFuzzDescription)));
    // The first byte picks the exchange and the status.
    const int32_t states[] = {2, 5, 6, 7, 8};
    const int32_t state = states[data[0] % 5];
    const int32_t code = (data[0] & 0x80) != 0 ? 500 : 200;
    _ProtoUpnpFeedAnswer(ref, state, code, reinterpret_cast<const char*>(data + 1), static_cast<int32_t>(size - 1));
    char text[256];
    ProtoUpnpStatus(ref, TavvyFourCC("dnam"), text, sizeof(text));
    ProtoUpnpControl(ref, TavvyFourCC("abrt"), 0, 0, nullptr);
    return 0;
}
