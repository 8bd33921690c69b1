/*
 * Fills and paints a column of category rows and reports the id of the row that becomes current.
 * setCategories stores id and count in item roles, the delegate reads them back while painting,
 * and a change of the current row turns the stored id into categorySelected. Changes made by code
 * run under a signal blocker, so they never come back as a selection. The column width is computed
 * from the same paddings the delegate paints with, so the two must be changed together. The plugin
 * helpers look up names among the loaded entries.
 */
#include "ui/library/category_list.h"

#include <QPainter>
#include <QTextDocument>
#include <QStyledItemDelegate>
#include <algorithm>

#include "app/core/translation.h"
#include "plugins/plugin_entries.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

constexpr int kMinimumWidth = 142;
constexpr int kMaximumWidth = 216;
// The category id occupies Qt::UserRole, so the count takes the next role.
constexpr int kCountRole = Qt::UserRole + 1;

QFont countFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * 0.85);
  font.setWeight(QFont::DemiBold);
  return font;
}

// Paints a whole row itself, without the base class: background, elided name and count pill. Only
// the row height still comes from the base class, with 30 px as the minimum.
class CategoryItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Width 1: a row never widens the column.
    return {1, std::max(QStyledItemDelegate::sizeHint(option, index).height(), 30)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(6, 1, -6, -1);
    const QColor accent = theme()[ThemeRole::accent];
    const bool selected = option.state & QStyle::State_Selected;
    QFont font = option.font;
    QColor nameColour = theme()[ThemeRole::text];
    if (selected) {
      QColor edge = accent;
      edge.setAlpha(60);
      painter->setPen(QPen(edge, 1));
      painter->setBrush(QColor(0x2c, 0x26, 0x18));
      painter->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
      font.setWeight(QFont::DemiBold);
      nameColour = accent;
    } else {
      if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme()[ThemeRole::raised]);
        painter->drawRoundedRect(QRectF(r), 7, 7);
      }
      font.setWeight(QFont::Normal);
    }
    const int count = index.data(kCountRole).toInt();
    const QString countText = count >= 1 ? QString::number(count) : QString();
    const QFont small = countFont(option.font);
    const int pill = countText.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(countText) + 12;
    // The name stops 4 px before the pill: its right edge is r.right() - 10 - pill, while the pill
    // begins at r.right() - 6 - pill. Without a pill, the name gets that space as well.
    const QRect nameRect(QPoint(r.left() + 10, r.top()), QPoint(r.right() - 10 - pill, r.bottom()));
    painter->setFont(font);
    painter->setPen(nameColour);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                    nameRect.width()));
    if (pill > 0) {
      const QRectF pillRect(r.right() - 6 - pill, (r.top() + r.bottom()) / 2.0 - 8, pill, 16);
      painter->setPen(Qt::NoPen);
      painter->setBrush(selected ? accent : QColor(255, 255, 255, 14));
      painter->drawRoundedRect(pillRect, 8, 8);
      painter->setFont(small);
      painter->setPen(selected ? theme()[ThemeRole::onAccent] : theme()[ThemeRole::textMuted]);
      painter->drawText(pillRect, Qt::AlignCenter, countText);
    }
    painter->restore();
  }
};

}  // namespace

QString pluginName(const QString& pluginId) {
  // An entry with the right id that is not loaded is passed over, and the search goes on.
  for (const PluginEntry& entry : pluginEntries())
    if (entry.id == pluginId && entry.status == PluginEntry::Loaded) return entry.name;
  return {};
}

QString pluginDisplayName(const QString& pluginId) {
  const QString name = pluginName(pluginId);
  return name.isEmpty() ? pluginId : kd::translate(name);
}

QString shortPluginLabel(const QString& name) {
  static const QString prefix = QStringLiteral("Kadrelino ");
  // A name that consists of the prefix alone is returned whole, so stripping never leaves an empty
  // label.
  return name.startsWith(prefix) && name.size() > prefix.size() ? name.mid(prefix.size()) : name;
}

CategoryList::CategoryList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("categoryList"));
  setFixedWidth(kMinimumWidth);
  setItemDelegate(new CategoryItemDelegate(this));
  // Mouse tracking and the hover attribute let rows repaint as the pointer passes, which the
  // State_MouseOver background in the delegate relies on.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideRight);
  setStyleSheet(QStringLiteral("QListWidget#categoryList { background: %1; border: none; border-right: 1px solid %2; "
                               "padding-top: 4px; }")
                    .arg(theme()[ThemeRole::panel].name(), theme()[ThemeRole::line].name()));
  connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when nothing is current, and item(-1) would be null.
    if (row >= 0) Q_EMIT categorySelected(item(row)->data(Qt::UserRole).toString());
  });
}

void CategoryList::setCategories(const QList<CategoryEntry>& entries, const QString& currentId) {
  // clear() and setCurrentItem() would otherwise emit currentRowChanged, and with it
  // categorySelected.
  const QSignalBlocker blocker(this);
  clear();
  QFont nameFont = font();
  // Measured in the weight of the selected row, the widest one, so a name is not cut short just
  // because it is selected.
  nameFont.setWeight(QFont::DemiBold);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics countMetrics(countFont(font()));
  int needed = kMinimumWidth;
  for (const CategoryEntry& entry : entries) {
    auto* row = new QListWidgetItem(kd::translate(entry.label), this);
    row->setData(Qt::UserRole, entry.id);
    row->setData(kCountRole, entry.count);
    // Conversion shows markup characters in the text literally and lets long tips wrap. An empty
    // text is kept empty, because converting it would give a non-empty paragraph and thus a blank
    // tip.
    row->setToolTip(entry.toolTip.isEmpty() ? QString() : Qt::convertFromPlainText(entry.toolTip));
    if (entry.id == currentId) setCurrentItem(row);
    // 32 is the 6 px row inset plus the 10 px name padding on both sides; 16 is the pill's 12 px
    // padding plus the 4 px gap. A 120 px name with a 14 px number needs 182 px.
    needed = std::max(needed, nameMetrics.horizontalAdvance(row->text()) + 32 +
                                  (entry.count > 0 ? countMetrics.horizontalAdvance(QString::number(entry.count)) + 16 : 0));
  }
  // Names too long for the maximum width are elided by the delegate.
  setFixedWidth(std::min(needed, kMaximumWidth));
}

void CategoryList::selectCategory(const QString& id) {
  const QSignalBlocker blocker(this);
  // The loop does not stop at a match, so with duplicate ids the last row becomes current.
  for (int row = 0; row < count(); ++row)
    if (item(row)->data(Qt::UserRole).toString() == id) setCurrentRow(row);
}

}  // namespace kd

#include "moc_category_list.cpp"
