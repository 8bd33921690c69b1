#pragma once

// An imported file of the media library and what probing found in it. Plain values; clips refer to
// an item by its id.

#include <QString>
#include <vector>

#include "model/beat_analysis.h"
#include "model/frame_rate.h"
#include "model/transcript_word.h"

namespace kd {

enum class MediaType : int { Video = 0, Audio = 1, Image = 2 };

struct MediaInfo {
  MediaType type = MediaType::Video;
  qint64 durationUs = 0;  // 0 for stills and when unknown
  bool hasVideo = false;
  bool hasAudio = false;
  int width = 0;
  int height = 0;
  FrameRate frameRate{0, 0};  // 0/0 without a picture stream: check before converting
  QString videoCodec;
  QString audioCodec;
  int audioChannels = 0;
  int audioSampleRate = 0;
  QString container;
  qint64 bitRate = 0;  // bits per second
  QString pixelFormat;
  bool spherical = false;
  bool hdr = false;

  bool operator==(const MediaInfo&) const = default;
};

struct MediaItem {
  QString id;
  QString name;
  QString path;         // absolute
  QString fingerprint;  // "fp1:" + hex digits; empty when unknown
  qint64 fileSize = 0;
  MediaInfo info;
  bool favorite = false;
  QString folder;  // media-bin folder; empty = top level
  bool imageSequence = false;
  QString proxyPath;
  int proxyHeight = 0;
  BeatAnalysis beats;
  QString language;  // of the transcript
  std::vector<TranscriptWord> words;
  QString madeBy;        // "voice_from_text", "voice_from_text_clip", "voice_isolated" or empty
  bool missing = false;  // run time only, never saved

  // Frames a new clip of the item gets at a sequence rate: the media's length, or for stills (and
  // unknown lengths) the "editing/stillSeconds" setting; at least 1.
  qint64 defaultClipLength(const FrameRate& rate) const;
  // The media frame shown at a source time (microseconds): floor(fps x time / 1e6 + 0.001), at least
  // 0; 0 for images and media without a frame rate. Cut-out mattes are numbered by these frames.
  int sourceFrameAt(qint64 timeUs) const;
  // The start time of a media frame in microseconds (rounded half away from zero); 0 as above.
  qint64 sourceFrameTime(int frame) const;

  bool operator==(const MediaItem&) const = default;
};

// Translated "Video", "Audio" or "Image"; empty for any other number.
QString mediaTypeLabel(int type);

}  // namespace kd
