/*
 * Builds the projects, JSON snippets and scratch files that the save and load tests work on.
 * makeRichProject assembles one Project from the inside out: clips are filled first, then pushed
 * into tracks, and tracks into the sequence, each as a copy, so an object has to be complete
 * before it is pushed. Links between the parts are plain string ids, so a clip, its media item,
 * its nested sequence and its transition agree only while their strings match. The file helpers
 * report failure through their return values or an empty result, and sameProject does the
 * comparison after a round trip.
 */
#include "io_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include "support/test_support.h"

namespace kd::test {

namespace {

// Fills in only what places a clip and ties it to its media; the other fields keep their defaults
// for the caller to change. The name comes from the id, so "a" is named "a name".
Clip mediaClip(const QString& id, const QString& mediaId, qint64 start, qint64 duration) {
  Clip c;
  c.id = id;
  c.mediaId = mediaId;
  c.name = id + QStringLiteral(" name");
  c.start = start;
  c.duration = duration;
  return c;
}

// Calls itself once when withInner is true and passes false, which ends the recursion after the
// second level. Ids are built from the sequence's own id, so "nested-1" yields "nested-1-v1" and
// "nested-1-deeper", and the deeper level yields "nested-1-deeper-v1" without a clash.
Sequence nestedSequence(const QString& id, const QString& mediaId, bool withInner) {
  Sequence s;
  s.id = id;
  s.name = QStringLiteral("Nested ") + id;
  s.width = 1280;
  s.height = 720;
  s.frameRate = FrameRate{25, 1};
  s.sampleRate = 44100;
  s.multicam = withInner;
  Track v(TrackKind::Video, 0);
  v.id = id + QStringLiteral("-v1");
  v.clips.push_back(mediaClip(id + QStringLiteral("-c1"), mediaId, 0, 50));
  Track a(TrackKind::Audio, 0);
  a.id = id + QStringLiteral("-a1");
  if (withInner) {
    Clip inner;
    inner.id = id + QStringLiteral("-inner");
    inner.kind = ClipKind::Compound;
    inner.name = QStringLiteral("Inner");
    inner.compound = id + QStringLiteral("-deeper");
    // The first clip covers 0 to 50, so this one touches it without overlapping and ends at 70,
    // the duration of the compound clip that makeRichProject places for this sequence.
    inner.start = 50;
    inner.duration = 20;
    inner.angle = -1;
    v.clips.push_back(inner);
    // The clip holds no sequence, just its id. Passing inner.compound on as the new sequence's id
    // keeps the two equal.
    s.compounds.push_back(nestedSequence(inner.compound, mediaId, false));
  }
  s.videoTracks.push_back(v);
  s.audioTracks.push_back(a);
  return s;
}

}  // namespace

// The ids are fixed, so tests can rely on them and two calls with one folder give the same
// project. The clips on v1 lie end to end: a 0 to 100, title to 160, element to 200, adjust to 250
// and compound to 320. Changing one duration means moving each clip after it, or a gap or an
// overlap appears.
Project makeRichProject(const QString& mediaFolder) {
  QDir().mkpath(mediaFolder);
  const QString mediaPath = mediaFolder + QStringLiteral("/clip.mp4");
  // The content need not be a playable video; the media path tests count even a one-byte file as
  // present.
  writeBytes(mediaPath, "not really a video");

  Project p;
  p.name = QStringLiteral("Rich <b>project</b> & co");

  MediaItem m;
  m.id = QStringLiteral("m1");
  m.name = QStringLiteral("Clip one");
  m.path = mediaPath;
  m.fingerprint = QStringLiteral("fp1:0123456789abcdef");
  // Larger than 32 bits can hold (about 4.29 billion), so a size narrowed on its way through the
  // file would no longer compare equal.
  m.fileSize = 123456789012LL;
  m.info.type = MediaType::Video;
  m.info.durationUs = 12345678;
  m.info.hasVideo = true;
  m.info.hasAudio = true;
  m.info.width = 1920;
  m.info.height = 1080;
  m.info.frameRate = FrameRate{30000, 1001};
  m.info.videoCodec = QStringLiteral("h264");
  m.info.audioCodec = QStringLiteral("aac");
  m.info.audioChannels = 2;
  m.info.audioSampleRate = 48000;
  m.info.container = QStringLiteral("mov,mp4");
  m.info.bitRate = 8000000;
  m.info.pixelFormat = QStringLiteral("yuv420p10le");
  m.info.spherical = true;
  m.info.hdr = true;
  m.favorite = true;
  m.folder = QStringLiteral("B-roll");
  m.imageSequence = true;
  m.proxyPath = mediaFolder + QStringLiteral("/proxy.mp4");
  m.proxyHeight = 540;
  m.beats.bpm = 120.5;
  m.beats.beats = {0, 500000, 1000000};
  m.beats.firstDownbeat = 2;
  m.language = QStringLiteral("en");
  m.words = {{QStringLiteral("hello"), 0, 400000, 1.0}, {QStringLiteral("world"), 400000, 900000, 0.5}};
  m.madeBy = QStringLiteral("voice_isolated");
  p.media.push_back(m);

  MediaItem audioItem;
  audioItem.id = QStringLiteral("m2");
  audioItem.name = QStringLiteral("Music");
  audioItem.path = mediaFolder + QStringLiteral("/music.wav");
  writeBytes(audioItem.path, "RIFF");
  audioItem.info.type = MediaType::Audio;
  audioItem.info.hasAudio = true;
  p.media.push_back(audioItem);

  Sequence& s = p.sequence;
  s.name = QStringLiteral("Main");
  s.width = 1280;
  s.height = 720;
  s.frameRate = FrameRate{25, 1};
  s.sampleRate = 44100;
  s.inPoint = 10;
  // Past the end of the last clip, which is 320, so the range is not tied to the length of the
  // content.
  s.outPoint = 400;

  Track v1(TrackKind::Video, 0);
  v1.id = QStringLiteral("v1");
  v1.name = QStringLiteral("Pictures");
  v1.muted = true;
  v1.hidden = true;
  v1.locked = true;
  v1.solo = true;
  v1.volume = 0.5;
  v1.pan = -0.25;

  Clip a = mediaClip(QStringLiteral("a"), QStringLiteral("m1"), 0, 100);
  a.linkId = QStringLiteral("link-1");
  a.sourceInUs = 2000000;
  a.speed = 0.0;
  a.reverse = true;
  a.keepPitch = true;
  a.slowMotion = SlowMotion::NewFrames;
  a.followsObject = true;
  // The position 40.5 is fractional on purpose of the comparison: rounding it to a whole number
  // would make the loaded project differ.
  a.speedRamp = {{0.0, 0.5}, {40.5, 2.0}};
  a.blendMode = QStringLiteral("screen");
  a.enabled = false;
  a.volume = 1.5;
  // The values are matched by position, here and in the other brace lists, so reordering the
  // members of such a type changes what each number sets.
  a.transform = Transform{10, -20, 1.5, 0.75, 45, 3, 4, 0.8, true, true};
  a.audio = ClipAudio{-6, 0.5, 12, 24, -10};
  EffectInstance fx;
  fx.id = QStringLiteral("fx1");
  fx.type = QStringLiteral("lut");
  fx.enabled = false;
  fx.params = {{QStringLiteral("amount"), 0.75}, {QStringLiteral("mix"), 1.0}};
  fx.strings = {{QStringLiteral("file"), mediaFolder + QStringLiteral("/look.cube")},
                {QStringLiteral("tint"), QStringLiteral("#112233")}};
  fx.timeAtStart = -5;
  a.effects.push_back(fx);
  EffectInstance afx;
  afx.id = QStringLiteral("afx1");
  afx.type = QStringLiteral("audio.denoise");
  afx.params = {{QStringLiteral("strength"), 0.3}};
  a.audioEffects.push_back(afx);
  Mask mask;
  mask.id = QStringLiteral("mask1");
  mask.name = QStringLiteral("Face");
  mask.shape = MaskShape::Polygon;
  mask.invert = true;
  mask.x = 0.1;
  mask.y = 0.2;
  mask.w = 0.3;
  mask.h = 0.4;
  mask.points = {QPointF(0.1, 0.1), QPointF(0.9, 0.2), QPointF(0.5, 0.8)};
  mask.offsetX = 0.05;
  mask.offsetY = -0.05;
  mask.feather = 4;
  mask.expansion = -2;
  mask.opacity = 0.9;
  a.masks.push_back(mask);
  a.cutout.enabled = true;
  a.cutout.background = CutoutBackground::Blurred;
  a.cutout.edgeSoftness = 3.5;
  a.cutout.edgeShift = -4;
  a.cutout.steadiness = 2;
  a.cutout.blur = 30;
  a.cutout.subject = CutoutSubject::Object;
  a.cutout.points = {{0.25, 0.75, true}, {0.5, 0.5, false}};
  a.cutout.objectAt = 17;
  KeyframeTrack opacity;
  opacity.set(Keyframe{0, 0.0, Easing::EaseIn, {}});
  // The second and fourth curve numbers, -0.5 and 1.8, lie outside 0 to 1; a reader that clamped
  // them to that range would break the round trip.
  opacity.set(Keyframe{20, 1.0, Easing::Bezier, CubicBezier{0.1, -0.5, 0.9, 1.8}});
  opacity.set(Keyframe{40, 0.5, Easing::Hold, {}});
  a.keyframes[param::Opacity] = opacity;
  KeyframeTrack fxAmount;
  fxAmount.set(Keyframe{-3, 0.25, Easing::Linear, {}});
  // The key is made from an effect id and a parameter name. Both have to match the effect added
  // above, "fx1" with its "amount", for the keyframes to belong to it.
  a.keyframes[effectParamId(QStringLiteral("fx1"), QStringLiteral("amount"))] = fxAmount;
  a.animationRepeat = 60;
  a.timeAtStart = 7;
  v1.clips.push_back(a);

  Clip title;
  title.id = QStringLiteral("title");
  title.kind = ClipKind::Text;
  title.name = QStringLiteral("Title");
  title.start = 100;
  title.duration = 60;
  TextStyle& ts = title.text;
  ts.text = QStringLiteral("Hello\nworld");
  ts.fontFamily = QStringLiteral("DejaVu Sans");
  ts.fontSize = 72;
  ts.weight = 500;
  ts.italic = true;
  ts.color = QStringLiteral("#ff0000");
  ts.alignment = TextAlignment::Right;
  ts.letterSpacing = 2;
  ts.lineHeight = 1.5;
  ts.outlineWidth = 3;
  ts.outlineColor = QStringLiteral("#00ff00");
  ts.gradient = true;
  ts.gradientColor = QStringLiteral("#FF8A00");
  ts.depth = 5;
  ts.depthColor = QStringLiteral("#101010");
  ts.shadow = true;
  ts.shadowColor = QStringLiteral("#202020");
  ts.shadowOffsetX = -3;
  ts.shadowOffsetY = 6;
  ts.shadowBlur = 12;
  ts.shadowOpacity = 0.4;
  ts.background = true;
  ts.backgroundColor = QStringLiteral("#303030");
  ts.backgroundOpacity = 0.3;
  ts.backgroundPadding = 24;
  ts.letterAnim = QStringLiteral("typewriter");
  ts.letterAnimDuration = 2.5;
  ts.letterAnimOut = true;
  v1.clips.push_back(title);

  Clip element;
  element.id = QStringLiteral("element");
  element.kind = ClipKind::Element;
  element.name = QStringLiteral("Sticker");
  element.start = 160;
  element.duration = 40;
  // The colour mixes upper and lower case, so a change of case while saving or loading shows up as
  // a difference.
  element.element = ClipElement{QStringLiteral("arrow"), QStringLiteral("#A0b0C0"), QStringLiteral("Look"),
                                QStringLiteral("replay"), true};
  v1.clips.push_back(element);

  Clip adjustment;
  adjustment.id = QStringLiteral("adjust");
  adjustment.kind = ClipKind::Adjustment;
  adjustment.name = QStringLiteral("Grade");
  adjustment.start = 200;
  adjustment.duration = 50;
  v1.clips.push_back(adjustment);

  Clip compound;
  compound.id = QStringLiteral("compound");
  compound.kind = ClipKind::Compound;
  compound.name = QStringLiteral("Group");
  compound.compound = QStringLiteral("nested-1");
  compound.start = 250;
  compound.duration = 70;
  compound.angle = 3;
  v1.clips.push_back(compound);
  // The id equals compound.compound above; the clip finds its content among s.compounds through
  // it.
  s.compounds.push_back(nestedSequence(QStringLiteral("nested-1"), QStringLiteral("m1"), true));

  Transition cross;
  cross.id = QStringLiteral("t1");
  cross.type = QStringLiteral("wipe");
  // Clip a ends at 100 and title starts there, so the transition sits on a touching cut. Both ids
  // must name clips of this track.
  cross.from = QStringLiteral("a");
  cross.to = QStringLiteral("title");
  cross.duration = 10;
  cross.params = {{QStringLiteral("align"), 1.0}, {QStringLiteral("softness"), 0.2}};
  cross.color = QStringLiteral("#ffffff");
  v1.transitions.push_back(cross);
  // This copies the track, so a later change to v1 would not reach the project.
  s.videoTracks.push_back(v1);

  Track v2(TrackKind::Video, 1);
  v2.id = QStringLiteral("v2");
  s.videoTracks.push_back(v2);

  Track a1(TrackKind::Audio, 0);
  a1.id = QStringLiteral("a1");
  Clip music = mediaClip(QStringLiteral("music"), QStringLiteral("m2"), 5, 300);
  // The same link id as clip a on the video track, which makes a link across tracks of different
  // kinds.
  music.linkId = QStringLiteral("link-1");
  a1.clips.push_back(music);
  s.audioTracks.push_back(a1);

  s.markers.push_back(Marker{QStringLiteral("mk1"), 42, QStringLiteral("Cut here"), QStringLiteral("a note"),
                             QStringLiteral("#123456")});
  // Covers a negative position together with an empty name and an empty note.
  s.markers.push_back(Marker{QStringLiteral("mk2"), -7, QString(), QString(), QStringLiteral("#e0a33a")});

  SubtitleTrack subs;
  subs.id = QStringLiteral("subs");
  subs.name = QStringLiteral("English");
  subs.language = QStringLiteral("en");
  subs.hidden = true;
  subs.locked = true;
  subs.style.fontFamily = QStringLiteral("DejaVu Sans");
  subs.style.fontSize = 40;
  subs.style.color = QStringLiteral("#eeeeee");
  subs.style.outlineWidth = 2;
  subs.style.outlineColor = QStringLiteral("#111111");
  subs.style.background = true;
  subs.style.backgroundColor = QStringLiteral("#222222");
  subs.style.backgroundOpacity = 0.7;
  subs.style.position = CaptionPosition::Top;
  subs.style.marginV = 0.1;
  subs.style.bold = true;
  subs.style.italic = true;
  subs.style.animation = QStringLiteral("pop");
  subs.style.highlightColor = QStringLiteral("#00ffff");
  subs.style.keyColor = QStringLiteral("#ff00ff");
  subs.style.uppercase = true;
  subs.style.shadow = 0.25;
  subs.style.glow = true;
  SubtitleItem first;
  first.id = QStringLiteral("s1");
  first.start = 0;
  first.end = 30;
  first.text = QStringLiteral("Hello world");
  first.words = {0, 12};
  first.unsure = {1};
  first.key = {QStringLiteral("world")};
  first.madeBy = QStringLiteral("speech_recognition");
  SubtitleItem second;
  second.id = QStringLiteral("s2");
  second.start = 40;
  second.end = 70;
  second.text = QStringLiteral("Own look");
  second.hasOwnStyle = true;
  second.style.fontSize = 30;
  subs.items = {first, second};
  s.subtitleTracks.push_back(subs);

  ExportSettings& e = p.exportSettings;
  e.outputPath = QStringLiteral("/tmp/out.mp4");
  e.container = QStringLiteral("mkv");
  e.videoCodec = QStringLiteral("hevc");
  e.audioCodec = QStringLiteral("opus");
  // Upright, unlike the 1280 by 720 sequence, so mixing up the two sizes or swapping width and
  // height is noticed.
  e.width = 1080;
  e.height = 1920;
  e.frameRate = FrameRate{24000, 1001};
  e.bitrateMode = QStringLiteral("custom");
  e.customBitrateKbps = 8000;
  e.targetSizeMB = 50;
  e.audioBitrateKbps = 256;
  e.useInOutRange = true;
  e.preferHardware = false;
  e.burnSubtitles = false;
  e.transparent = true;
  e.hdr = true;
  e.hdrPq = true;
  e.subtitleSidecar = QStringLiteral("vtt");
  e.normalizeLoudness = true;
  e.loudnessTarget = -16;
  return p;
}

// Version 2 is the format version that the save test expects back. Without the "format" entry the
// loader refuses the file as not being a project.
QJsonObject projectObject(const QJsonObject& sequence, const QJsonArray& media) {
  QJsonObject o;
  o.insert(QStringLiteral("format"), QStringLiteral("KadrelinoProject"));
  o.insert(QStringLiteral("version"), 2);
  o.insert(QStringLiteral("sequence"), sequence);
  o.insert(QStringLiteral("media"), media);
  return o;
}

// Text that fails to parse, or that holds an array, gives an empty object and no error, so a
// typing mistake in a snippet looks like "{}".
QJsonObject jsonObject(const char* text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}
QJsonArray jsonArray(const char* text) {
  return QJsonDocument::fromJson(QByteArray(text)).array();
}

// The result of mkpath is not checked because a missing folder makes the open fail. Existing
// content is replaced, and a count of written bytes below the size gives false.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array, so a caller cannot tell them apart
// from the result.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Eight characters of a new UUID follow the name, so repeated runs or tests that use the same name
// do not share files.
QString freshDir(const QString& name) {
  const QString dir = scratchDir() + QLatin1Char('/') + name + QLatin1Char('-') +
                      QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  QDir().mkpath(dir);
  return dir;
}

// Returns 0 when the process cannot be started. Waiting for the end also collects the child, so it
// does not linger as a zombie that still holds its id.
qint64 endedProcessId() {
  QProcess process;
  process.start(QStringLiteral("sleep"), {QStringLiteral("0.05")});
  if (!process.waitForStarted()) return 0;
  // The id has to be read while the process runs, since QProcess reports 0 afterwards; the short
  // sleep leaves time for that.
  const qint64 pid = process.processId();
  process.waitForFinished();
  return pid;
}

// Relies on the equality operators of the model types, so a field those operators skip is not
// checked here either.
bool sameProject(const Project& a, const Project& b) {
  return a.name == b.name && a.media == b.media && a.sequence == b.sequence &&
         a.exportSettings == b.exportSettings;
}

}  // namespace kd::test
