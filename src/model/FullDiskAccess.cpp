/*
 * Tells whether the process has Full Disk Access by trying to open a protected database read-only,
 * first under the home folder and then at the system-wide path. isGranted walks the candidates in
 * order through an opener that returns 0 or an errno value.
 */
#include "FullDiskAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vaskoro::model::FullDiskAccess
{

namespace
{

constexpr const char* kDatabase = "/Library/Application Support/com.apple.TCC/TCC.db";

int openAndClose(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

std::vector<std::string> candidates(const std::string& home)
{
    return { home + kDatabase, kDatabase };
}

bool isGranted(const std::vector<std::string>& candidateList, const Opener& open)
{
    for (const std::string& path : candidateList) {
        const int error = open(path);
        if (error == 0)
            return true;
        // Only a permission error means no access; a missing file passes to the next candidate,
        // and if none decides, access counts as granted.
        if (error == EPERM || error == EACCES)
            return false;
    }
    return true;
}

bool isGranted(const std::string& home)
{
    return isGranted(candidates(home), openAndClose);
}

bool openSettings()
{
    return false;
}

} // namespace vaskoro::model::FullDiskAccess
