/*
 * Fills the card pages from their catalogues. Each constructor hands PreviewLibrary a drag type,
 * texts and a function that draws the card of an id at a size and progress, then sets the
 * categories, adds the cards and passes `activated` on as the page's own signal. Titles can be
 * listed again while the program runs and have a context menu. Sounds do more: a click goes
 * through playSound, which makes the file on a pool thread and returns to the GUI thread for
 * startPlayer, with pending_ deciding whether the result is still wanted.
 */
#include "ui/library/library_browsers.h"

#include <QLocale>
#include <cmath>
#include <QMenu>
#include <QFutureWatcher>
#include <QSoundEffect>
#include <QtConcurrent>
#include <QUrl>

#include "app/core/translation.h"
#include "ui/kit/message_box.h"
#include "model/ops/transition_kinds.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_template_store.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/card_pictures.h"
#include "playback/audio_output.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/library/sound_waveforms.h"
#include "ui/library/templates/template_catalogue.h"
#include "ui/library/templates/template_previews.h"

namespace kd {

// A length under half a second reads "0 s".
QString templateLengthTag(double seconds) {
  // Whole seconds, halves away from zero: 4.5 s reads "5 s".
  return kd::tr("%1 s").arg(std::lround(seconds));
}

// The name starts out as the id, so a kind that is neither in the table nor a plugin's still gets
// a labelled card. Plugin texts are applied last and win over the table's.
void addTransitionCards(PreviewLibrary& page) {
  page.setCategories(transitionCategories());
  for (const QString& id : transitionKindIds()) {
    const PluginTransitionKind* plugin = findPluginTransitionKind(id);
    // The browser translates names itself; plugin kinds keep their own texts.
    QString name = id;
    QString description;
    for (const TransitionKind& kind : transitionTable())
      if (id == QLatin1String(kind.id)) {
        name = QString::fromUtf8(kind.name);
        description = QString::fromUtf8(kind.description);
      }
    if (plugin) {
      name = plugin->name;
      description = plugin->description;
    }
    // The empty argument is the tag, which transitions do not use; a built-in kind passes an empty
    // plugin id.
    page.addItem(id, name, description, {}, transitionCategory(id), plugin ? plugin->pluginId : QString());
  }
}

TransitionsBrowser::TransitionsBrowser(QWidget* parent)
    : PreviewLibrary(kTransitionMimeType, QStringLiteral("Transitions"),
                     kd::tr("Drag onto the cut between two touching clips, or double-click / press + to add it at the "
                            "cut nearest the playhead."),
                     [](const QString& id, QSize size, double progress) {
                       return transitionCardPicture(id, size, progress);
                     },
                     parent, 0.35) {
  setObjectName(QStringLiteral("library.transitionsPage"));
  addTransitionCards(*this);
  connect(this, &PreviewLibrary::activated, this, &TransitionsBrowser::applyRequested);
}

TitlesBrowser::TitlesBrowser(QWidget* parent)
    : PreviewLibrary(kTitleMimeType, QStringLiteral("Titles"),
                     kd::tr("Drag a title onto a video track, or double-click / press + to add it at the playhead (T)."),
                     [](const QString& id, QSize size, double progress) {
                       // The style is looked up by id at each drawing, so a card whose style is no
                       // longer found gets a null image.
                       const TitleTemplate* title = findTitleStyle(id);
                       return title ? titleCardPicture(*title, size, progress) : QImage();
                     },
                     parent, 1.0) {
  setObjectName(QStringLiteral("library.titlesPage"));
  reloadTitles();
  connect(this, &PreviewLibrary::activated, this, &TitlesBrowser::addRequested);
  // Without this policy the grid would not emit customContextMenuRequested, and the connection
  // below would stay silent.
  grid()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid(), &QWidget::customContextMenuRequested, this, &TitlesBrowser::showContextMenu);
}

// Empties the page first, so that a repeated call replaces the cards instead of adding them a
// second time.
void TitlesBrowser::reloadTitles() {
  clearItems();
  const TitleTemplateStore* store = TitleTemplateStore::instance();
  const QString saved = QStringLiteral("Saved");
  setCategories(titleCategories());
  // Must stay paired with endAddingCards: do not return between the two.
  beginAddingCards();
  for (const TitleTemplate& title : titleCatalogue())
    addItem(title.id, title.name, title.description, {}, title.category, title.pluginId);
  // Without a store the page lists the built-in styles alone.
  if (store)
    for (const TitleTemplate* title : store->templates())
      addItem(title->id, title->name, title->description, saved, saved, {});
  endAddingCards();
}

// position is in viewport coordinates, which is what a scroll area's customContextMenuRequested
// delivers and what indexAt expects. A point between cards gives an invalid index and opens no
// menu.
void TitlesBrowser::showContextMenu(const QPoint& position) {
  const QModelIndex index = grid()->indexAt(position);
  if (!index.isValid() || !index.model()) return;
  const QString id = index.data(Qt::UserRole).toString();
  QMenu menu(this);
  QAction* add = menu.addAction(kd::tr("Add at Playhead"));
  // Saved templates are the only ones a user may delete; the built-in styles stay.
  QAction* remove = menu.addAction(kd::tr("Delete Template"));
  // The id's prefix is what tells a saved template from a built-in style here, so ids of built-in
  // styles must not start with it.
  remove->setEnabled(id.startsWith(QStringLiteral("user-")));
  QAction* chosen = promptMenu(&menu, grid()->viewport()->mapToGlobal(position));
  if (chosen == add) {
    Q_EMIT addRequested(id);
  } else if (chosen == remove && remove->isEnabled()) {
    TitleTemplateStore* store = TitleTemplateStore::instance();
    if (!store) return;
    // Taken before the removal: the failure message still needs the name, and a successful removal
    // reloads the cards, after which index no longer stands for this one.
    const QString name = index.data(Qt::DisplayRole).toString();
    if (!askUser(this, MessageKind::Warning, kd::tr("Delete the title template \"%1\"?").arg(name),
                 kd::tr("Its file is removed; this cannot be undone."), kd::tr("Delete"), kd::tr("Cancel")))
      return;
    // The store's `changed` reloads the cards.
    if (!store->remove(id))
      informUser(this, MessageKind::Warning, kd::tr("The template was not deleted"),
                 kd::tr("\"%1\" could not be removed. It may have been moved or deleted already.").arg(name));
  }
}

ElementsBrowser::ElementsBrowser(QWidget* parent)
    : PreviewLibrary(kElementMimeType, QStringLiteral("Elements"),
                     kd::tr("Drag a sticker onto the timeline, or double-click / press + to add it at the playhead. "
                            "Change its colour and words in the inspector."),
                     [](const QString& id, QSize size, double progress) {
                       return elementCardPicture(id, size, progress);
                     },
                     parent, 0.45) {
  setObjectName(QStringLiteral("library.elementsPage"));
  setCategories(elementCategories());
  // Hidden elements stay in the catalogue but get no card.
  for (const ElementDefinition& element : elementCatalogue())
    if (!element.hidden) addItem(element.id, element.name, element.description, {}, element.category, {});
  setEmptyText(kd::tr("No stickers yet. Arrows, emoji, speech bubbles and game overlays will appear here."));
  connect(this, &PreviewLibrary::activated, this, &ElementsBrowser::addRequested);
}

SoundsBrowser::SoundsBrowser(QWidget* parent, int mode)
    : PreviewLibrary(kSoundMimeType, mode == 1 ? QStringLiteral("Music") : QStringLiteral("Sounds"),
                     mode == 1 ? kd::tr("Click a track to hear it and again to stop. Drag it onto the timeline, or "
                                        "double-click / press + to add it at the playhead. Kadrelino made this music "
                                        "itself: free to use in any video, also commercially.")
                               : kd::tr("Click a sound to hear it. Drag it onto the timeline, or double-click / press + "
                                        "to add it at the playhead. Sounds Kadrelino makes itself: free to use anywhere."),
                     &soundCardPicture, parent, 0.0) {
  setObjectName(mode == 1 ? QStringLiteral("library.music") : QStringLiteral("library.sounds"));
  // Groups are listed in the order in which their first sound of this mode appears in the
  // catalogue, each once: sounds of groups A, B, A give the categories A, B.
  QStringList groups;
  for (const SoundInfo& sound : soundCatalogue())
    if (sound.isMusic == (mode == 1) && !groups.contains(sound.group)) groups.append(sound.group);
  setCategories(groups);
  for (const SoundInfo& sound : soundCatalogue())
    if (sound.isMusic == (mode == 1))
      addItem(sound.id, sound.name, sound.description, lengthTag(sound.length), sound.group, {});
  setEmptyText(mode == 1 ? kd::tr("No music yet. Instrumental tracks to put under your video will appear here.")
                         : kd::tr("No sounds yet. Whooshes, impacts and other sound effects will appear here."));
  connect(this, &PreviewLibrary::activated, this, &SoundsBrowser::addRequested);
  // A single click plays the sound here in the page; adding it to the timeline goes through
  // `activated` instead.
  connect(grid(), &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { playSound(index.data(Qt::UserRole).toString()); });
}

// Until the waveform job is done, cards are drawn only as they are painted, not warmed ahead. The job
// starts the first time a page asks (its first warm-up, once the window has settled or the page is
// shown), not while the window is being built.
bool SoundsBrowser::previewsReady() {
  startSoundWaveformJob();
  return soundWaveformsReady();
}

// The last click decides. Click A, then B while A is being made: pending_ becomes B, A's job
// finishes, finds another id and drops its file, and B plays when ready. Three quick clicks on A
// set, clear and set pending_, so two jobs run; the first to finish starts the sound and clears
// pending_, and the second then does nothing.
void SoundsBrowser::playSound(const QString& id) {
  if (pending_ == id) {
    pending_.clear();  // a second click while it is being made: it will not start
    return;
  }
  // Both tests are needed: lastStarted_ keeps its id after the sound has ended, and a click then
  // has to play it again rather than stop it.
  if (player_ && player_->isPlaying() && lastStarted_ == id) {
    player_->stop();  // a second click on the playing sound stops it
    return;
  }
  // An unknown id changes nothing, so a sound already playing or being made carries on.
  if (!findSound(id)) return;
  // Replaces the id of another sound still being made, whose result is then dropped. A sound that
  // is already playing goes on until startPlayer stops it.
  pending_ = id;
  auto* making = new QFutureWatcher<QString>(this);
  // Connected before setFuture, so that the end of a job that finishes at once is not missed. With
  // the page as context the slot runs on the GUI thread and is not called once the page is gone.
  connect(making, &QFutureWatcher<QString>::finished, this, [this, making, id] {
    // deleteLater, not delete, because this runs inside the watcher's own signal and its result is
    // still read below.
    making->deleteLater();
    if (pending_ != id) return;  // clicked again, or another card, meanwhile
    pending_.clear();
    const QString file = making->result();
    if (!file.isEmpty()) startPlayer(id, file);
  });
  // The job captures copies of the id and the folder and not the page, so it touches no member
  // from the pool thread and may outlast the page.
  const QString folder = soundsFolder();
  making->setFuture(QtConcurrent::run([id, folder] { return materializeSound(id, folder); }));
}

// One player serves the whole page, made at the first sound, so starting a sound ends the one
// before it.
void SoundsBrowser::startPlayer(const QString& id, const QString& file) {
  if (!player_) player_ = new QSoundEffect(this);
  player_->stop();
  player_->setSource(QUrl::fromLocalFile(file));
  // Read anew at every start; a later change of the monitor volume is not applied here to a sound
  // already playing.
  player_->setVolume(monitorVolume());
  player_->play();
  lastStarted_ = id;
}

bool SoundsBrowser::isPlaying() const {
  return player_ && player_->isPlaying();
}

// Clearing pending_ makes a job that is still running drop its result, so no sound starts after
// the page was hidden.
void SoundsBrowser::hideEvent(QHideEvent* event) {
  pending_.clear();
  if (player_) player_->stop();
  PreviewLibrary::hideEvent(event);
}

// From a minute up the fraction is cut, not rounded: 125.9 becomes 125, then 125 / 60 = 2 and 125
// % 60 = 5, padded to two digits, give "2:05".
QString SoundsBrowser::lengthTag(double seconds) {
  if (seconds < 60) return QStringLiteral("%1 s").arg(QLocale().toString(seconds, 'f', 1));
  const int whole = int(seconds);
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

TemplatesBrowser::TemplatesBrowser(QWidget* parent)
    : PreviewLibrary(kTemplateMimeType, QStringLiteral("Templates"),
                     kd::tr("Drag a template onto the timeline, or double-click / press + to add it at the playhead. "
                            "Select clips in the Media library first to fill its placeholders."),
                     [](const QString& id, QSize size, double progress) {
                       const TemplateInfo* info = findTemplate(id);
                       // progress is a share of the template's length and the preview takes a
                       // time: 0.5 of a 6 s template asks for the picture at 3 s.
                       return info ? renderTemplatePreview(id, size, progress * info->length) : QImage();
                     },
                     parent, 0.55) {
  setObjectName(QStringLiteral("library.templatesPage"));
  setCategories(templateCategories());
  beginAddingCards();
  for (const TemplateInfo& info : templateCatalogue())
    addItem(info.id, info.name, info.description, templateLengthTag(info.length), info.category, {});
  endAddingCards();
  connect(this, &PreviewLibrary::activated, this, &TemplatesBrowser::addRequested);
}

}  // namespace kd

#include "moc_library_browsers.cpp"
