#pragma once

// The natural voice's files and languages: the ten files of its published ONNX export (four models,
// their external weights, the tokenizer and the built-in reference voice), where they live, whether
// they are installed and how much is left to fetch. A file counts as installed only when it has its
// row's exact size and its SHA-256 matched the row's digest (verified once, the verdict kept with size
// and modification time, ml/model_files.h); only such files are ever loaded.
//
// Thread: any. The lists are made once (thread-safe statics) and only read afterwards; the test hook
// replaces them and must not run while another thread reads them.

#include <QString>
#include <QStringList>
#include <vector>

#include "ml/model_files.h"

namespace kd {

// "chatterbox" inside the value of KADRELINO_MODELS when that variable is set, else inside the models
// folder; created with its parents on every call (a failure leaves the files missing).
QString naturalVoiceFolder();
// The local file name inside naturalVoiceFolder().
QString naturalVoiceFilePath(const QString& fileName);
// The ten rows in download order (or the rows a test put in their place).
const std::vector<ModelFile>& naturalVoiceFiles();
// True when every row's file is present with its size and digest (checked in order, stopping at the
// first that is not).
bool naturalVoiceInstalled();
// The listed bytes of every file that is not present, in MiB rounded up; 0 when all are.
int naturalVoiceDownloadMegabytes();
// The 19 language codes the voice speaks, in order.
const QStringList& naturalVoiceLanguages();
// The model host's site name, for the download texts.
QString naturalVoiceHostName();
// True when this copy can fetch the voice: every row has an address and a digest. A copy built without
// them never offers the natural voice.
bool naturalVoiceAvailable();

// Test hook: these rows and site name replace the built-in ones until called with an empty list.
void setNaturalVoiceFilesForTesting(std::vector<ModelFile> rows, const QString& hostName = {});

}  // namespace kd
