#pragma once

#include "Services.h"

namespace vaskoro::platform
{

// Starts the elevated copy through polkit: pkexec --disable-internal-agent EXECUTABLE ARGS…,
// argument by argument with no shell, so any path or name arrives unchanged. pkexec asks the
// user in the desktop's own authentication dialog (never on a terminal: the internal agent is
// off). It clears the environment and the working directory, so every path passed is absolute.
class PkexecElevation : public Elevation
{
public:
    explicit PkexecElevation(std::string pkexec = "pkexec");
    Outcome run(const std::string& executable, const std::vector<std::string>& arguments) override;
    // pkexec's status when the user dismissed the dialog.
    int dismissedStatus() const override { return 126; }

private:
    std::string m_pkexec;
};

// Runs `program` (looked up on PATH unless it has a "/") with `arguments`, byte for byte and
// without a shell, and waits for it: its exit status and standard error. Standard output is
// discarded. Blocks; for background threads.
Elevation::Outcome runAndWait(const std::string& program, const std::vector<std::string>& arguments);

} // namespace vaskoro::platform
