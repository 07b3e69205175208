#pragma once

#include "FileActions.h"
#include "SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vaskoro::platform
{

// Runs our own executable with administrator rights and waits for it. Called on a background
// thread; blocks until the elevated process has ended.
class Elevation
{
public:
    struct Outcome {
        bool started = false;
        QString startError; // why it could not be started, when !started
        int exitCode = 0;
        QByteArray standardError;
    };

    virtual ~Elevation() = default;
    // `arguments` follow the executable: "--admin-scan", path, result, progress, cancel, name.
    // Arguments are bytes, passed on exactly: a folder name need not be UTF-8.
    virtual Outcome run(const std::string& executable, const std::vector<std::string>& arguments) = 0;
    // The exit status that means the user dismissed the authentication dialog.
    virtual int dismissedStatus() const = 0;
};

// Everything the model reaches outside the process through. The Linux set comes from
// linuxServices(); tests replace single members.
struct Services : FileActionServices {
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<Elevation> elevation;
    // The user's preferred interface languages, most preferred first ("de-DE", "en", …).
    std::vector<std::string> preferredLanguages;
    // The current user's home folder; when empty the model uses the one its start page lists
    // (the password database's, else $HOME), so that both compare equal.
    std::function<std::string()> homeFolder;
    // Our own executable's absolute path; empty when it cannot be determined.
    std::function<std::string()> executablePath;
    // The per-user temporary folder the administrator scan exchanges its files in.
    std::function<std::string()> temporaryFolder;
};

// The real desktop: the settings file in the configuration folder, pkexec, the system's
// languages.
Services linuxServices();

} // namespace vaskoro::platform
