// AppModel: what the user does with an item through the desktop, and the tree after a move
// to the Trash.
#include "AppModel.h"
#include "l10n/L10n.h"

#include <QFile>
#include <QPointer>

#include <sys/stat.h>

namespace vaskoro::model
{

namespace
{

// Looks the key up in the current language.
QString translated(std::string_view key)
{
    return QString::fromStdString(l10n::L10n::translate(key));
}

// The two placeholders are filled in order: the item's name, then the reason the trash gave.
QString trashFailure(const std::string& name, const QString& reason)
{
    return QString::fromStdString(
        l10n::L10n::format("Konnte „%@“ nicht in den Papierkorb legen: %@", { name, reason.toStdString() }));
}

} // namespace

void AppModel::reveal(const NodePtr& node)
{
    if (node && !node->isAggregate())
        revealPath(node->path());
}

void AppModel::revealPath(const std::string& path)
{
    if (m_services.fileManager)
        m_services.fileManager->reveal(path);
}

void AppModel::showFinderInfo(const std::string& path)
{
    static constexpr std::string_view refused
        = "Erlaube Vaskoro unter Datenschutz & Sicherheit → Automation die Steuerung von „Finder“.";
    // A missing file manager service gets the same message as a refusal.
    if (!m_services.fileManager) {
        setErrorMessage(translated(refused));
        return;
    }
    // The callback may run later; the QPointer turns it into a no-op if the model is gone by then.
    const QPointer<AppModel> model(this);
    m_services.fileManager->showItemProperties(path, [model](bool shown) {
        if (!shown && model)
            model->setErrorMessage(translated(refused));
    });
}

void AppModel::copyPath(const NodePtr& node)
{
    // A rest-of-folder piece carries its folder's path, which is what gets copied.
    if (node && m_services.clipboard)
        m_services.clipboard->setText(QFile::decodeName(QByteArray::fromStdString(node->path())));
}

void AppModel::openInTerminal(const std::string& path)
{
    // A file opens the terminal in its folder; a path that is gone is tried as it is.
    std::string folder = path;
    struct stat status {
    };
    // If stat fails because the path is gone, folder stays the path itself.
    if (::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        const auto slash = path.rfind('/');
        // Examples: "/Users/a/f.txt" gives "/Users/a", "/f" gives "/", and a name without a slash
        // is used as it is.
        folder = slash == 0 ? "/" : slash == std::string::npos ? path : path.substr(0, slash);
    }
    if (!m_services.terminal || !m_services.terminal->openAt(folder))
        setErrorMessage(translated("Das Programm „Terminal“ wurde nicht gefunden."));
}

void AppModel::trash(const NodePtr& node)
{
    if (!node || node->isAggregate() || !m_services.trash)
        return;
    const platform::Trash::Result result = m_services.trash->moveToTrash(node->path());
    if (!result.ok) {
        setErrorMessage(trashFailure(node->name(), result.reason));
        return;
    }
    // Focus moves to the parent before the node is detached, so focus never points outside the
    // shown tree.
    if (m_focus == node)
        setFocus(node->parent());
    node->removeFromParent();
    // The tree changed in place without a new root, so only the revision tells the screens to
    // redraw.
    bumpRevision();
}

void AppModel::trashTopFile(const std::string& path)
{
    if (!m_services.trash)
        return;
    const platform::Trash::Result result = m_services.trash->moveToTrash(path);
    if (!result.ok) {
        setErrorMessage(trashFailure(std::string(core::lastPathComponent(path)), result.reason));
        return;
    }
    // A file moved successfully while no list is shown needs no update.
    if (!m_topFiles)
        return;
    // Works on a copy so the list is swapped in and announced through publish in one step.
    auto topFiles = *m_topFiles;
    std::erase_if(topFiles.files, [&path](const core::TopFile& file) { return file.path == path; });
    publish(m_topFiles, std::move(topFiles), &AppModel::topFilesChanged);
}

void AppModel::openDiskUtility()
{
    if (m_services.diskUtility)
        m_services.diskUtility->open();
}

} // namespace vaskoro::model
