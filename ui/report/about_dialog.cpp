/*
 * Builds a dialog with an About page and a Licenses page, where a list of components stands beside
 * a text view. Both pages read creditComponents(): the first for FFmpeg's license, the second for
 * its rows. Selecting a row runs showComponent, which takes the entry of the same index and shows
 * the HTML that creditDetailsHtml makes of it. The list must therefore keep the order of
 * creditComponents(). Text from the entries is escaped before it goes into that HTML.
 */
#include "ui/report/about_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "app/core/version.h"
#include "ui/kit/brand_art.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/theme.h"
#include "ui/report/credits.h"

namespace kd {
namespace {

// The escaped source text with each word that begins with "http" made a link.
QString linkedSource(const QString& source) {
  // The whole text is escaped first and the links are put in afterwards, so the anchor tags
  // themselves stay markup.
  QString html = source.toHtmlEscaped();
  for (const QString& word : source.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (!word.startsWith(QLatin1String("http"))) continue;
    // The word needs the same escaping as the whole text, or the search would miss it: "a&b"
    // stands in html as "a&amp;b". The escaped form also serves as the link's target and label.
    const QString escaped = word.toHtmlEscaped();
    html.replace(escaped, QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped));
  }
  return html;
}

// Builds the first tab. It takes the tab widget, not just a parent, because the Show Licenses
// button switches tabs on it.
QWidget* aboutPage(QTabWidget* tabs) {
  auto* page = new QWidget(tabs);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(28, 28, 28, 24);
  layout->setSpacing(14);
  auto* lockup = new QLabel(page);
  lockup->setObjectName(QStringLiteral("aboutLockup"));
  lockup->setPixmap(wordmarkPixmap(64));
  layout->addWidget(lockup, 0, Qt::AlignLeft);
  auto* version = new QLabel(kd::tr("Version %1").arg(QString::fromLatin1(kVersion)), page);
  version->setObjectName(QStringLiteral("aboutVersion"));
  version->setFont(displayFont(600, 18));
  version->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme()[ThemeRole::text].name()));
  layout->addWidget(version);
  auto* claim = new QLabel(kd::tr("Free video editor. Core editing works fully offline, without telemetry."), page);
  claim->setWordWrap(true);
  layout->addWidget(claim);
  // One arg() call fills both places of %1, the target and the label. The colour is written into
  // the tag so that the link follows the theme's accent.
  auto* website = new QLabel(QStringLiteral("<a href=\"https://%1\" style=\"color:%2\">%1</a>")
                                 .arg(productDomain(), theme()[ThemeRole::accent].name()),
                             page);
  website->setObjectName(QStringLiteral("aboutWebsite"));
  website->setTextFormat(Qt::RichText);
  website->setOpenExternalLinks(true);
  website->setToolTip(kd::tr("Opens %1 in your browser").arg(productDomain()));
  layout->addWidget(website, 0, Qt::AlignLeft);
  layout->addSpacing(12);
  // Taken from the credits, so this page and the Licenses tab state the same license. It stays
  // empty when no row has exactly this name.
  QString ffmpegLicense;
  for (const CreditComponent& row : creditComponents())
    if (row.name == QLatin1String("FFmpeg")) ffmpegLicense = row.license;
  auto* openSource = new QLabel(
      kd::tr("Kadrelino is built on open source software: Qt, FFmpeg and OpenSSL, among others. Qt is used under the "
             "GNU LGPL v3 and FFmpeg under the license its libraries state (%1); both are linked dynamically, so you "
             "may replace their libraries with your own versions. Their licenses, the source code links and the "
             "full license texts are under Licenses.")
          .arg(ffmpegLicense),
      page);
  // Plain text, so characters such as "<" in the license or a translation are shown as they are.
  openSource->setTextFormat(Qt::PlainText);
  openSource->setWordWrap(true);
  openSource->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(openSource);
  auto* show = new QPushButton(kd::tr("Show Licenses"), page);
  show->setObjectName(QStringLiteral("aboutShowLicenses"));
  // Index 1 is the Licenses tab, which the constructor adds second; changing the order of the tabs
  // means changing this number and the page test at the constructor's end.
  QObject::connect(show, &QPushButton::clicked, tabs, [tabs]() { tabs->setCurrentIndex(1); });
  layout->addWidget(show, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return page;
}

}  // namespace

AboutDialog::AboutDialog(int page, QWidget* parent) : QDialog(parent) {
  setWindowTitle(kd::tr("About Kadrelino"));
  resize(860, 600);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->addTab(aboutPage(tabs_), kd::tr("About"));

  auto* splitter = new QSplitter(Qt::Horizontal, tabs_);
  components_ = new QListWidget(splitter);
  components_->setObjectName(QStringLiteral("licenseComponents"));
  licenseView_ = new QTextBrowser(splitter);
  licenseView_->setObjectName(QStringLiteral("licenseText"));
  licenseView_->setOpenExternalLinks(true);
  splitter->addWidget(components_);
  splitter->addWidget(licenseView_);
  // Widget 1, the license text, takes the extra width when the dialog grows, while the list keeps
  // its own.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 600});
  // One item per entry and in the same order, since the row number is later used as the index into
  // creditComponents().
  for (const CreditComponent& row : creditComponents())
    components_->addItem(row.version.isEmpty() ? row.name : kd::tr("%1  %2").arg(row.name, row.version));
  tabs_->addTab(splitter, kd::tr("Licenses"));

  layout->addWidget(tabs_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // A Close button has the reject role, so its click arrives as rejected() and not as accepted().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Connected before the first row is selected: that selection emits currentRowChanged and so
  // fills the text view. In the other order the view would stay blank until the user picked
  // another row.
  connect(components_, &QListWidget::currentRowChanged, this, &AboutDialog::showComponent);
  components_->setCurrentRow(0);
  // Only 1 opens Licenses; every other value, negative ones included, falls back to About.
  tabs_->setCurrentIndex(page == 1 ? 1 : 0);
}

AboutDialog::~AboutDialog() = default;

// Builds the details as a heading, a table, the purpose and the license text. An empty version,
// website, source or license text leaves its part out, while the license and purpose are written
// even when empty.
QString creditDetailsHtml(const CreditComponent& component) {
  QString html = QStringLiteral("<h3>%1</h3>").arg(component.name.toHtmlEscaped());
  html += QStringLiteral("<table cellspacing=4>");
  if (!component.version.isEmpty())
    html += kd::tr("<tr><td><b>Version</b></td><td>%1</td></tr>").arg(component.version.toHtmlEscaped());
  html += kd::tr("<tr><td><b>License</b></td><td>%1</td></tr>").arg(component.license.toHtmlEscaped());
  if (!component.website.isEmpty()) {
    const QString escaped = component.website.toHtmlEscaped();
    // Only a website that begins with "http" becomes a link; other text is shown as it is,
    // escaped.
    html += kd::tr("<tr><td><b>Website</b></td><td>%1</td></tr>")
                .arg(component.website.startsWith(QLatin1String("http"))
                         ? QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped)
                         : escaped);
  }
  if (!component.source.isEmpty())
    html += kd::tr("<tr><td><b>Source code</b></td><td>%1</td></tr>").arg(linkedSource(component.source));
  html += QStringLiteral("</table><p>%1</p>").arg(component.purpose.toHtmlEscaped());
  const QString text = component.licenseText();
  // The pre element keeps the license's own line breaks and indents, which HTML would otherwise
  // run together.
  if (!text.isEmpty()) html += QStringLiteral("<hr><pre style=\"font-size:9pt\">%1</pre>").arg(text.toHtmlEscaped());
  return html;
}

void AboutDialog::showComponent(int row) {
  const QList<CreditComponent>& rows = creditComponents();
  // Qt reports row -1 when no item is current, and QList::at needs a valid index; in both cases
  // the view keeps what it shows.
  if (row < 0 || row >= rows.size()) return;
  licenseView_->setHtml(creditDetailsHtml(rows.at(row)));
}

}  // namespace kd

#include "moc_about_dialog.cpp"
