/*
 * Asks the user before fetching the object model files, in one of two wordings for the same set of
 * files. Each public offer builds its text from the size and the host name and passes it to
 * offer(), which decides whether to ask and then starts the download.
 */
#include "ml/ui/cutout_model_offers.h"

#include "app/core/translation.h"
#include "ml/cutout/object_model_files.h"
#include "ml/ui/model_download.h"
#include "ui/kit/message_box.h"

namespace kd {
namespace {

// Where every row of the object model table is pinned.
constexpr char kModelHostSite[] = "huggingface.co";

// Installed files are checked first, so nobody is asked without need. False covers a refusal as
// well as a cancelled or failed download.
bool offer(QWidget* parent, const QString& headline, const QString& detail, const QString& windowTitle,
           const QString& label) {
  if (objectModelInstalled()) return true;
  if (!askUser(parent, MessageKind::Information, headline, detail, kd::tr("Download"), kd::tr("Not Now")))
    return false;
  return downloadModelFiles(parent, objectModelFiles(), objectModelFolder(), windowTitle, label);
}

}  // namespace

// Only words for the question: the download takes its addresses from the file table, so the two
// must be kept in agreement.
QString objectModelHostSite() { return QString::fromLatin1(kModelHostSite); }

bool offerObjectModelDownload(QWidget* parent) {
  const QString detail =
      kd::tr("Cutting out and following objects needs models of %1 MB (SAM 2.1 by Meta, and D-FINE by USTC for "
             "Remove Background), downloaded once from ")
          .arg(objectModelSizeMb()) +
      objectModelHostSite() + kd::tr(". After that they run on this computer, without internet. Download them now?");
  return offer(parent, kd::tr("Download the object model?"), detail, kd::tr("Cut Out an Object"),
               kd::tr("Downloading the object model..."));
}

// Once either offer has installed the files, the other returns true without asking.
bool offerBackgroundModelDownload(QWidget* parent) {
  const QString detail =
      kd::tr("Removing backgrounds needs models of %1 MB (D-FINE by USTC, which finds the people, and SAM 2.1 by "
             "Meta, which cuts them out), downloaded once from ")
          .arg(objectModelSizeMb()) +
      objectModelHostSite() +
      kd::tr(". Cut Out an Object uses them too. After that they run on this computer, without internet. "
             "Download them now?");
  return offer(parent, kd::tr("Download the background model?"), detail, kd::tr("Remove Background"),
               kd::tr("Downloading the background removal model..."));
}

}  // namespace kd
