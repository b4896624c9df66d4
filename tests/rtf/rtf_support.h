#pragma once

// Reads RTF documents back with unrtf, an independent reader, through the
// configuration in data/unrtf/ivo.conf: the text of the document with "\t"
// where unrtf writes a tab (a bare line break in that configuration), "\n"
// for a line or paragraph break, <b>, <i>, <u> around styled runs and
// <page> for a page break. Characters come back as unrtf decodes them.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <ostream>

#include "engine/report_support.h"

// Documents in test failure messages as text.
inline void PrintTo(const QByteArray& Bytes, std::ostream* Out)
{
    *Out << '"' << Bytes.toStdString() << '"';
}

namespace ivo::test {

inline QByteArray FileBytes(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// unrtf prints characters as &#N; with N a UTF-16 unit, so a character
// beyond 16 bits arrives as its two halves and joins up again here.
inline QString DecodeUnitEntities(const QString& Text)
{
    static const QRegularExpression entity(QStringLiteral("&#(\\d+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += Text.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUInt()));
        last = m.capturedEnd();
    }
    return out + Text.mid(last);
}

// The body of FileName as unrtf reads it; fails the test when unrtf is
// missing or rejects the document.
inline QString UnrtfText(const QString& FileName)
{
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        ADD_FAILURE() << "unrtf is not installed (./run installs it)";
        return QString();
    }
    QProcess process;
    process.start(unrtf, {QStringLiteral("-P"), QStringLiteral(IVO_TEST_DATA_DIR "/unrtf"), QStringLiteral("-t"),
                          QStringLiteral("ivo"), FileName});
    process.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const qsizetype begin = output.indexOf(QStringLiteral("<body>"));
    const qsizetype end = output.lastIndexOf(QStringLiteral("</body>"));
    if (begin < 0 || end < begin) {
        ADD_FAILURE() << "unrtf found no document body in " << FileName.toStdString() << ":\n"
                      << output.toStdString();
        return QString();
    }
    QString body = output.mid(begin + 6, end - begin - 6);
    // unrtf closes and reopens a style at every group; the empty pairs say nothing.
    static const QRegularExpression emptyStyle(QStringLiteral("<([biu])></\\1>"));
    body.remove(emptyStyle);
    body.replace(QLatin1Char('\n'), QLatin1Char('\t'));
    body.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    return DecodeUnitEntities(body);
}

}  // namespace ivo::test
