// The looks of titles and of the highlight elements, compared with stored pictures (tests/data/render/
// titles) and kept as gallery sheets in the build folder. Run with KD_UPDATE_LOOKS=1 to store new
// pictures after an intended change.

#include <gtest/gtest.h>

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <cmath>

#include "model/sequence.h"
#include "model/text_style.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_rendering.h"

namespace kd {
namespace {

// Title pictures are transparent, so they are laid on this colour before being stored or compared;
// changing it changes every stored picture.
const QColor kBackdrop(0x34, 0x3a, 0x48);

QString artefactDir() {
  const QString dir = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/looks");
  QDir().mkpath(dir);
  return dir;
}

QString goldenPath(const QString& name) {
  return qEnvironmentVariable("KD_TEST_DATA") + QStringLiteral("/render/titles/") + name +
         QStringLiteral(".png");
}

// RGB32 has no alpha, so see-through pixels are blended into the backdrop here and the comparison
// later looks at plain colours.
QImage onBackdrop(const QImage& picture) {
  QImage out(picture.size(), QImage::Format_RGB32);
  out.fill(kBackdrop);
  QPainter painter(&out);
  painter.drawImage(0, 0, picture);
  return out;
}

// Max channel difference <= 2, or PSNR >= 45 dB.
void expectLooksLike(const QImage& actual, const QString& name) {
  // Saved before any check, so a failed comparison leaves the drawn picture to look at.
  actual.save(artefactDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
  const QString path = goldenPath(name);
  // With this variable set, to whatever value, the drawn picture replaces the stored one and
  // nothing is compared, so such a run says nothing about the looks.
  if (qEnvironmentVariableIsSet("KD_UPDATE_LOOKS")) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(actual.save(path));
    return;
  }
  const QImage golden = QImage(path).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(golden.isNull()) << "no stored picture " << path.toStdString();
  // The loops below walk both pictures by the size of the drawn one, so a mismatch has to end the
  // helper here. A failed ASSERT returns from this function alone; the calling test goes on.
  ASSERT_EQ(golden.size(), actual.size()) << name.toStdString();
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  int worst = 0;
  double squares = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* q = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      // The shifts pick blue, green and red out of 0xffRRGGBB; the top byte is left out.
      for (int shift : {0, 8, 16}) {
        const int d = std::abs(int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff));
        worst = std::max(worst, d);
        squares += double(d) * d;
      }
    }
  }
  const double mse = squares / (3.0 * a.width() * a.height());
  // Identical pictures have no error to divide by and are given 99. The 45 dB limit matches a mean
  // square error of about 2.06.
  const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
  // Either test is enough. A shift of 2 in every channel has a mean square error of 4 and only 42
  // dB, but passes on the maximum; one channel value off by 255 among 120000 gives 50.8 dB and
  // passes on the PSNR.
  EXPECT_TRUE(worst <= 2 || psnr >= 45)
      << name.toStdString() << ": max difference " << worst << ", PSNR " << psnr;
}

const TitleTemplate& row(int number) {
  return titleCatalogue().at(size_t(number - 1));
}

// A grid of pictures with labels, grabbed as one sheet.
QImage gallery(const std::vector<std::pair<QString, QImage>>& pictures, int columns) {
  QWidget sheet;
  sheet.setAutoFillBackground(true);
  QPalette palette = sheet.palette();
  palette.setColor(QPalette::Window, QColor(0x22, 0x25, 0x2c));
  palette.setColor(QPalette::WindowText, QColor(0xd0, 0xd4, 0xdc));
  sheet.setPalette(palette);
  auto* grid = new QGridLayout(&sheet);
  int i = 0;
  for (const auto& [label, image] : pictures) {
    auto* picture = new QLabel(&sheet);
    picture->setPixmap(QPixmap::fromImage(onBackdrop(image)));
    auto* caption = new QLabel(label, &sheet);
    caption->setTextFormat(Qt::PlainText);
    // Each picture takes two grid rows, its caption in the lower: with 4 columns picture 5,
    // counted from 0, sits in row 2, column 1, and its caption in row 3.
    grid->addWidget(picture, 2 * (i / columns), i % columns, Qt::AlignCenter);
    grid->addWidget(caption, 2 * (i / columns) + 1, i % columns, Qt::AlignHCenter | Qt::AlignTop);
    ++i;
  }
  // The sheet is never shown, so it has to be sized to its contents before the grab.
  sheet.adjustSize();
  return sheet.grab().toImage();
}

TEST(TitleLooksTest, BuiltInRows) {
  std::vector<std::pair<QString, QImage>> sheet;
  for (int number : {1, 2, 5, 10, 49, 78, 92}) {
    const TitleTemplate& t = row(number);
    // Time -1 draws the row static, and 48 takes the place of its own font size.
    const QImage picture = renderTitle(t.style, 1, 1, 48, -1, 0).image;
    expectLooksLike(onBackdrop(picture), QStringLiteral("title_row_%1").arg(number));
    sheet.push_back({t.id, picture});
  }
  const TitleTemplate& split = row(103);
  for (double fraction : {0.2, 0.5, 1.0}) {
    // Times are fractions of the row's own duration, so the pictures keep to the same stage if
    // that duration changes.
    const double time = fraction * split.style.letterAnimDuration;
    const QImage picture = renderTitle(split.style, 1, 1, 48, time, 4).image;
    expectLooksLike(onBackdrop(picture), QStringLiteral("title_split_%1").arg(int(fraction * 100)));
  }
  const TitleTemplate& orbit = row(102);
  for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    sheet.push_back({QStringLiteral("orbit %1").arg(fraction),
                     renderTitle(orbit.style, 1, 1, 48, fraction * orbit.style.letterAnimDuration, 0).image});
  }
  gallery(sheet, 4).save(artefactDir() + QStringLiteral("/title_gallery.png"));
}

// Every built-in row, static and half-way into its letters, on four sheets (artefacts only).
TEST(TitleLooksTest, AllBuiltInRowsSheets) {
  const auto& rows = titleCatalogue();
  // With 103 rows the sheets hold 26, 26, 26 and 25.
  for (size_t first = 0, sheetNumber = 1; first < rows.size(); first += 26, ++sheetNumber) {
    std::vector<std::pair<QString, QImage>> sheet;
    for (size_t i = first; i < std::min(rows.size(), first + 26); ++i) {
      const TitleTemplate& t = rows[i];
      // Rows without a letter animation are drawn static, the others at 0.6 of their duration.
      const double time = t.style.letterAnim.isEmpty() ? -1 : 0.6 * t.style.letterAnimDuration;
      const TitleImage picture = renderTitle(t.style, 1, 0.5, t.style.fontSize, time, 0);
      EXPECT_FALSE(picture.image.isNull()) << t.id.toStdString();
      sheet.push_back({QStringLiteral("%1 %2").arg(i + 1).arg(t.id), picture.image});
    }
    gallery(sheet, 4).save(artefactDir() + QStringLiteral("/titles_all_%1.png").arg(sheetNumber));
  }
}

TEST(TitleLooksTest, HighlightElementFamilies) {
  Sequence canvas;
  canvas.width = 1280;
  canvas.height = 720;
  canvas.frameRate = {30, 1};
  const std::vector<std::pair<QString, QStringList>> families = {
      {"shapes", {"spotlight", "highlighter", "confetti_pop", "stars", "progress", "badge"}},
      {"emoji", {"thumbsup", "eyes", "crown", "hearts_rise"}},
      {"social", {"comment", "views", "location"}},
      {"gaming", {"victory", "xpbar", "lives", "loading", "combo"}},
      {"frames", {"polaroid", "filmstrip", "sticky"}}};
  for (const auto& [family, ids] : families) {
    std::vector<std::pair<QString, QImage>> sheet;
    for (const QString& id : ids) {
      const ElementDefinition* definition = findElement(id);
      ASSERT_NE(definition, nullptr) << id.toStdString();
      ElementContext context;
      // Each element is drawn at 1.5 of a duration of 4, with its own default colour and text, so
      // a changed default can show up as a changed picture.
      context.time = context.clipTime = 1.5;
      context.duration = 4;
      context.color = QColor::fromString(definition->defaultColor);
      context.text = definition->defaultText;
      const QImage picture = renderElementImage(*definition, canvas, context, 0.5);
      expectLooksLike(onBackdrop(picture), QStringLiteral("element_%1").arg(id));
      sheet.push_back({id, picture});
    }
    gallery(sheet, 3).save(artefactDir() + QStringLiteral("/elements_%1.png").arg(family));
  }
}

}  // namespace
}  // namespace kd
