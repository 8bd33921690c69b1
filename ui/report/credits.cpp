/*
 * Builds the table of outside components for the credits, asking linked libraries for their own
 * version or licence and taking the other details from build macros or fixed text.
 * creditComponents() fills the list in a lambda on its first call and hands out a reference to
 * that same list afterwards. While filling it, FFmpeg's licence statement goes through
 * ffmpegLicenseFile() to choose a resource path; the other rows name their path outright or leave
 * it empty. The table holds paths, not licence texts: licenseText() opens the resource when it is
 * called.
 */
#include "ui/report/credits.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <openssl/crypto.h>

#include "export/ffmpeg_info.h"

// Set by the build from the sources it uses.
#ifndef KD_WHISPER_VERSION
#define KD_WHISPER_VERSION ""
#endif
#ifndef KD_ONNXRUNTIME_VERSION
// Both version macros must expand to a string literal, because QStringLiteral turns them into a
// UTF-16 literal at compile time; a bare number from the build would not compile.
#define KD_ONNXRUNTIME_VERSION ""
#endif

namespace kd {

// Reads the resource anew on each call and keeps no copy. A row without a file and a file that
// cannot be opened both give an empty string, so a caller cannot tell the two apart.
QString CreditComponent::licenseText() const {
  if (licenseFile.isEmpty()) return {};
  QFile file(licenseFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll());
}

// Works by substring, so it depends on the wording FFmpeg uses. "GPL version 3 or later" gives the
// GPL 3 file, "GPL version 2 or later" the GPL 2 file, and "LGPL version 2.1 or later" gives an
// empty path, as does a statement that names neither licence.
QString ffmpegLicenseFile(const QString& license) {
  // LGPL has to be tested before GPL, because "LGPL" also contains "GPL" and would otherwise be
  // given the text of the stronger licence.
  const bool lesser = license.contains(QLatin1String("LGPL"));
  const bool three = license.contains(QLatin1String("version 3"));
  if (lesser) return three ? QStringLiteral(":/licenses/LGPL-3.0.txt") : QString();
  if (license.contains(QLatin1String("GPL")))
    return three ? QStringLiteral(":/licenses/GPL-3.0.txt") : QStringLiteral(":/licenses/GPL-2.0.txt");
  return {};
}

// The static local makes the first call build the list while concurrent callers wait, and the
// reference stays valid until the program exits. Rows are filled by position in the order of the
// struct's fields. Since these are all strings, two swapped values still compile and only show up
// as wrong text.
const QList<CreditComponent>& creditComponents() {
  static const QList<CreditComponent> rows = [] {
    QList<CreditComponent> list;
    // qVersion() answers for the Qt library loaded now, not the headers compiled against, so the
    // row stays right after the user replaces the libraries.
    const QString qt = QString::fromLatin1(qVersion());
    // The source link needs the version twice: section() keeps the first two numbers, so a version
    // 6.a.b leads to the folder 6.a/6.a.b.
    list.append({QStringLiteral("Qt"), qt, QStringLiteral("GNU LGPL v3"), QStringLiteral("https://www.qt.io/"),
                 QStringLiteral("https://download.qt.io/official_releases/qt/%1/%2/single/")
                     .arg(qt.section(QLatin1Char('.'), 0, 1), qt),
                 QStringLiteral(":/licenses/LGPL-3.0.txt"),
                 QStringLiteral("The user interface. Linked dynamically: the libQt6*.so libraries Kadrelino loads can "
                                "be replaced with other (also self-built) versions of Qt. Qt itself contains further "
                                "open source code, listed at https://doc.qt.io/qt-6/licenses-used-in-qt.html")});
    // Asked of the loaded libavcodec, whose licence depends on how it was configured. The one
    // string serves as the row's licence, selects the licence file and is quoted in the purpose,
    // so the three agree.
    const QString ffmpegLicense = QString::fromUtf8(avcodec_license());
    list.append({QStringLiteral("FFmpeg"), queryFfmpegInfo().versionText, ffmpegLicense,
                 QStringLiteral("https://ffmpeg.org/"),
                 QStringLiteral("https://git.ffmpeg.org/ffmpeg.git (the version above)"), ffmpegLicenseFile(ffmpegLicense),
                 QStringLiteral("Reading and writing video and audio. Linked dynamically: the libav*.so and libsw*.so "
                                "libraries Kadrelino loads can be replaced. The libraries say of themselves that they "
                                "are licensed as: %1.")
                     .arg(ffmpegLicense)});
    // The version comes from the build macro; the code is compiled in, so it cannot differ from a
    // library found at run time.
    list.append({QStringLiteral("whisper.cpp / ggml"), QStringLiteral(KD_WHISPER_VERSION), QStringLiteral("MIT"),
                 QStringLiteral("https://github.com/ggml-org/whisper.cpp"),
                 QStringLiteral("https://github.com/ggml-org/whisper.cpp"), QStringLiteral(":/licenses/whisper.cpp-MIT.txt"),
                 QStringLiteral("Automatic subtitles, entirely on this computer. Compiled into Kadrelino.")});
    list.append({QStringLiteral("ONNX Runtime"), QStringLiteral(KD_ONNXRUNTIME_VERSION), QStringLiteral("MIT"),
                 QStringLiteral("https://onnxruntime.ai/"), QStringLiteral("https://github.com/microsoft/onnxruntime"),
                 QStringLiteral(":/licenses/onnxruntime-MIT.txt"),
                 QStringLiteral("Runs the models that remove backgrounds, cut out objects, isolate voices, speak text "
                                "in the natural voice and translate captions, on this computer. libonnxruntime.so.1 "
                                "next to Kadrelino. Its reports to Microsoft are switched off.")});
    // OPENSSL_VERSION_STRING asks the loaded library for the bare version number, without the
    // product name and date that OPENSSL_VERSION would add.
    list.append({QStringLiteral("OpenSSL"), QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION_STRING)),
                 QStringLiteral("Apache 2.0"), QStringLiteral("https://www.openssl.org/"),
                 QStringLiteral("https://github.com/openssl/openssl"), QStringLiteral(":/licenses/Apache-2.0.txt"),
                 QStringLiteral("Checks the signature of the update information (ECDSA P-256) and the Ed25519 "
                                "signatures of plugin files. Linked dynamically.")});
    // The version stays empty because the library belongs to the user's system and is not queried
    // here.
    list.append({QStringLiteral("eSpeak NG"), QString(), QStringLiteral("GNU GPL v3 or later"),
                 QStringLiteral("https://github.com/espeak-ng/espeak-ng"),
                 QStringLiteral("https://github.com/espeak-ng/espeak-ng"), QStringLiteral(":/licenses/GPL-3.0.txt"),
                 QStringLiteral("The system voices of Voice from Text. Not included: the copy installed on this "
                                "computer (libespeak-ng.so.1) is loaded when a system voice first speaks.")});
    // The models are fetched on first use from their pinned revisions, never shipped.
    list.append({QStringLiteral("Whisper speech models"), QStringLiteral("4 sizes"),
                 QStringLiteral("MIT"), QStringLiteral("https://github.com/openai/whisper"),
                 QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp"), QString(),
                 QStringLiteral("Base, Small, Medium and Large v3 Turbo. Not included: downloaded only when you "
                                "choose a model for automatic subtitles. Released by OpenAI under the MIT license.")});
    // Like the other model rows, this one has no licence file, so licenseText() returns empty at
    // its first test and the licence is named in the row's own texts.
    list.append({QStringLiteral("D-FINE person finder"), QStringLiteral("small, COCO"), QStringLiteral("Apache 2.0"),
                 QStringLiteral("https://github.com/Peterande/D-FINE"),
                 QStringLiteral("https://huggingface.co/onnx-community/dfine_s_coco-ONNX"), QString(),
                 QStringLiteral("Not included: downloaded only when you first remove a background or cut out an "
                                "object. Released by its authors under the Apache License 2.0; converted to ONNX by "
                                "the ONNX Community.")});
    // The source field holds two addresses. The blank at the end of the first literal keeps them
    // two words once the compiler joins the literals; without it they would become one broken
    // link.
    list.append({QStringLiteral("SAM 2.1 Tiny object model"), QStringLiteral("hiera-tiny"), QStringLiteral("Apache 2.0"),
                 QStringLiteral("https://github.com/facebookresearch/sam2"),
                 QStringLiteral("https://huggingface.co/onnx-community/sam2.1-hiera-tiny-ONNX "
                                "https://huggingface.co/square-zero-labs/sam2.1-tiny-video-onnx"),
                 QString(),
                 QStringLiteral("Not included: downloaded only when you first cut out an object. Released by Meta "
                                "under the Apache License 2.0; converted to ONNX by the ONNX Community and by Square "
                                "Zero Labs.")});
    // The two empty strings in a row are the source and the licence file, in that order.
    list.append({QStringLiteral("DeepFilterNet3 voice model"), QStringLiteral("0.5.6"), QStringLiteral("MIT (or Apache 2.0)"),
                 QStringLiteral("https://github.com/Rikorose/DeepFilterNet"), QString(), QString(),
                 QStringLiteral("Not included: downloaded only when you first use Isolate Voice. Released by its "
                                "authors under the MIT or the Apache 2.0 license.")});
    // The number of directions is fixed text and has to be edited by hand when the set of models
    // changes. CC BY 4.0 asks for credit, a link to the licence and a word on changes; the purpose
    // carries these, so keep them when rewording it.
    list.append({QStringLiteral("OPUS-MT translation models"), QStringLiteral("27 directions"), QStringLiteral("CC BY 4.0"),
                 QStringLiteral("https://github.com/Helsinki-NLP/Opus-MT"), QString(), QString(),
                 QStringLiteral("Not included: downloaded only when you first translate captions in that direction. "
                                "Released by the Language Technology Research Group at the University of Helsinki "
                                "under the Creative Commons Attribution 4.0 license "
                                "(https://creativecommons.org/licenses/by/4.0/); Kadrelino runs them unchanged.")});
    // A licence rather than a component. It is added unconditionally, so the GPL 3 text is listed
    // whichever file FFmpeg's row chose.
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
