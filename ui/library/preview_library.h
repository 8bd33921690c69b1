#pragma once

// The page every library card browser is built on (transitions, titles, elements, sounds, music,
// templates): a search field, a category column (a combo box when the page is under 400 px wide), a
// grid of cards and a hint line. It owns the card model, draws each card's picture through the
// renderer its browser supplies (192 x 108 logical pixels at the page's device pixel ratio), draws the
// stills lazily and warms them up about 4 ms at a time, feeds the grid the animation frames of the card
// under the mouse (25 cached frames per card), keeps favourites in the settings under
// "library/<title>/favorites" (shared with every page on that key, library_favourites.h) and clears
// new-item marks when a card is touched. Pages under 260 px high drop the hint line.
//
// Card roles: Qt::DisplayRole name, Qt::ToolTipRole "name\ndescription", Qt::UserRole id, +2 tag,
// +3 favourite, +4 id, +7 new, +20 category, +21 plugin id, +22 seen in this run.
//
// Thread: GUI thread; previewsReady may read a flag a background job sets.

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;

namespace kd {

class CardGrid;
class CardModel;
class CategoryList;

class PreviewLibrary : public QWidget {
  Q_OBJECT
 public:
  // (card id, picture size in device pixels, progress 0..1) -> the card's picture; null when unknown.
  using PreviewRenderer = std::function<QImage(const QString& id, QSize size, double progress)>;

  // mimeType: static string (card_model.h); title: untranslated ("Transitions"); hint: shown as given.
  PreviewLibrary(const char* mimeType, const QString& title, const QString& hint, PreviewRenderer renderer,
                 QWidget* parent, double stillProgress);
  ~PreviewLibrary() override;

  // Whether card pictures may be drawn now (the warm-up waits while false).
  virtual bool previewsReady();

  void warmPreviews();
  // Starts a background warm-up (30 ms ticks) when the page is hidden and not warming already.
  void resumeWarmUp();
  // Removes every card and the frame cache; keeps favourites, categories and the current key.
  void clearItems();
  // One animation frame (of 25) of a card at progress clamped to 0..1.
  QPixmap framePixmap(const QString& id, double progress);

  // The browser's category names in display order.
  void setCategories(const QStringList& categories);
  // Cards added between these two are counted and filtered once, at the end (a reload of a long page).
  void beginAddingCards();
  void endAddingCards();
  // Appends one card; the texts are untranslated and pass through kd::translate.
  void addItem(const QString& id, const QString& name, const QString& description, const QString& tag,
               const QString& category, const QString& pluginId);
  void setCurrentCategory(const QString& key);
  void applyFilter();
  void rebuildCategories();
  void markSeen(const QModelIndex& index);
  void toggleFavorite(const QString& id);
  // The shared favourites of this page's key changed (here or on another page): stars and counts follow.
  void reloadFavourites();
  int countInCategory(const QString& key) const;
  int visibleCount() const;
  QModelIndex indexOfId(const QString& id) const;

  // Shown in place of the grid while the page has no cards at all ("No templates yet ...").
  void setEmptyText(const QString& text);
  QLabel* emptyLabel() const { return emptyLabel_; }

  QString currentCategory() const { return currentCategory_; }
  const char* mimeType() const { return mimeType_; }
  CardGrid* grid() const { return grid_; }
  CardModel* cardModel() const { return model_; }
  QLineEdit* searchField() const { return searchField_; }
  QComboBox* categoryCombo() const { return categoryCombo_; }
  CategoryList* categoryList() const { return categoryList_; }
  bool warmingUp() const { return warmTimer_.isActive(); }

 Q_SIGNALS:
  // The user double-clicked a card or pressed its add button.
  void activated(const QString& id);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QPixmap render(const QString& id, double progress);
  void activate(const QModelIndex& index);
  void updateChooserVisibility();
  // The parts the constructor sets up: the search field with the category chooser, the category list
  // beside the card grid, and the requests of the cards, the search and the choosers.
  QWidget* buildSearchBar(const QString& title);
  QWidget* buildCardArea(const char* mimeType, const QString& title);
  void connectCards();

  CardGrid* grid_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  CategoryList* categoryList_ = nullptr;
  QComboBox* categoryCombo_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QLabel* hintLabel_ = nullptr;
  QString emptyText_;
  CardModel* model_ = nullptr;
  QStringList categories_;
  QString favouritesKey_;
  const char* mimeType_;
  QSet<QString> favourites_;
  QString currentCategory_ = QStringLiteral("all");
  PreviewRenderer renderer_;
  double stillProgress_;
  QHash<QString, QList<QPixmap>> frameCache_;
  QTimer warmTimer_;
  int warmPosition_ = 0;
  bool addingCards_ = false;
};

}  // namespace kd
