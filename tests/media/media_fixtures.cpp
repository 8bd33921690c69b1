/*
 * Creates the media files the tests read, by running the ffmpeg tool or by writing bytes directly,
 * and hands out their paths. Each named fixture passes through once, which runs its maker on first
 * use and remembers the path, or an empty string after a failure, for the rest of the process.
 * Makers may start from another fixture or from intermediate files named by freshPath, so once can
 * be entered again while a maker runs. Callers share the finished files: they should check for an
 * empty path and must not change a fixture in place.
 */
#include "media/media_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <functional>

#include <gtest/gtest.h>

#include "media/ffmpeg_compat.h"
#include "support/test_support.h"

namespace kd::test::media {

namespace {

// FFmpeg reports every damaged packet the tests feed it; its log stays quiet unless asked for.
class QuietFfmpeg : public ::testing::Environment {
 public:
  // googletest calls this before the first test runs. The level applies to the FFmpeg libraries
  // inside this process.
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("KD_FFMPEG_LOG")) av_log_set_level(AV_LOG_QUIET);
  }
};
// The variable exists so that its initialiser registers the environment before main starts the
// tests. googletest takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* const quietFfmpeg = ::testing::AddGlobalTestEnvironment(new QuietFfmpeg);

// mkpath also succeeds when the folder exists, so every caller can go through here without
// checking first.
QString folder() {
  const QString path = scratchDir() + QStringLiteral("/media");
  QDir().mkpath(path);
  return path;
}

// Makes name once with make (which returns whether it succeeded); later calls return the same path.
QString once(const QString& name, const std::function<bool(const QString&)>& make) {
  // Main thread only: makers call each other, so no lock is held around them.
  static QMap<QString, QString> made;
  // An empty string is stored for a failure too, so a broken maker runs once and later calls fail
  // at once. The iterator is not used after make, which may itself insert entries.
  const auto found = made.constFind(name);
  if (found != made.constEnd()) return found.value();
  const QString path = folder() + QLatin1Char('/') + name;
  const QString result = make(path) ? path : QString();
  made.insert(name, result);
  return result;
}

// The arguments are cut at every space and quotes mean nothing, so no single argument may contain
// one. The output path is appended after the split and may contain spaces; makers that pass other
// paths call runFfmpeg with a list.
bool ffmpeg(const QString& output, const QString& arguments) {
  return runFfmpeg(arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts) << output);
}

// A short write counts as failure. Empty input succeeds, since 0 bytes written equals size 0.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An empty source means that its own fixture failed, and the failure is passed on to the caller.
bool firstHalf(const QString& source, const QString& path) {
  QFile in(source);
  if (source.isEmpty() || !in.open(QIODevice::ReadOnly)) return false;
  return writeBytes(path, in.read(in.size() / 2));
}

// This is the CRC of MPEG sections: highest bit first, starting from all ones, with no final
// inversion. The common zlib CRC-32 uses the same polynomial with reflected bits and an inversion,
// so it cannot stand in here.
quint32 mpegCrc32(const uchar* data, int size) {
  quint32 crc = 0xffffffffu;
  for (int i = 0; i < size; ++i) {
    crc ^= quint32(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

// Rewrites the stream type of the H.264 stream (0x1b) in every program map table of a transport stream
// to AVS2 (0xd2), fixing the table's checksum.
bool declareAvs2(QByteArray& ts) {
  int changed = 0;
  // Transport packets are 188 bytes long; an incomplete one at the end is left alone.
  for (int offset = 0; offset + 188 <= ts.size(); offset += 188) {
    auto* packet = reinterpret_cast<uchar*>(ts.data() + offset);
    // The packet identifier has 13 bits, and bit 0x40 marks a packet in which a section starts.
    // Bytes 0x50 0x00 give identifier 0x1000, where FFmpeg puts its first program map table by
    // default, with the start bit set.
    const int pid = ((packet[1] & 0x1f) << 8) | packet[2];
    if (pid != 0x1000 || !(packet[1] & 0x40)) continue;
    // Skips the 4-byte header, the pointer byte and as many bytes as the pointer says; with
    // pointer 0 the table starts at 5. This holds for packets without an adaptation field.
    const int table = 5 + packet[4];
    const int sectionLength = ((packet[table + 1] & 0x0f) << 8) | packet[table + 2];
    const int programInfo = ((packet[table + 10] & 0x0f) << 8) | packet[table + 11];
    // The section length counts what follows its own field, including the 4 checksum bytes. Two
    // streams without descriptors give 9 + 2 * 5 + 4 = 23, so the end is table + 26, the entries
    // start at table + 12 and table + 17, and the checksum is at table + 22.
    const int end = table + 3 + sectionLength;
    for (int es = table + 12 + programInfo; es + 5 <= end - 4;) {
      if (packet[es] == 0x1b) {
        // The new type also takes one byte, so no length or offset in the packet changes.
        packet[es] = 0xd2;
        ++changed;
      }
      // An entry is 5 bytes plus its descriptors, whose 12-bit length is in its last two bytes.
      es += 5 + (((packet[es + 3] & 0x0f) << 8) | packet[es + 4]);
    }
    // The checksum covers everything from the table's first byte up to the checksum itself, so it
    // is computed after the types are changed. It is stored with the highest byte first.
    const quint32 crc = mpegCrc32(packet + table, end - 4 - table);
    for (int i = 0; i < 4; ++i) packet[end - 4 + i] = uchar(crc >> (24 - 8 * i));
  }
  return changed > 0;
}

}  // namespace

// Only names a path and does not create it. The number is filled in before the name, so percent
// signs in the name are not taken for placeholders.
QString freshPath(const QString& name) {
  static int counter = 0;
  return folder() + QStringLiteral("/%1-%2").arg(++counter).arg(name);
}

QString h264Aac() {
  // 75 frames with key frames at most 25 apart. The B-frames make decoding order differ from
  // display order. Without faststart the index lands at the end of the file, which truncatedMp4
  // relies on.
  return once(QStringLiteral("h264_aac.mp4"), [](const QString& path) {
    return ffmpeg(path, QStringLiteral(
                            "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_"
                            "rate=48000 -t 3 -c:v libx264 -preset ultrafast -g 25 -bf 2 -pix_fmt yuv420p "
                            "-c:a aac -ac 2"));
  });
}

QString h264Deblocked() {
  // The ultrafast preset turns off the deblocking filter, so this one uses veryfast, with a coarse
  // quantiser that gives the filter visible block edges to work on.
  return once(QStringLiteral("h264_deblocked.mp4"), [](const QString& path) {
    return ffmpeg(path, QStringLiteral("-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v libx264 -preset "
                                       "veryfast -qp 36 -g 25 -bf 2 -pix_fmt yuv420p"));
  });
}

QString h264FastStart() {
  // The faststart flag moves the index ahead of the media data, so truncatedFastStart still has it
  // after the cut.
  return once(QStringLiteral("h264_faststart.mp4"), [](const QString& path) {
    return ffmpeg(path, QStringLiteral(
                            "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_"
                            "rate=48000 -t 3 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                            "-movflags +faststart"));
  });
}

QString mpeg2Ntsc() {
  // The pixels are not square: at 10:11, a 720 pixel wide picture is shown about 655 wide.
  return once(QStringLiteral("ntsc.mpg"), [](const QString& path) {
    return ffmpeg(path,
                  QStringLiteral("-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 2 -vf setsar=10/11 "
                                 "-c:v mpeg2video -b:v 2M"));
  });
}

QString mpeg4Part2() {
  return once(QStringLiteral("mpeg4.mp4"), [](const QString& path) {
    return ffmpeg(path,
                  QStringLiteral("-f lavfi -i testsrc2=size=320x240:rate=25 -t 3 -c:v mpeg4 -g 12 -bf 0 "
                                 "-q:v 4"));
  });
}

QString mpeg4Transport() {
  // The arguments match those of mpeg4Part2; the .ts ending alone makes ffmpeg choose a transport
  // stream, which has no index to seek by.
  return once(QStringLiteral("mpeg4.ts"), [](const QString& path) {
    return ffmpeg(path,
                  QStringLiteral("-f lavfi -i testsrc2=size=320x240:rate=25 -t 3 -c:v mpeg4 -g 12 -bf 0 "
                                 "-q:v 4"));
  });
}

QString rotatedPhone() {
  // The second run copies the coded video and only adds the rotation tag, so the stored frames
  // stay 192x108 landscape.
  return once(QStringLiteral("phone.mp4"), [](const QString& path) {
    const QString plain = freshPath(QStringLiteral("phone_plain.mp4"));
    return ffmpeg(plain,
                  QStringLiteral("-f lavfi -i testsrc2=size=192x108:rate=25 -t 1 -c:v libx264 -pix_fmt "
                                 "yuv420p")) &&
           runFfmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                      QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), path});
  });
}

QString variableRate() {
  // The first 25 frames are 1/25 s apart and the later ones 1/10 s: frame 24 is at 0.96 s, frame
  // 25 at 1.0 s and frame 26 at 1.1 s. The vfr mode keeps these times, where a constant rate would
  // repeat frames to fill the gaps.
  return once(QStringLiteral("vfr.mp4"), [](const QString& path) {
    return runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=160x120:rate=25"), QStringLiteral("-t"), QStringLiteral("2"),
         QStringLiteral("-vf"), QStringLiteral("setpts='if(lt(N,25),N/25,1+(N-25)/10)/TB'"),
         QStringLiteral("-fps_mode"), QStringLiteral("vfr"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
  });
}

QString hdrPq() {
  return once(QStringLiteral("hdr_pq.mp4"), [](const QString& path) {
    return ffmpeg(path, QStringLiteral("-f lavfi -i testsrc2=size=64x64:rate=25 -t 0.4 -c:v libx265 -pix_fmt "
                                       "yuv420p10le -color_primaries bt2020 -color_trc smpte2084 -colorspace "
                                       "bt2020nc -x265-params log-level=error"));
  });
}

QString pngAlpha() {
  return once(QStringLiteral("alpha.png"), [](const QString& path) {
    return ffmpeg(path, QStringLiteral("-f lavfi -i color=c=red@0.5:size=32x32,format=rgba -frames:v 1"));
  });
}

QString jpegRotated() {
  // Builds the orientation tag by hand: an Exif segment is inserted directly after the two bytes
  // that start every JPEG. Value 6 asks for a quarter turn clockwise, so the stored 64x48 picture
  // is shown as 48x64.
  return once(QStringLiteral("exif6.jpg"), [](const QString& path) {
    const QString plain = freshPath(QStringLiteral("plain.jpg"));
    if (!ffmpeg(plain, QStringLiteral("-f lavfi -i testsrc2=size=64x48 -frames:v 1"))) return false;
    QFile in(plain);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray jpeg = in.readAll();
    // A big-endian TIFF block with one entry: orientation (0x0112), SHORT, value 6.
    const QByteArray tiff = QByteArray::fromHex(
        "4d4d002a00000008"
        "0001"
        "011200030000000100060000"
        "00000000");
    const QByteArray exif = QByteArrayLiteral("Exif") + QByteArray(2, '\0') + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // The segment length counts its own two bytes but not the marker: 6 bytes of Exif header and
    // 26 of TIFF give 32, stored as 34, highest byte first.
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xff)).append(exif);
    return writeBytes(path, jpeg.left(2) + segment + jpeg.mid(2));
  });
}

QString wavStereo() {
  // Pitch and level differ between the two channels, so swapped or mixed channels show up in a
  // test.
  return once(QStringLiteral("stereo.wav"), [](const QString& path) {
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=48000:d=2"),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), path});
  });
}

QString wavMono44k() {
  return once(QStringLiteral("mono44.wav"), [](const QString& path) {
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc=0.5*sin(2*PI*1000*t):s=44100:d=1"), QStringLiteral("-c:a"),
                      QStringLiteral("pcm_s16le"), path});
  });
}

QString mp3NoIndex() {
  // Without the Xing header the file does not state its frame count, so a reader has to work out
  // the length from the size and the constant bit rate, or by scanning.
  return once(QStringLiteral("cbr.mp3"), [](const QString& path) {
    return ffmpeg(path,
                  QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:a libmp3lame "
                                 "-b:a 128k -write_xing 0"));
  });
}

QString opus() {
  return once(QStringLiteral("tone.opus"), [](const QString& path) {
    return ffmpeg(path, QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a libopus"));
  });
}

QString lateAudio() {
  // The sound is shifted by 0.5 s and lasts 1.5 s, so it ends with the picture at 2 s. Its
  // constant level of 0.5 makes the start a clear step. The mov format is forced because the name
  // ends in .mp4 while the sound is PCM.
  return once(QStringLiteral("late_audio.mp4"), [](const QString& path) {
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=size=64x48:rate=25:duration=2"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc=0.5:s=48000:d=1.5"), QStringLiteral("-af"),
                      QStringLiteral("asetpts=PTS+0.5/TB"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-f"),
                      QStringLiteral("mov"), path});
  });
}

QString layoutChange() {
  // One second of stereo followed by one second of mono, so the channel count changes in the
  // middle of one audio stream.
  return once(QStringLiteral("layout_change.ts"), [](const QString& path) {
    const QString stereo = freshPath(QStringLiteral("stereo.ts"));
    const QString mono = freshPath(QStringLiteral("mono.ts"));
    if (!ffmpeg(stereo,
                QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -ac 2 -c:a aac")) ||
        !ffmpeg(mono, QStringLiteral("-f lavfi -i sine=frequency=660:sample_rate=48000 -t 1 -ac 1 -c:a aac")))
      return false;
    // Transport streams may simply be joined.
    QFile first(stereo);
    QFile second(mono);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) &&
           writeBytes(path, first.readAll() + second.readAll());
  });
}

QString emptyFile() {
  return once(QStringLiteral("empty.mp4"),
              [](const QString& path) { return writeBytes(path, QByteArray()); });
}

QString textAsMp4() {
  return once(QStringLiteral("notes.mp4"), [](const QString& path) {
    return writeBytes(path, QByteArrayLiteral("These are my notes, not a film.\n"));
  });
}

QString truncatedMp4() {
  // The cut loses the index at the end of the file, without which the media data that remains
  // cannot be located.
  return once(QStringLiteral("truncated.mp4"),
              [](const QString& path) { return firstHalf(h264Aac(), path); });
}

QString truncatedFastStart() {
  // The index survives and describes the whole film, but the media data stops partway.
  return once(QStringLiteral("truncated_faststart.mp4"),
              [](const QString& path) { return firstHalf(h264FastStart(), path); });
}

QString unsupportedVideo() {
  return once(QStringLiteral("avs2.ts"), [](const QString& path) {
    const QString plain = freshPath(QStringLiteral("plain.ts"));
    if (!ffmpeg(plain, QStringLiteral("-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine -t 1 -c:v "
                                      "libx264 -c:a aac")))
      return false;
    QFile in(plain);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray ts = in.readAll();
    // Fails when no H.264 entry was found, so a stream that stayed decodable is never handed out
    // as unsupported.
    return declareAvs2(ts) && writeBytes(path, ts);
  });
}

QString pictureSequence(const QString& folderName, int count) {
  // Only the folder name is part of the key: a second call with the same folder and another count
  // returns the first sequence unchanged. The maker captures by reference, which works because
  // once runs it before returning.
  return once(folderName + QStringLiteral("/shot_0001.png"), [&](const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // ffmpeg expands the output name as a pattern, so percent signs in the folder are doubled and
    // only %04d acts as a field: seq%d is passed as seq%%d.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=size=64x48:rate=25"), QStringLiteral("-frames:v"),
                      QString::number(count), QStringLiteral("-start_number"), QStringLiteral("1"),
                      QFileInfo(path).absolutePath().replace(QLatin1Char('%'), QStringLiteral("%%")) +
                          QStringLiteral("/shot_%04d.png")});
  });
}

}  // namespace kd::test::media
