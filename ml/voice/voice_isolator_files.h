#pragma once

// The voice isolator's files: the network and its auxiliary tables, one download into one folder. A
// file counts as present only when it has its row's size and its SHA-256 matched the row's digest
// (verified once, the verdict kept with size and modification time, ml/model_files.h).
//
// Thread: any; the list is made once (a thread-safe static). The test hook must not run while another
// thread reads the list.

#include <QString>
#include <vector>

#include "ml/model_files.h"

namespace kd {

// "deepfilter.onnx" and "deepfilter-auxiliary.bin", in download order (or the rows a test put there).
const std::vector<ModelFile>& voiceModelFiles();
// The listed sizes in MiB, rounded up: 9.
int voiceModelSizeMb();
// True when this copy can fetch the model: every row has a pinned address and a digest.
bool voiceIsolationAvailable();
// The model host's site name, for the download question.
QString voiceModelHostName();
// "voice" inside the value of KADRELINO_MODELS when that variable is set, else inside the models
// folder; created with its parents on every call.
QString voiceModelFolder();
// True when every listed file is present with its size and digest.
bool voiceModelInstalled();

// Test hook: these rows and site name replace the built-in ones until called with an empty list.
void setVoiceModelFilesForTesting(std::vector<ModelFile> rows, const QString& hostName = {});

}  // namespace kd
