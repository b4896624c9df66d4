// A form of many labels: reading it, checking it the way `ivo check` does,
// and running its one page into a page file. Each step should grow with the
// number of labels, not with its square: 10,000 labels within 2 seconds for
// all three together.
//
// Usage: ivo_bench_many_labels [number of labels]

#include "design/ivodescribe.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "host/formfile.h"
#include "output/ivofile.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace ivo;

namespace {

// One detail band printed once, its labels in rows of 20 on the page.
QByteArray ManyLabelsForm(int Labels)
{
    QByteArray text;
    // The detail band is 1900 by 2500 pixels, which is 190 by 250 mm at 254 pixels per inch. The
    // single-record data range prints it once, giving one page.
    text += "object ManyLabels: TFormRoot\n"
            "  object Report: TKelReport\n"
            "    Prompt = False\n"
            "    SuppressStatus = True\n"
            "    PixelsPerInch = 254\n"
            "    object ReportPage: TKelGrouppage\n"
            "      PageSetup.Size = psA4\n"
            "      DataRange = drSingleRecord\n"
            "      Detail = DetailBand\n"
            "      object DetailBand: TKelBand\n"
            "        Width = 1900\n"
            "        Height = 2500\n"
            "        Updatelevel = DetailBandlevel\n";
    // Each label is 85 by 40 pixels in a 90 by 45 cell: the column is i % 20 and the row is i / 20
    // % 50. For i = 1234 that gives left 14 × 90 = 1260 and top 11 × 45 = 495. Past 1000 labels
    // the rows wrap to the top, so later labels overlap earlier ones.
    for (int i = 0; i < Labels; ++i)
        text += QStringLiteral("        object lbl%1: TKelTextLabel\n"
                               "          Left = %2\n"
                               "          Top = %3\n"
                               "          Width = 85\n"
                               "          Height = 40\n"
                               "          Caption = 'L%1'\n"
                               "        end\n")
                    .arg(i)
                    .arg(i % 20 * 90)
                    .arg(i / 20 % 50 * 45)
                    .toUtf8();
    // Closes the band and then declares DetailBandlevel, the level that the band's Updatelevel
    // line names.
    text += "      end\n"
            "      object DetailBandlevel: TKelLevel\n"
            "      end\n"
            "    end\n"
            "  end\n"
            "end\n";
    return text;
}

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A count that is not a number reads as 0, and max raises it to 1 label.
    const int labels = args.size() > 1 ? std::max(1, args[1].toInt()) : 10000;
    const QByteArray text = ManyLabelsForm(labels);
    std::printf("many_labels: one page of %d text labels\n", labels);

    auto start = std::chrono::steady_clock::now();
    TFormRootPtr root(new TFormRoot(nullptr));
    ReadForm(text, QStringLiteral("many-labels.kfm"), *root);
    const double load = Seconds(start);

    auto* report = dynamic_cast<TKelReport*>(root->FindComponent(QStringLiteral("Report")));
    if (!report || !report->Page()) {
        std::fprintf(stderr, "many_labels: the form holds no report\n");
        return 1;
    }
    TKelPage* page = report->Page();

    start = std::chrono::steady_clock::now();
    // Only the number of findings is kept; the time to produce them is the measured step.
    const size_t findings = IvoDiagnose(*page, nullptr).size();
    const double check = Seconds(start);

    // The run goes to the screen destination with a preview handler that does nothing. The
    // recorded page is then taken from the page with TakeIvoFile.
    page->PageSetup()->SetDestination(destScreen);
    page->OnPreview = [](TPersistent*) {};
    start = std::chrono::steady_clock::now();
    report->Run();
    std::unique_ptr<TIvoIvoFile> file = page->TakeIvoFile();
    const double run = Seconds(start);

    start = std::chrono::steady_clock::now();
    // Destroying the root frees every component of the form, and this time is counted as the
    // fourth step.
    root.reset();
    const double free = Seconds(start);

    const int pages = file ? file->PageCount() : 0;
    const double total = load + check + run + free;
    std::printf("  load %.3f s, check %.3f s (%zu findings), run %.3f s (%d page), free %.3f s\n", load, check,
                findings, run, pages, free);
    // The 2 second bound is checked only at 10,000 labels or more; smaller counts always report
    // met.
    const bool met = labels < 10000 || total <= 2.0;
    std::printf("  total %.3f s (bound 2.00 s for 10,000 labels): %s\n", total, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
