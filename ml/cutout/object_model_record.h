#pragma once

// The object model's sessions and constants, shared by the files that make up kd::ObjectModel.

#include <QMutex>

#include <optional>
#include <vector>

#include "ml/cutout/object_model.h"

namespace kd {

struct ObjectModel::Record {
  std::optional<Ort::Session> visionEncoder;
  std::optional<Ort::Session> maskDecoder;
  std::optional<Ort::Session> promptDecoder;
  std::optional<Ort::Session> memoryEncoder;
  std::optional<Ort::Session> memoryAttention;
  std::optional<Ort::Session> pointerPosition;
  std::vector<float> temporalEncoding;
  bool accelerated = false;
  QMutex runMutex;

  ~Record() {
    temporalEncoding.clear();
    pointerPosition.reset();
    memoryAttention.reset();
    memoryEncoder.reset();
    promptDecoder.reset();
    maskDecoder.reset();
    visionEncoder.reset();
  }
};

}  // namespace kd
