#pragma once

// The credits: one row for each outside component this build contains, with its version, licence,
// links, purpose and the full licence text where one is carried in the resources (":/licenses/").
// The rows are made from the build itself (Qt's and FFmpeg's run-time versions, FFmpeg's own licence
// statement, OpenSSL's version, the versions of whisper.cpp and ONNX Runtime it builds with), so they never claim a licence the build does not have. A component
// that joins the build adds its row here.
//
// Thread: any; the table is made once, on the first call.

#include <QList>
#include <QString>

namespace kd {

struct CreditComponent {
  QString name;
  QString version;  // may be empty
  QString license;
  QString website;  // may be empty
  QString source;   // its blank-separated words beginning with "http" become links; may be empty
  QString licenseFile;  // resource path of the full text; may be empty
  QString purpose;

  // The text of licenseFile, or empty.
  QString licenseText() const;
};

const QList<CreditComponent>& creditComponents();

// The resource file of a licence name as FFmpeg states it ("GPL version 2 or later" and the like).
QString ffmpegLicenseFile(const QString& license);

}  // namespace kd
