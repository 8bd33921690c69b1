#pragma once

// What the updater checks against: where the update information is, which hosts may serve it, the key
// that signs it, and the version that is running.
//
// Thread: any. Plain value type.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kd::update {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;

  QString toString() const;
  friend auto operator<=>(const Version&, const Version&) = default;
};

// "1.2.3" (a leading "v" and a suffix after "-" or "+" are allowed); 0.0.0 when the text does not parse.
Version parseVersion(const QString& text);

struct Source {
  QString address;                      // the update information, https
  QStringList trustedHosts;             // hosts the information and its files may come from
  QByteArray publicKey;                 // raw 64-byte P-256 key (X then Y) of the signature; a build constant
  bool addressFromEnvironment = false;  // KADRELINO_UPDATE_URL set the address
  Version runningVersion;
};

// The built-in address, hosts and key with the program's version; KADRELINO_UPDATE_URL, when set,
// replaces the address (the key stays the built-in one, so another address cannot sign for itself).
Source defaultSource();

}  // namespace kd::update
