#pragma once

// The name of the local socket on which the editor serves AI tool calls. The editor and the bridge
// program compile the same function, so both find each other for the same user without a setting.

#include <QString>

namespace kd::ai {

// "kadrelino-ai-" followed by the first 12 lower-case hexadecimal digits of the SHA-256 of the
// home folder path (QDir::homePath, UTF-8): 25 characters, the same for every program of one user.
QString pipeBaseName();

// The socket name both ends use: KADRELINO_AI_PIPE when it is set and not empty, otherwise
// pipeBaseName(). An absolute name is used as given. A relative name is placed inside the user's
// private runtime folder (privateRuntimeFolder) when there is one, so that no other local user can
// create the socket first; without such a folder it stays relative and Qt puts it in the shared
// temporary folder. Reads the environment and the home path on every call; any thread.
QString pipeName();

// A folder only this user can enter: XDG_RUNTIME_DIR when it is a real folder owned by this user
// with no access for group or others, else "kadrelino-<uid>" in the temporary folder, created with
// mode 0700 when missing and accepted only when it passes the same test. Empty when neither does.
QString privateRuntimeFolder();

}  // namespace kd::ai
