#pragma once

// The library's page of effect cards: the video and audio effects of the effect catalogue (plugin
// effects included), each a card whose picture shows the effect on a sample scene and animates while
// the pointer rests on it. The user searches, narrows by category, clicks a card to preview it and adds
// it by dragging the card onto a clip, double-clicking it, pressing Return, its + button or its menu.
// Favourites are stored under "effects/favorites" (card keys "fx:" + effect id).
//
// The page never changes the project: applying and previewing leave it as signals. Preset cards
// carry a preset reference instead of an effect id: the user's saved effect stacks ("stack:" + id,
// category "saved") and the colour grades (the grade id, category "presets"), read from their stores
// on every refill.
//
// Thread: GUI thread.

#include <QHash>
#include <QImage>
#include <QList>
#include <QModelIndex>
#include <QPixmap>
#include <QSet>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kd {

class CardGrid;
class CardModel;
struct ColorGradeStore;
struct EffectPresetStore;
class CategoryList;
class EffectCardDelegate;

struct EffectCard {
  QString key;  // "fx:" + effect id
  QString name;
  QString category;
  QString tag;  // untranslated: "Audio", "Plugin" or empty
  QString tooltip;
  QString effectId;
  QString pluginId;
  QString presetRef;
  bool isNew = false;
};

// "All Effects", "Favorites", "New", "Color Presets", "My Presets", a plugin's name or the category.
QString effectCategoryLabel(const QString& id);

class EffectsBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit EffectsBrowser(QWidget* parent);
  ~EffectsBrowser() override;

  QList<EffectCard> buildCards() const;
  QStringList effectCategories(const QList<EffectCard>& cards) const;
  bool cardMatches(const EffectCard& card) const;
  void applyFilter();
  void rebuildCategories();
  void selectCategory(const QString& id);
  void toggleFavorite(const QString& key);
  void requestApply(const QModelIndex& index);
  void requestPreview(const QModelIndex& index);
  void markCardSeen(const QModelIndex& index);
  // The first shown card of that effect, or an invalid index.
  QModelIndex indexOfEffect(const QString& effectId) const;
  void showContextMenu(const QPoint& position);
  void warmPreviews();

  // The stores the preset cards come from; not owned, null for none. Each reloads the cards.
  void setGradePresets(const ColorGradeStore* store);
  void setEffectPresets(const EffectPresetStore* store);
  // Presets changed on disk (saved or deleted): their pictures are made again.
  void reloadPresets();
  // Removes the preset's file through its store and reloads; false when nothing was removed. Silent:
  // the context menu asks first and reports a failure.
  bool deletePreset(const QString& presetRef);

  QPixmap cardPicture(const EffectCard& card);
  QPixmap hoverFrame(const QModelIndex& index, double progress);

  QString currentCategory() const { return currentCategory_; }
  CardGrid* grid() const { return cardGrid_; }
  CardModel* cardModel() const { return cardModel_; }
  QLineEdit* searchField() const { return searchField_; }
  QComboBox* categoryCombo() const { return categoryCombo_; }
  CategoryList* categoryList() const { return categoryList_; }
  QLabel* emptyLabel() const { return emptyLabel_; }
  const QTimer& warmTimer() const { return warmTimer_; }
  // The row the warm-up asks next.
  int nextWarmRow() const { return warmRow_; }
  // Card pictures drawn so far (cache misses).
  int picturesMade() const { return picturesMade_; }

 Q_SIGNALS:
  void applyRequested(const QString& effectId);
  void presetRequested(const QString& presetRef);
  void previewRequested(const QString& effectId);
  void presetPreviewRequested(const QString& presetRef);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSize pictureSize() const;

  const ColorGradeStore* gradePresets_ = nullptr;
  const EffectPresetStore* effectPresets_ = nullptr;
  QString currentCategory_ = QStringLiteral("all");
  QSet<QString> favourites_;
  QHash<QString, QPixmap> pictureCache_;
  QImage sampleImage_;
  QTimer warmTimer_;
  int warmRow_ = 0;
  int picturesMade_ = 0;
  // A refill asked for while a card's picture is made waits until that call returned: the card's item
  // is still running its picture function then.
  int pictureDepth_ = 0;
  bool refillPending_ = false;
  QLineEdit* searchField_ = nullptr;
  QComboBox* categoryCombo_ = nullptr;
  CategoryList* categoryList_ = nullptr;
  CardGrid* cardGrid_ = nullptr;
  CardModel* cardModel_ = nullptr;
  QSet<QString> seenThisSession_;
  EffectCardDelegate* cardDelegate_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace kd
