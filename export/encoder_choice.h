#pragma once

// Which FFmpeg video encoder writes a file and how it is set up: the ordered candidates of each codec
// family, the rules that pass over a candidate, the pixel format and colour tags, the private options
// that turn one quality or bitrate value into each encoder's own rate control, and the texts when no
// candidate opens. Pure look-ups and set-up on the caller's thread.

#include <QString>
#include <QStringList>

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;

namespace kd {

struct EncoderConfig;

// Finds and opens video encoders; the default is FFmpeg itself. Tests replace it to say "found",
// "not found" or "open fails with code X" per name on a machine without the hardware.
class EncoderOpener {
 public:
  virtual ~EncoderOpener() = default;
  // The encoder of that FFmpeg name, or null.
  virtual const AVCodec* find(const QString& name) const;
  // avcodec_open2's result for the context.
  virtual int open(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) const;
};

// The candidates of a codec family: hardware, software, fallback with preferHardware; software,
// hardware, fallback without. Empty for a family the table does not list.
QStringList encoderCandidates(const QString& videoCodec, bool preferHardware);
// Smart rendering's candidates, in order.
QStringList smartEncoderCandidates();
// The candidates (hardware first) that this FFmpeg build contains; nothing is opened.
QStringList availableEncoders(const QString& videoCodec);

// Rate control fields of the context and the encoder's private options for the config.
void applyEncoderOptions(AVCodecContext* context, AVDictionary** options, const QString& encoderName,
                         const EncoderConfig& config);

// Tries the candidates in order until one opens. On success returns the opened context and its
// encoder's name; on failure null with one of the three end texts in *error.
AVCodecContext* openVideoEncoder(const EncoderConfig& config, const AVFormatContext* muxer,
                                 QString* encoderName, QString* error);

}  // namespace kd
