#pragma once

// Whether the program at the other end of a local socket runs as this program's user. Both ends of
// the AI connection ask it, so that another local user can neither send tool calls to the editor
// nor answer the bridge in the editor's place.

#include <QtGlobal>

namespace kd::ai {

// True when the peer of the connected local (Unix domain) socket descriptor runs under this
// process's effective user id (SO_PEERCRED on Linux). False when it runs as another user, when the
// descriptor is not a connected local socket, or when the system cannot tell. Any thread.
bool localPeerIsSameUser(qintptr socketDescriptor);

}  // namespace kd::ai
