/*
 * Runs the effects page: search field, category list or combo box, card grid and empty message.
 * buildCards gathers the cards afresh from the preset stores and the effect catalogue;
 * rebuildCategories derives the categories and counts from them, and applyFilter fills the model
 * with the cards that match. Where both are needed, rebuildCategories goes first, since it may
 * change the current category. Pictures are cached by card key and warmed up by a timer in small
 * slices. Applying and previewing are requests: the page emits signals and leaves the work to the
 * receiver.
 */
#include "ui/library/effects_browser.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/message_box.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/effects/presets/color_grades.h"
#include "render/effects/presets/effect_presets.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/card_pictures.h"
#include "ui/library/category_list.h"
#include "ui/library/effect_card_delegate.h"
#include "ui/library/effect_card_pictures.h"
#include "ui/library/lazy_card_item.h"
#include "ui/library/new_library_items.h"
#include "ui/library/sample_pictures.h"

namespace kd {

namespace {

// Roles written by applyFilter. The tag, favourite and new numbers must equal those in
// effect_card_delegate.cpp, which also reads the preset reference at UserRole + 1.
constexpr int kPresetRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;
constexpr int kFavoriteRole = Qt::UserRole + 3;
constexpr int kKeyRole = Qt::UserRole + 4;
constexpr int kNewRole = Qt::UserRole + 7;
constexpr int kWideEnough = 400;

// Name of the stored setting; a different string would leave the user's saved favourites unread.
const QString kFavouritesKey = QStringLiteral("effects/favorites");
const QString kAll = QStringLiteral("all");
const QString kFavorites = QStringLiteral("favorites");
const QString kNew = QStringLiteral("new");
const QString kPluginPrefix = QStringLiteral("plugin:");

bool validIndex(const QModelIndex& index) {
  return index.row() >= 0 && index.column() >= 0;
}

}  // namespace

// Fixed ids come first, then plugins: "plugin:abc" looks up the name of abc, and without a name
// the whole id is shown. What is left are the effects' own categories, whose id is also the text
// to translate.
QString effectCategoryLabel(const QString& id) {
  if (id == kAll) return kd::tr("All Effects");
  if (id == kFavorites) return kd::tr("Favorites");
  if (id == kNew) return kd::tr("New");
  if (id == QLatin1String("presets")) return kd::tr("Color Presets");
  if (id == QLatin1String("saved")) return kd::tr("My Presets");
  if (id.startsWith(kPluginPrefix)) {
    const QString name = pluginName(id.mid(kPluginPrefix.size()));
    return name.isEmpty() ? id : kd::translate(name);
  }
  return kd::translate(id);
}

EffectsBrowser::EffectsBrowser(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("library.effectsPage"));
  for (const QString& key : QSettings().value(kFavouritesKey).toStringList()) favourites_.insert(key);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* top = new QWidget(this);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(8, 8, 8, 6);
  topLayout->setSpacing(6);
  searchField_ = new QLineEdit(top);
  searchField_->setPlaceholderText(kd::tr("Search all effects"));
  searchField_->setClearButtonEnabled(true);
  searchField_->setAccessibleName(kd::tr("Search effects"));
  categoryCombo_ = new QComboBox(top);
  categoryCombo_->setAccessibleName(kd::tr("Effect category"));
  categoryCombo_->hide();
  topLayout->addWidget(searchField_, 1);
  topLayout->addWidget(categoryCombo_, 0);
  layout->addWidget(top, 0);

  auto* body = new QWidget(this);
  auto* bodyLayout = new QHBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  categoryList_ = new CategoryList(body);
  categoryList_->setAccessibleName(kd::tr("Effect categories"));
  bodyLayout->addWidget(categoryList_, 0);
  auto* column = new QWidget(body);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(4, 2, 0, 0);
  columnLayout->setSpacing(0);
  cardModel_ = new CardModel(kEffectMimeType, this);
  cardGrid_ = new CardGrid(cardModel_, column);
  cardGrid_->setAccessibleName(kd::tr("Effects"));
  cardGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
  cardGrid_->installEventFilter(this);
  cardGrid_->hoverPreview = [this](const QModelIndex& index, double t) { return hoverFrame(index, t); };
  cardDelegate_ = cardGrid_->delegate;
  emptyLabel_ = new QLabel(column);
  emptyLabel_->setProperty("role", QStringLiteral("muted"));
  emptyLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  emptyLabel_->setWordWrap(true);
  emptyLabel_->hide();
  columnLayout->addWidget(cardGrid_, 1);
  columnLayout->addWidget(emptyLabel_, 1);
  bodyLayout->addWidget(column, 1);
  layout->addWidget(body, 1);

  auto* hint = hint_ = new QLabel(kd::tr("Click to preview in the viewer. Drag onto a clip, double-click or press + to add it."), this);
  hint->setProperty("role", QStringLiteral("muted"));
  hint->setWordWrap(true);
  hint->setContentsMargins(8, 5, 8, 6);
  layout->addWidget(hint, 0);

  // A search covers all categories, so typing moves the selection to All Effects. selectCategory
  // fills the grid itself, so the other branch must not run as well. Clearing the field stays on
  // All Effects and does not return to the former category.
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!text.isEmpty() && currentCategory_ != kAll)
      selectCategory(kAll);
    else
      applyFilter();
  });
  connect(categoryList_, &CategoryList::categorySelected, this, &EffectsBrowser::selectCategory);
  // activated reports the user's choice and stays silent when code sets the index, so keeping the
  // combo box in step with the list cannot call back here.
  connect(categoryCombo_, &QComboBox::activated, this,
          [this](int row) { selectCategory(categoryCombo_->itemData(row, Qt::UserRole).toString()); });
  connect(cardGrid_, &QAbstractItemView::doubleClicked, this, &EffectsBrowser::requestApply);
  // Connected to pressed, which comes before clicked, so the new mark is cleared even when the
  // press turns into a drag.
  connect(cardGrid_, &QAbstractItemView::pressed, this, &EffectsBrowser::markCardSeen);
  // The + button first clears the card's new mark, then adds it.
  connect(cardDelegate_, &EffectCardDelegate::addClicked, this, &EffectsBrowser::markCardSeen);
  connect(cardGrid_, &QAbstractItemView::clicked, this, &EffectsBrowser::requestPreview);
  connect(cardDelegate_, &EffectCardDelegate::addClicked, this, &EffectsBrowser::requestApply);
  connect(cardDelegate_, &EffectCardDelegate::favoriteToggled, this,
          [this](const QModelIndex& index) { toggleFavorite(index.data(kKeyRole).toString()); });
  connect(cardGrid_, &QWidget::customContextMenuRequested, this, &EffectsBrowser::showContextMenu);
  warmTimer_.setInterval(0);
  connect(&warmTimer_, &QTimer::timeout, this, &EffectsBrowser::warmPreviews);

  rebuildCategories();
  applyFilter();
}

EffectsBrowser::~EffectsBrowser() = default;

// Collects saved effect stacks, then colour grades, then effects of kind 0 and kind 1;
// applyFilter's stable sort keeps this order inside a category. A null store simply adds no cards.
// A card carries either effectId or presetRef, and its key begins with "fx:" or "preset:", which
// hoverFrame and reloadPresets test.
QList<EffectCard> EffectsBrowser::buildCards() const {
  QList<EffectCard> cards;
  if (effectPresets_)
    for (const EffectPreset& preset : effectPresets_->loadPresets()) {
      QStringList names;
      for (const EffectInstance& instance : preset.stack.effects)
        if (const EffectDefinition* definition = findEffect(effectCatalogue(), instance.type)) names << definition->name;
      EffectCard card;
      // The prefix tells effect stacks from grades later on: deletePreset and cardPicture use it
      // to choose the store.
      card.presetRef = QStringLiteral("stack:") + preset.id;
      card.key = QStringLiteral("preset:") + card.presetRef;
      card.name = preset.name;
      card.category = QStringLiteral("saved");
      card.tag = QStringLiteral("Saved");
      card.tooltip = kd::tr("%1\nAdds your saved effects to the selected clips: %2.")
                         .arg(preset.name, names.join(QStringLiteral(" + ")));
      cards.append(card);
    }
  if (gradePresets_)
    for (const ColorGrade& grade : colorGrades(*gradePresets_)) {
      EffectCard card;
      card.presetRef = grade.id;
      card.key = QStringLiteral("preset:") + grade.id;
      card.name = grade.name;
      card.category = QStringLiteral("presets");
      card.tag = grade.builtIn ? QStringLiteral("Preset") : QStringLiteral("Saved");
      card.tooltip = kd::tr("%1\nReplaces the selected clips' color effects with this grade.").arg(grade.name);
      cards.append(card);
    }
  for (int kind : {0, 1})
    for (const EffectDefinition* definition : visibleEffectsOfKind(effectCatalogue(), kind)) {
      EffectCard card;
      card.key = QStringLiteral("fx:") + definition->id;
      card.effectId = definition->id;
      card.name = definition->name;
      card.category = definition->category;
      card.tooltip = QStringLiteral("%1\n%2").arg(definition->name, definition->description);
      // Plugin effects are not marked new here. Their origin becomes pluginId, from which
      // rebuildCategories makes an extra category for the plugin.
      if (definition->origin == QLatin1String("built-in")) {
        card.isNew = isNewLibraryItem(kEffectMimeType, definition->id);
        card.tag = kind == 1 ? QStringLiteral("Audio") : QString();
      } else {
        card.pluginId = definition->origin;
        card.tag = QStringLiteral("Plugin");
        card.tooltip += kd::tr("\nFrom plugin: ") + pluginDisplayName(card.pluginId);
      }
      cards.append(card);
    }
  return cards;
}

// Fixed categories in their set order, then others as they turn up, Audio last: cards in Weather,
// Foo, Audio and Color give Color, Weather, Foo, Audio. "saved" and "presets" are left out because
// both callers place them themselves.
QStringList EffectsBrowser::effectCategories(const QList<EffectCard>& cards) const {
  const auto present = [&cards](const QString& category) {
    return std::any_of(cards.begin(), cards.end(), [&](const EffectCard& c) { return c.category == category; });
  };
  QStringList result;
  for (const char* fixed : {"Looks", "Color", "Stylize", "Glitch", "Shake & Motion", "Distort", "Light", "Weather",
                            "Keying", "Blur & Sharpen", "Transform"})
    if (present(QString::fromLatin1(fixed))) result.append(QString::fromLatin1(fixed));
  for (const EffectCard& card : cards)
    if (card.category != QLatin1String("saved") && card.category != QLatin1String("presets") &&
        card.category != QLatin1String("Audio") && !result.contains(card.category))
      result.append(card.category);
  if (present(QStringLiteral("Audio"))) result.append(QStringLiteral("Audio"));
  return result;
}

// Text in the search field decides alone; the current category counts when the field is empty or
// holds just spaces.
bool EffectsBrowser::cardMatches(const EffectCard& card) const {
  const QString s = searchField_->text().trimmed();
  if (!s.isEmpty()) {
    // Typing "filters" brings up all looks and colour presets, although their names need not
    // contain the word; other cards still go through the normal text match.
    if (s.startsWith(QLatin1String("filter"), Qt::CaseInsensitive) &&
        (card.category == QLatin1String("Looks") || card.category == QLatin1String("presets")))
      return true;
    return card.name.contains(s, Qt::CaseInsensitive) ||
           effectCategoryLabel(card.category).contains(s, Qt::CaseInsensitive) ||
           card.tooltip.contains(s, Qt::CaseInsensitive);
  }
  if (currentCategory_ == kAll) return true;
  if (currentCategory_ == kFavorites) return favourites_.contains(card.key);
  // A card loses isNew once it has been pressed; seenThisSession_ keeps it in this view so that it
  // does not vanish at the next refill.
  if (currentCategory_ == kNew) return card.isNew || seenThisSession_.contains(card.effectId);
  if (currentCategory_.startsWith(kPluginPrefix)) return card.pluginId == currentCategory_.mid(kPluginPrefix.size());
  return card.category == currentCategory_;
}

// Replaces the whole content of the model. Items and indexes held from before are invalid
// afterwards, so it must not run while an item is making its picture.
void EffectsBrowser::applyFilter() {
  // warmPreviews raises the depth around its picture call, and clearing the model then would
  // delete the item at work. The refill is noted instead, and several requests share one queued
  // call.
  if (pictureDepth_ > 0) {
    if (!refillPending_) {
      refillPending_ = true;
      // Called from a grid paint the picture call returns before this runs; the warm-up runs it sooner.
      QMetaObject::invokeMethod(this, [this]() {
        if (refillPending_ && pictureDepth_ == 0) applyFilter();
      }, Qt::QueuedConnection);
    }
    return;
  }
  // Cleared first, so a queued call that comes after this refill finds nothing to do.
  refillPending_ = false;
  cardModel_->clear();
  warmRow_ = 0;
  // A refill of a hidden page starts no warm-up; showEvent does that later.
  if (isVisible()) warmTimer_.start();
  QList<EffectCard> cards = buildCards();
  QStringList order{QStringLiteral("saved"), QStringLiteral("presets")};
  order += effectCategories(cards);
  std::stable_sort(cards.begin(), cards.end(), [&order](const EffectCard& a, const EffectCard& b) {
    return order.indexOf(a.category) < order.indexOf(b.category);
  });
  for (const EffectCard& card : cards) {
    if (!cardMatches(card)) continue;
    // The callback holds its own copy of card, since the list is gone when this function returns
    // and the picture may be asked for later.
    auto* item = new LazyCardItem(card.name, [this, card]() { return cardPicture(card); });
    item->setData(card.effectId, Qt::UserRole);
    item->setData(card.presetRef, kPresetRole);
    // Inside its own category or a plugin's view a tag would tell the user nothing new, such as
    // "Saved" under My Presets, so it is left blank there.
    const bool ownCategory = currentCategory_ == card.category || currentCategory_.startsWith(kPluginPrefix);
    item->setData(ownCategory ? QString() : kd::translate(card.tag), kTagRole);
    item->setData(favourites_.contains(card.key), kFavoriteRole);
    item->setData(card.key, kKeyRole);
    item->setData(card.isNew, kNewRole);
    // Preset and plugin names come from files others may send: the tool tip must never become markup.
    item->setData(Qt::convertFromPlainText(card.tooltip), Qt::ToolTipRole);
    item->setEditable(false);
    cardModel_->appendRow(item);
  }
  const bool empty = cardModel_->rowCount() == 0;
  if (empty) {
    const QString s = searchField_->text().trimmed();
    if (!s.isEmpty())
      emptyLabel_->setText(kd::tr("No effects match \"%1\".").arg(s));
    else if (currentCategory_ == kFavorites)
      emptyLabel_->setText(kd::tr("No favorites yet.\nClick the star on a card to keep it here."));
    else
      emptyLabel_->setText(kd::tr("This category has no effects. Choose another one, or All Effects."));
  }
  emptyLabel_->setVisible(empty);
  cardGrid_->setVisible(!empty);
}

// The order is all, favourites, new, saved, presets, effect categories, plugins. A plugin effect
// counts both in its category and under its plugin, so the counts need not add up to the total.
void EffectsBrowser::rebuildCategories() {
  const QList<EffectCard> cards = buildCards();
  const auto countOf = [&cards](const std::function<bool(const EffectCard&)>& test) {
    return int(std::count_if(cards.begin(), cards.end(), test));
  };
  QStringList ids{kAll, kFavorites};
  // New stays listed while it is the current category, even at a count of 0, so clearing the last
  // mark does not throw the user out of it.
  if (currentCategory_ == kNew || countOf([](const EffectCard& c) { return c.isNew; }) > 0) ids.append(kNew);
  for (const char* preset : {"saved", "presets"})
    if (countOf([preset](const EffectCard& c) { return c.category == QLatin1String(preset); }) > 0)
      ids.append(QString::fromLatin1(preset));
  ids += effectCategories(cards);
  for (const EffectCard& card : cards)
    if (!card.pluginId.isEmpty() && !ids.contains(kPluginPrefix + card.pluginId)) ids.append(kPluginPrefix + card.pluginId);
  // Reached, for instance, after the last saved preset is deleted. The grid still shows the old
  // category until the caller runs applyFilter, as reloadPresets does.
  if (!ids.contains(currentCategory_)) currentCategory_ = kAll;
  QList<CategoryEntry> entries;
  for (const QString& id : ids) {
    CategoryEntry entry;
    entry.id = id;
    entry.label = effectCategoryLabel(id);
    if (id.startsWith(kPluginPrefix)) {
      entry.toolTip = entry.label;
      entry.label = shortPluginLabel(entry.label);
      const QString plugin = id.mid(kPluginPrefix.size());
      entry.count = countOf([&plugin](const EffectCard& c) { return c.pluginId == plugin; });
    } else if (id == kAll) {
      entry.count = int(cards.size());
    } else if (id == kFavorites) {
      entry.count = countOf([this](const EffectCard& c) { return favourites_.contains(c.key); });
    } else if (id == kNew) {
      entry.count = countOf([](const EffectCard& c) { return c.isNew; });
    } else {
      entry.count = countOf([&id](const EffectCard& c) { return c.category == id; });
    }
    entries.append(entry);
  }
  categoryList_->setCategories(entries, currentCategory_);
  const QSignalBlocker blocker(categoryCombo_);
  categoryCombo_->clear();
  for (const QString& id : ids) {
    categoryCombo_->addItem(effectCategoryLabel(id), id);
    if (id == currentCategory_) categoryCombo_->setCurrentIndex(categoryCombo_->count() - 1);
  }
}

void EffectsBrowser::selectCategory(const QString& id) {
  currentCategory_ = id;
  categoryList_->selectCategory(id);
  const int row = categoryCombo_->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (row >= 0) {
    const QSignalBlocker blocker(categoryCombo_);
    categoryCombo_->setCurrentIndex(row);
  }
  applyFilter();
}

void EffectsBrowser::toggleFavorite(const QString& key) {
  if (key.isEmpty()) return;
  if (!favourites_.remove(key)) favourites_.insert(key);
  QStringList stored(favourites_.begin(), favourites_.end());
  // A QSet has no fixed order; sorting keeps the stored list the same for the same favourites.
  stored.sort(Qt::CaseSensitive);
  QSettings().setValue(kFavouritesKey, stored);
  rebuildCategories();
  // In Favorites the card has to disappear, so the grid is refilled. Elsewhere the role is changed
  // in place, which keeps the items and so the selection and scroll position.
  if (currentCategory_ == kFavorites) {
    applyFilter();
    return;
  }
  for (int row = 0; row < cardModel_->rowCount(); ++row) {
    const QModelIndex index = cardModel_->index(row, 0);
    if (index.data(kKeyRole).toString() == key) cardModel_->setData(index, favourites_.contains(key), kFavoriteRole);
  }
}

// The preset reference is tested first; preset cards are given no effect id. An invalid index, for
// instance from Return with no current card, does nothing.
void EffectsBrowser::requestApply(const QModelIndex& index) {
  if (!validIndex(index)) return;
  if (const QString preset = index.data(kPresetRole).toString(); !preset.isEmpty())
    Q_EMIT presetRequested(preset);
  else if (const QString effect = index.data(Qt::UserRole).toString(); !effect.isEmpty())
    Q_EMIT applyRequested(effect);
}

void EffectsBrowser::requestPreview(const QModelIndex& index) {
  if (!validIndex(index)) return;
  if (const QString preset = index.data(kPresetRole).toString(); !preset.isEmpty())
    Q_EMIT presetPreviewRequested(preset);
  else if (const QString effect = index.data(Qt::UserRole).toString(); !effect.isEmpty())
    Q_EMIT previewRequested(effect);
}

// Clears the mark in the library's record, on the shown card and in the counts, but does not
// refill: that would delete the pressed item before the click or double click that follows.
void EffectsBrowser::markCardSeen(const QModelIndex& index) {
  if (!index.data(kNewRole).toBool()) return;
  const QString effectId = index.data(Qt::UserRole).toString();
  markLibraryItemSeen(kEffectMimeType, effectId);
  cardModel_->setData(index, false, kNewRole);
  seenThisSession_.insert(effectId);
  rebuildCategories();
}

QModelIndex EffectsBrowser::indexOfEffect(const QString& effectId) const {
  for (int row = 0; row < cardModel_->rowCount(); ++row)
    if (cardModel_->index(row, 0).data(Qt::UserRole).toString() == effectId) return cardModel_->index(row, 0);
  return {};
}

void EffectsBrowser::showContextMenu(const QPoint& position) {
  const QModelIndex index = cardGrid_->indexAt(position);
  if (!validIndex(index)) return;
  const QString key = index.data(kKeyRole).toString();
  QMenu menu(this);
  QAction* add = menu.addAction(kd::tr("Add to Selected Clips"));
  QAction* favourite =
      menu.addAction(favourites_.contains(key) ? kd::tr("Remove from Favorites") : kd::tr("Add to Favorites"));
  const QString preset = index.data(kPresetRole).toString();
  // Stays null for effect cards. exec also returns null when the menu is dismissed, which is why
  // chosen is tested before it is compared with remove: two nulls would otherwise count as a
  // choice of Delete.
  QAction* remove = nullptr;
  if (!preset.isEmpty()) {
    menu.addSeparator();
    remove = menu.addAction(kd::tr("Delete Preset"));
    remove->setEnabled(!preset.startsWith(QLatin1String("builtin.")));
  }
  QAction* chosen = menu.exec(cardGrid_->viewport()->mapToGlobal(position));
  if (chosen == add) {
    requestApply(index);
  } else if (chosen == favourite) {
    toggleFavorite(key);
  } else if (chosen && chosen == remove) {
    const QString name = index.data(Qt::DisplayRole).toString();
    if (!askUser(this, MessageKind::Warning, kd::tr("Delete the preset \"%1\"?").arg(name),
                 kd::tr("Its file is removed; this cannot be undone."), kd::tr("Delete"), kd::tr("Cancel")))
      return;
    if (!deletePreset(preset))
      informUser(this, MessageKind::Warning, kd::tr("The preset was not deleted"),
                 kd::tr("\"%1\" could not be removed. It may have been moved or deleted already.").arg(name));
  }
}

// Null is allowed and means no grades. The pointer is used again at each rebuild, so a store has
// to outlive its use here or be replaced first.
void EffectsBrowser::setGradePresets(const ColorGradeStore* store) {
  gradePresets_ = store;
  reloadPresets();
}

void EffectsBrowser::setEffectPresets(const EffectPresetStore* store) {
  effectPresets_ = store;
  reloadPresets();
}

void EffectsBrowser::reloadPresets() {
  // A preset may have changed under the same id, so its picture is dropped; pictures of effects
  // stay and need not be made again. erase returns the next entry, so the loop advances in both
  // cases.
  for (auto it = pictureCache_.begin(); it != pictureCache_.end();)
    it = it.key().startsWith(QLatin1String("preset:")) ? pictureCache_.erase(it) : std::next(it);
  rebuildCategories();
  applyFilter();
}

// "stack:abc" removes abc from the effect presets; other references go to the grades. A null store
// counts as not removed, and after a failure nothing is reloaded.
bool EffectsBrowser::deletePreset(const QString& presetRef) {
  static const QString stack = QStringLiteral("stack:");
  const bool removed = presetRef.startsWith(stack) ? effectPresets_ && effectPresets_->remove(presetRef.mid(stack.size()))
                                                   : gradePresets_ && gradePresets_->remove(presetRef);
  if (removed) reloadPresets();
  return removed;
}

// Makes pictures ahead of need, row by row. Each tick handles at least one row and goes on until
// more than 4 ms have passed: at 3 ms a picture it makes two, then hands control back to the event
// loop.
void EffectsBrowser::warmPreviews() {
  QElapsedTimer elapsed;
  elapsed.start();
  do {
    if (warmRow_ >= cardModel_->rowCount()) {
      warmTimer_.stop();
      return;
    }
    // Advanced first, so that a refill made inside the picture call (which starts again at row 0)
    // is not overwritten afterwards.
    const int row = warmRow_++;
    if (QStandardItem* item = cardModel_->item(row, 0)) {
      ++pictureDepth_;
      (void)item->data(Qt::DecorationRole);
      --pictureDepth_;
    }
    // Runs a refill that was asked for meanwhile without waiting for the queued call; the loop
    // then goes on with the new rows from 0.
    if (refillPending_ && pictureDepth_ == 0) applyFilter();
  } while (elapsed.elapsed() <= 4);
}

// In device pixels: a ratio of 1.25 gives 240 by 135, the same 16:9 shape as the picture area of a
// card.
QSize EffectsBrowser::pictureSize() const {
  const double ratio = devicePixelRatioF();
  return {int(std::lround(192 * ratio)), int(std::lround(108 * ratio))};
}

// Looks in the cache by card key first. A picture that could not be made is stored as a null
// pixmap too, so the work is not repeated at each request.
QPixmap EffectsBrowser::cardPicture(const EffectCard& card) {
  if (const auto found = pictureCache_.constFind(card.key); found != pictureCache_.constEnd()) return *found;
  ++picturesMade_;
  QImage image;
  if (const EffectDefinition* definition = card.effectId.isEmpty() ? nullptr : findEffect(effectCatalogue(), card.effectId)) {
    image = effectCardPicture(*definition, pictureSize());
  } else if (card.presetRef.startsWith(QLatin1String("stack:"))) {
    if (effectPresets_)
      if (const auto preset = findEffectPreset(*effectPresets_, card.presetRef.mid(6)))
        image = effectStackCardPicture(preset->stack.effects, pictureSize());
  } else if (gradePresets_) {
    for (const ColorGrade& grade : colorGrades(*gradePresets_))
      if (grade.id == card.presetRef) {
        image = effectStackCardPicture(grade.stack.effects, pictureSize());
        break;
      }
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  pictureCache_.insert(card.key, pixmap);
  return pixmap;
}

// Returns a null pixmap while the still picture is not cached, and for audio effects. Animated
// effects run from time 8 at progress 0 to time 44 at progress 1; the others blend between the
// untouched source and the finished card.
QPixmap EffectsBrowser::hoverFrame(const QModelIndex& index, double progress) {
  const QString key = index.data(kKeyRole).toString();
  const QPixmap still = pictureCache_.value(key);
  if (still.isNull() || key.startsWith(QLatin1String("fx:audio."))) return {};
  const EffectDefinition* definition = findEffect(effectCatalogue(), index.data(Qt::UserRole).toString());
  QImage frame;
  if (definition && definition->animatedPreview) {
    frame = effectPreviewFrame(*definition, still.size(), 36 * progress + 8);
  } else {
    if (sampleImage_.isNull() || sampleImage_.size() != still.size()) sampleImage_ = sceneSamplePicture(still.size(), true);
    // The cards of these effects do not start from the plain scene, so the blend needs their own
    // sample as its "before" picture.
    const bool special = definition && (definition->category == QLatin1String("Keying") ||
                                        definition->id == QLatin1String("denoise"));
    const QImage source = special ? effectSamplePicture(*definition, still.size()) : sampleImage_;
    frame = blendBeforeAfter(source, still.toImage(), progress);
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(frame));
  pixmap.setDevicePixelRatio(still.devicePixelRatio());
  return pixmap;
}

void EffectsBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  warmTimer_.start();
}

void EffectsBrowser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Below 400 pixels the combo box replaces the category list, which leaves the list's width to
  // the cards. selectCategory and rebuildCategories keep both in step, so the switch itself needs
  // no update.
  const bool wide = width() >= kWideEnough;
  categoryList_->setVisible(wide);
  categoryCombo_->setVisible(!wide);
  hint_->setVisible(height() >= 260);  // a short page gives the hint's lines to the cards
}

bool EffectsBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cardGrid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      requestApply(cardGrid_->currentIndex());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kd

#include "moc_effects_browser.cpp"
