#pragma once

// The ordered list of one clip's video or audio effects: each effect is a collapsible section whose
// header carries its on/off switch and move-up, move-down, reset and remove buttons, and whose body
// holds one row per parameter of its catalogue definition (number rows, choice boxes, file pickers).
// The first effect applies first. The voice changer and noise reduction are edited on the audio tab
// and never listed here.
//
// The editor is built once from the model; a change of the effect list changes the clip page's key
// and the whole page is rebuilt. Between rebuilds refresh sets every row, choice and file field from
// the model with signals blocked.
//
// Thread: GUI thread.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPoint;
class QToolButton;

namespace kd {

class ParamRow;
class Section;
class PlaybackController;
class ProjectDocument;
struct Clip;
struct EffectInstance;
struct EffectParameter;

class EffectStackEditor : public QWidget {
  Q_OBJECT
 public:
  EffectStackEditor(ProjectDocument* document, PlaybackController* playback, const QString& clipId, bool audio,
                    QWidget* parent);
  ~EffectStackEditor() override;

  void refresh();
  // Pops up the add menu; the chosen effect id, or empty.
  QString showAddMenu(const QPoint& globalPos);
  const std::vector<ParamRow*>& rows() const { return rows_; }

 private:
  struct ChoiceField {
    QComboBox* box;
    QString instanceId;
    QString paramId;
    double defaultValue;
  };
  struct SwitchField {
    QAbstractButton* toggle;
    QString instanceId;
  };
  struct FileField {
    QLineEdit* field;
    QString instanceId;
    QString paramId;
  };

  void rebuild();
  // The parts of rebuild: the add button, one effect's section with its header buttons and rows, and
  // the file and choice rows (the others are ParamRows).
  QToolButton* makeAddButton();
  Section* makeEffectSection(const EffectInstance& instance, int position, int count);
  void addFileRow(QWidget* body, const QString& instanceId, const EffectParameter& parameter);
  void addChoiceRow(QWidget* body, const QString& instanceId, const EffectParameter& parameter);
  void runEdit(const QString& label, const QString& instanceId, const std::function<bool(Clip&, EffectInstance&)>& change);

  ProjectDocument* document_;
  PlaybackController* playback_;
  QString clipId_;
  bool audio_;
  std::vector<ParamRow*> rows_;
  std::vector<ChoiceField> choices_;
  std::vector<FileField> files_;
  std::vector<SwitchField> switches_;
};

// True for the two effects an analysis makes: "stabilize" and "auto_color".
bool isAnalysisEffect(const QString& effectId);
// True for "audio.voice" and "audio.denoise" (the audio tab edits them).
bool isVoiceOrNoiseEffect(const QString& effectId);
// The process-wide handler analysis effects are handed to (installed once by the main window).
void setEffectAnalysisHandler(std::function<bool(const QString& effectId, const QString& clipId)> handler);
// Calls the handler; false when none is installed.
bool runEffectAnalysis(const QString& effectId, const QString& clipId);
// The index of a choice value: rounded half away from zero.
int choiceIndex(double value);

namespace ops {
// Adds a catalogue effect with its defaults to the clip as the undo step "Add <name>" (to the audio
// list for audio effects, whichever editor asked); analysis effects go to the analysis handler instead.
// The new instance id, or empty when nothing was added.
QString addEffect(ProjectDocument* document, const QString& clipId, const QString& effectId);
}  // namespace ops

}  // namespace kd
