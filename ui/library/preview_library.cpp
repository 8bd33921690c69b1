/*
 * Runs a page of cards that can be searched, filtered by category, starred and previewed. addItem
 * stores everything about a card as roles in the model; rebuildCategories counts those roles for
 * the two choosers, and applyFilter reads them to hide or show grid rows. currentCategory_ is the
 * key shared by the list, the combo box and the filter. Pictures come from the renderer: stills
 * through the lazy items, which a timer visits ahead of need, and hover frames through
 * frameCache_. After cards change, counts are rebuilt before the filter runs, because the rebuild
 * may switch the page back to All.
 */
#include "ui/library/preview_library.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/category_list.h"
#include "ui/library/effect_card_delegate.h"
#include "ui/kit/theme.h"
#include "ui/library/lazy_card_item.h"
#include "ui/library/library_favourites.h"
#include "ui/library/new_library_items.h"

namespace kd {

namespace {

constexpr int kTagRole = Qt::UserRole + 2;
constexpr int kFavoriteRole = Qt::UserRole + 3;
constexpr int kKeyRole = Qt::UserRole + 4;
constexpr int kNewRole = Qt::UserRole + 7;
constexpr int kCategoryRole = Qt::UserRole + 20;
constexpr int kPluginRole = Qt::UserRole + 21;
constexpr int kSeenRole = Qt::UserRole + 22;
// Frames are numbered 0 to 24, which is why framePixmap scales by 24: the last frame is exactly
// progress 1.
constexpr int kAnimationFrames = 25;
constexpr int kWideEnough = 400;
constexpr int kTallEnough = 260;

// These keys share one namespace with the browser's category names, which serve as their own keys,
// so no category may be called exactly "all", "favorites" or "new". The prefix below keeps plugin
// ids apart from both.
const QString kAll = QStringLiteral("all");
const QString kFavorites = QStringLiteral("favorites");
const QString kNew = QStringLiteral("new");
const QString kPluginPrefix = QStringLiteral("plugin:");

}  // namespace

// The favourites key comes from the untranslated title, so it is the same in every language; a
// changed title would start an empty list. The MIME type is kept as a pointer, not copied.
PreviewLibrary::PreviewLibrary(const char* mimeType, const QString& title, const QString& hint,
                               PreviewRenderer renderer, QWidget* parent, double stillProgress)
    : QWidget(parent),
      favouritesKey_(QStringLiteral("library/%1/favorites").arg(title.toLower())),
      mimeType_(mimeType),
      renderer_(std::move(renderer)),
      stillProgress_(stillProgress) {
  // An interval of 0 fires whenever the event loop has nothing else to do. The timer is not
  // started here but by showEvent or resumeWarmUp.
  warmTimer_.setInterval(0);
  connect(&warmTimer_, &QTimer::timeout, this, &PreviewLibrary::warmPreviews);
  LibraryFavourites* favourites = LibraryFavourites::forKey(favouritesKey_);
  // Loaded before any card exists, because addItem takes each card's star from this set.
  favourites_ = favourites->ids();
  connect(favourites, &LibraryFavourites::changed, this, &PreviewLibrary::reloadFavourites);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  layout->addWidget(buildSearchBar(title), 0);
  layout->addWidget(buildCardArea(mimeType, title), 1);

  hintLabel_ = new QLabel(hint, this);
  QLabel* hintLabel = hintLabel_;
  hintLabel->setProperty("role", QStringLiteral("muted"));
  hintLabel->setWordWrap(true);
  hintLabel->setContentsMargins(8, 5, 8, 6);
  layout->addWidget(hintLabel, 0);

  // Comes last because it connects widgets that the two build functions create.
  connectCards();
}

QWidget* PreviewLibrary::buildSearchBar(const QString& title) {
  auto* top = new QWidget(this);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(8, 8, 8, 6);
  topLayout->setSpacing(6);
  searchField_ = new QLineEdit(top);
  const QString searchText = kd::translate(QStringLiteral("Search %1")).arg(title.toLower());
  searchField_->setPlaceholderText(searchText);
  searchField_->setAccessibleName(searchText);
  searchField_->setClearButtonEnabled(true);
  categoryCombo_ = new QComboBox(top);
  // Both choosers start hidden; they appear only once setCategories has supplied names.
  categoryCombo_->hide();
  topLayout->addWidget(searchField_, 1);
  topLayout->addWidget(categoryCombo_, 0);
  return top;
}

QWidget* PreviewLibrary::buildCardArea(const char* mimeType, const QString& title) {
  auto* body = new QWidget(this);
  auto* bodyLayout = new QHBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  categoryList_ = new CategoryList(body);
  categoryList_->setAccessibleName(kd::tr("%1 categories").arg(title));
  categoryList_->hide();
  bodyLayout->addWidget(categoryList_, 0);
  auto* host = new QWidget(body);
  auto* hostLayout = new QVBoxLayout(host);
  hostLayout->setContentsMargins(4, 2, 0, 0);
  model_ = new CardModel(mimeType, this);
  grid_ = new CardGrid(model_, host);
  grid_->setAccessibleName(title);
  grid_->hoverPreview = [this](const QModelIndex& card, double t) {
    return framePixmap(card.data(Qt::UserRole).toString(), t);
  };
  hostLayout->addWidget(grid_, 0);
  emptyLabel_ = new QLabel(host);
  emptyLabel_->setProperty("role", QStringLiteral("muted"));
  emptyLabel_->setAlignment(Qt::AlignCenter);
  emptyLabel_->setWordWrap(true);
  emptyLabel_->setContentsMargins(16, 16, 16, 16);
  emptyLabel_->hide();
  hostLayout->addWidget(emptyLabel_, 1);
  bodyLayout->addWidget(host, 1);
  return body;
}

void PreviewLibrary::connectCards() {
  connect(grid_, &QAbstractItemView::pressed, this, &PreviewLibrary::markSeen);
  connect(grid_, &QAbstractItemView::doubleClicked, this, &PreviewLibrary::activate);
  connect(grid_->delegate, &EffectCardDelegate::addClicked, this, &PreviewLibrary::activate);
  connect(grid_->delegate, &EffectCardDelegate::favoriteToggled, this,
          [this](const QModelIndex& index) { toggleFavorite(index.data(Qt::UserRole).toString()); });
  // A search covers all cards, so typing inside a category moves the choosers to All, and
  // setCurrentCategory then runs the filter itself. Clearing the text leaves the page on All
  // rather than returning to the earlier category.
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty() || currentCategory_ == kAll)
      applyFilter();
    else
      setCurrentCategory(kAll);
  });
  connect(categoryList_, &CategoryList::categorySelected, this, &PreviewLibrary::setCurrentCategory);
  // The activated signal comes from user choices only, so selecting a row in code does not come
  // back here.
  connect(categoryCombo_, &QComboBox::activated, this,
          [this](int row) { setCurrentCategory(categoryCombo_->itemData(row, Qt::UserRole).toString()); });
}

PreviewLibrary::~PreviewLibrary() = default;

// Only the warm-up asks this; hover frames and stills requested by the view are drawn regardless.
bool PreviewLibrary::previewsReady() {
  return true;
}

// The image is rendered in device pixels and then tagged with the ratio, so it still measures 192
// x 108 when painted: at ratio 1.5 the renderer is asked for 288 x 162.
QPixmap PreviewLibrary::render(const QString& id, double progress) {
  const double ratio = devicePixelRatioF();
  const QSize size(int(std::lround(192 * ratio)), int(std::lround(108 * ratio)));
  QPixmap pixmap = QPixmap::fromImage(renderer_(id, size, progress));
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

void PreviewLibrary::activate(const QModelIndex& index) {
  const QString id = index.data(Qt::UserRole).toString();
  // On a double click the press has already marked the card, and this second call returns at once;
  // the add button relies on it.
  markSeen(index);
  if (!id.isEmpty()) Q_EMIT activated(id);
}

// Progress snaps to the nearest frame, and the frame is rendered at its own position: 0.51 gives
// 12.24, so frame 12 drawn at 0.5. A null picture does not count as cached and is requested again
// next time. The reference into frameCache_ is held while the renderer runs, so a renderer must
// not change that cache.
QPixmap PreviewLibrary::framePixmap(const QString& id, double progress) {
  QList<QPixmap>& frames = frameCache_[id];
  if (frames.isEmpty()) frames.resize(kAnimationFrames);
  const double p = std::clamp(progress, 0.0, 1.0);
  const int n = int(std::lround(24 * p));
  if (frames[n].isNull()) frames[n] = render(id, n / 24.0);
  return frames[n];
}

void PreviewLibrary::warmPreviews() {
  if (!previewsReady()) {
    warmTimer_.setInterval(30);  // ask again now and then, not in a spin
    return;
  }
  // Back to full speed after waiting, but only on a visible page; a hidden one keeps its slower
  // ticks.
  if (isVisible()) warmTimer_.setInterval(0);
  QElapsedTimer elapsed;
  elapsed.start();
  // The time is checked after each card, so every tick handles at least one even when a single
  // picture takes longer than 4 ms.
  do {
    // The position stays at the end after stopping, so cards appended later are picked up from
    // there when the timer next starts.
    if (warmPosition_ >= model_->rowCount()) {
      warmTimer_.stop();
      return;
    }
    // Reading the decoration is what makes the lazy item draw its still; the value itself is not
    // needed.
    if (QStandardItem* item = model_->item(warmPosition_++, 0)) (void)item->data(Qt::DecorationRole);
  } while (elapsed.elapsed() <= 4);
}

void PreviewLibrary::resumeWarmUp() {
  // A visible page needs no help: showEvent has already started its timer.
  if (warmTimer_.isActive() || isVisible()) return;
  warmTimer_.setInterval(30);
  warmTimer_.start();
}

// Cached frames go with the cards, since the same id may come back with another picture. Counts,
// filter and empty text are not updated here; endAddingCards does that after a reload.
void PreviewLibrary::clearItems() {
  model_->clear();
  frameCache_.clear();
  warmPosition_ = 0;
}

void PreviewLibrary::setCategories(const QStringList& categories) {
  categories_ = categories;
  rebuildCategories();
}

void PreviewLibrary::addItem(const QString& id, const QString& name, const QString& description, const QString& tag,
                             const QString& category, const QString& pluginId) {
  const QString shownName = kd::translate(name);
  const QString shownTag = pluginId.isEmpty() ? kd::translate(tag) : kd::tr("Plugin");
  // The item keeps a copy of the id and calls back into this page, so the still is rendered only
  // when asked for.
  auto* item = new LazyCardItem(shownName, [this, id]() { return render(id, stillProgress_); });
  item->setData(id, Qt::UserRole);
  item->setData(id, kKeyRole);
  item->setData(shownTag, kTagRole);
  // A plugin's card is never new, even if its id equals one in the fixed sets.
  item->setData(pluginId.isEmpty() && isNewLibraryItem(mimeType_, id), kNewRole);
  item->setData(favourites_.contains(id), kFavoriteRole);
  item->setData(category, kCategoryRole);
  item->setData(pluginId, kPluginRole);
  // Saved templates carry names the user typed: shown as text, never as markup.
  item->setData(plainToolTip(QStringLiteral("%1\n%2").arg(shownName, kd::translate(description))), Qt::ToolTipRole);
  item->setEditable(false);
  model_->appendRow(item);
  // Counting and filtering walk all rows, so doing both for each of many cards would grow with the
  // square of their number.
  if (addingCards_) return;
  rebuildCategories();
  applyFilter();
}

void PreviewLibrary::beginAddingCards() {
  addingCards_ = true;
}

void PreviewLibrary::endAddingCards() {
  addingCards_ = false;
  rebuildCategories();
  applyFilter();
}

// A plugin key would be compared with category names here, so rebuildCategories counts plugin
// cards itself. For "new" only unused cards count, although applyFilter also shows those used
// since they were added.
int PreviewLibrary::countInCategory(const QString& key) const {
  int count = 0;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex index = model_->index(row, 0);
    if (key == kAll)
      ++count;
    else if (key == kFavorites)
      count += index.data(kFavoriteRole).toBool() ? 1 : 0;
    else if (key == kNew)
      count += index.data(kNewRole).toBool() ? 1 : 0;
    else
      count += index.data(kCategoryRole).toString() == key ? 1 : 0;
  }
  return count;
}

// Does nothing on a page without categories, whose choosers stay hidden. Categories without cards
// are left out, and plugins follow in the order their first card appears.
void PreviewLibrary::rebuildCategories() {
  if (categories_.isEmpty()) return;
  QList<CategoryEntry> entries;
  entries.append({kAll, QStringLiteral("All"), model_->rowCount(), {}});
  entries.append({kFavorites, QStringLiteral("Favorites"), countInCategory(kFavorites), {}});
  const int fresh = countInCategory(kNew);
  // The entry stays at a count of 0 while it is selected, so using the last new card does not
  // throw the user out of the category.
  if (fresh >= 1 || currentCategory_ == kNew) entries.append({kNew, QStringLiteral("New"), fresh, {}});
  for (const QString& name : categories_)
    if (const int count = countInCategory(name); count >= 1) entries.append({name, name, count, {}});
  QStringList plugins;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QString plugin = model_->index(row, 0).data(kPluginRole).toString();
    if (!plugin.isEmpty() && !plugins.contains(plugin)) plugins.append(plugin);
  }
  for (const QString& plugin : plugins) {
    int count = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
      count += model_->index(row, 0).data(kPluginRole).toString() == plugin ? 1 : 0;
    const QString name = pluginDisplayName(plugin);
    entries.append({kPluginPrefix + plugin, shortPluginLabel(name), count, name});
  }
  // The selected entry may have vanished with its cards. Only the key is reset here; callers that
  // add cards run applyFilter afterwards.
  if (std::none_of(entries.begin(), entries.end(), [this](const CategoryEntry& e) { return e.id == currentCategory_; }))
    currentCategory_ = kAll;
  categoryList_->setCategories(entries, currentCategory_);
  {
    // Clearing and refilling changes the current index several times; none of that is a choice by
    // the user.
    const QSignalBlocker blocker(categoryCombo_);
    categoryCombo_->clear();
    for (const CategoryEntry& entry : entries) {
      // Only plugin entries have a tooltip, their full name, which the combo box shows instead of
      // the short label.
      categoryCombo_->addItem(entry.toolTip.isEmpty() ? kd::translate(entry.label) : entry.toolTip, entry.id);
      if (entry.id == currentCategory_) categoryCombo_->setCurrentIndex(categoryCombo_->count() - 1);
    }
  }
  updateChooserVisibility();
}

void PreviewLibrary::updateChooserVisibility() {
  if (categories_.isEmpty()) return;
  // Exactly 400 px still gets the list; 399 gets the combo box.
  const bool wide = width() >= kWideEnough;
  categoryList_->setVisible(wide);
  categoryCombo_->setVisible(!wide);
}

// The key is not checked: with an unknown one the combo box keeps its row and no card matches
// until a search or the next rebuild returns to All.
void PreviewLibrary::setCurrentCategory(const QString& key) {
  currentCategory_ = key;
  categoryList_->selectCategory(key);
  // Matched with case, as keys are compared everywhere else: a category "New" is not the key
  // "new".
  const int row = categoryCombo_->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (row >= 0) {
    const QSignalBlocker blocker(categoryCombo_);
    categoryCombo_->setCurrentIndex(row);
  }
  applyFilter();
}

void PreviewLibrary::applyFilter() {
  const QString text = searchField_->text().trimmed();
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex index = model_->index(row, 0);
    const QString category = index.data(kCategoryRole).toString();
    bool shown = false;
    // Search text overrides the category and is looked for in the shown name and the untranslated
    // category, not in tag or description. Text of spaces alone counts as none. Under "new", cards
    // already used stay listed, so a card does not vanish when pressed.
    if (!text.isEmpty())
      shown = index.data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive) ||
              category.contains(text, Qt::CaseInsensitive);
    else if (currentCategory_ == kAll)
      shown = true;
    else if (currentCategory_ == kFavorites)
      shown = index.data(kFavoriteRole).toBool();
    else if (currentCategory_ == kNew)
      shown = index.data(kNewRole).toBool() || index.data(kSeenRole).toBool();
    else if (currentCategory_.startsWith(kPluginPrefix))
      shown = kPluginPrefix + index.data(kPluginRole).toString() == currentCategory_;
    else
      shown = category == currentCategory_;
    grid_->setRowHidden(row, !shown);
  }
  grid_->doItemsLayout();
  // A page with nothing to show says why instead of showing an empty grid.
  QString empty;
  // A category without cards, such as Favorites with no stars, meets neither condition, so the
  // grid stays visible.
  if (model_->rowCount() == 0)
    empty = emptyText_;
  else if (!text.isEmpty() && visibleCount() == 0)
    empty = kd::tr("Nothing matches \"%1\".").arg(text);
  emptyLabel_->setText(empty);
  emptyLabel_->setVisible(!empty.isEmpty());
  grid_->setVisible(empty.isEmpty());
}

void PreviewLibrary::setEmptyText(const QString& text) {
  emptyText_ = text;
  applyFilter();
}

// Sets the seen role in place of the new one and updates the counts, but leaves the filter alone.
// The seen role lives in the model only, so a reload of the cards forgets it.
void PreviewLibrary::markSeen(const QModelIndex& index) {
  if (!index.data(kNewRole).toBool()) return;
  markLibraryItemSeen(mimeType_, index.data(Qt::UserRole).toString());
  model_->setData(index, false, kNewRole);
  model_->setData(index, true, kSeenRole);
  rebuildCategories();
}

void PreviewLibrary::toggleFavorite(const QString& id) {
  if (id.isEmpty()) return;
  // The shared list tells every page on this key, this one included.
  LibraryFavourites::forKey(favouritesKey_)->toggle(id);
}

void PreviewLibrary::reloadFavourites() {
  favourites_ = LibraryFavourites::forKey(favouritesKey_)->ids();
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex index = model_->index(row, 0);
    const bool favourite = favourites_.contains(index.data(Qt::UserRole).toString());
    // Written only on a difference, so unchanged cards cause no model signals.
    if (index.data(kFavoriteRole).toBool() != favourite) model_->setData(index, favourite, kFavoriteRole);
  }
  rebuildCategories();
  // A card that lost its star has to leave the Favorites view at once.
  applyFilter();
}

// Counts rows the last applyFilter left unhidden, whether or not they are scrolled into view.
int PreviewLibrary::visibleCount() const {
  int count = 0;
  for (int row = 0; row < model_->rowCount(); ++row) count += grid_->isRowHidden(row) ? 0 : 1;
  return count;
}

// Returns the first card with the id, or an invalid index if there is none.
QModelIndex PreviewLibrary::indexOfId(const QString& id) const {
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex index = model_->index(row, 0);
    if (index.data(Qt::UserRole).toString() == id) return index;
  }
  return {};
}

void PreviewLibrary::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateChooserVisibility();
  // A short page gives its hint's lines to the cards; the card tooltips still tell what to do.
  hintLabel_->setVisible(height() >= kTallEnough);
}

void PreviewLibrary::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Also speeds up a slow background warm-up in progress. It continues from the stored position;
  // with nothing left, the first tick stops it.
  warmTimer_.setInterval(0);
  warmTimer_.start();
}

}  // namespace kd

#include "moc_preview_library.cpp"
