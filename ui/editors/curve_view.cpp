// The keyframe curve view: its curves, mapping, visible ranges, selection and key edits.

#include "ui/editors/curve_view.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/keyframes.h"
#include "model/ops/keyframe_edits.h"
#include "render/effect_catalogue.h"

namespace kd {

namespace {

// Margins around the plot in pixels. Both directions of the mapping use them, so frameToX and
// xToFrame, like valueToY and yToValue, stay inverse to each other.
constexpr double kLeft = 60, kRight = 16, kTop = 14, kBottom = 26;

// Decides whether width and height can be shown as one curve. The comparison is exact and includes
// the handles even where the easing is not Bezier, so one differing number keeps the curves apart.
bool sameKeys(const KeyframeTrack& a, const KeyframeTrack& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Keyframe& x = a.keys[i];
    const Keyframe& y = b.keys[i];
    // Compared as doubles so that a NaN never counts as equal.
    if (x.frame != y.frame || !(x.value == y.value) || x.easing != y.easing || !(x.handles.x1 == y.handles.x1) ||
        !(x.handles.y1 == y.handles.y1) || !(x.handles.x2 == y.handles.x2) || !(x.handles.y2 == y.handles.y2))
      return false;
  }
  return true;
}

// A row of the table of known parameters. id points to the parameter constant, which must outlive
// the static table; scale turns a model value into the displayed one.
struct FixedParam {
  const QString* id;
  const char* name;
  double scale;
  const char* unit;
};

}  // namespace

// Lists the known parameters in table order and then the remaining tracks in map order. Callers
// use positions in this list as chooser indices, so equal clips have to give equal orders.
std::vector<KeyframeCurve> keyframeCurves(const Clip& clip) {
  const KeyframeMap& map = clip.keyframes;
  // Identical width and height tracks become one Scale curve that carries both ids, so an edit of
  // it reaches both tracks. Once they differ in a key, they appear as Width and Height.
  const bool jointScale = hasKeyframes(map, param::ScaleX) && hasKeyframes(map, param::ScaleY) &&
                          sameKeys(map.at(param::ScaleX), map.at(param::ScaleY));
  static const FixedParam fixed[] = {
      {&param::PositionX, "Position X", 1, "px"}, {&param::PositionY, "Position Y", 1, "px"},
      {&param::ScaleX, "Width", 100, "%"},        {&param::ScaleY, "Height", 100, "%"},
      {&param::Rotation, "Rotation", 1, "\u00b0"}, {&param::Opacity, "Opacity", 100, "%"},
      {&param::AudioVolume, "Volume", 100, "%"},  {&param::AudioPan, "Pan", 100, ""},
      {&param::TextReveal, "Text reveal", 100, "%"}, {&param::TextFontSize, "Text size", 1, "px"},
  };
  std::vector<KeyframeCurve> curves;
  std::set<QString> covered;
  for (const FixedParam& p : fixed) {
    // Marked before the checks below, so that a height track merged into Scale does not come back
    // as an unnamed curve in the second loop.
    covered.insert(*p.id);
    if (!hasKeyframes(map, *p.id)) continue;
    if (jointScale && *p.id == param::ScaleY) continue;
    KeyframeCurve curve;
    curve.name = QString::fromUtf8(p.name);
    curve.params = {*p.id};
    curve.displayScale = p.scale;
    curve.unit = QString::fromUtf8(p.unit);
    if (jointScale && *p.id == param::ScaleX) {
      curve.name = QStringLiteral("Scale");
      curve.params.append(param::ScaleY);
    }
    curves.push_back(curve);
  }
  for (const auto& [id, track] : map) {
    if (track.empty() || covered.count(id)) continue;
    KeyframeCurve curve;
    curve.name = id;
    curve.params = {id};
    const QStringList parts = id.split(QLatin1Char('.'));
    // An effect parameter's id has three parts: fx, the effect's id in this clip, and the
    // setting's id. If the effect or its catalogue entry is not found, the raw id stays as the
    // name; if just the setting is unknown, the effect's name stands alone.
    if (parts.size() == 3 && parts[0] == QLatin1String("fx")) {
      const auto instance = std::find_if(clip.effects.begin(), clip.effects.end(),
                                         [&](const EffectInstance& e) { return e.id == parts[1]; });
      const EffectDefinition* entry =
          instance == clip.effects.end() ? nullptr : findEffect(effectCatalogue(), instance->type);
      if (entry) {
        curve.name = entry->name;
        for (const EffectParameter& setting : entry->parameters) {
          if (setting.id != parts[2]) continue;
          curve.name = entry->name + QStringLiteral(": ") + setting.label;
          curve.displayScale = setting.displayScale;
          curve.unit = setting.unit;
          break;
        }
      }
    } else if (parts.size() == 3 && parts[0] == QLatin1String("mask")) {
      // Stays as the name when the clip has no mask with the id in the second part.
      QString maskName = QStringLiteral("Mask");
      for (const Mask& mask : clip.masks)
        if (mask.id == parts[1]) maskName = mask.name;
      curve.name = maskName + QStringLiteral(": ") + parts[2];
    }
    curves.push_back(curve);
  }
  static const QColor palette[] = {QColor(0xe3a23b), QColor(0x5fb8e8), QColor(0x8cd47e), QColor(0xe86a8f),
                                   QColor(0xb48cf2), QColor(0x4fd1c5), QColor(0xf28c5a)};
  // Colours go by position, so the eighth curve repeats the first colour. The divisor must equal
  // the length of the palette.
  for (std::size_t i = 0; i < curves.size(); ++i) curves[i].color = palette[i % 7];
  return curves;
}

CurveView::CurveView(ProjectDocument* document, QWidget* parent) : QWidget(parent), document_(document) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(420, 220);
}

// Leaves the old curves in place, so a caller has to follow with setCurves. The same id again
// keeps zoom and selection.
void CurveView::setClip(const QString& clipId) {
  if (clipId == clipId_) {
    update();
    return;
  }
  clipId_ = clipId;
  // Equal start and end stand for the whole clip.
  viewStart_ = viewEnd_ = 0;
  manualOn_ = false;
  setSelection({}, 0, false);
  Q_EMIT viewChanged();
  update();
}

void CurveView::setCurves(std::vector<KeyframeCurve> curves, int currentIndex) {
  // Copied before the list is replaced, because currentCurve points into it. Equal parameter ids
  // before and after mean that the same curve was merely reloaded.
  const QStringList before = currentCurve() ? currentCurve()->params : QStringList();
  curves_ = std::move(curves);
  currentIndex_ = curves_.empty() ? -1 : std::clamp(currentIndex, 0, static_cast<int>(curves_.size()) - 1);
  const QStringList after = currentCurve() ? currentCurve()->params : QStringList();
  if (before == after) {
    // Keys that vanished, for example through undo, leave the selection. If 5 and 10 were selected
    // with 10 active and key 10 is gone, 5 stays and becomes active.
    std::set<qint64> kept;
    if (const KeyframeTrack* track = currentTrack())
      for (qint64 f : selection_)
        if (track->find(f)) kept.insert(f);
    setSelection(kept, activeKey_, hasActive_);
  } else {
    // A zoomed value range fits the old parameter's units and makes no sense for another one. The
    // time zoom is kept, since both curves belong to the same clip.
    if (manualOn_) {
      manualOn_ = false;
      Q_EMIT viewChanged();
    }
    setSelection({}, 0, false);
  }
  update();
}

void CurveView::setPlayhead(qint64 timelineFrame) {
  if (timelineFrame == playhead_) return;
  playhead_ = timelineFrame;
  update();
}

// The pointer is valid until the next setCurves.
const KeyframeCurve* CurveView::currentCurve() const {
  return currentIndex_ >= 0 && currentIndex_ < static_cast<int>(curves_.size()) ? &curves_[currentIndex_]
                                                                                : nullptr;
}

const Clip* CurveView::clip() const {
  if (clipId_.isEmpty()) return nullptr;
  const Track* track = nullptr;
  // Looked up on each call instead of being stored, so the view does not hold on to a clip that an
  // edit has replaced or removed.
  return document_->sequence().findClipAndTrack(clipId_, &track);
}

const KeyframeTrack* CurveView::currentTrack() const {
  const Clip* c = clip();
  const KeyframeCurve* curve = currentCurve();
  if (!c || !curve) return nullptr;
  return keyframeTrack(*c, curve->params);
}

bool CurveView::isZoomed() const { return viewEnd_ > viewStart_ || manualOn_; }

// --- Mapping ---

QRectF CurveView::plotRect() const {
  return QRectF(kLeft, kTop, width() - kLeft - kRight, height() - kTop - kBottom);
}

// Holds both ranges for a run of mapping calls, as valueToY would otherwise sample the whole curve
// for each point. The old cache is dropped first, or the range functions would just return it. The
// scope has to end before the clip, the curve or the time range changes.
void CurveView::beginMappingScope() const {
  endMappingScope();
  frameRangeCache_ = visibleFrameRange();
  autoRangeCache_ = autoValueRange();
}

void CurveView::endMappingScope() const {
  autoRangeCache_.reset();
  frameRangeCache_.reset();
}

// Returns the first frame and the span, not the last frame. A clip of 101 frames gives 0 and 100.
// The span is at least 1, because frameToX divides by it.
std::pair<double, double> CurveView::visibleFrameRange() const {
  if (frameRangeCache_) return *frameRangeCache_;
  if (viewEnd_ > viewStart_) return {viewStart_, viewEnd_ - viewStart_};
  const Clip* c = clip();
  if (!c) return {0.0, 1.0};
  return {0.0, std::max<double>(static_cast<double>(c->duration - 1), 1.0)};
}

double CurveView::frameToX(double frame) const {
  const auto [f0, span] = visibleFrameRange();
  // With a widget 676 pixels wide the plot has 600, so frame 50 of a span of 100 lies at 60 + 300
  // = 360.
  return kLeft + (width() - kLeft - kRight) * (frame - f0) / span;
}

double CurveView::xToFrame(double x) const {
  const auto [f0, span] = visibleFrameRange();
  const double pw = width() - kLeft - kRight;
  // A plot no wider than one pixel is treated as one pixel wide, which avoids a division by zero
  // or a negative width.
  return pw > 1 ? f0 + span * (x - kLeft) / pw : f0 + span * (x - kLeft);
}

std::pair<double, double> CurveView::visibleValueRange() const {
  // A frozen range wins over a zoomed one, and that over the automatic one.
  if (frozenOn_) return {frozenMin_, frozenMax_};
  if (manualOn_) return {manualMin_, manualMax_};
  return autoValueRange();
}

double CurveView::valueToY(double value) const {
  const auto [vmin, vmax] = visibleValueRange();
  const double ph = height() - kTop - kBottom;
  // Screen y grows downwards, so the smallest value lies at the bottom. With a plot height of 200
  // and a range of 0 to 1, the value 0.25 lies at 14 + 200 - 50 = 164.
  return kTop + ph - (value - vmin) / std::max(vmax - vmin, 1e-9) * ph;
}

double CurveView::yToValue(double y) const {
  const auto [vmin, vmax] = visibleValueRange();
  const double ph = height() - kTop - kBottom;
  const double t = kTop + ph - y;
  return ph > 1 ? vmin + (vmax - vmin) * t / ph : vmin + (vmax - vmin) * t;
}

// Samples the curve between the keys as well, since easing can carry it beyond the values of its
// keys, and then adds a margin.
std::pair<double, double> CurveView::autoValueRange() const {
  if (autoRangeCache_) return *autoRangeCache_;
  const Clip* c = clip();
  const KeyframeTrack* track = currentTrack();
  if (!c || !track) return {0.0, 1.0};
  double lo = track->front().value, hi = lo;
  const double d = static_cast<double>(c->duration - 1);
  auto include = [&](double v) {
    // One infinite value would stretch the range without limit and flatten the curve, so such
    // values are left out.
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  if (d > 1) {
    // Steps of one frame, or about 900 steps for longer clips: 1801 frames give a step of 2 and
    // 901 samples.
    const double e = std::max(d / 900.0, 1.0);
    for (int i = 0;; ++i) {
      const double f = i * e;
      if (f > d || i > 1000) break;
      include(track->valueAt(f));
    }
  } else {
    include(track->valueAt(0));
    include(track->valueAt(1));
  }
  // Wide steps can jump over a key, so the keys are added on their own.
  for (const Keyframe& key : *track) include(key.value);
  if (hi - lo >= 1e-9) {
    // Values from 0 to 100 are shown as -12 to 112.
    const double p = 0.12 * (hi - lo);
    return {lo - p, hi + p};
  }
  // A flat curve has no height to take a margin from. The margin is a tenth of the value but at
  // least one display unit: a constant opacity of 0.5 gives 0.45 to 0.55, a constant 0 gives -0.01
  // to 0.01. The current curve exists here because its track was found.
  const double scale = currentCurve()->displayScale;
  const double q = scale > 1 ? 1.0 / scale : 1.0;
  const double p = std::max(std::abs(hi) * 0.1, q);
  return {lo - p, hi + p};
}

// Returns the largest span first. A clip of 101 frames can show between 100 and 4; one of five
// frames or fewer gives the same number twice and cannot be zoomed.
std::pair<double, double> CurveView::spanLimits() const {
  const Clip* c = clip();
  const double d = c ? static_cast<double>(c->duration - 1) : 0.0;
  const double largest = d > 1 ? d : 1.0;
  const double smallest = d > 1 ? std::min(largest, 4.0) : 1.0;
  return {largest, smallest};
}

void CurveView::setViewRange(double start, double end) {
  const auto [largest, smallest] = spanLimits();
  double span = end - start;
  span = span < smallest ? smallest : std::min(largest, span);
  // Shifts the range back into the clip without narrowing it: with 100 as the largest span, 80 to
  // 120 becomes 60 to 100.
  const double from = start < 0 ? 0.0 : std::min(largest - span, start);
  // The full span is stored as no zoom, so isZoomed turns false and the view follows later changes
  // of the clip's length.
  if (span >= largest - 1e-6) {
    viewStart_ = viewEnd_ = 0;
  } else {
    viewStart_ = from;
    viewEnd_ = from + span;
  }
  Q_EMIT viewChanged();
  update();
}

void CurveView::zoomTime(bool anchored, double factor, double anchorFrame) {
  const auto [f0, span] = visibleFrameRange();
  const double anchor = std::clamp(anchored ? anchorFrame : f0 + span / 2, f0, f0 + span);
  const auto [largest, smallest] = spanLimits();
  const double newSpan = std::clamp(factor * span, smallest, largest);
  // Keeps the anchor at the same place on the screen. With 0 to 100 visible, factor 0.6 and anchor
  // 25, the new range is 10 to 70, and frame 25 is still a quarter of the way in.
  const double newStart = anchor - (anchor - f0) * newSpan / span;
  setViewRange(newStart, newStart + newSpan);
}

void CurveView::zoomValue(double factor, double anchorValue) {
  const auto [c, d] = visibleValueRange();
  const auto [autoMin, autoMax] = autoValueRange();
  const double a = autoMax - autoMin;
  // The zoom is limited to between a fiftieth and fifty times the automatic range, which is wider
  // than zero thanks to its margin.
  const double span = std::clamp(factor * (d - c), a / 50, a * 50);
  manualMin_ = anchorValue - (anchorValue - c) * span / std::max(d - c, 1e-9);
  manualMax_ = manualMin_ + span;
  manualOn_ = true;
  Q_EMIT viewChanged();
  update();
}

void CurveView::fitView() {
  viewStart_ = viewEnd_ = 0;
  manualOn_ = false;
  Q_EMIT viewChanged();
  update();
}

std::optional<QPointF> CurveView::keyPoint(qint64 frame) const {
  const KeyframeTrack* track = currentTrack();
  const Keyframe* key = track ? track->find(frame) : nullptr;
  if (!key) return std::nullopt;
  return QPointF(frameToX(static_cast<double>(frame)), valueToY(key->value));
}

// Segment i runs from key i to key i + 1, so the last key has none. A flat segment has no handles
// either, since their heights would all fall on the same value. For an easing other than Bezier
// the default handles of that easing are used.
std::optional<CubicBezier> CurveView::segmentHandles(int segment) const {
  const KeyframeTrack* track = currentTrack();
  if (!track || segment < 0 || segment + 1 >= static_cast<int>(track->size())) return std::nullopt;
  const Keyframe& a = track->keys[segment];
  const Keyframe& b = track->keys[segment + 1];
  if (std::abs(b.value - a.value) < 1e-9) return std::nullopt;
  return a.easing == Easing::Bezier ? a.handles : defaultBezierHandles(a.easing);
}

std::optional<QPointF> CurveView::handlePoint(int segment, bool first) const {
  const std::optional<CubicBezier> h = segmentHandles(segment);
  if (!h) return std::nullopt;
  const KeyframeTrack* track = currentTrack();
  const Keyframe& a = track->keys[segment];
  const Keyframe& b = track->keys[segment + 1];
  const double x = first ? h->x1 : h->x2;
  const double y = first ? h->y1 : h->y2;
  // Handles are fractions of the segment. Between key 10 with value 0 and key 30 with value 100, a
  // handle at 0.25 and 0.5 lies at frame 15 and value 50.
  return QPointF(frameToX(a.frame + (b.frame - a.frame) * x), valueToY(a.value + (b.value - a.value) * y));
}

int CurveView::activeKeyIndex() const {
  const KeyframeTrack* track = currentTrack();
  if (!track || !hasActive_) return -1;
  for (std::size_t i = 0; i < track->size(); ++i)
    if (track->keys[i].frame == activeKey_) return static_cast<int>(i);
  return -1;
}

// --- Selection ---

void CurveView::setSelection(std::set<qint64> keys, qint64 active, bool hasActive) {
  // Keeps the rule that the active key belongs to the selection and that an empty selection has
  // none. If the requested key is not selected, the earliest selected one becomes active.
  bool newHas = false;
  qint64 newActive = 0;
  if (hasActive && keys.count(active)) {
    newHas = true;
    newActive = active;
  } else if (!keys.empty()) {
    newHas = true;
    newActive = *keys.begin();
  }
  // An unchanged selection is repainted but not signalled, so listeners have to refresh by
  // themselves when just the key data changed.
  if (keys == selection_ && newHas == hasActive_ && (!newHas || newActive == activeKey_)) {
    update();
    return;
  }
  // The whole state is set before the signal, because the slots read it back at once.
  selection_ = std::move(keys);
  hasActive_ = newHas;
  activeKey_ = newActive;
  Q_EMIT selectionChanged();
  update();
}

void CurveView::selectKey(qint64 frame, bool select) {
  const KeyframeTrack* track = currentTrack();
  if (select && track && track->find(frame))
    setSelection({frame}, frame, true);
  else
    setSelection({}, 0, false);
}

void CurveView::selectAllKeys() {
  std::set<qint64> all;
  if (const KeyframeTrack* track = currentTrack())
    for (const Keyframe& key : *track) all.insert(key.frame);
  setSelection(all, activeKey_, hasActive_);
}

void CurveView::selectKeys(const std::vector<qint64>& frames) {
  std::set<qint64> chosen;
  if (const KeyframeTrack* track = currentTrack())
    for (qint64 f : frames)
      if (track->find(f)) chosen.insert(f);
  setSelection(chosen, activeKey_, hasActive_);
}

// --- Edits ---

bool CurveView::runEdit(const QString& label, const std::function<bool(Clip&)>& change, const QString& mergeKey) {
  // Holds the reason for the latest refusal alone, so it is emptied at the start of each edit.
  lastRefusal_.clear();
  const Track* owner = nullptr;
  if (document_->sequence().findClipAndTrack(clipId_, &owner) && owner && owner->locked) {
    // Keys of a clip on a locked track stay as they are.
    lastRefusal_ = kd::tr("Track %1 is locked.").arg(owner->name);
    return false;
  }
  return document_->edit(
      label,
      [&](Sequence& sequence) {
        // The change has to go into the sequence passed to the edit, so the clip is looked up
        // there and not through clip().
        Clip* c = sequence.findClip(clipId_);
        return c && change(*c);
      },
      mergeKey);
}

bool CurveView::moveSelectedKeys(qint64 frameOffset, const QString& mergeKey, double valueOffset) {
  const KeyframeCurve* curve = currentCurve();
  if (!curve || selection_.empty()) return false;
  const QString label = selection_.size() > 1 ? kd::tr("Move Keyframes") : kd::tr("Move Keyframe");
  // Copied, since the selection is rewritten inside the edit and the curve list can be replaced by
  // it.
  const std::vector<qint64> times(selection_.begin(), selection_.end());
  const qint64 active = activeKey_;
  const bool hadActive = hasActive_;
  const QStringList params = curve->params;
  qint64 applied = 0;
  bool moved = false;
  const bool pushed = runEdit(
      label,
      [&](Clip& c) {
        // The move is tried on a copy, so a refused one leaves the clip untouched.
        Clip copy = c;
        const std::optional<qint64> offset = moveKeyframes(copy, params, times, frameOffset, valueOffset);
        if (!offset || (*offset == 0 && valueOffset == 0)) return false;
        c = std::move(copy);
        // The offset that moveKeyframes returns counts, and not the requested one, as the two can
        // differ.
        applied = *offset;
        moved = true;
        std::set<qint64> shifted;
        for (qint64 f : times) shifted.insert(f + applied);
        // Set inside the edit, before listeners hear of the new sequence. Their refresh leads to
        // setCurves, which drops selected frames without a key. After a move by 3, keys 5 and 10
        // stand at 8 and 13, and the old frames would be lost.
        selection_ = std::move(shifted);
        if (hadActive) activeKey_ = active + applied;
        return true;
      },
      mergeKey);
  // The selection was written directly, past setSelection, so the signal is sent here. A change of
  // value alone leaves the frames as they were and needs none.
  if (pushed && moved && applied != 0) Q_EMIT selectionChanged();
  update();
  return pushed;
}

void CurveView::deleteSelectedKeys() {
  const KeyframeCurve* curve = currentCurve();
  if (!curve || selection_.empty()) return;
  const std::vector<qint64> times(selection_.begin(), selection_.end());
  const QStringList params = curve->params;
  const QString label = times.size() > 1 ? kd::tr("Delete Keyframes") : kd::tr("Delete Keyframe");
  // The selection is cleared after a successful removal; on a locked track it stays.
  if (runEdit(label, [&](Clip& c) { return removeKeyframes(c, params, times) > 0; }, QString()))
    selectKey(0, false);
}

}  // namespace kd

#include "moc_curve_view.cpp"
