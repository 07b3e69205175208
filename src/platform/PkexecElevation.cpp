/*
 * Runs pkexec, or any program, through posix_spawnp and waits for it, collecting its standard
 * error through a pipe; run only puts pkexec's option and the executable before the arguments and
 * hands the list to runAndWait.
 */
#include "PkexecElevation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vaskoro::platform
{

PkexecElevation::PkexecElevation(std::string pkexec)
    : m_pkexec(std::move(pkexec))
{
}

Elevation::Outcome PkexecElevation::run(const std::string& executable, const std::vector<std::string>& arguments)
{
    // pkexec's own option comes before the program it runs; everything after the executable
    // reaches the elevated copy as given.
    std::vector<std::string> all { "--disable-internal-agent", executable };
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runAndWait(m_pkexec, all);
}

Elevation::Outcome runAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    // posix_spawn rather than QProcess: QProcess takes text and would re-encode a name that is
    // not UTF-8, so the elevated copy would look for a different folder.
    Elevation::Outcome outcome;
    // The pointers borrow from `program` and `arguments`, which outlive the spawn; exec needs the
    // closing nullptr.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int errorPipe[2];
    // O_CLOEXEC keeps both ends out of the child, except the write end duplicated onto its
    // standard error.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        outcome.startError = QString::fromLocal8Bit(std::strerror(errno));
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        // posix_spawnp returns the error number instead of setting errno.
        outcome.startError = QString::fromLocal8Bit(std::strerror(spawned));
        return outcome;
    }
    outcome.started = true;
    char buffer[4096];
    // The pipe is drained before waiting, so a child writing much to standard error cannot block
    // on a full pipe; end of file comes once every holder of the write end has closed it, the
    // parent having closed its own after the spawn.
    while (true) {
        const ssize_t got = ::read(errorPipe[0], buffer, sizeof buffer);
        if (got > 0)
            outcome.standardError.append(buffer, static_cast<qsizetype>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(errorPipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // A child ended by a signal reports -1.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace vaskoro::platform
