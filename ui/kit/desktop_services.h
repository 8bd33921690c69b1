#pragma once

// What the window asks of the desktop: a web page in the browser, a folder in the file manager. Tests
// record the requests instead (setDesktopRecorder), so nothing opens on a machine without a desktop.
//
// Thread: GUI thread.

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

namespace kd {

// The product website's domain, named in status tips.
QString productDomain();
// The online manual: the German one for "de", the English one otherwise.
QUrl manualAddress(const QString& languageCode);
// The support page (the build constant KD_SUPPORT_ADDRESS); empty in builds without one.
QUrl supportAddress();
// Tests: replaces the support page for the rest of the run.
void setSupportAddressForTests(const QUrl& address);

// Opens an https address on the product website in the browser; any other address is refused
// (false, logged).
bool openWebAddress(const QUrl& address);
// Opens an https address on any host (an outside page such as a payment service); false when the
// address is not https or the desktop could not open it.
bool openSecureWebAddress(const QUrl& address);
// Opens an address of an outside service in the browser when it shares scheme, host and port with
// one of the origins and is https (plain http only to 127.0.0.1, for test services); any other
// address is refused (false, logged without its query, which may hold a sign-in's state).
bool openServiceAddress(const QUrl& address, const QList<QUrl>& origins);
// Shows a folder in the file manager; a path to a file shows the folder holding it, never the file.
void revealInFileManager(const QString& path);

// Opens a local file with the desktop's default application for its type (its file: address only).
void openLocalFile(const QString& path);

// Tests: every address and folder goes to the recorder instead of the desktop (empty = the desktop).
void setDesktopRecorder(std::function<void(const QUrl&)> recorder);
// Tests: whether the recorded requests count as opened (true until set).
void setDesktopRecorderAnswer(bool opened);

}  // namespace kd
