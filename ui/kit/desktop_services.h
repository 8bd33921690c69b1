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
// The support page; empty in builds without one.
QUrl supportAddress();

// Opens an https address on the product website in the browser; any other address is refused
// (false, logged).
bool openWebAddress(const QUrl& address);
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

}  // namespace kd
