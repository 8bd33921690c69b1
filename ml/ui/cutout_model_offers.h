#pragma once

// The two offers to download the object model files (one download serves background removal, object
// cut-outs, following objects and mask tracking): a question naming the size and the host, then the
// verified download of the pinned table. Nothing is fetched without the user's yes.
//
// Thread: GUI thread; the download blocks the caller in a local event loop.

#include <QString>

class QWidget;

namespace kd {

// The site the model files come from, as the offers name it.
QString objectModelHostSite();
// True when the object model files are installed, or after the user agreed and the download succeeded.
bool offerObjectModelDownload(QWidget* parent);
// The same question worded for Remove Background.
bool offerBackgroundModelDownload(QWidget* parent);

}  // namespace kd
