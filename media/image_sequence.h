#pragma once

// Image sequences: pictures numbered in a row in one folder (shot_0001.png, shot_0002.png, ...) used as
// one video. The project keeps such an item as the path of its first picture plus a frame rate; the
// numbering is found again on disk at every opening.
//
// The process-wide table through which the FFmpeg opener learns that a path is the first picture of a
// registered sequence lives in the model (model/image_sequence_table.h), written by the project document.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "model/frame_rate.h"
#include "model/image_sequence_table.h"

namespace kd {

struct ImageSequence {
  // Absolute path of the frames with the number written as "%0Nd" (zero-padded to N digits) or "%d",
  // for example /home/me/shots/shot_%04d.png.
  QString pattern;
  int startNumber = 0;  // number of the first picture
  int frameCount = 0;   // consecutive pictures from startNumber on, at least 2
  // Index in pattern of the placeholder's '%'. Folder and file names may hold '%' signs of their own
  // (also after the number, in the suffix), so the placeholder is never searched for again; -1 when
  // unknown, in which case the last '%' is taken.
  int placeholderIndex = -1;

  bool operator==(const ImageSequence&) const = default;
};

// The sequence that starts at the picture path: its complete base name must end in 1 to 9 digits and the
// picture with the next number must exist. Looks at the file system; any thread.
std::optional<ImageSequence> detectImageSequence(const QString& path);

// The path of frame number in pattern: the last '%' up to the first 'd' after it is replaced by the
// number, zero-padded to the width written between them (at most 9). Pure text work.
QString imageSequenceFramePath(const QString& pattern, int number);
// The same at the sequence's known placeholder.
QString imageSequenceFramePath(const ImageSequence& sequence, int number);

// Paths of all frames from startNumber to startNumber + frameCount - 1; empty when frameCount <= 0.
QStringList imageSequenceFrames(const ImageSequence& sequence);

// The pattern written for FFmpeg's numbered-picture reader: every '%' that is not the placeholder is
// doubled, so that '%' in folder and file names is read literally.
QString imageSequenceFfmpegPattern(const ImageSequence& sequence);

}  // namespace kd
