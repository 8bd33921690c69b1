// One card of the Plugins window: name and version, the switch for the next start, who made it, what
// it is, the state line, the items it brings and Remove. A row widget keeps no state of its own: what
// must outlive a rebuild lives in the window (its rows, the open item lists, status line, restart bar).

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "plugins/ui/plugin_widgets.h"
#include "plugins/ui/plugins_dialog.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"

namespace kd {
namespace {

// Holds the ids of the switched-off plugins as a string list; the header reads it for the switch
// and the switch writes it back.
const QString kDisabledKey = QStringLiteral("plugins/disabled");
const QString kItemSeparator = QStringLiteral(" \u00B7 ");

QString joinItemNames(const QStringList& names) {
  QStringList shown;
  for (const QString& name : names) shown << kd::translate(name);
  return shown.join(kItemSeparator);
}

// Builds one line per effect category, in the order the categories first appear, then one for each
// other kind of item present. Effects A and C in Blur and B in Colour give "Blur: A · C" and
// "Colour: B". itemPanel takes the lines apart again, so the colon and the single space after the
// heading must stay.
QStringList itemLinesOf(const PluginEntry& entry) {
  QStringList lines;
  QStringList categories;
  for (const PluginEffectSummary& effect : entry.effects)
    if (!categories.contains(effect.category)) categories << effect.category;
  for (const QString& category : categories) {
    QStringList names;
    // Compared before translation, so two categories that translate to the same word still get
    // separate lines.
    for (const PluginEffectSummary& effect : entry.effects)
      if (effect.category == category) names << kd::translate(effect.name);
    lines << kd::translate(category) + QStringLiteral(": ") + names.join(kItemSeparator);
  }
  if (!entry.transitionNames.isEmpty()) lines << kd::tr("Transitions") + QStringLiteral(": ") + joinItemNames(entry.transitionNames);
  if (!entry.letterAnimationNames.isEmpty())
    lines << kd::tr("Letter animations") + QStringLiteral(": ") + joinItemNames(entry.letterAnimationNames);
  if (!entry.titleNames.isEmpty()) lines << kd::tr("Titles") + QStringLiteral(": ") + joinItemNames(entry.titleNames);
  return lines;
}

// Tells whether effect counts alone describe the plugin; the state line and the list link both
// choose their wording by it.
bool hasOtherItems(const PluginEntry& entry) {
  return !entry.transitionNames.isEmpty() || !entry.letterAnimationNames.isEmpty() || !entry.titleNames.isEmpty();
}

void updateSwitchLabel(QLabel* label, bool on) {
  label->setText(on ? kd::tr("On") : kd::tr("Off"));
  label->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; color: %1; }")
                           .arg(theme()[on ? ThemeRole::text : ThemeRole::textMuted].name()));
}

// The state line's words and colour: removed, just installed, failed, off, or what it brings.
QString rowState(const PluginsDialog::Row& row, int* colour) {
  const PluginEntry& entry = row.entry;
  const qsizetype effects = entry.effects.size();
  *colour = ThemeRole::success;
  // The order of the tests matters: what was done in this session outranks the status from the
  // last start, and removal outranks installation, so a plugin installed and then removed reads as
  // removed.
  if (row.removed) {
    *colour = ThemeRole::textMuted;
    return kd::tr("Removed. It is gone the next time Kadrelino starts.");
  }
  if (row.installedNow) {
    *colour = ThemeRole::accent;
    return kd::tr("Installed. Its effects are there the next time Kadrelino starts.");
  }
  if (entry.status == PluginEntry::Failed) {
    *colour = ThemeRole::error;
    return kd::tr("Not loaded: ") + entry.statusText;
  }
  if (entry.status == PluginEntry::Disabled) {
    *colour = ThemeRole::textMuted;
    return kd::tr("Switched off");
  }
  if (hasOtherItems(entry))
    return kd::tr("In use: %1 effects, %2 transitions, %3 titles")
        .arg(effects)
        .arg(entry.transitionNames.size())
        .arg(entry.titleNames.size());
  if (effects == 1) return kd::tr("In use, 1 effect");
  return kd::tr("In use, %1 effects").arg(effects);
}

void addAuthorAndDescription(QVBoxLayout* layout, const PluginEntry& entry, QWidget* card) {
  // The label is rich text, so the finished line is escaped; angle brackets in an author's name
  // then show as typed.
  auto* byLine = new QLabel(entry.author.isEmpty() ? QString() : kd::tr("by %1").arg(entry.author).toHtmlEscaped(), card);
  byLine->setObjectName(QStringLiteral("pluginAuthor"));
  byLine->setTextFormat(Qt::RichText);
  byLine->setProperty("role", QStringLiteral("muted"));
  byLine->setWordWrap(true);
  byLine->setVisible(!entry.author.isEmpty());
  layout->addWidget(byLine);
  if (entry.description.isEmpty()) return;
  layout->addSpacing(3);
  auto* description = new QLabel(kd::translate(entry.description), card);
  description->setObjectName(QStringLiteral("pluginDescription"));
  // Plain text keeps markup in a plugin's description from being interpreted.
  description->setTextFormat(Qt::PlainText);
  description->setWordWrap(true);
  layout->addWidget(description);
}

void addStateLine(QVBoxLayout* layout, const PluginsDialog::Row& row, QWidget* card) {
  // rowState sets the colour along with the words; the dot and the label share it.
  int colour = ThemeRole::success;
  const QString state = rowState(row, &colour);
  layout->addSpacing(3);
  auto* stateLine = new QHBoxLayout;
  stateLine->setSpacing(8);
  stateLine->setContentsMargins(0, 2, 0, 0);
  auto* dot = new QLabel(card);
  dot->setFixedSize(8, 8);
  dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; }").arg(theme()[colour].name()));
  stateLine->addWidget(dot, 0, Qt::AlignVCenter);
  auto* stateLabel = new QLabel(state, card);
  stateLabel->setObjectName(QStringLiteral("pluginState"));
  stateLabel->setTextFormat(Qt::PlainText);
  stateLabel->setWordWrap(true);
  stateLabel->setStyleSheet(pluginLabelColour(colour));
  stateLine->addWidget(stateLabel, 1);
  layout->addLayout(stateLine);
}

// The list of what the plugin brings, one bold heading and its names per line.
QWidget* itemPanel(const QStringList& lines, QWidget* card) {
  auto* panel = new QWidget(card);
  panel->setObjectName(QStringLiteral("pluginEffects"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 8, 0, 4);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(7);
  // The names take the spare width, so the headings stay as wide as the longest one.
  grid->setColumnStretch(1, 1);
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // For "Blur: A · C" the colon is at 4: left(4) is the heading "Blur" and mid(6), past the
    // colon and the space, is "A · C".
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    auto* head = new QLabel(line.left(colon), panel);
    head->setTextFormat(Qt::PlainText);
    head->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; color: %1; }").arg(theme()[ThemeRole::text].name()));
    grid->addWidget(head, i, 0, Qt::AlignTop);
    QLabel* names = pluginMutedLabel(line.mid(colon + 2), panel);
    names->setProperty("effectLine", line);
    grid->addWidget(names, i, 1);
  }
  return panel;
}

}  // namespace

// Builds the card from top to bottom: header, author and description, state, and below a separator
// the bar with the list link and Remove, then the list itself. The widgets end up as children of
// the card, so deleting the card deletes them too.
QWidget* PluginsDialog::buildRow(const Row& row) {
  const PluginEntry& entry = row.entry;
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("pluginRow"));
  card->setProperty("pluginId", entry.id);
  card->setAttribute(Qt::WA_StyledBackground);
  // The selector names the object, so that the labels and buttons inside do not get the card's
  // border.
  card->setStyleSheet(QStringLiteral("QWidget#pluginRow { background: %1; border: 1px solid %2; border-radius: 8px; "
                                     "}QLabel { background: transparent; }")
                          .arg(theme()[ThemeRole::panel].name(), theme()[ThemeRole::line].name()));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(18, 14, 18, 12);
  layout->setSpacing(5);
  layout->addLayout(buildRowHeader(row, card));
  addAuthorAndDescription(layout, entry, card);
  addStateLine(layout, row, card);

  const bool removable = isRemovable(row);
  // A removed plugin lists nothing. With no list and no Remove button the card ends here, without
  // a separator or an empty bar.
  const QStringList lines = row.removed ? QStringList() : itemLinesOf(entry);
  if (lines.isEmpty() && !removable) return card;

  layout->addSpacing(7);
  auto* separator = new QFrame(card);
  separator->setObjectName(QStringLiteral("pluginSeparator"));
  separator->setFixedHeight(1);
  separator->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }").arg(theme()[ThemeRole::line].name()));
  layout->addWidget(separator);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(0, 2, 0, 0);
  // Made before the link, because itemsToggle sets its first visibility and keeps the pointer. It
  // joins the layout after the bar, so it opens below the link.
  QWidget* panel = lines.isEmpty() ? nullptr : itemPanel(lines, card);
  if (panel) bar->addWidget(itemsToggle(entry, panel, card));
  bar->addStretch(1);
  if (removable) {
    QPushButton* remove = pluginLinkButton(kd::tr("Remove"), card);
    remove->setObjectName(QStringLiteral("pluginRemove"));
    remove->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px 0; color: %1; "
                                         "}QPushButton:hover { color: %2; }")
                              .arg(theme()[ThemeRole::textMuted].name(), theme()[ThemeRole::error].name()));
    // The click comes after this call has returned, so the handler holds copies instead of the row
    // reference.
    const QString id = entry.id;
    const QString filePath = entry.filePath;
    connect(remove, &QPushButton::clicked, this, [this, id, filePath] { removeRow(id, filePath); });
    bar->addWidget(remove);
  }
  layout->addLayout(bar);
  if (panel) layout->addWidget(panel);
  return card;
}

// Name, version and, for a loaded plugin, the switch that takes effect at the next start.
QHBoxLayout* PluginsDialog::buildRowHeader(const Row& row, QWidget* card) {
  const PluginEntry& entry = row.entry;
  const bool failed = entry.status == PluginEntry::Failed;
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  // A file refused before its description was read has no name, so the file name stands in.
  const QString shownName = entry.name.isEmpty() ? QFileInfo(entry.filePath).fileName() : kd::translate(entry.name);
  auto* name = new QLabel(shownName, card);
  name->setObjectName(QStringLiteral("pluginName"));
  name->setTextFormat(Qt::PlainText);
  name->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 600; color: %1; }")
                          .arg(theme()[row.removed || failed ? ThemeRole::textMuted : ThemeRole::text].name()));
  top->addWidget(name);
  auto* version = new QLabel(entry.version.isEmpty() ? QString() : kd::tr("Version %1").arg(entry.version), card);
  version->setObjectName(QStringLiteral("pluginVersion"));
  version->setTextFormat(Qt::PlainText);
  version->setProperty("role", QStringLiteral("muted"));
  top->addWidget(version, 0, Qt::AlignBottom);
  top->addStretch(1);
  // A switched-off plugin keeps its switch, since it could not be turned on again here without it.
  if (failed || row.removed) return top;
  // Read from the setting, not from the status, which tells what happened at the last start. After
  // a loaded plugin is switched off, a rebuilt card shows Off while the state line still says it
  // is in use.
  const bool on = !QSettings().value(kDisabledKey).toStringList().contains(entry.id);
  auto* onOff = new QLabel(card);
  updateSwitchLabel(onOff, on);
  top->addWidget(onOff, 0, Qt::AlignVCenter);
  auto* toggle = new ToggleSwitch(card);
  toggle->setObjectName(QStringLiteral("pluginEnabled"));
  toggle->setFixedSize(40, 22);
  toggle->setCursor(Qt::PointingHandCursor);
  toggle->setAccessibleName(kd::tr("Use %1").arg(shownName));
  toggle->setToolTip(kd::tr("Switch this plugin on or off (from the next start)"));
  // Set before the signal is connected; otherwise building a switched-on card could write the
  // setting and show the restart bar.
  toggle->setChecked(on);
  const QString id = entry.id;
  // Turns null when the label is deleted, which the handler checks before using it.
  const QPointer<QLabel> label(onOff);
  connect(toggle, &QAbstractButton::toggled, this, [this, id, label](bool checked) {
    QSettings settings;
    // The list is read anew on each change, so choices made on other cards are kept. Removing the
    // id before adding it keeps it from appearing twice: switching off b in "a, b" gives "a, b",
    // not "a, b, b".
    QStringList disabled = settings.value(kDisabledKey).toStringList();
    disabled.removeAll(id);
    if (!checked) disabled << id;
    settings.setValue(kDisabledKey, disabled);
    if (label) updateSwitchLabel(label, checked);
    showRestartBar();
  });
  top->addWidget(toggle, 0, Qt::AlignVCenter);
  return top;
}

// The link that opens and closes the item list; the window remembers which lists are open.
QPushButton* PluginsDialog::itemsToggle(const PluginEntry& entry, QWidget* panel, QWidget* card) {
  const qsizetype effects = entry.effects.size();
  const bool open = expandedIds_.contains(entry.id);
  panel->setVisible(open);
  QString showText;
  QString hideText = kd::tr("Hide the effects");
  if (hasOtherItems(entry)) {
    showText = kd::tr("Show what it holds");
    hideText = kd::tr("Hide the list");
  } else if (effects == 1) {
    showText = kd::tr("Show its effect");
  } else {
    showText = kd::tr("Show its %1 effects").arg(effects);
  }
  QPushButton* toggleItems = pluginLinkButton(open ? hideText : showText, card);
  toggleItems->setObjectName(QStringLiteral("pluginShowEffects"));
  const QString id = entry.id;
  // Both texts are captured, so a click swaps them without the entry, whose reference may be gone
  // by then.
  connect(toggleItems, &QPushButton::clicked, this, [this, panel, toggleItems, id, showText, hideText] {
    // isHidden reports the panel's own state; isVisible would also be false while the window
    // itself is not shown.
    if (!panel->isHidden()) {
      panel->hide();
      toggleItems->setText(showText);
      expandedIds_.remove(id);
    } else {
      panel->show();
      toggleItems->setText(hideText);
      expandedIds_.insert(id);
    }
  });
  return toggleItems;
}

}  // namespace kd
