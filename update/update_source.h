#pragma once

// What the updater checks against and how it asks: program versions, where the update information is,
// which hosts may serve its downloads, the key that signs it, the running version, and the request,
// file names and folders every updater step shares.
//
// Thread: any for the values and free functions; makeRequest's request is used on the GUI thread.

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace kd::update {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;

  friend auto operator<=>(const Version&, const Version&) = default;
};

// Two or three dot-separated parts of 1-4 ASCII digits, white space around allowed: "1.4.6", " 2.0 "
// (2.0.0), "01.02.03" (1.2.3). Anything else ("v1.4.6", "1.4.6-beta", "1.4.6.2", "12345.0") is none.
std::optional<Version> parseVersion(const QString& text);

// "1.4.6": the three parts in decimal without leading zeros.
QString versionText(const Version& version);

// -1 when a is older than b, 0 when equal, 1 when a is newer.
int compareVersions(const Version& a, const Version& b);

struct Source {
  QUrl manifestUrl;           // the update information (https; a local file too when overridden)
  QStringList trustedHosts;   // hosts the downloads inside the information may name
  bool overridden = false;    // KADRELINO_UPDATE_URL gave manifestUrl
  QByteArray publicKey;       // raw 64-byte P-256 key (X then Y) that signs the information
  Version running;
};

// The built-in address https://<host>/download/latest.json, that host as the one trusted host, the
// built-in key and the program's version. KADRELINO_UPDATE_URL, when not empty, replaces only the
// address (never the key or the hosts, so another server cannot sign for itself).
Source defaultSource();

// "Kadrelino/1.4.6 (Linux; update check)".
QString userAgent();

// The request every updater step sends: redirects only as safe as the address, always from the
// network, the updater's User-Agent, and a transfer time-out (no byte for that long aborts the reply).
QNetworkRequest makeRequest(const QUrl& address, int transferTimeoutMs);

// The file next to path whose name has every text of from replaced by the text of to.
QString pathForVersion(const QString& path, const Version& from, const Version& to);

// The folder for downloaded installers and small updates: "update-staging" in the program's own
// local data folder (a per-user place, never a fixed name in the shared temporary folder). Created
// with mode 0700 when missing.
QString stagingFolder();

// Removes the staging folder with everything in it, only when it is a real folder (not a link) whose
// canonical path lies inside the program's local data folder. True when nothing is left.
bool removeStagingFolder();

}  // namespace kd::update
