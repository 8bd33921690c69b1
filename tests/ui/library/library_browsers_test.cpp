#include "ui/library/library_browsers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include <gtest/gtest.h>

#include "model/ops/transition_kinds.h"
#include "render/titles/title_catalogue.h"
#include "tests/ui/library/library_fixtures.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/effect_card_delegate.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "ui/library/sounds/sound_files.h"
#include "ui/library/sound_waveforms.h"

namespace kd {
namespace {

TEST(LibraryBrowsers, TransitionCardsDragTheirKindAndAskForTheNearestCut) {
  QSettings().clear();
  TransitionsBrowser browser(nullptr);
  EXPECT_EQ(browser.cardModel()->rowCount(), int(transitionKindIds().size()));
  const QModelIndex crossfade = browser.indexOfId(QStringLiteral("crossfade"));
  ASSERT_TRUE(crossfade.isValid());
  EXPECT_EQ(crossfade.data(Qt::DisplayRole).toString(), transitionDisplayName(QStringLiteral("crossfade")));
  std::unique_ptr<QMimeData> drag(browser.cardModel()->mimeData({crossfade}));
  EXPECT_EQ(drag->data(QString::fromLatin1(kTransitionMimeType)), QByteArray("crossfade"));

  QSignalSpy apply(&browser, &TransitionsBrowser::applyRequested);
  Q_EMIT browser.grid()->delegate->addClicked(crossfade);
  ASSERT_EQ(apply.count(), 1);
  EXPECT_EQ(apply.at(0).at(0).toString(), QStringLiteral("crossfade"));
  // The still is the labelled scene on its way to the lake.
  const QPixmap still = crossfade.data(Qt::DecorationRole).value<QPixmap>();
  EXPECT_EQ(still.deviceIndependentSize().toSize(), QSize(192, 108));
}

TEST(LibraryBrowsers, TitleCardsAddAtThePlayhead) {
  TitlesBrowser browser(nullptr);
  ASSERT_EQ(browser.cardModel()->rowCount(), int(titleCatalogue().size()));
  const QString first = titleCatalogue().front().id;
  QSignalSpy add(&browser, &TitlesBrowser::addRequested);
  QTest::mouseDClick(browser.grid()->viewport(), Qt::LeftButton, {},
                     browser.grid()->visualRect(browser.indexOfId(first)).center());
  browser.resize(300, 400);
  browser.show();
  QApplication::processEvents();
  QTest::mouseDClick(browser.grid()->viewport(), Qt::LeftButton, {},
                     browser.grid()->visualRect(browser.indexOfId(first)).center());
  ASSERT_GE(add.count(), 1);
  EXPECT_EQ(add.last().at(0).toString(), first);
  EXPECT_FALSE(browser.indexOfId(first).data(Qt::DecorationRole).value<QPixmap>().isNull());
  browser.reloadTitles();
  EXPECT_EQ(browser.cardModel()->rowCount(), int(titleCatalogue().size()));
}

TEST(LibraryBrowsers, EmptyPagesSayWhatWillBeThere) {
  test::library::pinFont();
  PreviewLibrary page(kTemplateMimeType, QStringLiteral("Empty"), QStringLiteral("Hint"),
                      [](const QString&, QSize, double) { return QImage(); }, nullptr, 0.5);
  page.setEmptyText(QStringLiteral("Nothing here yet."));
  page.resize(300, 400);
  page.show();
  QApplication::processEvents();
  EXPECT_TRUE(page.emptyLabel()->isVisible());
  EXPECT_EQ(page.emptyLabel()->text(), QStringLiteral("Nothing here yet."));
  EXPECT_FALSE(page.grid()->isVisible());
}

TEST(LibraryBrowsers, SoundCardsListTheirModeAndPlayOnClick) {
  SoundsBrowser sounds(nullptr, 0);
  int effects = 0;
  for (const SoundInfo& sound : soundCatalogue()) effects += sound.isMusic ? 0 : 1;
  ASSERT_GT(effects, 0);
  EXPECT_EQ(sounds.cardModel()->rowCount(), effects);
  const QString first = sounds.cardModel()->index(0, 0).data(Qt::UserRole).toString();
  sounds.playSound(QStringLiteral("no-such-sound"));
  EXPECT_TRUE(sounds.lastStarted().isEmpty());  // nothing to play, nothing said
  sounds.resize(300, 400);
  sounds.show();
  QApplication::processEvents();
  QTest::mouseClick(sounds.grid()->viewport(), Qt::LeftButton, {},
                    sounds.grid()->visualRect(sounds.indexOfId(first)).center());
  // The file is made on the pool and played when ready.
  EXPECT_EQ(sounds.pendingSound(), first);
  QElapsedTimer made;
  made.start();
  while (sounds.lastStarted() != first && made.elapsed() < 20000) QTest::qWait(10);
  EXPECT_EQ(sounds.lastStarted(), first);
  EXPECT_TRUE(sounds.pendingSound().isEmpty());
  EXPECT_FALSE(QDir(soundsFolder()).entryList(QDir::Files).isEmpty());  // its file was made to play it
  sounds.hide();
  EXPECT_FALSE(sounds.isPlaying());

  // A second click while the file is still being made means it never starts.
  sounds.show();
  const QString second = sounds.cardModel()->index(1, 0).data(Qt::UserRole).toString();
  sounds.playSound(second);
  sounds.playSound(second);
  EXPECT_TRUE(sounds.pendingSound().isEmpty());
  QTest::qWait(300);
  EXPECT_EQ(sounds.lastStarted(), first);
}

// A sound card's bars follow the sound: the loudest bar is the square root of the loudest sample, and
// the page warms its pictures only once the background job has filled the levels.
TEST(LibraryBrowsers, SoundWaveformsFollowTheSamples) {
  const SoundInfo* effect = nullptr;
  for (const SoundInfo& sound : soundCatalogue())
    if (!sound.isMusic && !effect) effect = &sound;
  ASSERT_NE(effect, nullptr);
  const std::vector<float> levels = soundWaveform(effect->id);
  ASSERT_EQ(levels.size(), size_t(kSoundWaveformBars));
  float peak = 0;
  for (float sample : soundSamples(effect->id)) peak = std::max(peak, std::abs(sample));
  EXPECT_FLOAT_EQ(*std::max_element(levels.begin(), levels.end()), std::sqrt(peak));
  EXPECT_GE(*std::min_element(levels.begin(), levels.end()), 0.0f);
  EXPECT_EQ(soundWaveform(effect->id), levels);  // cached copy
  EXPECT_EQ(soundWaveform(QStringLiteral("no-such-sound")), std::vector<float>(kSoundWaveformBars, 0.0f));

  // Louder bars reach further from the centre line; the position line is white at progress * width.
  const QSize size(800, 180);
  const QImage still = soundCardPicture(effect->id, size, 0);
  const QImage playing = soundCardPicture(effect->id, size, 0.5);
  EXPECT_EQ(still.size(), size);
  EXPECT_NE(still, soundCardPicture(QStringLiteral("no-such-sound"), size, 0));
  EXPECT_EQ(QColor(playing.pixel(400, 40)), QColor(Qt::white));
  EXPECT_NE(QColor(still.pixel(400, 40)), QColor(Qt::white));

  // The page's first question whether its cards may be drawn starts the job that makes every level.
  SoundsBrowser sounds(nullptr, 0);
  (void)sounds.previewsReady();
  QElapsedTimer waited;
  waited.start();
  while (!soundWaveformsReady() && waited.elapsed() < 20000) QTest::qWait(20);
  EXPECT_TRUE(soundWaveformsReady());
  EXPECT_TRUE(sounds.previewsReady());
}

// Computed sounds and recordings get their levels from their samples; a music track's come from its
// ".wave" resource, and its audio is never decoded for the card. Each group has its hue.
TEST(LibraryBrowsers, SoundWaveformsOfEachKindAndTheirHues) {
  clearSoundWaveformsForTesting();
  QStringList decoded;
  setSoundWaveformSamplesForTesting([&decoded](const QString& id) {
    decoded << id;
    return soundSamples(id);
  });
  const std::vector<float> click = soundWaveform(QStringLiteral("click"));
  ASSERT_EQ(click.size(), 160u);
  EXPECT_FLOAT_EQ(*std::max_element(click.begin(), click.end()), std::sqrt(0.9f));

  const std::vector<float> samples = soundSamples(QStringLiteral("rain"));
  ASSERT_FALSE(samples.empty());
  std::vector<float> peaks(160, 0.0f);
  const size_t frames = samples.size() / 2;
  for (size_t k = 0; k < frames; ++k)
    peaks[std::min<size_t>(160 * k / frames, 159)] =
        std::max({peaks[std::min<size_t>(160 * k / frames, 159)], std::abs(samples[2 * k]), std::abs(samples[2 * k + 1])});
  const std::vector<float> rain = soundWaveform(QStringLiteral("rain"));
  for (size_t i = 0; i < 160; ++i) EXPECT_FLOAT_EQ(rain[i], std::sqrt(peaks[i])) << i;

  QFile wave(QStringLiteral(":/music/lofi-chill-1.wave"));
  ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
  const QByteArray bytes = wave.readAll();
  const std::vector<float> track = soundWaveform(QStringLiteral("lofi-chill-1"));
  ASSERT_EQ(bytes.size(), 160);
  for (int i = 0; i < 160; ++i) EXPECT_FLOAT_EQ(track[size_t(i)], float(quint8(bytes[i])) / 255.0f) << i;
  EXPECT_EQ(decoded, (QStringList{"click", "rain"}));  // the track was not decoded
  setSoundWaveformSamplesForTesting({});

  // The bars' middle is the group's base colour: "Whooshes" is group 0, "Cartoon" group 4.
  for (const auto& [id, hue] : {std::pair{"whoosh", 200}, std::pair{"boing", 28}}) {
    SCOPED_TRACE(id);
    const std::vector<float> levels = soundWaveform(QString::fromLatin1(id));
    const int loudest = int(std::max_element(levels.begin(), levels.end()) - levels.begin());
    const QImage picture = soundCardPicture(QString::fromLatin1(id), QSize(1600, 200), 0);
    const QColor middle = picture.pixelColor(loudest * 10 + 5, 110);
    EXPECT_NEAR(middle.hsvHue(), hue, 2);
    EXPECT_NEAR(middle.hsvSaturation(), 150, 4);
    EXPECT_NEAR(middle.value(), 210, 4);
  }
}

// A sound whose samples fail does not keep the pages waiting: the job finishes, that card shows no
// shape and the page's warm-up runs to its end.
TEST(LibraryBrowsers, AFailingSoundStillLetsTheWarmUpFinish) {
  clearSoundWaveformsForTesting();
  setSoundWaveformSamplesForTesting([](const QString& id) -> std::vector<float> {
    if (id == QLatin1String("pop")) throw std::runtime_error("broken");
    return std::vector<float>(200, 0.5f);
  });
  warmSoundWaveforms();
  EXPECT_TRUE(soundWaveformsReady());
  EXPECT_EQ(soundWaveform(QStringLiteral("pop")), std::vector<float>(160, 0.0f));
  SoundsBrowser sounds(nullptr, 0);
  EXPECT_TRUE(sounds.previewsReady());
  sounds.resumeWarmUp();
  EXPECT_TRUE(sounds.warmingUp());
  QElapsedTimer waited;
  waited.start();
  while (sounds.warmingUp() && waited.elapsed() < 20000) QTest::qWait(30);
  EXPECT_FALSE(sounds.warmingUp());
  setSoundWaveformSamplesForTesting({});
  clearSoundWaveformsForTesting();
}

TEST(LibraryBrowsers, SoundLengthTags) {
  QLocale::setDefault(QLocale(QLocale::English));
  const std::pair<double, const char*> cases[] = {{2.5, "2.5 s"}, {59.96, "60.0 s"}, {60, "1:00"}, {125.7, "2:05"}};
  for (const auto& [seconds, tag] : cases) EXPECT_EQ(SoundsBrowser::lengthTag(seconds), QString::fromLatin1(tag)) << seconds;
}

}  // namespace
}  // namespace kd
