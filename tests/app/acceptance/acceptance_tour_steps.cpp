// Step 14 of the acceptance run, its first half: Help > Help for Beginners on a new project, the
// first-video tour done as a newcomer does it, to its end card.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "acceptance_steps.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "render/titles/title_catalogue.h"
#include "ui/kit/prompt_seam.h"
#include "ui/library/card_grid.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_browsers.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/tutorial/tour_model.h"
#include "ui/tutorial/tutorial.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

QString labelText(MainWindow& window, const char* name) {
  auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QString();
}

QAbstractButton* buttonNamed(MainWindow& window, const char* name) {
  return window.findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// A double-click on a card of a library page's grid.
void doubleClickCard(CardGrid* grid, const QModelIndex& card) {
  grid->scrollTo(card);
  const QPoint at = grid->visualRect(card).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

void beginnersTourToItsEnd() {
  MainWindow& window = A::window();
  {
    ScriptedPrompts prompts;
    prompts.answer(QStringLiteral("Discard Changes"));
    ASSERT_TRUE(choose(window, QStringLiteral("file.new")));
  }
  ASSERT_TRUE(A::document().project().media.empty());
  Tutorial* tour = window.tutorial();
  ASSERT_NE(tour, nullptr);
  ASSERT_TRUE(choose(window, QStringLiteral("help.tutorial")));
  ASSERT_TRUE(waitFor([&] { return tour->state() != TutorialState::Idle; }, 3000));
  EXPECT_EQ(labelText(window, "tutorialCardTitle"), QStringLiteral("Your first video, step by step"));
  keepPicture(window, QStringLiteral("14a_tour_offer"));
  QTest::mouseClick(buttonNamed(window, "tutorialCardPrimary"), Qt::LeftButton);

  // 1: Import, and the sample clip the program carries opened from the picker.
  ASSERT_EQ(tour->step(), 0);
  EXPECT_EQ(labelText(window, "tutorialTitle"), QStringLiteral("Bring in your footage"));
  QTimer picker;
  QObject::connect(&picker, &QTimer::timeout, [&picker] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != QStringLiteral("samplePicker")) return;
    picker.stop();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("sampleOpen")), Qt::LeftButton);
  });
  picker.start(30);
  QTest::mouseClick(buttonNamed(window, "mediaImport"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !A::document().project().media.empty(); }, 20000));
  EXPECT_EQ(QFileInfo(A::document().project().media.front().path).fileName(),
            QStringLiteral("Kadrelino sample clip.mp4"));
  ASSERT_TRUE(waitFor([&] { return tour->step() == 1; }, 3000));

  // 2: the clip's card double-clicked onto the timeline.
  QListView* media = window.findChild<MediaBinPanel*>()->view();
  ASSERT_TRUE(waitFor([&] { return media->model()->rowCount() > 0; }, 5000));
  const QRect card = media->visualRect(media->model()->index(0, 0));
  QTest::mouseClick(media->viewport(), Qt::LeftButton, {}, card.center());
  QTest::mouseDClick(media->viewport(), Qt::LeftButton, {}, card.center());
  ASSERT_TRUE(waitFor([&] { return tour->step() == 2; }, 3000));
  EXPECT_EQ(labelText(window, "tutorialTitle"), QStringLiteral("Watch it"));

  // 3: Play; the tour stops the video at the cut it proposes.
  PlaybackController* playback = window.playback();
  QTest::mouseClick(buttonNamed(window, "viewerPlay"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return tour->step() == 3; }, 8000));
  EXPECT_FALSE(playback->playing);
  EXPECT_EQ(playback->currentFrame, tourCutFrame(A::sequence(), playback->currentFrame));

  // 4: the cut, from the Timeline menu.
  ASSERT_TRUE(choose(window, QStringLiteral("timeline.split")));
  ASSERT_TRUE(waitFor([&] { return tour->step() == 4; }, 3000));
  keepPicture(window, QStringLiteral("14b_tour_cut"));

  // 5: a title card of the Titles page double-clicked.
  auto* titles = window.findChild<TitlesBrowser*>();
  ASSERT_NE(titles, nullptr);
  if (!titles->isVisible()) window.showLibraryPage(QStringLiteral("titles"));
  ASSERT_TRUE(waitFor([&] { return titles->isVisible(); }, 2000));
  const QModelIndex title = titles->indexOfId(titleCatalogue().front().id);
  ASSERT_TRUE(title.isValid());
  doubleClickCard(titles->grid(), title);
  ASSERT_TRUE(waitFor([&] { return tour->step() == 5; }, 3000));
  ASSERT_NE(latestTitleClip(A::sequence()), nullptr);

  // 6: the title's own words typed into the bubble.
  auto* words = window.findChild<QLineEdit*>(QStringLiteral("tutorialWords"));
  ASSERT_NE(words, nullptr);
  ASSERT_TRUE(words->isVisible());
  words->setFocus();
  words->selectAll();
  QTest::keyClicks(words, QStringLiteral("My first short"));
  EXPECT_EQ(latestTitleClip(A::sequence())->text.text, QStringLiteral("My first short"));
  QTest::keyClick(words, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return tour->step() == 6; }, 3000));

  // 7: the Glitch card double-clicked; the before and after are compared.
  auto* effects = window.findChild<EffectsBrowser*>(QStringLiteral("library.effectsPage"));
  ASSERT_NE(effects, nullptr);
  if (!effects->isVisible()) window.showLibraryPage(QStringLiteral("effects"));
  ASSERT_TRUE(waitFor([&] { return effects->isVisible(); }, 2000));
  // The search of step 13 ("Invert") is still in the field; the tour clears it.
  const QModelIndex glitch = effects->indexOfEffect(QStringLiteral("glitch"));
  ASSERT_TRUE(glitch.isValid());
  doubleClickCard(effects->grid(), glitch);
  ASSERT_TRUE(waitFor([&] { return tour->state() == TutorialState::Compare; }, 3000));
  EXPECT_EQ(labelText(window, "tutorialCardTitle"), QStringLiteral("This is your video now"));
  keepPicture(window, QStringLiteral("14c_tour_compare"));
  QTest::mouseClick(buttonNamed(window, "tutorialCardPrimary"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return tour->state() == TutorialState::Step && tour->step() == 7; }, 3000));

  // 8: the Export button (its window closed again) ends the round on the end card.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closer.start(200);
  QTest::mouseClick(buttonNamed(window, "exportButton"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return tour->state() == TutorialState::End; }, 5000));
  closer.stop();
  EXPECT_EQ(labelText(window, "tutorialCardTitle"), QStringLiteral("That was the whole round"));
  keepPicture(window, QStringLiteral("14d_tour_end_card"));
  QTest::mouseClick(buttonNamed(window, "tutorialCardPrimary"), Qt::LeftButton);
  EXPECT_EQ(tour->state(), TutorialState::Idle);
}

}  // namespace kd::test::acceptance
