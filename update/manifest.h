#pragma once

// The update information document: the signed JSON the update server publishes, read into a Manifest
// with every limit checked, and what it offers against the running version.
//
// Thread: any. Pure functions.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "update/release_notes.h"
#include "update/update_source.h"

namespace kd::update {

// One file the information names; an invalid url means absent (then all fields are empty).
struct Download {
  QUrl url;
  QByteArray sha256;  // 32 raw bytes
  qint64 size = 0;
};

struct Manifest {
  Version version;
  bool mandatory = false;
  QString published;  // at most 32 characters, not interpreted
  QStringList notes;
  QStringList notesDe;
  QList<Highlight> highlights;
  QList<Change> changes;
  QList<ReleaseNotes> history;  // at most 24; version and note lines only
  Download installer;           // always present in a manifest readManifest returns
  Download files;               // the list of files of a small update; may be absent
  Download appimage;            // may be absent
};

enum class Offer : int { None = 0, Optional = 1, Mandatory = 2 };

inline constexpr qsizetype kManifestLimit = 65536;

// The document into a manifest, or none with the one sentence saying why (into error when given).
std::optional<Manifest> readManifest(const QByteArray& bytes, const QStringList& trustedHosts,
                                     bool allowLocalFiles, QString* error);

// None when the manifest is not newer than running, else Optional or Mandatory.
Offer offerFor(const Manifest& manifest, const Version& running);

}  // namespace kd::update

Q_DECLARE_METATYPE(kd::update::Manifest)
Q_DECLARE_METATYPE(kd::update::Offer)
