/*
 * Shows the desktop's folder and file choosers and hands local paths to the program the desktop
 * picks for them. The choosers and the open calls check the UI thread first and answer false when
 * that fails. Both open calls end in Open, where the function in g_opener, if one is set, takes
 * the desktop's place.
 */
#include "platform/kit/shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "platform/kit/application.h"
#include "platform/kit/window.h"

namespace pv::kit {

namespace {

FileOpener g_opener;  // UI thread

bool Open(const QString& localPath) {
    if (g_opener)
        return g_opener(localPath.toStdString());
    return QDesktopServices::openUrl(QUrl::fromLocalFile(localPath));
}

}  // namespace

bool BrowseForFolder(Window* owner, const std::string& title, std::string& path) {
    if (!CheckUiThread("BrowseForFolder"))
        return false;
    const QString chosen = QFileDialog::getExistingDirectory(
        owner != nullptr ? owner->Widget() : nullptr, QString::fromStdString(title),
        QString::fromStdString(path));
    // Qt answers a cancelled chooser with an empty string; path then keeps the caller's value.
    if (chosen.isEmpty())
        return false;
    path = chosen.toStdString();
    return true;
}

bool BrowseForFile(Window* owner, const std::string& title, const std::string& filter, bool save,
                   std::string& path) {
    if (!CheckUiThread("BrowseForFile"))
        return false;
    QWidget* parent = owner != nullptr ? owner->Widget() : nullptr;
    const QString chosen = save
                               ? QFileDialog::getSaveFileName(parent, QString::fromStdString(title),
                                                              QString::fromStdString(path),
                                                              QString::fromStdString(filter))
                               : QFileDialog::getOpenFileName(parent, QString::fromStdString(title),
                                                              QString::fromStdString(path),
                                                              QString::fromStdString(filter));
    if (chosen.isEmpty())
        return false;
    path = chosen.toStdString();
    return true;
}

bool OpenFile(const std::string& path) {
    if (!CheckUiThread("OpenFile"))
        return false;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return false;
    // A relative path is resolved against the current directory here, so the opener gets an
    // absolute one.
    return Open(info.absoluteFilePath());
}

bool OpenContainingFolder(const std::string& path) {
    if (!CheckUiThread("OpenContainingFolder"))
        return false;
    const QFileInfo info(QString::fromStdString(path));
    // The file itself need not exist, only its folder: for a missing /a/b/c.txt the path handed
    // over is /a/b.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return false;
    return Open(folder);
}

FileOpener SetFileOpener(FileOpener opener) {
    // The old opener is moved out before the new one goes in, so the caller can put it back later.
    FileOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

}  // namespace pv::kit
