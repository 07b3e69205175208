#pragma once

#include "FileActions.h"

namespace vaskoro::platform
{

// The freedesktop Trash through QFile::moveToTrash: the home Trash in $XDG_DATA_HOME/Trash,
// or the volume's own Trash folder for items on another volume.
class FreedesktopTrash : public Trash
{
public:
    Result moveToTrash(const std::string& path) override;
};

} // namespace vaskoro::platform
