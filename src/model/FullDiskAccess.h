#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vaskoro::model
{

// Whether the program may read the folders a privacy permission guards. The probe opens the
// permission database: readable means granted, refused (EPERM, EACCES) means missing, and
// anything else (the file does not exist, as on Linux, which has no such permission) is no
// reason to nag, so it counts as granted.
namespace FullDiskAccess
{

// errno of opening `path` read-only, 0 on success (the file is closed again).
using Opener = std::function<int(const std::string& path)>;

// The database candidates, in order: the user's own, then the system-wide one.
std::vector<std::string> candidates(const std::string& home);

bool isGranted(const std::vector<std::string>& candidates, const Opener& open);
// Over the real file system.
bool isGranted(const std::string& home);

// Opens the system's settings page for the permission. Linux has none: nothing to open.
bool openSettings();

} // namespace FullDiskAccess

} // namespace vaskoro::model
