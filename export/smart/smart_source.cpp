/*
 * Decides whether whole groups of pictures can be copied out of an H.264 file, and reads such
 * groups back later. The analysis passes one Data through the header check, the packet read, the
 * placing in display order and the search for closed groups, in that order, because each step uses
 * what the earlier ones stored. A non-empty text from a step is a refusal and ends the analysis.
 * Two orders of the same packets run side by side: packetDts and packetDisplayPositions follow the
 * file, displayTimesUs and frameIndices follow the display. readPackets then seeks in the same
 * open file and recognises packets by their recorded decode times.
 */
#include "export/smart/smart_source.h"

#include <QSet>

#include <algorithm>

#include "app/core/translation.h"
#include "export/smart/h264_bitstream.h"
#include "media/display_matrix.h"
#include "media/ffmpeg_compat.h"
#include "media/media_input.h"

namespace kd {

struct SmartSource::Data {
  AVFormatContext* format = nullptr;
  int videoStream = -1;
  AVRational timeBase{1, 1};
  AVRational frameRate{30, 1};
  QList<QByteArray> spsList;
  QList<QByteArray> ppsList;
  int nalLengthSize = 4;
  SpsInfo spsInfo;
  // Indexed by display position, in microseconds from the start of the file.
  std::vector<qint64> displayTimesUs;
  // Indexed by display position: the picture's slot on the frame rate's grid, counted from the
  // first picture. A jump of more than one marks slots without a picture.
  std::vector<qint64> frameIndices;
  // Indexed by file order and strictly rising, so a decode time identifies one packet.
  std::vector<qint64> packetDts;
  // Indexed by file order; each value is an index into displayTimesUs and frameIndices.
  std::vector<qint64> packetDisplayPositions;
  std::vector<ClosedGop> closedGops;
  // One packet serves every read, so each path through a read loop must unreference it before the
  // next av_read_frame.
  AVPacket* packet = av_packet_alloc();

  ~Data() {
    av_packet_free(&packet);
    if (format) avformat_close_input(&format);
  }
};

SmartSource::SmartSource() : d(std::make_unique<Data>()) {}
// Defined here because the unique_ptr needs the complete Data to delete it.
SmartSource::~SmartSource() = default;

const std::vector<ClosedGop>& SmartSource::closedGops() const { return d->closedGops; }
const std::vector<qint64>& SmartSource::packetDisplayPositions() const { return d->packetDisplayPositions; }
const std::vector<qint64>& SmartSource::displayTimesUs() const { return d->displayTimesUs; }
const std::vector<qint64>& SmartSource::frameIndices() const { return d->frameIndices; }
const QList<QByteArray>& SmartSource::spsList() const { return d->spsList; }
const QList<QByteArray>& SmartSource::ppsList() const { return d->ppsList; }
const SpsInfo& SmartSource::spsInfo() const { return d->spsInfo; }
FrameRate SmartSource::frameRate() const { return FrameRate{d->frameRate.num, d->frameRate.den}; }

qint64 SmartSource::displayIndexAt(qint64 timeUs) const {
  const auto& times = d->displayTimesUs;
  // Finds the first picture later than the limit and steps back one. With times 0, 33333 and
  // 66667, timeUs 33000 gives the limit 33500; the first later picture is number 2, so the result
  // is 1. The tolerance lets a time that falls just short of a picture still select it.
  const auto after = std::upper_bound(times.begin(), times.end(), timeUs + 500);
  return after == times.begin() ? 0 : qint64(after - times.begin()) - 1;
}

namespace {

// What the analysis keeps of one packet while it reads the file.
struct RecordedPacket {
  qint64 pts, dts;
  bool key;
};

// The stream's header: H.264 of a shape smart rendering can copy. Empty when fine, else the reason.
QString checkStreamHeader(SmartSource::Data& s, const AVStream* stream, QSet<int>* ppsIds) {
  const AVCodecParameters* par = stream->codecpar;
  if (par->codec_id != AV_CODEC_ID_H264) return QStringLiteral("not H.264");
  const std::optional<AvcConfig> config =
      parseAvcConfig(QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size));
  if (!config || config->sps.isEmpty() || config->pps.isEmpty()) return QStringLiteral("no parameter sets in the file's header");
  s.spsList = config->sps;
  s.ppsList = config->pps;
  s.nalLengthSize = config->nalLengthSize;
  const std::optional<SpsInfo> first = parseSps(s.spsList.first());
  if (!first) return QStringLiteral("its SPS does not parse");
  s.spsInfo = *first;
  // spsInfo describes the first SPS only, so a further one with another size or profile refuses
  // the file.
  for (const QByteArray& unit : s.spsList) {
    const std::optional<SpsInfo> info = parseSps(unit);
    if (!info || info->width != first->width || info->height != first->height || info->profileIdc != first->profileIdc)
      return QStringLiteral("parameter sets of different shapes");
  }
  const SpsInfo& sps = s.spsInfo;
  // In H.264 these are the Baseline, Main and High profiles.
  if (sps.profileIdc != 66 && sps.profileIdc != 77 && sps.profileIdc != 100) return QStringLiteral("profile %1").arg(sps.profileIdc);
  if (sps.chromaFormatIdc != 1 || sps.bitDepthLuma != 8 || sps.bitDepthChroma != 8 || !sps.frameMbsOnly)
    return QStringLiteral("not 8-bit 4:2:0 progressive");
  if (sps.levelIdc > 51) return QStringLiteral("level %1").arg(sps.levelIdc);
  if (streamRotation(stream) != 0) return QStringLiteral("turned by a rotation tag");
  if (par->color_range == AVCOL_RANGE_JPEG) return QStringLiteral("full range");
  // A stream without a colour space tag is taken as BT.709 only from 720 lines up: an untagged
  // 1080-line stream passes, an untagged 576-line one is refused.
  if (!(par->color_space == AVCOL_SPC_BT709 || (par->color_space == AVCOL_SPC_UNSPECIFIED && sps.height >= 720)))
    return QStringLiteral("not BT.709");
  if (par->color_trc == AVCOL_TRC_SMPTE2084 || par->color_trc == AVCOL_TRC_ARIB_STD_B67 ||
      par->color_primaries == AVCOL_PRI_BT2020)
    return QStringLiteral("HDR or BT.2020");
  // FFmpeg reports an unknown aspect ratio as 0, which passes here as square; 1:1 passes too,
  // while 4:3 is refused.
  if (par->sample_aspect_ratio.num >= 1 && par->sample_aspect_ratio.num != par->sample_aspect_ratio.den)
    return QStringLiteral("pixels that are not square");
  if (par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE) return QStringLiteral("interlaced");
  // An unknown average rate has the numerator 0, and then the stream's base rate is used.
  s.frameRate = stream->avg_frame_rate.num >= 1 ? stream->avg_frame_rate : stream->r_frame_rate;
  if (s.frameRate.num <= 0 || s.frameRate.den <= 0) return QStringLiteral("no frame rate");
  s.timeBase = stream->time_base;
  // The ids gathered here are what checkPacketUnits holds each slice against.
  for (const QByteArray& unit : s.ppsList) {
    const std::optional<PpsInfo> info = parsePps(unit);
    if (!info) return QStringLiteral("its PPS does not parse");
    ppsIds->insert(info->ppsId);
  }
  return QString();
}

// One video packet's units: every slice names a known PPS and no parameter set changes. Empty when
// fine; *idr tells whether an IDR slice is among them.
QString checkPacketUnits(const SmartSource::Data& s, const QList<QByteArray>& units, const QSet<int>& ppsIds, bool* idr) {
  for (const QByteArray& unit : units) {
    const int type = nalType(unit);
    if (type == kNalIdrSlice) *idr = true;
    if (type == kNalSlice || type == kNalIdrSlice) {
      const std::optional<int> pps = slicePpsId(unit);
      if (!pps || !ppsIds.contains(*pps)) return QStringLiteral("slices naming an unknown PPS");
    } else if ((type == kNalSps && !s.spsList.contains(unit)) || (type == kNalPps && !s.ppsList.contains(unit))) {
      // A repeated parameter set passes only if it equals one of the header's byte for byte.
      // readPackets relies on this when it drops the sets found inside packets.
      return QStringLiteral("parameter sets that change in the stream");
    }
  }
  // An empty list goes through the loop without a refusal, so it is caught here.
  if (units.isEmpty()) return QStringLiteral("a packet that does not parse");
  return QString();
}

// Every video packet's times and whether it starts a group. Empty when fine.
QString readAllPackets(SmartSource::Data& s, const QSet<int>& ppsIds, std::vector<RecordedPacket>* packets) {
  while (av_read_frame(s.format, s.packet) >= 0) {
    if (s.packet->stream_index != s.videoStream) {
      av_packet_unref(s.packet);
      continue;
    }
    if (s.packet->pts == AV_NOPTS_VALUE || s.packet->dts == AV_NOPTS_VALUE) {
      av_packet_unref(s.packet);
      return QStringLiteral("packets without times");
    }
    const QList<QByteArray> units =
        splitLengthPrefixed(QByteArray(reinterpret_cast<const char*>(s.packet->data), s.packet->size), s.nalLengthSize);
    bool idr = false;
    const QString refusal = checkPacketUnits(s, units, ppsIds, &idr);
    // A group start needs both an IDR slice and the container's key flag. The flag alone can also
    // mark a recovery point, after which pictures may still refer to earlier ones; an IDR picture
    // rules that out. The values are copied now because unreferencing the packet resets them.
    const RecordedPacket recorded{s.packet->pts, s.packet->dts, idr && (s.packet->flags & AV_PKT_FLAG_KEY)};
    av_packet_unref(s.packet);
    if (!refusal.isEmpty()) return refusal;
    packets->push_back(recorded);
  }
  if (packets->empty()) return QStringLiteral("no pictures");
  return QString();
}

// Display times on the frame rate's grid, and each packet's place in display order. Empty when fine.
QString placePictures(SmartSource::Data& s, const AVStream* stream, const std::vector<RecordedPacket>& packets) {
  std::vector<qint64> sortedPts;
  sortedPts.reserve(packets.size());
  for (const RecordedPacket& p : packets) sortedPts.push_back(p.pts);
  std::sort(sortedPts.begin(), sortedPts.end());
  // The container's start time is already in microseconds, the stream's is in its own time base
  // and has to be converted. If neither is known, times count from zero.
  qint64 origin = 0;
  if (s.format->start_time != AV_NOPTS_VALUE) origin = s.format->start_time;
  else if (stream->start_time != AV_NOPTS_VALUE) origin = av_rescale_q(stream->start_time, s.timeBase, AVRational{1, 1000000});
  // The length of one frame in seconds, the inverse of the rate.
  const AVRational frame{s.frameRate.den, s.frameRate.num};
  qint64 previousSlot = -1;
  for (const qint64 pts : sortedPts) {
    const qint64 offset = pts - sortedPts.front();
    // Rounds each picture to the nearest slot and back, allowing one tick for the time base's own
    // rounding. At 30 fps with millisecond ticks, offset 67 gives slot 2 and returns to 67, which
    // passes; offset 50 also rounds to slot 2 but returns to 67, 17 ticks away, and is refused.
    // Two pictures in one slot are refused as well, while a skipped slot is allowed.
    const qint64 slot = av_rescale_q_rnd(offset, s.timeBase, frame, AV_ROUND_NEAR_INF);
    const qint64 back = av_rescale_q(slot, frame, s.timeBase);
    if (std::llabs(back - offset) > 1 || slot <= previousSlot) return QStringLiteral("pictures off the frame rate's grid");
    previousSlot = slot;
    s.frameIndices.push_back(slot);
    s.displayTimesUs.push_back(av_rescale_q(pts, s.timeBase, AVRational{1, 1000000}) - origin);
  }
  for (size_t i = 0; i < packets.size(); ++i) {
    if (i > 0 && packets[i].dts <= packets[i - 1].dts) return QStringLiteral("decode times that do not rise");
    s.packetDts.push_back(packets[i].dts);
    // The slots have just been shown to rise strictly, so no two presentation times are equal and
    // each packet finds a position of its own.
    s.packetDisplayPositions.push_back(
        qint64(std::lower_bound(sortedPts.begin(), sortedPts.end(), packets[i].pts) - sortedPts.begin()));
  }
  return QString();
}

// The groups from a key packet to the next whose pictures show exactly the group's own display slots.
void findClosedGops(SmartSource::Data& s, const std::vector<RecordedPacket>& packets) {
  // Packets before the first key belong to no group.
  std::vector<qint64> keys;
  for (size_t i = 0; i < packets.size(); ++i)
    if (packets[i].key) keys.push_back(qint64(i));
  const qint64 count = qint64(packets.size());
  for (size_t g = 0; g < keys.size(); ++g) {
    const qint64 k = keys[g];
    const qint64 end = g + 1 < keys.size() ? keys[g + 1] : count;
    const qint64 size = end - k;
    const qint64 base = s.packetDisplayPositions[size_t(k)];
    std::vector<char> seen(size_t(size), 0);
    // Also keeps the frameIndices lookup after the loop within range.
    bool closed = base + size <= qint64(s.frameIndices.size());
    int reorder = 0;
    for (qint64 j = k; j < end && closed; ++j) {
      const qint64 position = s.packetDisplayPositions[size_t(j)] - base;
      // As many packets as slots, none outside the range and none seen twice, means the group
      // fills its display range exactly. A picture shown before the group's IDR gives a negative
      // position and leaves the group open.
      if (position < 0 || position >= size || seen[size_t(position)]) {
        closed = false;
        break;
      }
      seen[size_t(position)] = 1;
      // For display offsets 0, 3, 1, 2 in decode order the differences are 0, -2, 1, 1, so the
      // delay is 1.
      reorder = std::max(reorder, int((j - k) - position));
    }
    // Positions count pictures, not time, so a gap on the grid shows only here. Slots 10, 11, 12,
    // 13 span 3 and pass for four pictures; 10, 11, 13, 14 span 4 and do not.
    if (closed && s.frameIndices[size_t(base + size - 1)] - s.frameIndices[size_t(base)] != size - 1) closed = false;
    if (closed) s.closedGops.push_back(ClosedGop{k, end, base, reorder});
  }
}

}  // namespace

std::unique_ptr<SmartSource> analyseSmartSource(const QString& path, QString* reason) {
  auto refuse = [reason](const QString& text) -> std::unique_ptr<SmartSource> {
    if (reason) *reason = text;
    return nullptr;
  };
  // Uses new directly because the constructor is private and make_unique is not a friend. On a
  // refusal the unique_ptr destroys the source, which closes the file.
  std::unique_ptr<SmartSource> source(new SmartSource());
  SmartSource::Data& s = *source->d;
  QString openError;
  s.format = openMediaInput(path, &openError);
  if (!s.format) return refuse(openError);
  s.videoStream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s.videoStream < 0) return refuse(QStringLiteral("no video"));
  const AVStream* stream = s.format->streams[s.videoStream];
  QSet<int> ppsIds;
  QString refusal = checkStreamHeader(s, stream, &ppsIds);
  if (!refusal.isEmpty()) return refuse(refusal);
  std::vector<RecordedPacket> packets;
  refusal = readAllPackets(s, ppsIds, &packets);
  if (refusal.isEmpty()) refusal = placePictures(s, stream, packets);
  if (!refusal.isEmpty()) return refuse(refusal);
  findClosedGops(s, packets);
  // Groups that are not closed are merely left out; the file is refused only when none remains.
  if (s.closedGops.empty()) return refuse(QStringLiteral("no closed group of pictures"));
  return source;
}

bool SmartSource::readPackets(qint64 first, qint64 end, std::vector<QByteArray>* packets, QString* error) {
  packets->clear();
  Data& s = *d;
  if (first < 0 || end > qint64(s.packetDts.size()) || first >= end) {
    if (error) *error = tr("A source file could not be read again as it was read before.");
    return false;
  }
  // Seeking backward may land well before the wanted packet; the loop skips forward to it by
  // decode time.
  if (av_seek_frame(s.format, s.videoStream, s.packetDts[size_t(first)], AVSEEK_FLAG_BACKWARD) < 0) {
    if (error) *error = tr("Could not seek in a source file.");
    return false;
  }
  qint64 i = first;
  bool failed = false;
  while (i < end) {
    if (av_read_frame(s.format, s.packet) < 0) {
      failed = true;
      break;
    }
    const qint64 dts = s.packet->dts;
    const bool mine = s.packet->stream_index == s.videoStream;
    if (!mine || dts < s.packetDts[size_t(i)]) {
      av_packet_unref(s.packet);
      continue;
    }
    // A later decode time than expected means the wanted packet did not come, and since decode
    // times rise it will not follow. Failing here keeps the result from having a hole.
    if (dts > s.packetDts[size_t(i)]) {
      av_packet_unref(s.packet);
      failed = true;
      break;
    }
    QList<QByteArray> units =
        splitLengthPrefixed(QByteArray(reinterpret_cast<const char*>(s.packet->data), s.packet->size), s.nalLengthSize);
    av_packet_unref(s.packet);
    // The slices still need these sets, so whoever writes the packets has to supply spsList and
    // ppsList in the track's header.
    units.removeIf([](const QByteArray& unit) { return nalType(unit) == kNalSps || nalType(unit) == kNalPps; });
    packets->push_back(joinLengthPrefixed(units));
    ++i;
  }
  // Clearing the list means a caller never receives part of a range.
  if (failed) {
    packets->clear();
    if (error) *error = tr("A source file could not be read again as it was read before.");
    return false;
  }
  return true;
}

}  // namespace kd
