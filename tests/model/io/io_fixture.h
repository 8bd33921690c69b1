#pragma once

// Projects and JSON snippets for the project-file tests.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <ostream>

#include "model/project.h"
#include "support/qstring_printer.h"

namespace kd::test {

// A project that sets every field of every type away from its default, with a media file of its own
// in mediaFolder (created), two levels of nested compound sequences, transitions at touching cuts,
// markers, subtitle tracks and non-default export settings. Everything lies within the reader's
// limits, so a save and a load must give it back unchanged.
Project makeRichProject(const QString& mediaFolder);

// The top-level object of a minimal valid project with the given main sequence object.
QJsonObject projectObject(const QJsonObject& sequence = {}, const QJsonArray& media = {});

// JSON text to an object or an array (the tests write their snippets as text).
QJsonObject jsonObject(const char* text);
QJsonArray jsonArray(const char* text);

// Writes bytes to path (folders created); false on failure.
bool writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// A fresh empty folder inside the test's scratch folder.
QString freshDir(const QString& name);

// The id of a process that has just ended.
qint64 endedProcessId();

// Equal projects: name, media, sequence and export settings.
bool sameProject(const Project& a, const Project& b);

}  // namespace kd::test
