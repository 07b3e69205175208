#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace vaskoro::platform
{

// What the desktop does with a file or folder the user acts on. Paths are the file system's
// bytes, absolute; Linux names need not be UTF-8.

class FileManager
{
public:
    virtual ~FileManager() = default;
    // Opens a file manager window with the item selected. Failures are not reported.
    virtual void reveal(const std::string& path) = 0;
    // Opens the file manager's properties window of the item. `done` learns, later and on the
    // calling thread, whether a file manager took the request: a file manager started on
    // demand may take seconds to answer, and the window must not freeze meanwhile.
    virtual void showItemProperties(const std::string& path, std::function<void(bool shown)> done) = 0;
};

class Trash
{
public:
    struct Result {
        bool ok = false;
        QString reason; // why not, when !ok: a short platform description such as "No such file or directory"
    };

    virtual ~Trash() = default;
    virtual Result moveToTrash(const std::string& path) = 0;
};

class Terminal
{
public:
    virtual ~Terminal() = default;
    // Opens a terminal window in `path` when it is a folder, in its folder when it is anything
    // else. False when no terminal program could be started.
    virtual bool openAt(const std::string& path) = 0;
};

class DiskUtility
{
public:
    virtual ~DiskUtility() = default;
    // Starts the desktop's disk utility. Failures are not reported.
    virtual void open() = 0;
};

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Replaces whatever the clipboard held by `text` alone.
    virtual void setText(const QString& text) = 0;
};

struct FileActionServices {
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<Trash> trash;
    std::shared_ptr<Terminal> terminal;
    std::shared_ptr<DiskUtility> diskUtility;
    std::shared_ptr<Clipboard> clipboard;
};

// The real desktop: the file manager on the session bus, the freedesktop Trash, the terminal
// and disk utility found on $PATH, the application's clipboard.
FileActionServices linuxFileActions();

// "file://" and the path with every byte except unreserved characters and "/" percent-encoded:
// exact for any name, including ones that are not UTF-8.
QByteArray fileUri(const std::string& path);

// The folder `path` is in: "/" for "/" and its children, "." for a bare name.
std::string parentFolder(const std::string& path);

// Whether Qt can name `path`: QFile::encodeName(QFile::decodeName(path)) gives the same bytes.
// Qt decodes names as UTF-8 and cannot reach other names.
bool qtCanName(const std::string& path);

} // namespace vaskoro::platform
