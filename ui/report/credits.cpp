#include "ui/report/credits.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <openssl/crypto.h>
#include <onnxruntime_c_api.h>
#include <whisper.h>

#include "export/ffmpeg_info.h"

namespace kd {

QString CreditComponent::licenseText() const {
  if (licenseFile.isEmpty()) return {};
  QFile file(licenseFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll());
}

QString ffmpegLicenseFile(const QString& license) {
  const bool lesser = license.contains(QLatin1String("LGPL"));
  const bool three = license.contains(QLatin1String("version 3"));
  if (lesser) return three ? QStringLiteral(":/licenses/LGPL-3.0.txt") : QString();
  if (license.contains(QLatin1String("GPL")))
    return three ? QStringLiteral(":/licenses/GPL-3.0.txt") : QStringLiteral(":/licenses/GPL-2.0.txt");
  return {};
}

const QList<CreditComponent>& creditComponents() {
  static const QList<CreditComponent> rows = [] {
    QList<CreditComponent> list;
    const QString qt = QString::fromLatin1(qVersion());
    list.append({QStringLiteral("Qt"), qt, QStringLiteral("GNU LGPL v3"), QStringLiteral("https://www.qt.io/"),
                 QStringLiteral("https://download.qt.io/official_releases/qt/%1/%2/single/")
                     .arg(qt.section(QLatin1Char('.'), 0, 1), qt),
                 QStringLiteral(":/licenses/LGPL-3.0.txt"),
                 QStringLiteral("The user interface. Linked dynamically: the libQt6*.so libraries Kadrelino loads can "
                                "be replaced with other (also self-built) versions of Qt. Qt itself contains further "
                                "open source code, listed at https://doc.qt.io/qt-6/licenses-used-in-qt.html")});
    const QString ffmpegLicense = QString::fromUtf8(avcodec_license());
    list.append({QStringLiteral("FFmpeg"), queryFfmpegInfo().versionText, ffmpegLicense,
                 QStringLiteral("https://ffmpeg.org/"),
                 QStringLiteral("https://git.ffmpeg.org/ffmpeg.git (the version above)"), ffmpegLicenseFile(ffmpegLicense),
                 QStringLiteral("Reading and writing video and audio. Linked dynamically: the libav*.so and libsw*.so "
                                "libraries Kadrelino loads can be replaced. The libraries say of themselves that they "
                                "are licensed as: %1.")
                     .arg(ffmpegLicense)});
    list.append({QStringLiteral("OpenSSL"), QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION_STRING)),
                 QStringLiteral("Apache 2.0"), QStringLiteral("https://www.openssl.org/"),
                 QStringLiteral("https://github.com/openssl/openssl"), QStringLiteral(":/licenses/Apache-2.0.txt"),
                 QStringLiteral("Checks the signature of the update information (ECDSA P-256). Linked dynamically.")});
    list.append({QStringLiteral("whisper.cpp"), QString::fromLatin1(whisper_version()), QStringLiteral("MIT"),
                 QStringLiteral("https://github.com/ggml-org/whisper.cpp"),
                 QStringLiteral("https://github.com/ggml-org/whisper.cpp (the version above)"),
                 QStringLiteral(":/licenses/whisper.cpp-MIT.txt"),
                 QStringLiteral("Speech recognition for transcripts and captions, with the ggml library it contains. "
                                "Linked statically.")});
    list.append({QStringLiteral("ONNX Runtime"), QString::fromLatin1(OrtGetApiBase()->GetVersionString()),
                 QStringLiteral("MIT"), QStringLiteral("https://onnxruntime.ai/"),
                 QStringLiteral("https://github.com/microsoft/onnxruntime"), QStringLiteral(":/licenses/onnxruntime-MIT.txt"),
                 QStringLiteral("Runs the models that cut out people, translate and speak. Linked dynamically: the "
                                "libonnxruntime.so.1 Kadrelino loads can be replaced.")});
    list.append({QStringLiteral("GNU General Public License v3"), QString(), QStringLiteral("License text"),
                 QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"), QString(),
                 QStringLiteral(":/licenses/GPL-3.0.txt"),
                 QStringLiteral("The LGPL v3 (Qt) is a set of additional permissions on top of the GPL v3, so both "
                                "texts are included.")});
    return list;
  }();
  return rows;
}

}  // namespace kd
