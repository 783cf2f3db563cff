// Scans arbitrary text as an XML answer: paths, siblings, contents and attributes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TavvySDK/xml/xmlparse.h"

// Walks a NUL-terminated copy of the input along five fixed paths, reads each element found there
// in several typed forms, and then starts a skip at each '<' in the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* document = text.data();
    static const char* const paths[] = {"root.device.deviceType", "%*:Envelope.%*:Body.", "a.b", ".c", "ips"};
    char buffer[128];
    for (const char* path : paths) {
        const char* element = XmlFind(document, path);
        // At most 64 siblings are read per path, which bounds the time spent on one input.
        for (int32_t count = 0; element != nullptr && count < 64; ++count) {
            XmlContentGetString(element, buffer, sizeof(buffer), nullptr);
            XmlContentGetInteger(element, 0);
            XmlContentGetToken(element, 0);
            XmlContentGetDate(element, 0);
            XmlContentGetAddress(element, 0);
            XmlContentGetBinary(element, buffer, sizeof(buffer));
            XmlAttribGetString(element, "id", buffer, sizeof(buffer), nullptr);
            XmlAttribGetInteger(element, "n", 0);
            XmlAttribGetDate(element, "at", 0);
            element = XmlNext(element);
        }
    }
    // This also starts XmlSkip at tags that no path leads to, including unfinished ones at the
    // end.
    for (const char* at = document; at != nullptr && *at != 0; ++at) {
        if (*at == '<')
            XmlSkip(at);
    }
    return 0;
}
