// The Video tab's Remove Background section and its status text. Switching removal on or off and
// picking an object are requests for the main window; the other controls edit the cut-out settings.

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>

#include "app/core/translation.h"
#include "ml/cutout/cutout_jobs.h"
#include "ml/cutout/matte_store.h"
#include "model/document/project_document.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_kit.h"
#include "ui/inspector/inspector_section.h"

namespace kd {

// Builds the Remove Background section, changes the clip's cut-out settings and words the progress
// line. While removal is off, the section holds a hint and a button for choosing an object; while
// it is on, it holds the status label first, then what to keep, then how the edge and background
// look. Switching removal and choosing an object go out as signals, after which the controls are
// read from the document again, while the other segmented choices go through editCutout. The
// status is written once during the build and can be updated later with the running jobs.
void ClipInspector::buildRemoveBackgroundSection(QWidget* page) {
  const Clip* clip = document_->sequence().findClip(clipId_);
  // With no cut-out support here, or for a clip that isn't media, the section is left out
  // altogether instead of being shown disabled.
  if (!clip || clip->kind != ClipKind::Media || !cutoutSupported()) return;
  const MediaItem* media = document_->project().findMedia(clip->mediaId);
  if (!media || media->info.type == MediaType::Audio) return;
  const QString id = clipId_;
  // A reference into the clip, used just while the rows are built. The handlers capture the id
  // instead.
  const CutoutSettings& cut = clip->cutout;
  auto* section = new Section(QStringLiteral("Remove Background"), page, cut.enabled);
  page->layout()->addWidget(section);
  cutoutSwitch_ = new ToggleSwitch(section);
  cutoutSwitch_->setObjectName(QStringLiteral("cutoutSwitch"));
  cutoutSwitch_->setAccessibleName(tr("Remove background"));
  cutoutSwitch_->setToolTip(
      tr("Keeps the people in the picture and removes what is behind them, without a green screen"));
  // The state is set before the connect, so building the page does not send a request to switch
  // removal on or off.
  cutoutSwitch_->setChecked(cut.enabled);
  section->addHeaderWidget(cutoutSwitch_);
  connect(cutoutSwitch_, &QAbstractButton::toggled, this, [this, id](bool on) {
    Q_EMIT removeBackgroundRequested(id, on);
    // The main window may decline (a cancelled model download): the switch shows the model again.
    refreshVideoControls();
  });
  QWidget* body = section->body();
  // With removal off, the method ends here and makes no status label or look controls.
  if (!cut.enabled) {
    addCutoutOffRows(body, id);
    return;
  }
  cutoutStatus_ = new QLabel(body);
  cutoutStatus_->setObjectName(QStringLiteral("cutoutStatus"));
  cutoutStatus_->setTextFormat(Qt::PlainText);
  cutoutStatus_->setProperty("role", QStringLiteral("muted"));
  cutoutStatus_->setWordWrap(true);
  body->layout()->addWidget(cutoutStatus_);
  // No jobs are at hand during the build, so the first text can say that the frames are ready or
  // how many are done. A missing model or running work shows up once this is called with the jobs.
  updateCutoutStatus(nullptr);
  addCutoutSubjectRows(body, id, cut);
  addCutoutLookRows(body, id, cut);
}

// Runs one change on the clip's cut-out settings as an edit. It compares the settings before and
// after, so a click on the choice that is already set reports no change. A clip that is gone
// counts as no change too.
void ClipInspector::editCutout(const QString& label, const QString& id,
                               const std::function<void(CutoutSettings&)>& change) {
  (void)document_->edit(label, [&](Sequence& sequence) {
    Clip* c = sequence.findClip(id);
    if (!c) return false;
    const CutoutSettings before = c->cutout;
    change(c->cutout);
    return !(c->cutout == before);
  });
}

void ClipInspector::addCutoutOffRows(QWidget* body, const QString& id) {
  body->layout()->addWidget(ik::makeMutedLabel(tr("Keeps the people in this clip and removes what is behind them, "
                                                  "no green screen needed. Put the new background on the track below."),
                                               body));
  auto* choose = new QPushButton(tr("Cut Out an Object..."), body);
  choose->setObjectName(QStringLiteral("cutoutChooseObject"));
  choose->setToolTip(tr("Click an object instead: it is kept and followed through the clip"));
  body->layout()->addWidget(choose);
  connect(choose, &QPushButton::clicked, this, [this, id] { Q_EMIT chooseObjectRequested(id); });
}

void ClipInspector::addCutoutSubjectRows(QWidget* body, const QString& id, const CutoutSettings& cut) {
  QWidget* row = nullptr;
  cutoutSubjectGroup_ = ik::makeSegmentedControl(
      {tr("People"), tr("An object")},
      {tr("Finds the people in every frame"), tr("Click it once; it is followed through the clip")},
      static_cast<int>(cut.subject), body, &row);
  row->setObjectName(QStringLiteral("cutoutSubject"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Keep"), {row}, body));
  connect(cutoutSubjectGroup_, &QButtonGroup::idClicked, this, [this, id](int n) {
    // Choosing An object does not change the settings here, as an object has to be picked first.
    // The refresh afterwards sets the control from the document, so it doesn't stay on An object
    // if nothing was picked.
    if (n == 1) {
      Q_EMIT chooseObjectRequested(id);
      refreshVideoControls();
      return;
    }
    editCutout(tr("Keep the People"), id, [](CutoutSettings& s) {
      // A click on People when it is already set leaves the settings as they are, points included,
      // and editCutout then sees no difference.
      if (s.subject == CutoutSubject::People) return;
      s.subject = CutoutSubject::People;
      // The points belong to the object that was picked, so they go when the people are kept
      // instead. Going back to an object means picking it again.
      s.points.clear();
    });
  });
  if (cut.subject == CutoutSubject::Object) {
    auto* again = new QPushButton(tr("Choose the Object Again..."), body);
    // Uses the same object name as the button shown while removal is off. The two are not built
    // together, because the off state returns before these rows are added.
    again->setObjectName(QStringLiteral("cutoutChooseObject"));
    body->layout()->addWidget(again);
    connect(again, &QPushButton::clicked, this, [this, id] { Q_EMIT chooseObjectRequested(id); });
  }
}

void ClipInspector::addCutoutLookRows(QWidget* body, const QString& id, const CutoutSettings& cut) {
  QWidget* row = nullptr;
  cutoutBackgroundGroup_ = ik::makeSegmentedControl(
      {tr("Removed"), tr("Blurred")},
      {tr("Transparent: the tracks below show through"), tr("Stays, but out of focus behind the person")},
      static_cast<int>(cut.background), body, &row);
  row->setObjectName(QStringLiteral("cutoutBackground"));
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Background"), {row}, body));
  connect(cutoutBackgroundGroup_, &QButtonGroup::idClicked, this, [this, id](int n) {
    editCutout(tr("Change Background"), id,
               [n](CutoutSettings& s) { s.background = static_cast<CutoutBackground>(n); });
  });
  // Makes a row for one number in the settings, chosen by a pointer to the field. The getter and
  // setter copy that pointer, since the row lives on after this method returns. Values are in
  // pixels and shown unscaled.
  auto cutRow = [&](const QString& label, double CutoutSettings::*field, double minimum, double maximum, double step,
                    const QString& tip) {
    ParamRow::Spec spec = makeParamSpec(
        id, label, QString(), QStringLiteral("px"), [field](const Clip& c) { return c.cutout.*field; }, minimum,
        maximum, step, 1, [field](Clip& c, double v) { c.cutout.*field = v; });
    spec.toolTip = tip;
    addParamRow(body, std::move(spec));
  };
  // The blur strength has no effect on a removed background, so its row appears just for Blurred.
  if (cut.background == CutoutBackground::Blurred) cutRow(QStringLiteral("Blur"), &CutoutSettings::blur, 0, 200, 1, QString());
  cutRow(QStringLiteral("Soft edge"), &CutoutSettings::edgeSoftness, 0, 50, 0.5,
         tr("Softens the border between the person and the background"));
  cutRow(QStringLiteral("Move edge"), &CutoutSettings::edgeShift, -50, 50, 0.5,
         tr("Positive keeps more around the person, negative cuts closer (removes a light fringe)"));
  cutoutSteadyGroup_ = ik::makeSegmentedControl(
      {tr("Off"), tr("Normal"), tr("Strong")},
      {tr("Every frame on its own"), tr("Evens out flicker at the edges"),
       tr("Evens out more; fast movements may trail a little")},
      cut.steadiness, body, &row);
  body->layout()->addWidget(ik::makeFieldRow(QStringLiteral("Steady edge"), {row}, body));
  connect(cutoutSteadyGroup_, &QButtonGroup::idClicked, this, [this, id](int n) {
    editCutout(tr("Change Steady Edge"), id, [n](CutoutSettings& s) { s.steadiness = n; });
  });
}

// Picks one sentence for the label by going through the cases in order: model missing, all frames
// done, work running, work waiting. It does nothing without a label, a clip or its media, so it
// may be called while removal is off. A null jobs skips the model and running cases.
void ClipInspector::updateCutoutStatus(CutoutJobs* jobs) {
  if (!cutoutStatus_) return;
  const Clip* clip = document_->sequence().findClip(clipId_);
  if (!clip) return;
  const MediaItem* media = document_->project().findMedia(clip->mediaId);
  if (!media) return;
  const auto [first, last] = clipSourceFrameRange(document_->sequence(), *clip, *media);
  // Both ends of the range count, hence the 1. Source frames 10 to 109 are 100 frames, and with 25
  // missing the text reads 75 of 100.
  const int total = last - first + 1;
  // Counts against the matte for this media with the present settings, and just over the part of
  // the source that the clip uses.
  const int missing = matteFilePath(*media, clip->cutout)->missingFrames(first, last);
  const bool object = clip->cutout.subject == CutoutSubject::Object;
  QString text;
  // Comes first, so a missing model is reported in place of the frame counts, with the step that
  // starts the download for the chosen subject.
  if (jobs && !jobs->objectModelReady()) {
    text = object ? tr("The object model is not downloaded. Choose the object again to download it (%1 MB).")
                  : tr("The model is not downloaded. Switch this off and on again to download it (%1 MB).");
    text = text.arg(objectModelSizeMb());
  } else if (missing == 0) {
    text = (object ? tr("Ready. The object is followed in all %1 frames.")
                   : tr("Ready. The background is removed in all %1 frames."))
               .arg(total);
  } else if (jobs && jobs->isBusyWith(*media)) {
    text = (object ? tr("Following the object: %1 of %2 frames. You can go on editing.")
                   : tr("Working out the background: %1 of %2 frames. You can go on editing."))
               .arg(total - missing)
               .arg(total);
  } else {
    // Reached when frames are missing and no work on this media is known, either because the jobs
    // are busy with something else or idle, or because none were passed in.
    text = tr("%1 of %2 frames worked out. The export works out the rest.").arg(total - missing).arg(total);
  }
  cutoutStatus_->setText(text);
}

}  // namespace kd
