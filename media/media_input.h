#pragma once

// The one way the program opens media through FFmpeg: inputs (plain files and numbered picture
// sequences), decoders, and the small routines shared by the probe, the decoders, the export engine and
// capture. Every function may be called from any thread; none keeps state between calls (the demuxer
// allow-list is built once, under a function-local static).
//
// Inputs open as local files only: the path is made absolute and handed over as "file:<path>", the
// protocol allow-list is "file", and demuxers that open further files or addresses named inside the
// input (concat lists, playlists, manifests, session descriptions, scripts, filter graphs, capture
// devices) are refused.

#include <QByteArray>
#include <QString>

#include "media/ffmpeg_compat.h"
#include "model/frame_rate.h"

namespace kd {

// Opens path (a media file, or the first picture of a numbered sequence) and reads its stream
// information. sequenceRate: null for ordinary callers; otherwise a rate with num > 0 and den > 0 opens
// the sequence that starts at this picture (see image_sequence.h) at that rate, and any other rate opens
// the file plainly. With null, a sequence registered by an open project (lookupImageSequence) is used.
// Returns a context owned by the caller (avformat_close_input), or null with *error set (when error is
// not null) to a translated sentence. A path that names no regular file (a named pipe, a device, a
// folder) is refused before anything opens it.
AVFormatContext* openMediaInput(const QString& path, QString* error, const FrameRate* sequenceRate = nullptr);

// The translated sentence for an FFmpeg open error code on path; also writes a developer note to the log.
QString openErrorText(const QString& path, int code);

// FFmpeg's own text for an error code.
QString ffmpegErrorText(int code);

// Opens a decoder for the stream (VP8/VP9 with "alpha_mode" = "1" use libvpx when present). threadCount
// 0 lets FFmpeg choose. Returns a context owned by the caller (avcodec_free_context), or null with *error
// set (when not null) to a translated sentence.
AVCodecContext* openDecoder(const AVStream* stream, int threadCount, QString* error);

// True for a VP8 or VP9 stream whose metadata "alpha_mode" is "1".
bool hasAlphaMode(const AVStream* stream);

// The path with native separators as UTF-8: the byte form FFmpeg's open functions take.
QByteArray nativePathUtf8(const QString& path);

// The URL FFmpeg opens for a local path: "file:" followed by the absolute native path in UTF-8.
QByteArray localFileUrl(const QString& path);

// The pixel (sample) format list an encoder states, ended by AV_PIX_FMT_NONE (AV_SAMPLE_FMT_NONE); null
// when the codec states none.
const AVPixelFormat* supportedPixelFormats(const AVCodec* codec);
const AVSampleFormat* supportedSampleFormats(const AVCodec* codec);

// Kept for the callers that pass the "export/gpuConversion" setting; every pixel conversion runs on the
// processor through swscale, so this does nothing.
void initMediaBackend(bool gpuConversion);

}  // namespace kd
