#pragma once

// The values a plugin file is checked against: the maker's Ed25519 public key and the SHA-256 digests
// of the few plugin files trusted as they are. They are build constants (plugin_trust.cpp, from the
// CMake cache values KD_PLUGIN_PUBLIC_KEY and KD_PLUGIN_TRUSTED_DIGESTS). Test programs link a
// generated definition of these two functions in place of plugin_trust.cpp; nothing sets them at run
// time.
//
// Thread: any.

#include <QByteArray>
#include <QStringList>

namespace kd {

// The 32-byte public key.
QByteArray pluginSigningKey();
// The trusted digests, each 64 lower-case hexadecimal characters.
QStringList pluginTrustedDigests();

}  // namespace kd
