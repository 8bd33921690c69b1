/*
 * Fixed tables that are read by position, plus a check of one format row against the encoders that
 * FFmpeg reports. A row's index is its identity: formatAvailable switches on the index into
 * kFormats, and kCustomPreset is an index into kSizePresets. Adding, removing or moving a row
 * therefore means updating those numbers in the same change.
 */
#pragma once

// The fixed rows of the Export window: its formats and picture-size presets. Internal to the dialog's
// files. Texts are English sources for kd::tr.

#include <QString>

#include <array>

#include "export/ffmpeg_info.h"

namespace kd::export_dialog {

struct FormatRow {
  const char* codec;
  const char* itemText;
  const char* headline;
  const char* formatLine;  // fixed, not translated
  const char* disabledTip;  // null: always available
};

// The count is written out, so it must change with the rows; too few rows would leave entries with
// null texts.
inline constexpr std::array<FormatRow, 9> kFormats{{
    {"h264", "H.264 MP4 (most compatible)", "Plays everywhere", "MP4  \u00b7  H.264", "No H.264 encoder in this FFmpeg build"},
    {"hevc", "H.265 / HEVC MP4 (smaller files)", "Smaller files", "MP4  \u00b7  H.265", "No HEVC encoder in this FFmpeg build"},
    {"av1", "AV1 MP4 (smallest files, newer devices)", "Smallest files", "MP4  \u00b7  AV1", "No AV1 encoder in this FFmpeg build"},
    {"vp9", "VP9 WebM (web)", "For the web", "WebM  \u00b7  VP9", "No VP9/Opus encoder in this FFmpeg build"},
    {"prores", "ProRes 422 HQ MOV (for editing further)", "For editing further", "MOV  \u00b7  ProRes", "No ProRes encoder in this FFmpeg build"},
    {"dnxhr", "DNxHR HQ MOV (for editing in Avid)", "For editing in Avid", "MOV  \u00b7  DNxHR", "No DNxHR encoder in this FFmpeg build"},
    {"gif", "Animated GIF", "Animated, no sound", "GIF", nullptr},
    {"mp3", "MP3 (sound only)", "Sound only", "MP3", "No MP3 encoder in this FFmpeg build"},
    {"wav", "WAV (sound only, uncompressed)", "Sound only, uncompressed", "WAV", nullptr},
}};

// GIF at index 6 and WAV at index 8 reach the default and are always available, which matches
// their null disabledTip. An index outside the table also gives true. VP9 counts only when Opus is
// present too.
inline bool formatAvailable(int index, const FfmpegInfo& info) {
  switch (index) {
    case 0:
      return info.hasH264;
    case 1:
      return info.hasHevc;
    case 2:
      return info.hasAv1;
    case 3:
      return info.hasVp9 && info.hasOpus;
    case 4:
      return info.hasProRes;
    case 5:
      return info.hasDnxhr;
    case 7:
      return info.hasMp3;
    default:
      return true;
  }
}

struct SizePreset {
  const char* text;
  int width;  // 0: the sequence's, -1: no change
  int height;
};

// The index of "Custom" in the table below.
inline constexpr int kCustomPreset = 6;
inline constexpr std::array<SizePreset, 7> kSizePresets{{
    {"Match sequence", 0, 0},
    {"720p (1280 x 720)", 1280, 720},
    {"1080p (1920 x 1080)", 1920, 1080},
    {"1440p (2560 x 1440)", 2560, 1440},
    {"4K UHD (3840 x 2160)", 3840, 2160},
    {"Vertical (1080 x 1920)", 1080, 1920},
    {"Custom", -1, -1},
}};

}  // namespace kd::export_dialog
