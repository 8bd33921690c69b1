/*
 * Turns one template into clips on a sequence. The lowest run of unlocked video tracks that is
 * free for the template's whole span is found first, and missing tracks are added, so a layer's
 * row maps straight to base + row. Layers are then handled in list order: a sound cue goes to a
 * free audio track, and any other kind becomes a clip that is looked up by id, placed, animated,
 * adjusted and, for a placeholder, filled. The group suffix and the next-media index are carried
 * from layer to layer.
 */
#include "ui/library/templates/template_build.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/clip.h"
#include "model/new_clips.h"
#include "model/new_id.h"
#include "model/ops/animation_preset_keys.h"
#include "model/ops/place_media.h"
#include "model/ops/template_placeholders.h"
#include "model/sequence.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_catalogue.h"

namespace kd {

namespace {

// Presets that last the whole clip; the others take half a second.
bool coversWholeClip(int preset) {
  return preset == 8 || preset == 9 || preset == 10;
}

// Rounds to the nearest frame: at 30000/1001 fps, 0.5 s is 14.985 and gives 15.
struct Frames {
  double fps;
  qint64 operator()(double seconds) const { return qint64(std::lround(fps * seconds)); }
};

// Both ranges are half-open, so clips that only touch do not overlap: a clip over [0, 30) leaves a
// range starting at 30 free.
bool overlaps(const Clip& clip, qint64 from, qint64 to) {
  return clip.start < to && from < clip.start + clip.duration;
}

// The lowest video track index from which `rows` tracks are free over [from, to).
int baseTrack(const Sequence& sequence, int rows, qint64 from, qint64 to) {
  const int count = int(sequence.videoTracks.size());
  // The loop needs no upper bound: once base reaches count, the inner loop breaks at once with
  // free still true. With two tracks, track 0 busy, track 1 empty and rows 3, it returns 1, and
  // the caller must add tracks until index 3 exists.
  for (int base = 0;; ++base) {
    bool free = true;
    for (int index = base; index < base + rows && free; ++index) {
      if (index >= count) break;
      const Track& track = sequence.videoTracks[size_t(index)];
      free = !track.locked && std::none_of(track.clips.begin(), track.clips.end(),
                                           [&](const Clip& clip) { return overlaps(clip, from, to); });
    }
    if (free) return base;
  }
}

int freeAudioTrack(Sequence& sequence, qint64 from, qint64 to) {
  for (size_t index = 0; index < sequence.audioTracks.size(); ++index) {
    const Track& track = sequence.audioTracks[index];
    if (!track.locked && std::none_of(track.clips.begin(), track.clips.end(),
                                      [&](const Clip& clip) { return overlaps(clip, from, to); }))
      return int(index);
  }
  // Reached when every audio track is locked or busy in the range; the new track's index is
  // returned.
  sequence.addTrack(TrackKind::Audio);
  return int(sequence.audioTracks.size()) - 1;
}

// A title layer in its style with the layer's text; the style's fades unless its letters or the layer
// move of their own.
QString addTemplateTitle(Sequence& sequence, const TemplateLayer& layer, const TitleTemplate& style, int trackIndex,
                         qint64 clipStart, qint64 clipLength, qint64 shortFade, QString* error) {
  // A copy, so the shared style keeps its own words when the layer's text replaces them here.
  TextStyle text = style.style;
  if (!layer.text.isEmpty()) text.text = kd::translate(layer.text);
  const QString clipId = ops::addTextClip(sequence, trackIndex, clipStart, clipLength, text, error);
  // A failed add gives an empty id and skips the fades. One layer animation is enough to drop both
  // style fades: a title with only preset 0 gets no fade-out from its style.
  if (Clip* clip = clipId.isEmpty() ? nullptr : sequence.findClip(clipId);
      clip && text.letterAnim.isEmpty() && layer.animations.empty()) {
    if (style.fadeIn) applyAnimationPreset(*clip, 0, shortFade, sequence.width);
    if (style.fadeOut) applyAnimationPreset(*clip, 1, shortFade, sequence.width);
  }
  return clipId;
}

// An element (or a placeholder) clip with the layer's colour and text, the element's own text else.
QString addTemplateElement(Sequence& sequence, const TemplateLayer& layer, int trackIndex, qint64 clipStart,
                           qint64 clipLength) {
  Clip clip;
  clip.id = newId();
  clip.kind = ClipKind::Element;
  clip.element.id = layer.id;
  clip.element.color = layer.color;
  const ElementDefinition* element = findElement(layer.id);
  // The default text is used only when the element is known and the layer's text is empty.
  clip.element.text = kd::translate(!layer.text.isEmpty() || !element ? layer.text : element->defaultText);
  clip.name = element ? element->name : layer.id;
  clip.start = clipStart;
  clip.duration = clipLength;
  Track& track = sequence.videoTracks[size_t(trackIndex)];
  track.clips.push_back(clip);
  // Sorting can move the new clip within the vector, so its id is returned and the caller looks it
  // up again.
  track.sortClips();
  return clip.id;
}

// An effect clip at the effect's defaults with the layer's values over them.
QString addTemplateEffect(Sequence& sequence, const TemplateLayer& layer, int trackIndex, qint64 clipStart,
                          qint64 clipLength, QString* error) {
  // An effect id the catalogue lacks starts with no defaults and is named by its id.
  const EffectDefinition* effect = findEffect(effectCatalogue(), layer.id);
  std::map<QString, double> values =
      effect ? defaultEffectValues(effectCatalogue(), layer.id) : std::map<QString, double>();
  for (const auto& [parameter, value] : layer.values) values[parameter] = value;
  return ops::addEffectClip(sequence, trackIndex, clipStart, clipLength, layer.id, effect ? effect->name : layer.id,
                            values, error);
}

// The layer's place, size and animations on its clip, then its own adjustment; grouped elements of
// one insertion share buildId.
void placeTemplateLayer(Clip& clip, const TemplateLayer& layer, Sequence& sequence, qint64 shortFade,
                        QString& buildId) {
  // Fractions become pixels of this sequence: x = -0.25 at width 1920 gives -480.
  clip.transform.positionX = sequence.width * layer.x;
  clip.transform.positionY = sequence.height * layer.y;
  clip.transform.scaleX = layer.scale;
  clip.transform.scaleY = layer.scale;
  for (int preset : layer.animations)
    applyAnimationPreset(clip, preset, coversWholeClip(preset) ? clip.duration : shortFade, sequence.width);
  if (layer.adjust) {
    layer.adjust(clip, sequence);
    if (!clip.element.group.isEmpty()) {
      // Made by the first grouped layer and reused by the later ones, so both "replay" slots of
      // one insertion get the same "replay-<id>".
      if (buildId.isEmpty()) buildId = newId();
      clip.element.group += QLatin1Char('-') + buildId;
    }
  }
}

}  // namespace

QStringList buildTemplateClips(Sequence& sequence, const TemplateInfo& info, qint64 startFrame,
                               const TemplateSoundLookup& sounds, const std::vector<MediaItem>& placeholderMedia,
                               QString* error) {
  QStringList result;
  if (info.layers.empty()) return result;
  // Dividing as doubles keeps fractional rates; integer division would turn 30000/1001 into 29.
  const Frames frames{double(sequence.frameRate.num) / double(sequence.frameRate.den)};
  const qint64 start = std::max<qint64>(0, startFrame);
  const qint64 span = std::max<qint64>(1, frames(info.length));
  const qint64 spanEnd = start + span;
  const qint64 shortFade = std::max<qint64>(1, frames(0.5));

  // Rows count from 0, so a highest row of 6 needs 7 tracks. Sound cues are left out; a template
  // of cues alone gets no video tracks.
  int rows = 0;
  for (const TemplateLayer& layer : info.layers)
    if (layer.kind != TemplateLayer::Sound) rows = std::max(rows, layer.row + 1);
  const int base = rows > 0 ? baseTrack(sequence, rows, start, spanEnd) : 0;
  while (rows > 0 && int(sequence.videoTracks.size()) < base + rows) sequence.addTrack(TrackKind::Video);

  // Grouped placeholders of one insertion are filled together, never with those of an earlier one.
  QString buildId;
  size_t nextMedia = 0;
  for (const TemplateLayer& layer : info.layers) {
    const qint64 clipStart = start + frames(layer.start);
    if (layer.kind == TemplateLayer::Sound) {
      const MediaItem* media = sounds ? sounds(layer.id) : nullptr;
      if (!media) continue;
      // The cue's length comes from its media item, not from layer.length or spanEnd, so a sound
      // may run past the template's end. The track is chosen after the earlier cues were placed,
      // which sends overlapping cues to different tracks.
      const qint64 length = media->defaultClipLength(sequence.frameRate);
      const int track = freeAudioTrack(sequence, clipStart, clipStart + length);
      result += ops::placeMedia(sequence, *media, clipStart, 0, track, error, ops::kPlaceOverwrite);
      continue;
    }
    // The end is rounded, not the length, so that no layer passes the span that was found free.
    const qint64 clipEnd = std::min(spanEnd, start + frames(layer.start + layer.length));
    const qint64 clipLength = std::max<qint64>(1, clipEnd - clipStart);
    const int trackIndex = base + layer.row;
    QString clipId;
    if (layer.kind == TemplateLayer::Title) {
      const TitleTemplate* style = findTitleStyle(layer.id);
      if (!style) continue;
      clipId = addTemplateTitle(sequence, layer, *style, trackIndex, clipStart, clipLength, shortFade, error);
    } else if (layer.kind == TemplateLayer::Element || layer.kind == TemplateLayer::Placeholder) {
      clipId = addTemplateElement(sequence, layer, trackIndex, clipStart, clipLength);
    } else if (layer.kind == TemplateLayer::Effect) {
      clipId = addTemplateEffect(sequence, layer, trackIndex, clipStart, clipLength, error);
    }
    Clip* clip = clipId.isEmpty() ? nullptr : sequence.findClip(clipId);
    if (!clip) continue;
    placeTemplateLayer(*clip, layer, sequence, shortFade, buildId);
    QString filled;
    // Filling comes last, once the slot has its place, animations and group. A failed fill still
    // uses up its media item, and the slot's own id is then returned; slots beyond the given media
    // stay empty.
    if (layer.kind == TemplateLayer::Placeholder && nextMedia < placeholderMedia.size())
      filled = fillTemplatePlaceholder(sequence, clipId, placeholderMedia[nextMedia++], error);
    result.append(filled.isEmpty() ? clipId : filled);
  }
  return result;
}

}  // namespace kd
