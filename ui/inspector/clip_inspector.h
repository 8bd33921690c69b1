#pragma once

// The clip page of the inspector: a header that names the clip (kind chip, on/off switch, track and
// times, locked notice), a tab bar, and one scrollable page per tab. Which tabs a clip gets follows
// its kind ("effects", "text", "sticker", "video", "masks", "animation", "audio"); the pages are
// filled by the builders of the clip_inspector_*.cpp files. After a project change the panel calls
// refresh, which sets every widget from the model with its signals blocked, so showing a value never
// edits; a change of pageKey makes the panel build a new page instead.
//
// Two values live for the whole process (GUI thread, no lock): the last chosen tab key and the widest
// width seen per tab key, so a new page opens on the user's tab and never gets narrower.
//
// Thread: GUI thread. The page holds ids only; every edit runs through ProjectDocument::edit.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/inspector/param_row.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QScrollArea;
class QStackedWidget;
class QTabBar;

namespace kd {

class ColorButton;
class CutoutJobs;
class EffectStackEditor;
class PlaybackController;
class ProjectDocument;
class Section;
class SpeedPanel;
class SpeedRampPanel;
class ToggleSwitch;
struct CutoutSettings;
struct Mask;
struct Sequence;
struct TextStyle;
struct TextStyleChange;

class ClipInspector : public QWidget {
  Q_OBJECT
 public:
  struct ViewState {
    QString tabKey;
    int scrollValue = 0;
  };
  struct SearchableParam {
    QString label;
    QString tabTitle;
    std::function<void()> open;
  };

  // clipId: the clip on a video track (empty for a lone audio clip); audioClipId: the clip on an audio
  // track (the audio half of a linked pair, or a lone audio clip), else empty.
  ClipInspector(ProjectDocument* document, PlaybackController* playback, const QString& clipId,
                const QString& audioClipId, QWidget* parent);
  ~ClipInspector() override;

  // The text that changes exactly when the page's structure would: clipStateKey of both clips.
  static QString pageKey(const ProjectDocument* document, const QString& clipId, const QString& audioClipId);

  void refresh();
  // Makes current the first tab with that key; nothing when there is none.
  void showTab(const QString& key);
  QString currentTabKey() const;
  ViewState viewState() const;
  // Shows the state's tab now and scrolls on the next turn of the event loop.
  void restoreViewState(const ViewState& state);
  // Every parameter row by tab, for the command search (labels shorter than two characters left out).
  std::vector<SearchableParam> searchableParams() const;
  void updateWidthNeed();
  // The remove-background status text, with the cut-out job service (may be null).
  void updateCutoutStatus(CutoutJobs* jobs);

  const QString& clipId() const { return clipId_; }
  const QString& audioClipId() const { return audioClipId_; }
  const QStringList& tabKeys() const { return tabKeys_; }
  QTabBar* tabBar() const { return tabBar_; }
  int widthNeed() const { return widthNeed_; }
  const std::vector<ParamRow*>& paramRows() const { return paramRows_; }
  // The process-wide remembered tab (tests reset it).
  static QString& lastTabKey();

  // --- Operations the page builders share ---

  QWidget* addPage(const QString& key, const QString& title);
  ParamRow* addParamRow(QWidget* container, ParamRow::Spec spec, int style = ParamRow::Full);
  void addParamRowPair(QWidget* container, const QString& label, ParamRow::Spec first, ParamRow::Spec second);
  void addSpeedSections(QWidget* container, const QString& clipId);
  ProjectDocument* document() const { return document_; }
  PlaybackController* playback() const { return playback_; }

 Q_SIGNALS:
  void maskDrawRequested(const QString& clipId, const QString& maskId, bool freehand);
  void stabilizeRequested(const QString& clipId);
  void followRequested(const QString& clipId);
  void pinToSurfaceRequested(const QString& clipId);
  void autoEnhanceRequested(const QString& clipId);
  void curveEditorRequested(const QString& clipId);
  void matchColorRequested(const QString& clipId);
  void trackMaskRequested(const QString& clipId, const QString& maskId);
  void applyMotionRequested(const QString& clipId, const QString& maskId);
  void removeBackgroundRequested(const QString& clipId, bool on);
  void chooseObjectRequested(const QString& clipId);
  void widthNeedChanged();

 private:
  void buildHeader();
  // Tab builders (each in its own clip_inspector_*.cpp file).
  void buildVideoPage(QWidget* page);
  void buildQuickRow(QWidget* container, const QString& clipId);
  void buildPipRow(QWidget* container, const QString& clipId);
  void buildColorSection(QWidget* page);
  void buildMotionSection(QWidget* page);
  void buildChromaKeySection(QWidget* page);
  void buildRemoveBackgroundSection(QWidget* page);
  // The parts of the Remove Background section, and one change of the cut-out as one undo step.
  void editCutout(const QString& label, const QString& id, const std::function<void(CutoutSettings&)>& change);
  void addCutoutOffRows(QWidget* body, const QString& id);
  void addCutoutSubjectRows(QWidget* body, const QString& id, const CutoutSettings& cut);
  void addCutoutLookRows(QWidget* body, const QString& id, const CutoutSettings& cut);
  void buildMasksPage(QWidget* page);
  // The parts of the masks page, and one mask's change as one undo step.
  void addMaskTiles(QWidget* page);
  void editMask(const QString& label, const QString& maskId, const std::function<void(Mask&)>& change);
  void addMaskSection(QWidget* page, const Mask& mask);
  void addMaskButtons(QWidget* body, const Mask& mask);
  void addMaskRows(QWidget* body, const Mask& mask);
  void buildTextPage(QWidget* page);
  // The parts of the text page, and the one way its controls change the title (one step per change,
  // merged under mergeKey when given).
  void runTextChange(const QString& word, const TextStyleChange& change, const QString& mergeKey = QString());
  ColorButton* addTextColor(QWidget* parent, const QString& name, QString TextStyle::*field, const QString& word);
  void addTitleTemplateButton(Section* text);
  void addTextEditorRows(QWidget* body, const TextStyle& style);
  void addTextColorRow(QWidget* body, const TextStyle& style);
  void addTextStrokeSections(QWidget* page);
  void addTextToggleSections(QWidget* page, const TextStyle& style);
  void buildStickerSection(QWidget* page);
  void buildAudioPage(QWidget* page);
  void buildVoiceNoiseSection(QWidget* page);
  void addNoiseRows(QWidget* body, const Clip& clip);
  void addVoiceChangerRows(QWidget* body, const Clip& clip);
  void addDuckingRows(QWidget* body, const Clip& clip);
  void buildAnimationPage(QWidget* page);
  // The camera moves over the whole clip.
  void buildCameraMoveSection(QWidget* page);
  // The In and Out presets with their length; a title also types on.
  void buildInOutSection(QWidget* page, bool title, double fps);
  // One easing for every key of clip `id`, the curve editor and removing every key.
  void buildEasingSection(QWidget* page, const QString& id);
  void buildRepeatSection(QWidget* page);
  QPushButton* makePresetChip(QWidget* parent, int preset, const QString& text, QSpinBox* lengthBox);
  void buildLetterSection(QWidget* page);
  // Refreshers of controls the rows do not cover (each does nothing when its widgets were not built).
  void refreshTextControls();
  void refreshAudioControls();
  void refreshEasingChooser();
  void refreshRepeatControls();
  void refreshLetterSection();
  void refreshStickerSection();
  void refreshVideoControls();
  Section* addToggleSection(QWidget* page, const QString& title, bool on, const QString& label,
                            bool TextStyle::*field);

  ProjectDocument* document_;
  PlaybackController* playback_;
  QString clipId_;
  QString audioClipId_;

  QLabel* titleLabel_ = nullptr;
  QLabel* kindChip_ = nullptr;
  ToggleSwitch* enabledSwitch_ = nullptr;
  QLabel* detailLabel_ = nullptr;
  QLabel* lockedNotice_ = nullptr;
  QPlainTextEdit* titleTextEditor_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QStringList tabKeys_;
  std::vector<QScrollArea*> pageAreas_;
  int widthNeed_ = 0;
  std::vector<ParamRow*> paramRows_;
  std::vector<EffectStackEditor*> effectEditors_;
  std::vector<SpeedPanel*> speedPanels_;
  std::vector<SpeedRampPanel*> speedRampPanels_;
  QComboBox* blendModeBox_ = nullptr;

  // Video tab (colour, keying, cut-out).
  ToggleSwitch* chromaMatteSwitch_ = nullptr;
  QButtonGroup* chromaColorGroup_ = nullptr;
  QLabel* cutoutStatus_ = nullptr;
  ToggleSwitch* cutoutSwitch_ = nullptr;
  QButtonGroup* cutoutSubjectGroup_ = nullptr;
  QButtonGroup* cutoutBackgroundGroup_ = nullptr;
  QButtonGroup* cutoutSteadyGroup_ = nullptr;
  // Text tab.
  QWidget* fontBox_ = nullptr;
  QComboBox* weightBox_ = nullptr;
  std::vector<std::pair<ColorButton*, QString TextStyle::*>> textColorButtons_;
  QButtonGroup* alignmentGroup_ = nullptr;
  // Audio tab.
  QComboBox* voiceChooser_ = nullptr;
  ToggleSwitch* denoiseSwitch_ = nullptr;
  ToggleSwitch* duckSwitch_ = nullptr;
  // Animation tab.
  QComboBox* easingChooser_ = nullptr;
  ToggleSwitch* repeatSwitch_ = nullptr;
  QDoubleSpinBox* repeatEvery_ = nullptr;
  QLabel* repeatHint_ = nullptr;
  QButtonGroup* letterChips_ = nullptr;
  QDoubleSpinBox* letterDuration_ = nullptr;
  ToggleSwitch* letterOut_ = nullptr;
  // Sticker tab.
  ColorButton* stickerColor_ = nullptr;
  QLineEdit* stickerText_ = nullptr;
};

// The structure key of one clip ("-" for none): ids and kind, effect ids with their on/off states,
// masks with shape, invert, enabled and point count, effect string settings, the chroma key colour,
// freeze, ducking, following, the cut-out switch, background mode and subject, and for titles the
// shadow, background, italic, alignment and gradient flags.
QString clipStateKey(const Clip* clip);

// The ParamRow::Spec of one mask field ("mask.<mask id>.<field name>"); reads 0 and writes nothing when the
// clip has no mask with that id.
ParamRow::Spec makeMaskParamSpec(const QString& clipId, const QString& maskId, const QString& label,
                                 const QString& fieldName, const QString& unit, double Mask::*field, double minimum,
                                 double maximum, double step, double displayScale);

// Edit helpers run inside ProjectDocument::edit on the sequence copy.
// Finds the clip and runs fn on it; false when the sequence has no such clip.
bool editClipById(Sequence& sequence, const QString& clipId, const std::function<void(Clip&, Sequence&)>& fn);
// Sets the numeric setting of an effect instance (adding it); false when the clip or instance is missing.
bool setEffectParamInt(Sequence& sequence, const QString& clipId, const QString& instanceId, const QString& name,
                       int value);

}  // namespace kd
