#pragma once

// A timeline view on its own host widget for the tests: a document, a manual transport, a fixed
// picture source, the view sized and shown offscreen with a fixed font, and small builders for
// sequences.

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <memory>
#include <ostream>

#include "model/document/project_document.h"
#include "model/new_id.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_view.h"

#include "support/qstring_printer.h"

namespace kd::test {

// A clip on a track of a sequence under construction.
inline Clip makeClip(const QString& id, qint64 start, qint64 duration, const QString& mediaId = QString(),
                     const QString& linkId = QString()) {
  Clip c;
  c.id = id;
  c.name = id;
  c.mediaId = mediaId;
  c.linkId = linkId;
  c.start = start;
  c.duration = duration;
  return c;
}

inline MediaItem makeMedia(const QString& id, qint64 durationUs, bool video = true, bool audio = true) {
  MediaItem m;
  m.id = id;
  m.name = id + QStringLiteral(".mp4");
  m.path = QStringLiteral("/nonexistent/") + m.name;
  m.fingerprint = QStringLiteral("fp1:") + id;
  m.info.type = video ? MediaType::Video : MediaType::Audio;
  m.info.durationUs = durationUs;
  m.info.hasVideo = video;
  m.info.hasAudio = audio;
  m.info.width = 1920;
  m.info.height = 1080;
  m.info.frameRate = {30, 1};
  return m;
}

// Ten 96 x 54 tiles of distinct solid colours, so a drawn tile shows which picture it took.
inline QColor stripColour(int i) { return QColor::fromHsv(i * 36, 200, 90 + i * 15); }
inline QImage tenColourStrip() {
  QImage strip(960, 54, QImage::Format_RGB32);
  QPainter p(&strip);
  for (int i = 0; i < 10; ++i) p.fillRect(i * 96, 0, 96, 54, stripColour(i));
  return strip;
}

struct TimelineHost {
  ProjectDocument document;
  ManualTransport transport;
  FixedMediaSource pictures;
  std::unique_ptr<TimelineView> view;

  explicit TimelineHost(QSize viewportSize = QSize(1108, 400)) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    QApplication::setFont(f);
    QSettings().remove(QStringLiteral("timeline/trackSize"));  // every view starts at the default size
    view = std::make_unique<TimelineView>(&document, &transport, &pictures);
    view->show();
    resizeViewport(viewportSize);
  }

  // Sizes the view so that its viewport has exactly this size.
  void resizeViewport(QSize size) {
    view->resize(size);
    const QSize now = view->viewport()->size();
    view->resize(size + (size - now));
    QApplication::processEvents();
  }

  QWidget* viewport() const { return view->viewport(); }

  // Replaces the sequence in one step and clears the history so tests count their own steps.
  void setSequence(const std::function<void(Sequence&)>& build) {
    Project p = document.project();
    build(p.sequence);
    document.replaceProject(p, QString());
  }
  void setProject(const Project& project) { document.replaceProject(project, QString()); }

  void setScale(double s) {
    view->setZoomAroundPlayhead(s);
    view->horizontalScrollBar()->setValue(0);
  }

  QImage grab() {
    QApplication::processEvents();
    return viewport()->grab().toImage();
  }

  int steps() const { return document.history().count(); }
};

}  // namespace kd::test
