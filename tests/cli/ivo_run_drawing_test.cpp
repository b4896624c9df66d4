// ivo run on forms whose data is hard to draw: damaged pictures, which a
// successful run reports once as a warning and otherwise keeps quiet about,
// and a line of text longer than any page, which still shows in the PDF.

#include "cli/tool_process.h"

#include <QString>

#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using ivo::cli_test::Start;
using ivo::cli_test::TResult;

TResult Ivo(const QStringList& Args) { return Start(QStringLiteral(IVO_TOOL), Args); }

// A form of one detail band over the rows of Sql (on an empty database),
// with the labels given, and a field variable for each of Fields.
QString Form(const QString& Sql, const QString& Labels, const QStringList& Fields)
{
    QString variables;
    for (const QString& field : Fields)
        variables += QStringLiteral("      object var_%1: TKelDBVar\n"
                                    "        DataField = '%1'\n"
                                    "        DataSource = dsRows\n"
                                    "        UpdateLevel = DetailLevel\n"
                                    "      end\n")
                         .arg(field);
    return QStringLiteral("object DrawingForm: TFormRoot\n"
                          "  object qryRows: TQuery\n"
                          "    DatabaseName = 'empty.sqlite'\n"
                          "    SQL = (\n"
                          "      '%1')\n"
                          "  end\n"
                          "  object dsRows: TDataSource\n"
                          "    DataSet = qryRows\n"
                          "  end\n"
                          "  object Report: TKelReport\n"
                          "    Prompt = False\n"
                          "    object ReportPage: TKelGrouppage\n"
                          "      Detail = DetailBand\n"
                          "      DataSource = dsRows\n"
                          "      object DetailBand: TKelBand\n"
                          "        Height = 60\n"
                          "        Updatelevel = DetailLevel\n"
                          "%2"
                          "      end\n"
                          "      object DetailLevel: TKelLevel\n"
                          "      end\n"
                          "%3"
                          "    end\n"
                          "  end\n"
                          "end\n")
        .arg(QString(Sql).replace(QLatin1Char('\''), QLatin1String("''")), Labels, variables);
}

// Writes Text as Name in Dir, beside an empty database; the file's path.
QString Write(const QTemporaryDir& Dir, const QString& Name, const QString& Text)
{
    QFile database(Dir.filePath(QStringLiteral("empty.sqlite")));
    if (!database.exists() && database.open(QIODevice::WriteOnly))
        database.close();
    QFile file(Dir.filePath(Name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(Text.toUtf8());
    return file.fileName();
}

QByteArray PngOf(const QImage& Image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "PNG");
    return bytes;
}

// A PNG whose picture data is damaged: one byte of its compressed pixels
// changed, so the chunk's checksum no longer holds.
QByteArray DamagedPng()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes = PngOf(image);
    const qsizetype data = bytes.indexOf("IDAT") + 6;
    bytes[data] = char(bytes[data] ^ 0x55);
    return bytes;
}

QString SqlBlob(const QByteArray& Bytes)
{
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(Bytes.toHex()));
}

QString PdfText(const QString& Pdf)
{
    const TResult text = Start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
    return text.Status == 0 ? text.Out : QStringLiteral("pdftotext failed: ") + text.Err;
}

}  // namespace

// Two records of the same damaged PNG and a good one between them: the run
// succeeds, says once which label and record could not show the picture,
// and nothing else; a run to RTF, which draws no picture, says nothing.
TEST(IvoRunDrawing, ADamagedPictureIsOneWarningNamingTheLabelAndTheRecord)
{
    QImage good(16, 16, QImage::Format_RGB32);
    good.fill(Qt::blue);
    const QString damaged = SqlBlob(DamagedPng());
    const QString sql = QStringLiteral("SELECT 1 AS id, %1 AS picture UNION ALL SELECT 2, %2 UNION ALL SELECT 3, %1")
                            .arg(damaged, SqlBlob(PngOf(good)));
    const QString labels = QStringLiteral("        object imgPicture: TKelImageLabel\n"
                                          "          Left = 8\n"
                                          "          Top = 4\n"
                                          "          Width = 48\n"
                                          "          Height = 48\n"
                                          "          Variable = var_picture\n"
                                          "        end\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString form = Write(dir, QStringLiteral("pictures.kfm"), Form(sql, labels, {QStringLiteral("picture")}));
    ASSERT_FALSE(form.isEmpty());

    const TResult pdf = Ivo({"run", form, "-o", dir.filePath("pictures.pdf")});
    EXPECT_EQ(pdf.Status, 0) << pdf.Err.toStdString();
    // libpng's own words end the line ("IDAT: invalid block type").
    const QString warning =
        "ivo: " + form + ": warning: label imgPicture: the picture in record 1 of qryRows cannot be shown: ";
    EXPECT_TRUE(pdf.Err.startsWith(warning + "Invalid PNG image: IDAT: ")) << pdf.Err.toStdString();
    EXPECT_EQ(pdf.Err.count(QLatin1Char('\n')), 1) << pdf.Err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("pictures.pdf")));

    const TResult rtf = Ivo({"run", form, "-o", dir.filePath("pictures.rtf")});
    EXPECT_EQ(rtf.Status, 0) << rtf.Err.toStdString();
    EXPECT_EQ(rtf.Err, "");
}

// A 20,000-character line reaches far past the page at the PDF writers'
// 600 pixels per inch; it is drawn all the same, clipped by its label, on
// the piped PDF of ivo run and on a page file exported.
TEST(IvoRunDrawing, ALineLongerThanAnyPageIsInThePdf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // "Start-of-the-line" and 19,983 more characters.
    const QString sql = QStringLiteral("SELECT 'Start-of-the-line ' || replace(hex(zeroblob(9991)), '0', 'wx') AS line");
    const QString labels = QStringLiteral("        object lblLine: TKelvarlabel\n"
                                          "          Left = 8\n"
                                          "          Top = 4\n"
                                          "          Width = 600\n"
                                          "          Height = 20\n"
                                          "          Variable = var_line\n"
                                          "        end\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString form = Write(dir, QStringLiteral("line.kfm"), Form(sql, labels, {QStringLiteral("line")}));
    ASSERT_FALSE(form.isEmpty());

    for (const char* engine : {"own", "qt"}) {
        SCOPED_TRACE(engine);
        const QString piped = dir.filePath(QStringLiteral("piped-%1.pdf").arg(QLatin1String(engine)));
        const TResult run = Ivo({"run", form, "-o", piped, "--pdf-engine", engine});
        ASSERT_EQ(run.Status, 0) << run.Err.toStdString();
        EXPECT_TRUE(PdfText(piped).contains(QLatin1String("Start-of-the-line wxwx"))) << PdfText(piped).toStdString();

        const QString pages = dir.filePath(QStringLiteral("line.ivo"));
        ASSERT_EQ(Ivo({"run", form, "-o", pages}).Status, 0);
        const QString exported = dir.filePath(QStringLiteral("exported-%1.pdf").arg(QLatin1String(engine)));
        const TResult exportRun = Ivo({"export", pages, "-o", exported, "--pdf-engine", engine});
        ASSERT_EQ(exportRun.Status, 0) << exportRun.Err.toStdString();
        EXPECT_TRUE(PdfText(exported).contains(QLatin1String("Start-of-the-line wxwx"))) << PdfText(exported).toStdString();
    }
}
