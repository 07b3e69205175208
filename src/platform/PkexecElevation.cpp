#include "PkexecElevation.h"

#include <QProcess>

namespace vaskoro::platform
{

PkexecElevation::PkexecElevation(QString pkexec)
    : m_pkexec(std::move(pkexec))
{
}

Elevation::Outcome PkexecElevation::run(const QString& executable, const QStringList& arguments)
{
    return runAndWait(m_pkexec, QStringList { QStringLiteral("--disable-internal-agent"), executable } + arguments);
}

Elevation::Outcome runAndWait(const QString& program, const QStringList& arguments)
{
    Elevation::Outcome outcome;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice()); // never read
    process.start();
    if (!process.waitForStarted(-1)) {
        outcome.startError = process.errorString();
        return outcome;
    }
    outcome.started = true;
    process.waitForFinished(-1);
    outcome.standardError = process.readAllStandardError();
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

} // namespace vaskoro::platform
