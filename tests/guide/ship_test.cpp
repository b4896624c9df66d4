/*
 * Checks the guide's form lookup. With no installed copy, a name resolves to the bundled resource
 * path. Once a file of that name exists in share/myapp/reports under the executable folder's
 * parent, that file is returned instead. The test removes the empty file and the folders it made.
 */
#include "guide/ship.inc"

#include "guide_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

TEST(GuideShip, InstalledFormComesBeforeTheResource)
{
    EXPECT_EQ(ReportFile("guide-test.kfm"), ":/reports/guide-test.kfm");

    QDir installed(QCoreApplication::applicationDirPath() + "/../share/myapp/reports");
    ASSERT_TRUE(installed.mkpath("."));
    QFile form(installed.filePath("guide-test.kfm"));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly));
    form.close();
    EXPECT_EQ(QDir::cleanPath(ReportFile("guide-test.kfm")), QDir::cleanPath(form.fileName()));
    form.remove();
    QDir(QCoreApplication::applicationDirPath() + "/../share/myapp").removeRecursively();
    // rmdir removes share only when it is empty, so a folder that already held other things is
    // kept.
    QDir(QCoreApplication::applicationDirPath() + "/..").rmdir("share");
}
