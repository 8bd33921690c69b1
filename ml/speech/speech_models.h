#pragma once

// The speech models auto captions can use, where their files are found, and which one is installed.
// A file counts as a model only when it is a regular file of the row's exact size whose SHA-256 equals
// the row's digest; a file is hashed once and its verdict kept with its size and
// modification time (ml/model_files.h, shared with every model feature), so a later change of the
// file is hashed again.
//
// Thread: any; the verdict cache takes a mutex. Hashing a large model the first time takes a while
// (hundreds of megabytes are read), every later call is a stat of the file.

#include <QByteArray>
#include <QString>
#include <vector>

#include "ml/model_files.h"  // modelsFolder, fileSha256Hex

namespace kd {

struct SpeechModel {
  QString id;
  QString label;     // translated
  QString fileName;
  int sizeMb = 0;    // shown on the download button
  QString url;       // the download address, pinned to one revision of the model repository
  QString sha256;    // 64 lower-case hex characters
  qint64 bytes = 0;  // exact file size
};

// "turbo", "medium", "small", "base", in this order (or the table a test put in their place).
const std::vector<SpeechModel>& speechModels();
// The row of that id, or null.
const SpeechModel* findSpeechModel(const QString& id);

// The absolute path of the model's verified file: the row's file name in modelsFolder(), then in
// the folder of the environment variable KADRELINO_WHISPER_MODELS (when set). Empty when the id is
// unknown, the row has no digest or size, or no candidate qualifies. Speech recognition is only
// ever handed paths this returned.
QString speechModelFile(const QString& id);
// The id of the first installed row in table order; empty when none is.
QString installedSpeechModel();
// speechModelFile(installedSpeechModel()); empty when none is installed.
QString installedSpeechModelFile();

// Records that the file at path, as it is now, has the given digest (the download's verdict).
void rememberVerifiedSpeechModel(const QString& path, const QString& sha256);

// Test hook: the table is replaced by these rows until called with an empty list; the verdict cache
// is cleared either way.
void setSpeechModelsForTesting(std::vector<SpeechModel> rows);

}  // namespace kd
