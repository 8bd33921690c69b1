#include "ai/peer_user.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace kd::ai {

bool localPeerIsSameUser(qintptr socketDescriptor) {
  if (socketDescriptor < 0) return false;
#if defined(Q_OS_LINUX)
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return false;
  return length == sizeof(credentials) && credentials.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(static_cast<int>(socketDescriptor), &uid, &gid) != 0) return false;
  return uid == ::geteuid();
#else
  // Named pipes elsewhere are restricted to the user by the server's access option.
  return true;
#endif
}

}  // namespace kd::ai
