// ivo check and ivo describe: the diagnostic report's findings as lines and
// the overview report without a window.

#include "tool_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ivo::cli_test;

namespace {

// A small form whose detail band holds Labels and whose page holds Extra.
QByteArray Form(const QByteArray& Labels, const QByteArray& Extra = {}, bool PageEvents = true)
{
    return "object CheckForm: TFormRoot\n"
           "  object Report: TKelReport\n"
           "    object ReportPage: TKelGrouppage\n"
           "      Detail = DetailBand\n" +
           QByteArray(PageEvents ? "      OnDataStart = NextRecord\n      OnDataSkip = NextRecord\n" : "") +
           "      object DetailBand: TKelBand\n        Height = 40\n        Updatelevel = DetailLevel\n" + Labels +
           "      end\n"
           "      object DetailLevel: TKelLevel\n      end\n"
           "      object OtherLevel: TKelLevel\n      end\n"
           "      object V: TKelExprVar\n        DataType = dtypeString\n        UpdateLevel = OtherLevel\n"
           "        ID = vidExprVar\n      end\n" +
           Extra + "    end\n  end\nend\n";
}

QString Write(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Text)
{
    const QString path = Dir.filePath(Name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(Text);
    return path;
}

}  // namespace

TEST(IvoCheck, EachPlantedFaultIsListedAndFails)
{
    QTemporaryDir dir;
    const struct {
        const char* Name;
        QByteArray Text;
        QString Line;  // after "FILE: "
    } cases[] = {
        {"clean", Form(""), {}},
        {"level", Form("        object L: TKelvarlabel\n          Variable = V\n        end\n"),
         "Severe Problems: UpdateLevel Errors: L's variable, V, has a different UpdateLevel than L's parent, "
         "DetailBand"},
        {"source", Form("", {}, false),
         "Severe Problems: DataSource Errors: The TKelGroupPage, ReportPage, has a nil DataSource and one or both "
         "of the OnDataStart and OnDataSkip events are not filled in."},
        {"subdata", Form("", "      object Sub: TKelSubDataBand\n        Band = DetailBand\n      end\n"),
         "Severe Problems: DataSource Errors: The TKelSubDataBand, Sub, has a nil DataSource and one or both of "
         "the OnDataStart and OnDataSkip events are not filled in."},
        {"blank", Form("        object L: TKelvarlabel\n        end\n"),
         "Possible Errors: Blank Label Errors: L has no variable, its lines property is nil, and its caption is "
         "blank."},
        {"wrap", Form("        object L: TKelTextLabel\n          Caption = 'x'\n          WrapText = True\n"
                      "          Stretch = False\n        end\n"),
         "Suggestions and Hints: Misc Errors: The label L has its Stretch property  set to false, but its WrapText "
         "property is set to True."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString form = Write(dir, QString::fromLatin1(c.Name) + ".kfm", c.Text);
        const TResult result = Start(QStringLiteral(IVO_TOOL), {"check", form});
        if (c.Line.isEmpty()) {
            EXPECT_EQ(result.Status, 0) << result.Err.toStdString();
            EXPECT_TRUE(result.Out.isEmpty()) << result.Out.toStdString();
            continue;
        }
        EXPECT_EQ(result.Status, 1) << result.Err.toStdString();
        const QStringList lines = result.Out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << result.Out.toStdString();
        EXPECT_TRUE(lines[0].startsWith(form + ": " + c.Line)) << lines[0].toStdString();
    }
}

TEST(IvoCheck, DemoFormsAndHelp)
{
    const TResult demo = Start(QStringLiteral(IVO_TOOL), {"check", QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm")});
    EXPECT_EQ(demo.Status, 1);
    EXPECT_TRUE(demo.Out.contains("UpdateLevel Errors: val5's variable, varPageOfPages")) << demo.Out.toStdString();
    for (const char* command : {"check", "describe"}) {
        const TResult help = Start(QStringLiteral(IVO_TOOL), {QString::fromLatin1(command), "--help"});
        EXPECT_EQ(help.Status, 0);
        EXPECT_TRUE(help.Out.startsWith("Usage: ivo " + QString::fromLatin1(command) + " FORM.kfm"));
    }
    const TResult missing = Start(QStringLiteral(IVO_TOOL), {"check", "/nonexistent/form.kfm"});
    EXPECT_EQ(missing.Status, 1);
}

TEST(IvoDescribe, WritesTheOverviewOfADemoForm)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("overview.pdf");
    const TResult result =
        Start(QStringLiteral(IVO_TOOL), {"describe", QStringLiteral(IVO_EXAMPLES_DIR "/orders.kfm"), "-o", pdf});
    EXPECT_EQ(result.Status, 0) << result.Err.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}
