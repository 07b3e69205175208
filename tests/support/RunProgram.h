#pragma once

// Runs a program the way a user's shell would, without a shell, for tests of our executables.

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vaskoro::test
{

struct ProgramRun {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

namespace detail
{
inline std::string readAll(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}
} // namespace detail

// Runs argv[0] with `argv` and collects its standard output and error. Standard error goes
// through a temporary file, so a program writing much to both cannot block on a full pipe.
inline ProgramRun runProgram(std::vector<std::string> argv)
{
    ProgramRun run;
    char errPath[] = "/tmp/vaskoro-test-err-XXXXXX";
    const int errFd = ::mkstemp(errPath);
    int pipeFds[2];
    if (argv.empty() || errFd < 0 || ::pipe(pipeFds) != 0)
        return run;
    ::unlink(errPath);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(errFd, 2);
        ::close(pipeFds[0]);
        std::vector<char*> raw;
        for (auto& argument : argv)
            raw.push_back(argument.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    run.out = detail::readAll(pipeFds[0]);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(errFd, 0, SEEK_SET);
    run.err = detail::readAll(errFd);
    ::close(errFd);
    return run;
}

} // namespace vaskoro::test
