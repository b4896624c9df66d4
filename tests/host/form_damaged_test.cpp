#include "form_test_classes.h"

#include "host/formfile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ivo;
using namespace ivo::formtest;

namespace {

// Reads Text into a fresh form. A damaged text may load or fail, but a
// failure is a form error and leaves nothing behind; a text that loads
// writes back to text that reads and writes the same again.
void ReadDamaged(const QByteArray& Text, const std::string& Label)
{
    const int liveBefore = LiveSamples;
    TFormRoot root;
    try {
        ReadForm(Text, QStringLiteral("damaged.kfm"), root);
    } catch (const EFormError& e) {
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("damaged.kfm, line "))) << Label << ": " << e.what();
        EXPECT_EQ(root.ComponentCount(), 0) << Label;
        EXPECT_EQ(LiveSamples, liveBefore) << Label;
        return;
    }
    const QByteArray written = WriteForm(root);
    TFormRoot again;
    ReadForm(written, QStringLiteral("rewritten.kfm"), again);
    EXPECT_EQ(WriteForm(again), written) << Label;
}

}  // namespace

TEST(FormFileDamaged, CorpusFilesFailCleanly)
{
    const QDir dir(QStringLiteral(IVO_TEST_DATA_DIR "/damaged"));
    const QStringList files = dir.entryList({QStringLiteral("*.kfm")}, QDir::Files);
    ASSERT_GE(files.size(), 20);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const int liveBefore = LiveSamples;
        TFormRoot root;
        // Every file of the corpus is damaged beyond loading.
        EXPECT_THROW(ReadForm(file.readAll(), name, root), EFormError) << name.toStdString();
        EXPECT_EQ(root.ComponentCount(), 0) << name.toStdString();
        EXPECT_EQ(LiveSamples, liveBefore) << name.toStdString();
    }
}

TEST(FormFileDamaged, EveryTruncationOfAGoodFormFailsCleanly)
{
    QFile file(QStringLiteral(IVO_TEST_DATA_DIR "/every_kind.kfm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    for (qsizetype length = 0; length < good.size(); ++length)
        ReadDamaged(good.left(length), "truncated to " + std::to_string(length));
}

TEST(FormFileDamaged, EverySingleByteChangeOfAGoodFormIsHandled)
{
    QFile file(QStringLiteral(IVO_TEST_DATA_DIR "/every_kind.kfm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    // Bytes that open a construct, end a line or end the text early.
    const char replacements[] = {'\0', '\'', '(', '<', '\n'};
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (char replacement : replacements) {
            if (good[at] == replacement)
                continue;
            QByteArray damaged = good;
            damaged[at] = replacement;
            ReadDamaged(damaged, "byte " + std::to_string(at) + " set to " + std::to_string(int(replacement)));
        }
    }
}
