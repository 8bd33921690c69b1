#pragma once

// The object model's files: SAM 2.1 tiny in its video form (image encoder, mask decoder, memory
// encoder, memory attention, pointer positions, constants), its single-image prompt decoder with its
// weights, and the person finder of background removal. They form one download into one folder, so an
// installed model means every cut-out feature can run. A file counts only once its digest matched
// (ml/model_files.h); the addresses and digests are build constants that only tests replace.
//
// Thread: any.

#include <QString>
#include <vector>

#include "ml/model_files.h"

namespace kd {

// "object" inside the value of KADRELINO_MODELS when that variable exists (even empty), else inside
// the models folder; created with its parents on every call.
QString objectModelFolder();
// The folder joined with "sam2-" and the short name: "vision_encoder.onnx" gives "sam2-vision_encoder.onnx".
QString objectModelFilePath(const QString& folder, const char* name);
// The nine files, in download order (or the rows a test put in their place).
const std::vector<ModelFile>& objectModelFiles();
// The download's size in MB (2^20 bytes), rounded up: 242.
int objectModelSizeMb();
// True when every row's file in objectModelFolder() is present with its size and digest.
bool objectModelInstalled();

// Test hook: the table is replaced by these rows until called with an empty list.
void setObjectModelFilesForTesting(std::vector<ModelFile> rows);

}  // namespace kd
