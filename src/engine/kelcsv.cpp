#include "engine/kelcsv.h"

#include "host/savefile.h"
#include "host/sysutils.h"
#include "labels/kelctrl.h"


#include <algorithm>

namespace ivo {

namespace {

std::vector<TKelLabel*> ValueLabels(const TKelBand& Band)
{
    std::vector<TKelLabel*> labels;
    for (TControl* control : Band.Labels())
        if (dynamic_cast<TKelvarlabel*>(control) || dynamic_cast<TKelTotalvarLabel*>(control))
            labels.push_back(static_cast<TKelLabel*>(control));
    std::stable_sort(labels.begin(), labels.end(), [](const TKelLabel* A, const TKelLabel* B) {
        return A->Left() < B->Left() || (A->Left() == B->Left() && A->Top() < B->Top());
    });
    return labels;
}

// How much of the two labels' common span across the page they share: a
// caption over its column shares most, a title over the whole page little.
double Overlap(const TControl& A, const TControl& B)
{
    const int shared = std::min(A.Left() + A.Width(), B.Left() + B.Width()) - std::max(A.Left(), B.Left());
    const int spanned = std::max(A.Left() + A.Width(), B.Left() + B.Width()) - std::min(A.Left(), B.Left());
    return shared > 0 && spanned > 0 ? double(shared) / spanned : 0;
}

QString CaptionOf(const TKelLabel& Column, const std::vector<const TKelBand*>& HeadBands)
{
    const TKelTextLabel* best = nullptr;
    double bestOverlap = 0;
    for (const TKelBand* band : HeadBands)
        for (TControl* control : band->Labels()) {
            const auto* text = dynamic_cast<const TKelTextLabel*>(control);
            if (!text)
                continue;
            const double overlap = Overlap(Column, *text);
            if (overlap > bestOverlap) {
                best = text;
                bestOverlap = overlap;
            }
        }
    return best ? best->Caption().trimmed() : Column.Name();
}

}  // namespace

QString KelCsvField(const QString& Value)
{
    const bool quote = Value.contains(u',') || Value.contains(u'"') || Value.contains(u'\n') ||
                       Value.contains(u'\r') || (!Value.isEmpty() && (Value.front().isSpace() || Value.back().isSpace()));
    if (!quote)
        return Value;
    QString quoted = Value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

TKelCsvCollector::TKelCsvCollector(TKelPage& Page)
    : FPage(Page),
      FBand([&]() -> TKelBand& {
          if (!Page.Detail())
              throw EInvalidOperation(QStringLiteral("The report page %1 has no detail band").arg(Page.Name()));
          return *Page.Detail();
      }()),
      FFormAfterPrint(FBand.OnAfterPrint)
{
    FColumns = ValueLabels(FBand);
    std::vector<const TKelBand*> heads;
    if (Page.PageHead())
        heads.push_back(Page.PageHead());
    if (Page.Head())
        heads.push_back(Page.Head());
    for (const TKelLabel* column : FColumns)
        FHeader << CaptionOf(*column, heads);
    FBand.OnAfterPrint = [this](TKelBand* Band) {
        TakeRow();
        if (FFormAfterPrint)
            FFormAfterPrint(Band);
    };
}

TKelCsvCollector::~TKelCsvCollector() { FBand.OnAfterPrint = FFormAfterPrint; }

// A two-pass run prints every band twice; the first pass only counts the
// pages, and its rows are dropped when the second starts over.
void TKelCsvCollector::TakeRow()
{
    const int pass = FPage.Report() ? FPage.Report()->Pass() : 0;
    if (pass != FPass) {
        FRows.clear();
        FPass = pass;
    }
    // A band on a page outside the range asked for draws nowhere, and
    // makes no row either.
    const TKelPageSetup* setup = FPage.PageSetup();
    const int32_t page = FPage.PgNum();
    if (setup && (page < setup->RangeStart() || (setup->RangeEnd() > 0 && page > setup->RangeEnd())))
        return;
    QStringList row;
    for (TKelLabel* column : FColumns)
        row << column->ValueText();
    FRows.push_back(row);
}

QString TKelCsvCollector::Text() const
{
    QString text;
    const auto line = [&](const QStringList& Fields) {
        QStringList quoted;
        for (const QString& field : Fields)
            quoted << KelCsvField(field);
        text += quoted.join(u',') + QStringLiteral("\r\n");
    };
    line(FHeader);
    for (const QStringList& row : FRows)
        line(row);
    return text;
}

void TKelCsvCollector::SaveToFile(const QString& FileName) const
{
    const QByteArray bytes = Text().toUtf8();
    TStagedFile file(FileName);
    file.Write(bytes);
    file.Commit();
}

}  // namespace ivo
