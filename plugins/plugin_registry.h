#pragma once

// The process-wide registry of plugin libraries.
//
// A plugin is code from outside the program: it may only be loaded once its file is verified (a trusted
// SHA-256 digest or an Ed25519 signature beside it), and from the same open file that was verified.
// That check does not exist yet, so loadAll lists the plugin files it finds and loads none of them.
//
// Thread: GUI thread (at start-up, before the effect catalogue is built).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kd {

struct PluginFile {
  QString path;  // absolute path of the "*.so" file
  QString id;    // the plugin's id once its information was read; empty while it is not loaded
  bool loaded = false;
  QString state;  // why it was or was not loaded, translated
};

class PluginRegistry {
 public:
  // Created on the first call.
  static PluginRegistry& instance();

  // Looks for "*.so" files in the folders, in order (files of one folder sorted by name), honouring
  // the disabled plugin ids, and logs one line per file ("Plugin %1 (%2): %3"). Replaces the listing of
  // an earlier call. Files that are not verified are never opened as libraries.
  void loadAll(const QStringList& folders, const QSet<QString>& disabledIds);

  // What the last loadAll found.
  const QList<PluginFile>& files() const { return files_; }

 private:
  PluginRegistry() = default;

  QList<PluginFile> files_;
};

}  // namespace kd
