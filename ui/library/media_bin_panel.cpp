/*
 * Builds the media library panel around one MediaBinModel: search, type, folder and sort controls
 * narrow or order its rows, a list view shows them, and a text below describes the selection. The
 * controls write to the model; its resets, like selection and sequence changes, end in
 * refreshSummary, while media changes go through refreshFolders. Import, new project, proxy and
 * timeline requests leave as signals. Dropped files arrive through the viewport's event filter or
 * the panel's own drag events, and both routes share acceptDrag and takeDrop. Card sizes, the
 * empty state and the hint bar's height are computed by hand on resize.
 */
#include "ui/library/media_bin_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "media/proxy_manager.h"
#include "model/document/project_document.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/media_card_delegate.h"

namespace kd {

namespace {

// Panel width in pixels from which New Project shows its text; at 519 it is an icon only, at 520
// icon and text.
constexpr int kNewProjectTextWidth = 520;

// The button is created without a parent; it gets one, and with it an owner, when the row it is
// added to becomes part of the header's layout.
QToolButton* makeHeaderButton(const QString& name, IconId iconId, const QString& text, const QString& tip) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setIcon(icon(iconId));
  button->setText(text);
  button->setToolTip(tip);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Units are powers of 1024: 1610612736 bytes give 1.50 GB with the locale's decimal sign. Below 1
// MB the division drops the remainder, so 2047 bytes give 1 KB, and the lower bound of 1 makes an
// empty file read 1 KB too.
QString sizeText(qint64 bytes) {
  const QLocale locale;
  if (bytes >= (qint64(1) << 30)) return kd::tr("%1 GB").arg(locale.toString(double(bytes) / (qint64(1) << 30), 'f', 2));
  if (bytes >= (qint64(1) << 20)) return kd::tr("%1 MB").arg(locale.toString(double(bytes) / (qint64(1) << 20), 'f', 1));
  return kd::tr("%1 KB").arg(std::max<qint64>(1, bytes / 1024));
}

}  // namespace

// The order of the calls matters: buildView hands model_ to the view, wire connects widgets that
// must exist by then, and the mode and refresh calls write to those same widgets.
MediaBinPanel::MediaBinPanel(ProjectDocument* document, ThumbnailCache* thumbnails, QWidget* parent)
    : QWidget(parent), document_(document), thumbnails_(thumbnails) {
  setAcceptDrops(true);
  model_ = new MediaBinModel(document_, thumbnails_, this);
  buildWidgets();
  wire();
  setThumbnailMode(true);
  refreshFolders();
  refreshSummary();
}

MediaBinPanel::~MediaBinPanel() = default;

void MediaBinPanel::buildWidgets() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  buildProxyHint();
  layout->addWidget(hintBar_);
  buildView();
  layout->addWidget(view_, 1);
  buildEmptyState();
  summary_ = new QLabel;
  summary_->setObjectName(QStringLiteral("mediaSummary"));
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_->setContentsMargins(8, 6, 8, 8);
  summary_->setProperty("role", QStringLiteral("muted"));
  // The text may be a single count line or several lines about one item; the minimum height keeps
  // the view above from changing size between the shorter ones.
  summary_->setMinimumHeight(72);
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(summary_);
}

QFrame* MediaBinPanel::buildHeader() {
  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("mediaHeader"));
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(8, 8, 8, 6);
  headerLayout->setSpacing(6);

  headerLayout->addLayout(buildSearchRow());
  headerLayout->addLayout(buildFilterRow());
  folderBox_ = new QComboBox;
  folderBox_->setObjectName(QStringLiteral("mediaFolders"));
  folderBox_->setToolTip(kd::tr("Show the files of one folder. Right-click files > Move to Folder puts them in one."));
  // Hidden until refreshFolders finds an item that has a folder.
  folderBox_->setVisible(false);
  headerLayout->addWidget(folderBox_);
  return header;
}

QHBoxLayout* MediaBinPanel::buildSearchRow() {
  auto* row1 = new QHBoxLayout;
  row1->setSpacing(6);
  importButton_ = makeHeaderButton(QStringLiteral("mediaImport"), IconId::Import, kd::tr("Import"),
                                   kd::tr("Import media files (Ctrl+I). You can also drop files or folders here."));
  newProjectButton_ = makeHeaderButton(QStringLiteral("mediaNewProject"), IconId::New, kd::tr("New Project"),
                                       kd::tr("Start a new project (Ctrl+N). Kadrelino asks first what to do with the open one."));
  search_ = new QLineEdit;
  search_->setPlaceholderText(kd::tr("Search name, codec, resolution"));
  search_->setClearButtonEnabled(true);
  search_->setAccessibleName(kd::tr("Search media"));
  search_->setMinimumWidth(130);
  auto* toggles = new QHBoxLayout;
  toggles->setSpacing(0);
  thumbnailButton_ = new QToolButton;
  thumbnailButton_->setIcon(icon(IconId::Grid));
  thumbnailButton_->setCheckable(true);
  thumbnailButton_->setToolTip(kd::tr("Thumbnail view"));
  thumbnailButton_->setAccessibleName(kd::tr("Thumbnail view"));
  thumbnailButton_->setProperty("role", QStringLiteral("segment"));
  thumbnailButton_->setProperty("segment", QStringLiteral("first"));
  listButton_ = new QToolButton;
  listButton_->setIcon(icon(IconId::List));
  listButton_->setCheckable(true);
  listButton_->setToolTip(kd::tr("List view"));
  listButton_->setAccessibleName(kd::tr("List view"));
  listButton_->setProperty("role", QStringLiteral("segment"));
  listButton_->setProperty("segment", QStringLiteral("last"));
  toggles->addWidget(thumbnailButton_);
  toggles->addWidget(listButton_);
  row1->addWidget(importButton_);
  row1->addWidget(newProjectButton_);
  row1->addWidget(search_, 1);
  row1->addLayout(toggles);
  // Keeps Import and New Project at the left while the search field is hidden (an empty project).
  row1->addStretch(0);
  return row1;
}

QHBoxLayout* MediaBinPanel::buildFilterRow() {
  auto* row2 = new QHBoxLayout;
  row2->setSpacing(4);
  chips_ = new QButtonGroup(this);
  chips_->setExclusive(true);
  // The position in this table is the button id, which goes unchanged to
  // MediaBinModel::setTypeFilter, so the order must match the model's filter numbers.
  // refreshSummary also relies on 0 being All and 5 being Offline.
  const std::pair<const char*, const char*> chipTexts[] = {
      {"All", "All media"},     {"Video", "Video clips"},    {"Audio", "Audio files"},
      {"Images", "Still images"}, {"\u2605", "Favorites"}, {"Offline", "Missing media"}};
  for (int id = 0; id < 6; ++id) {
    auto* chip = new QToolButton;
    chip->setCheckable(true);
    chip->setProperty("role", QStringLiteral("filterChip"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setText(kd::tr(chipTexts[id].first));
    chip->setToolTip(kd::tr(chipTexts[id].second));
    chip->setAccessibleName(kd::tr(chipTexts[id].second));
    chip->setChecked(id == 0);
    chips_->addButton(chip, id);
    row2->addWidget(chip);
  }
  row2->addStretch(1);
  sortBox_ = new QComboBox;
  // The index of each label is the model's sort mode, so a new label has to go where the model's
  // numbering puts it.
  for (const char* label : {"Name", "Newest", "Duration", "Type", "Size"}) sortBox_->addItem(kd::tr(label));
  // Matches the model's initial sort mode 1. Nothing is connected yet, so this sets only what the
  // box displays.
  sortBox_->setCurrentIndex(1);
  sortBox_->setToolTip(kd::tr("Sort by"));
  row2->addWidget(sortBox_);
  return row2;
}

void MediaBinPanel::buildProxyHint() {
  hintBar_ = new QFrame;
  hintBar_->setProperty("role", QStringLiteral("panelHeader"));
  hintBar_->setVisible(false);
  auto* hintLayout = new QVBoxLayout(hintBar_);
  hintLayout->setContentsMargins(8, 6, 6, 4);
  hintLayout->setSpacing(2);
  hintLabel_ = new QLabel;
  hintLabel_->setWordWrap(true);
  hintLabel_->setTextFormat(Qt::PlainText);
  hintLayout->addWidget(hintLabel_);
  auto* hintButtons = new QHBoxLayout;
  hintButtons->addStretch(1);
  auto* createProxies = new QPushButton(kd::tr("Create 540p Proxies"));
  auto* notNow = new QToolButton;
  notNow->setText(kd::tr("Not Now"));
  notNow->setAutoRaise(true);
  hintButtons->addWidget(createProxies);
  hintButtons->addWidget(notNow);
  hintLayout->addLayout(hintButtons);
  connect(createProxies, &QPushButton::clicked, this, [this] {
    // Copied first, because suggestProxies({}) overwrites heavyIds_; without the copy the signal
    // would carry an empty list.
    const QStringList ids = heavyIds_;
    suggestProxies({});
    Q_EMIT proxyRequested(ids, 540);
  });
  connect(notNow, &QToolButton::clicked, this, [this] { suggestProxies({}); });
}

void MediaBinPanel::buildView() {
  view_ = new QListView;
  view_->setModel(model_);
  // The delegate gets the address of the flag, not its value, so a later change in
  // setThumbnailMode can be seen through it without another call.
  delegate_ = new MediaCardDelegate(&thumbnailMode_, view_);
  view_->setItemDelegate(delegate_);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setDragEnabled(true);
  view_->setDragDropMode(QAbstractItemView::DragOnly);
  view_->setMouseTracking(true);
  view_->setUniformItemSizes(true);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  view_->setAccessibleName(kd::tr("Media library"));
  // Makes Qt send hover events to the viewport, which is where the HoverLeave handled in
  // eventFilter comes from.
  view_->viewport()->setAttribute(Qt::WA_Hover);
  // In a scroll area the mouse, resize and drag events of the content go to the viewport, so the
  // filter sits there and not on the view.
  view_->viewport()->installEventFilter(this);
}

void MediaBinPanel::buildEmptyState() {
  // A child of the view but in no layout: placeEmptyState sets its geometry, and must run again
  // whenever the viewport's size changes.
  emptyState_ = new QWidget(view_);
  emptyState_->setObjectName(QStringLiteral("mediaEmpty"));
  auto* emptyLayout = new QVBoxLayout(emptyState_);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  emptyLayout->setSpacing(8);
  emptyIcon_ = new QLabel;
  // The pixel ratio is passed so that the 40 by 40 icon stays sharp on scaled displays.
  emptyIcon_->setPixmap(icon(IconId::Import).pixmap(QSize(40, 40), devicePixelRatioF()));
  emptyIcon_->setAlignment(Qt::AlignCenter);
  emptyTitle_ = new QLabel(kd::tr("Bring in your footage"));
  emptyTitle_->setObjectName(QStringLiteral("mediaEmptyTitle"));
  emptyTitle_->setAlignment(Qt::AlignCenter);
  emptyTitle_->setTextFormat(Qt::PlainText);
  QFont titleFont = emptyTitle_->font();
  titleFont.setWeight(QFont::DemiBold);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  emptyTitle_->setFont(titleFont);
  emptyText_ = new QLabel(kd::tr("Drop video, audio and image files or whole folders here, or click Import above."));
  emptyText_->setProperty("role", QStringLiteral("muted"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  emptyText_->setTextFormat(Qt::PlainText);
  emptyLayout->addStretch(1);
  emptyLayout->addWidget(emptyIcon_);
  emptyLayout->addWidget(emptyTitle_);
  emptyLayout->addWidget(emptyText_);
  emptyLayout->addStretch(1);
  // The empty state lies over the view; drops on it are the panel's.
  emptyState_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MediaBinPanel::wire() {
  connect(importButton_, &QToolButton::clicked, this, &MediaBinPanel::importDialogRequested);
  connect(newProjectButton_, &QToolButton::clicked, this, &MediaBinPanel::newProjectRequested);
  connect(search_, &QLineEdit::textChanged, model_, &MediaBinModel::setSearchText);
  // idClicked comes from user clicks only. Code that checks a chip itself, as refreshSummary does,
  // has to call setTypeFilter as well.
  connect(chips_, &QButtonGroup::idClicked, model_, &MediaBinModel::setTypeFilter);
  connect(sortBox_, &QComboBox::currentIndexChanged, model_, &MediaBinModel::setSortMode);
  // activated fires only when the user picks an entry, so refreshFolders can clear and refill the
  // box without touching the model's filter.
  connect(folderBox_, &QComboBox::activated, this, [this](int index) {
    const QVariant data = folderBox_->itemData(index);
    // Invalid data is the "All folders" entry and means no filter; a valid but empty string is
    // "Not in a folder". Testing the string for emptiness instead would merge the two.
    model_->setFolderFilter(data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt);
  });
  connect(thumbnailButton_, &QToolButton::clicked, this, [this] { setThumbnailMode(true); });
  connect(listButton_, &QToolButton::clicked, this, [this] { setThumbnailMode(false); });
  connect(view_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    const QString id = model_->idAt(index.row());
    if (!id.isEmpty()) Q_EMIT addToTimelineRequested({id});
  });
  connect(delegate_, &MediaCardDelegate::addClicked, this, [this](const QModelIndex& index) {
    const QString id = model_->idAt(index.row());
    if (!id.isEmpty()) Q_EMIT addToTimelineRequested({id});
  });
  connect(delegate_, &MediaCardDelegate::favoriteToggled, this, [this](const QModelIndex& index) {
    const QString id = model_->idAt(index.row());
    if (!id.isEmpty()) toggleFavorite({id});
  });
  connect(view_, &QListView::customContextMenuRequested, this, &MediaBinPanel::showContextMenu);
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MediaBinPanel::refreshSummary);
  // A reset drops the selection without a selectionChanged signal, so the summary must be
  // refreshed here. The connection is asked for again in case the view has another selection
  // model; UniqueConnection keeps it from doubling when it is still the same one.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MediaBinPanel::refreshSummary,
            Qt::UniqueConnection);
    refreshSummary();
  });
  // Edits of the sequence can change how often a clip is used, which the summary of a single item
  // states.
  connect(document_, &ProjectDocument::sequenceChanged, this, &MediaBinPanel::refreshSummary);
  connect(document_, &ProjectDocument::mediaChanged, this, &MediaBinPanel::refreshFolders);
}

void MediaBinPanel::setProxyManager(ProxyManager* proxies) {
  proxies_ = proxies;
  model_->setProxyManager(proxies);
  // Keeps the proxy badge in the summary current as jobs start and end; with a null manager there
  // is nothing to connect.
  if (proxies_) connect(proxies_, &ProxyManager::activeChanged, this, &MediaBinPanel::refreshSummary);
}

QStringList MediaBinPanel::selectedMediaIds() const {
  QModelIndexList rows = view_->selectionModel()->selectedIndexes();
  // selectedIndexes has no promised order. Sorting by row gives the ids as displayed: picking row
  // 4 and then row 1 yields the id of row 1 first.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList ids;
  for (const QModelIndex& index : rows) ids << model_->idAt(index.row());
  return ids;
}

// Shows the hint for these items, or hides it and forgets the ids when the list is empty.
// heavyIds_ is set before fixHintHeight, which reads it.
void MediaBinPanel::suggestProxies(const QStringList& mediaIds) {
  heavyIds_ = mediaIds;
  hintBar_->setVisible(!mediaIds.isEmpty());
  hintLabel_->setText(trN("%1 file is large or heavy to decode. A proxy makes the preview smoother; export always "
                          "uses the original.",
                          "%1 files are large or heavy to decode. Proxies make the preview smoother; export always "
                          "uses the originals.",
                          mediaIds.size())
                          .arg(mediaIds.size()));
  fixHintHeight();
}

void MediaBinPanel::fixHintHeight() {
  // isVisible is also false while the panel itself is not shown yet. The second test lets a
  // pending hint get its height even then, and only a hidden bar with no ids is skipped.
  if (!hintBar_->isVisible() && heavyIds_.isEmpty()) return;
  QLayout* layout = hintBar_->layout();
  // A bar that was never laid out still has a placeholder width, for which the wrapped text would
  // come out too tall. With a bar of 100 and a panel of 360 the height is computed for 360.
  const int width = std::max(hintBar_->width(), this->width());
  hintBar_->setFixedHeight(layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height());
}

// Switches between cards and plain rows. The flag is set first because adjustGrid at the end tests
// it and the delegate holds its address.
void MediaBinPanel::setThumbnailMode(bool on) {
  thumbnailMode_ = on;
  thumbnailButton_->setChecked(on);
  listButton_->setChecked(!on);
  view_->setViewMode(on ? QListView::IconMode : QListView::ListMode);
  view_->setResizeMode(QListView::Adjust);
  view_->setMovement(QListView::Static);
  view_->setWrapping(on);
  view_->setSpacing(on ? 2 : 0);
  // An invalid size turns the grid off, so rows take their size from the delegate. adjustGrid
  // cannot do this, as it returns at once in list mode.
  if (!on) view_->setGridSize(QSize(-1, -1));
  // Static movement switches dragging off in QListView, so it is turned on again after
  // setMovement; moved above it, these two lines would lose their effect.
  view_->setDragEnabled(true);
  view_->setDragDropMode(QAbstractItemView::DragOnly);
  view_->doItemsLayout();
  adjustGrid();
}

// Fits the cards to the viewport's width. With 640 pixels, a visible scroll bar and spacing 2, w
// is 634, which gives 4 columns of 158. With a font height of 16 the cell is then 79 + 32 + 22 =
// 133 high.
void MediaBinPanel::adjustGrid() {
  if (!thumbnailMode_) return;
  QScrollBar* bar = view_->verticalScrollBar();
  // Sets the bar's width aside while it is hidden. When the bar appears and narrows the viewport
  // by that amount, w stays the same, so the columns do not jump and the resize does not lead to
  // another grid size.
  const int reserve = bar && bar->isVisible() ? 0 : view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
  int w = view_->viewport()->width() - reserve - 2 * view_->spacing() - 2;
  if (w <= 0) return;
  // Up to 299 one card fills the row. From 300 on there are as many columns as fit at 150 each, so
  // 449 gives 2 of 224 and 450 gives 3 of 150.
  if (w > 299) {
    const int columns = w / 150;
    w = w / columns;
  }
  // The first term is 9/16 of w - 16, the height of a 16:9 picture 16 pixels narrower than the
  // cell; then come two lines of text and a fixed rest.
  const int h = (9 * w - 144) / 16 + 2 * QFontMetrics(font()).height() + 22;
  const QSize cell(w, h);
  // The delegate learns the new size before the view does, so the layout that setGridSize causes
  // already finds matching cards.
  if (cell != view_->gridSize()) {
    delegate_->setCardSize(cell);
    view_->setGridSize(cell);
  }
  view_->doItemsLayout();
}

// Fits the empty state into the viewport and drops what has no room: first the icon, then the
// text, never the title. With title 20, text 48 and icon 40, text needs 76 and all three need 124.
// An area 100 high leaves 96, so the icon goes and the text stays.
void MediaBinPanel::placeEmptyState() {
  const QRect area = view_->viewport()->geometry();
  const int margin = area.height() >= 160 ? 16 : 2;
  const QRect rect = area.adjusted(16, margin, -16, -margin);
  emptyState_->setGeometry(rect);
  const int titleHeight = emptyTitle_->sizeHint().height();
  const int textHeight = emptyText_->heightForWidth(rect.width());
  const bool textFits = titleHeight + textHeight + 8 <= rect.height();
  emptyText_->setVisible(textFits);
  emptyIcon_->setVisible(textFits && emptyIcon_->sizeHint().height() + titleHeight + textHeight + 16 <= rect.height());
}

void MediaBinPanel::updateNewProjectStyle() {
  newProjectButton_->setToolButtonStyle(width() >= kNewProjectTextWidth ? Qt::ToolButtonTextBesideIcon
                                                                        : Qt::ToolButtonIconOnly);
}

// Brings the controls, the empty state and the summary text in line with the project and the
// selection. It may be called at any time after construction and can be re-entered through a model
// reset.
void MediaBinPanel::refreshSummary() {
  const std::vector<MediaItem>& media = document_->project().media;
  const int n = int(media.size());
  const bool anyMissing = std::any_of(media.begin(), media.end(), [](const MediaItem& item) { return item.missing; });
  // Once nothing is missing the Offline chip disappears, and leaving its filter on would show an
  // empty list with no visible cause. The chip is changed before the model: if the filter change
  // resets the model, this method runs again and must find chip 5 unchecked.
  if (!anyMissing && chips_->button(5)->isChecked()) {
    chips_->button(0)->setChecked(true);
    model_->setTypeFilter(0);
  }
  for (int id = 0; id < 6; ++id) chips_->button(id)->setVisible(n > 0 && (id != 5 || anyMissing));
  search_->setVisible(n > 0);
  sortBox_->setVisible(n > 0);
  thumbnailButton_->setVisible(n > 0);
  listButton_->setVisible(n > 0);
  summary_->setVisible(n > 0);
  emptyState_->setVisible(n == 0);
  placeEmptyState();

  const QStringList selected = selectedMediaIds();
  if (selected.size() == 1) {
    const QString one = summaryOfOne(selected.first());
    // An item that is gone yields an empty text, and the label then keeps what it had.
    if (!one.isEmpty()) {
      summary_->setTextFormat(Qt::RichText);
      summary_->setText(one);
    }
    return;
  }
  // Back to plain text, since a single selection may have left the label in rich text mode.
  summary_->setTextFormat(Qt::PlainText);
  const QString count = n == 1 ? kd::tr("1 file in the project") : kd::tr("%1 files in the project").arg(n);
  // Two or more selected items win over the counts. Otherwise fewer rows than items means a filter
  // is active: 5 of 12 reads "12 files in the project, 5 shown".
  if (selected.size() >= 2)
    summary_->setText(kd::tr("%1 items selected").arg(selected.size()));
  else if (model_->rowCount() == n)
    summary_->setText(count);
  else
    summary_->setText(kd::tr("%1, %2 shown").arg(count).arg(model_->rowCount()));
}

// Returns HTML for one item, empty if the id is not in the project. Names, paths and codec texts
// are escaped, because a file called a<b>.mp4 would otherwise be read as markup.
QString MediaBinPanel::summaryOfOne(const QString& mediaId) const {
  const MediaItem* item = document_->project().findMedia(mediaId);
  if (!item) return {};
  // Both values go into one arg call, so a file name that itself contains %1 or %2 is not taken
  // for a placeholder.
  QString text = QStringLiteral("<b style='color:%1'>%2</b><br>").arg(theme()[ThemeRole::text].name(), item->name.toHtmlEscaped());
  text += mediaInfoLine(*item).toHtmlEscaped() + QStringLiteral("<br>");
  // FFmpeg names some containers by a list of their kinds ("mov,mp4,m4a,...") and pictures by their
  // reader ("png_pipe", "image2"): the file's own suffix says better what it is.
  QString container = item->info.container;
  // For clip.mov with a list of kinds this gives MOV. A file without a suffix leaves the container
  // empty and the line starts with the separator.
  if (container.contains(QLatin1Char(',')) || container.endsWith(QLatin1String("_pipe")) ||
      container == QLatin1String("image2") || container.isEmpty())
    container = QFileInfo(item->path).suffix().toUpper();
  text += QStringLiteral("%1  \u00B7  %2").arg(container.toHtmlEscaped(), sizeText(item->fileSize));
  if (!item->info.pixelFormat.isEmpty()) text += QStringLiteral("  \u00B7  ") + item->info.pixelFormat.toHtmlEscaped();
  const int uses = document_->wholeProject().mediaUseCount(item->id);
  text += trN("<br>Used by %1 clip", "<br>Used by %1 clips", uses).arg(uses);
  const QString badge = model_->proxyBadge(*item);
  text += badge.isEmpty() ? kd::tr("  \u00B7  Original only (no proxy)") : QStringLiteral("  \u00B7  ") + badge.toHtmlEscaped();
  const QString path = QDir::toNativeSeparators(item->path).toHtmlEscaped();
  if (item->missing)
    text += kd::tr("<br><span style='color:%1'>Offline: %2</span>").arg(theme()[ThemeRole::error].name(), path);
  else
    text += QStringLiteral("<br>%1").arg(path);
  return text;
}

// Rebuilds the folder box from the items' folders and keeps the user's choice where it still
// exists. Names are told apart by case but sorted without it, so "Rushes" and "rushes" are two
// neighbouring entries.
void MediaBinPanel::refreshFolders() {
  QStringList folders;
  for (const MediaItem& item : document_->project().media)
    if (!item.folder.isEmpty() && !folders.contains(item.folder)) folders << item.folder;
  std::sort(folders.begin(), folders.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  // Has to be read before clear(), which removes the entry together with its data.
  const QVariant remembered = folderBox_->currentData();
  folderBox_->clear();
  folderBox_->addItem(kd::tr("All folders"), QVariant());
  for (const QString& folder : folders) folderBox_->addItem(folder, folder);
  folderBox_->addItem(kd::tr("Not in a folder"), QString());
  int chosen = 0;
  // If the chosen folder is gone, or no folder is left at all, chosen stays 0 and the box falls
  // back to "All folders".
  if (!folders.isEmpty() && remembered.isValid()) {
    const QString name = remembered.toString();
    if (name.isEmpty() || folders.contains(name)) {
      // Starts after "All folders", whose invalid data would also convert to an empty string.
      for (int i = 1; i < folderBox_->count(); ++i) {
        const QVariant data = folderBox_->itemData(i);
        if (data.isValid() && data.toString() == name) {
          chosen = i;
          break;
        }
      }
    }
  }
  folderBox_->setCurrentIndex(chosen);
  const QVariant data = folderBox_->itemData(chosen);
  const std::optional<QString> filter = data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt;
  // Filling the box does not reach the model, so a lost folder must be passed on here, or the box
  // would say "All folders" over a still filtered list. An unchanged filter is not set again,
  // which spares the model needless work.
  if (filter != model_->folderFilter()) model_->setFolderFilter(filter);
  folderBox_->setVisible(!folders.isEmpty());
}

// Turns a viewport position into the card under it and a place along its picture. At x 80 over a
// picture from 10 with width 140 the fraction is 0.5. Over the rest of a card it stays -1; in list
// mode or at a negative x there is no card either, which clears the hover.
void MediaBinPanel::hoverAt(QPoint pos) {
  QModelIndex index;
  double fraction = -1.0;
  if (thumbnailMode_ && pos.x() >= 0) {
    index = view_->indexAt(pos);
    if (index.isValid()) {
      const QRect picture = MediaCardDelegate::thumbnailRect(view_->visualRect(index));
      if (picture.contains(pos)) {
        const int width = picture.width() > 0 ? picture.width() : 1;
        fraction = std::clamp(double(pos.x() - picture.left()) / width, 0.0, 0.999);
      }
    }
  }
  // Taken before setHoverScrub replaces it: the old card needs a repaint to lose its hover look,
  // the new one to gain it.
  const QPersistentModelIndex previous = delegate_->hoverIndex();
  delegate_->setHoverScrub(index, fraction);
  if (previous.isValid()) view_->update(previous);
  if (index.isValid()) view_->update(index);
}

// Watches the viewport's events. Only drags and drops that were taken return true and stop there;
// everything else goes on to the view.
bool MediaBinPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseMove:
        hoverAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
      case QEvent::Leave:
      case QEvent::HoverLeave:
        hoverAt(QPoint(-1, -1));
        break;
      case QEvent::Resize:
        // Done here and not only in resizeEvent, because a scroll bar that appears changes the
        // viewport's width while the panel keeps its size.
        adjustGrid();
        placeEmptyState();
        break;
      case QEvent::DragEnter:
        if (acceptDrag(static_cast<QDropEvent*>(event))) return true;
        break;
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Answered here so that the view's own drag handling does not get to decide about files
        // from outside.
        if (drag->mimeData()->hasUrls()) {
          drag->acceptProposedAction();
          return true;
        }
        break;
      }
      case QEvent::DragLeave:
        view_->setStyleSheet(QString());
        break;
      case QEvent::Drop:
        if (takeDrop(static_cast<QDropEvent*>(event))) return true;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Covers what depends on the panel's width; the card grid follows the viewport's own resize in
// eventFilter.
void MediaBinPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateNewProjectStyle();
  fixHintHeight();
  placeEmptyState();
}

// Takes a drag that carries URLs and marks the view with a dashed border. Whether they are local
// files is checked only in takeDrop, so a drag of web links shows the border as well.
bool MediaBinPanel::acceptDrag(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return false;
  event->acceptProposedAction();
  view_->setStyleSheet(QStringLiteral("QListView { border: 2px dashed %1; }").arg(theme()[ThemeRole::accent].name()));
  return true;
}

bool MediaBinPanel::takeDrop(QDropEvent* event) {
  // A drop ends the drag without a leave event, so the border is removed here, before the early
  // return.
  view_->setStyleSheet(QString());
  QStringList paths;
  // Other URLs are skipped: a local clip dropped with a web link imports the clip alone. With no
  // local path left, the drop is not accepted and the caller learns so by false.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return false;
  event->acceptProposedAction();
  Q_EMIT importRequested(paths);
  return true;
}

// These four handlers serve drags that reach the panel itself, such as those over the header or
// the summary.
void MediaBinPanel::dragEnterEvent(QDragEnterEvent* event) {
  acceptDrag(event);
}

void MediaBinPanel::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MediaBinPanel::dragLeaveEvent(QDragLeaveEvent*) {
  view_->setStyleSheet(QString());
}

void MediaBinPanel::dropEvent(QDropEvent* event) {
  takeDrop(event);
}

}  // namespace kd

#include "moc_media_bin_panel.cpp"
