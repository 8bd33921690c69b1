#pragma once

// The project format: the vocabulary that names it (aspect presets, aspect and frame-rate texts, the
// one-line summary the top bar's chip shows), the edit "Change Project Format", and the modal dialog
// that picks an aspect, a resolution and a frame rate for the sequence being edited.
//
// Thread: GUI thread for the dialog and the edit; the texts on any thread.

#include <QDialog>
#include <QSize>
#include <QString>
#include <vector>

#include "model/export_settings.h"
#include "model/frame_rate.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace kd {

class ProjectDocument;
struct Sequence;

struct AspectPreset {
  const char* ratio;  // "16:9", shown untranslated
  const char* label;  // English source text of two lines
  int widthUnits;
  int heightUnits;

  // The picture size of the preset for a short side (even sides, at least 2).
  QSize sizeFor(int shortSide) const;
};

// 16:9, 9:16, 1:1, 4:5, 21:9.
const std::vector<AspectPreset>& aspectPresets();

// The ratio text of the first preset within 0.01 of width / height, else "w:h" reduced.
QString aspectName(int width, int height);
// "30 fps", "29.97 fps" (two decimals in the user's locale for fractional rates).
QString fpsLabel(const FrameRate& rate);
// "16:9  ·  1920 x 1080  ·  30 fps".
QString formatSummary(int width, int height, const FrameRate& rate);

// One undo step "Change Project Format": the picture size of the sequence being edited and of every
// sequence nested in it, and its timing converted to the rate. False (no step) when size and rate are
// already those, or the rate cannot be used.
bool changeProjectFormat(ProjectDocument* document, QSize size, const FrameRate& rate);
// Export settings nobody pointed elsewhere (no output path, or the old picture size) follow a format
// change, in the same undo step, so that undo never leaves an export size or rate the timeline no
// longer has.
ExportSettings exportFollowingFormat(const Sequence& before, const Sequence& after, ExportSettings settings);

class ProjectSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  // document: not owned, outlives the dialog. Run with exec(); Accepted means Apply was pressed (and
  // the format, when it differed, was changed as one undo step).
  ProjectSettingsDialog(ProjectDocument* document, QWidget* parent = nullptr);
  ~ProjectSettingsDialog() override;

 private:
  int addAspectCards(QVBoxLayout* layout, const Sequence& sequence);
  void addFormatFields(QVBoxLayout* layout, const Sequence& sequence);
  void selectCurrentFormat(int matching, const Sequence& sequence);
  void fillResolutions(int presetIndex);
  void refreshSummary();
  void apply();

  ProjectDocument* document_;
  QButtonGroup* cards_ = nullptr;
  QComboBox* resolution_ = nullptr;
  QComboBox* frameRate_ = nullptr;
  QLabel* summary_ = nullptr;
};

}  // namespace kd
