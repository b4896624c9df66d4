#pragma once

// Runs a program of the build the way a user runs it from a shell, without
// a display, and collects what it said.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ivo::cli_test {

struct TResult {
    int Status = -1;  // -1: did not finish, or crashed
    QString Out;
    QString Err;
};

// Environment holds NAME=VALUE settings on top of this process's.
inline TResult Start(const QString& Program, const QStringList& Args, const QString& Folder = QString(),
                     const QStringList& Environment = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString& setting : Environment)
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    if (!Folder.isEmpty())
        process.setWorkingDirectory(Folder);
    process.start(Program, Args);
    TResult result;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.Status = process.exitCode();
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

}  // namespace ivo::cli_test
