#pragma once

// The check every plugin file passes before it is opened as a library: its SHA-256 digest is one of
// the trusted digests, or the signature file beside it ("<file>.sig") holds a valid Ed25519 signature
// (RFC 8032, over the file's bytes) made with the maker's key. The signature file is text:
//   line 1: "Kadrelino plugin signature 1"
//   line 2: the 64-byte signature in standard Base64 (padding optional)
// and at most 1,024 bytes.
//
// Check then load: the loader opens the file once, checks the bytes read from that descriptor and
// loads the library from the same descriptor, so the file cannot be swapped in between.
//
// Thread: any; no state.

#include <QByteArray>
#include <QString>

namespace kd {

// Empty when the file is accepted, else the translated reason.
QString checkPluginSignature(const QString& path);
// The path with ".sig" appended.
QString pluginSignaturePath(const QString& path);

// A plugin file opened for checking and loading.
struct CheckedPluginFile {
  int fd = -1;        // open (O_RDONLY|O_NOFOLLOW|O_CLOEXEC) when the check passed, else -1
  QString digest;     // SHA-256 in lower-case hexadecimal, when the file could be read
  QString error;      // the translated reason when it was refused
};

// Opens the path, reads it from the descriptor and checks it. On refusal the descriptor is closed.
CheckedPluginFile openCheckedPluginFile(const QString& path);

// The signature check of bytes already read from `path` (which names the files in the messages and
// locates the signature file).
QString checkPluginBytes(const QString& path, const QByteArray& bytes, const QString& digest);

// Pure Ed25519 verification: true only when OpenSSL answers 1.
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message);

}  // namespace kd
