// A local listening connection bound to one IPv4 address (a dotted quad or
// "localhost"; null or empty: every address). The engine socket behind it
// is a server whose host text is that address.
#pragma once

#include "krt/net/krtNetConnection.h"

namespace vdl {

bool krtNetConnection_CreateLocalListener(krtNetConnection& connection, uint16_t port,
                                          const krtNetConnection::TResultListener& listener,
                                          const char* bindAddress);

}  // namespace vdl
