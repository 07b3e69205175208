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
    explicit PkexecElevation(QString pkexec = QStringLiteral("pkexec"));
    Outcome run(const QString& executable, const QStringList& arguments) override;
    // pkexec's status when the user dismissed the dialog.
    int dismissedStatus() const override { return 126; }

private:
    QString m_pkexec;
};

// Runs `program` with `arguments` and waits for it: its exit status and standard error.
Elevation::Outcome runAndWait(const QString& program, const QStringList& arguments);

} // namespace vaskoro::platform
