# ONNX Runtime for the model features: the CPU library of the npm package onnxruntime-node (pinned in
# third_party/package-lock.json) and the wrapper headers scripts/setup.sh unpacks from Debian's
# libonnxruntime-dev. The library is linked by its soname and found through the run path, with no
# LD_LIBRARY_PATH. ORT_API_MANUAL_INIT: the function table is fetched by kd::onnx::api (API 30), not
# by the header's static initialiser (API 21).
set(KD_ONNXRUNTIME_DIR "${CMAKE_CURRENT_SOURCE_DIR}/third_party/node_modules/onnxruntime-node/bin/napi-v6/linux/x64")
set(KD_ONNXRUNTIME_INCLUDE "${CMAKE_CURRENT_SOURCE_DIR}/third_party/onnxruntime/include")
if(NOT EXISTS "${KD_ONNXRUNTIME_DIR}/libonnxruntime.so.1" OR NOT EXISTS "${KD_ONNXRUNTIME_INCLUDE}/onnxruntime_cxx_api.h")
  message(FATAL_ERROR "ONNX Runtime is missing (${KD_ONNXRUNTIME_DIR}, ${KD_ONNXRUNTIME_INCLUDE}): run scripts/setup.sh")
endif()
add_library(kd_onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(kd_onnxruntime PROPERTIES
  IMPORTED_LOCATION "${KD_ONNXRUNTIME_DIR}/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${KD_ONNXRUNTIME_INCLUDE}"
  INTERFACE_INCLUDE_DIRECTORIES "${KD_ONNXRUNTIME_INCLUDE}"
  INTERFACE_COMPILE_DEFINITIONS "ORT_API_MANUAL_INIT")
