// ivo view: its errors are one line and exit status 1, like every command's.

#include "host/graphics.h"
#include "output/ivofile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Status stays -1 when the tool does not finish in time or ends abnormally, so a hang or crash
// fails the status checks instead of passing them.
struct TViewRun {
    int Status = -1;
    QString Err;
};

// Starts the tool built as IVO_TOOL with Args and waits up to sixty seconds. It returns the exit
// code and standard error decoded as UTF-8. Standard output is not read.
TViewRun RunView(const QStringList& Args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display, as on a build machine.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(IVO_TOOL), Args);
    TViewRun run;
    // A timeout or crash returns here with Status -1 and Err empty.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Status = process.exitCode();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Covers a path that does not exist and a file that holds plain text. Each must give exactly one
// error line naming the file, with exit status 1.
TEST(IvoView, AFileThatCannotBeShownIsOneLine)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.ivo"));
    const QString text = dir.filePath(QStringLiteral("text.ivo"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a page file\n");
    file.close();
    const struct {
        QString File;
        QString Expected;
    } cases[] = {
        {missing, QStringLiteral("ivo: %1: no such file\n").arg(missing)},
        {text, QStringLiteral("ivo: %1: not an IVO file\n").arg(text)},
    };
    for (const auto& c : cases) {
        const TViewRun run = RunView({QStringLiteral("view"), c.File});
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, c.Expected);
    }
}

TEST(IvoView, ADisplayIsNeeded)
{
    QTemporaryDir dir;
    const QString pages = dir.filePath(QStringLiteral("pages.ivo"));
    // A real one-page file is written, so the failure can come only from the offscreen platform,
    // not from reading the file.
    ivo::TIvoIvoFile file;
    file.BeginDoc();
    file.Textout(10, 10, QStringLiteral("a page"));
    file.EndDoc();
    file.SaveToFile(pages);
    const TViewRun run = RunView({QStringLiteral("view"), pages});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err,
              QStringLiteral("ivo: %1: no display to show the viewer on (set DISPLAY, or run under xvfb-run)\n").arg(pages));
}

}  // namespace
