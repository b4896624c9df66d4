#include "engine/kelcsv.h"

#include "host/formatting.h"
#include "host/savefile.h"
#include "host/sysutils.h"
#include "labels/kelctrl.h"
#include "values/kelvar.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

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

int SharedWidth(const TControl& A, const TControl& B)
{
    return std::min(A.Left() + A.Width(), B.Left() + B.Width()) - std::max(A.Left(), B.Left());
}

// How much of the two labels' common span across the page they share.
double Overlap(const TControl& A, const TControl& B)
{
    const int shared = SharedWidth(A, B);
    const int spanned = std::max(A.Left() + A.Width(), B.Left() + B.Width()) - std::min(A.Left(), B.Left());
    return shared > 0 && spanned > 0 ? double(shared) / spanned : 0;
}

// A header text stands over a detail label when at least half of the
// narrower of the two lies over the other.
bool StandsOver(const TControl& Text, const TControl& Label)
{
    const int narrower = std::min(Text.Width(), Label.Width());
    return narrower > 0 && 2 * SharedWidth(Text, Label) >= narrower;
}

// The labels of the detail band that show something a header may name:
// all but lines, shapes and dividers.
std::vector<const TControl*> ShownLabels(const TKelBand& Band)
{
    std::vector<const TControl*> labels;
    for (TControl* control : Band.Labels())
        if (!dynamic_cast<TKelLine*>(control) && !dynamic_cast<TKelShape*>(control) &&
            !dynamic_cast<TKelVerticalDivider*>(control))
            labels.push_back(control);
    return labels;
}

// The name of what a column shows: the data field a variable reads, else
// the variable's or total's name, else the label's.
QString ValueName(const TKelLabel& Column)
{
    TKelVar* variable = nullptr;
    if (const auto* value = dynamic_cast<const TKelTVLabel*>(&Column))
        variable = value->Variable();
    else if (const auto* total = dynamic_cast<const TKelTotalvarLabel*>(&Column))
        variable = total->TotalVariable();
    if (const auto* field = dynamic_cast<const TKelDBVar*>(variable); field && !field->DataField().isEmpty())
        return field->DataField();
    return variable ? variable->Name() : Column.Name();
}

// The caption of a column: the header text standing over it and over no
// other label of the detail band (a title over several columns names none),
// the one whose span matches the column's best; else the name of its value.
QString CaptionOf(const TKelLabel& Column, const std::vector<const TControl*>& Shown,
                  const std::vector<const TKelBand*>& HeadBands)
{
    const TKelTextLabel* best = nullptr;
    double bestOverlap = 0;
    for (const TKelBand* band : HeadBands)
        for (TControl* control : band->Labels()) {
            const auto* text = dynamic_cast<const TKelTextLabel*>(control);
            if (!text || text->Caption().trimmed().isEmpty() || !StandsOver(*text, Column))
                continue;
            const bool overOthers = std::any_of(Shown.begin(), Shown.end(), [&](const TControl* Label) {
                return Label != &Column && StandsOver(*text, *Label);
            });
            const double overlap = Overlap(Column, *text);
            if (!overOthers && overlap > bestOverlap) {
                best = text;
                bestOverlap = overlap;
            }
        }
    return best ? best->Caption().trimmed() : ValueName(Column);
}

// A number as data: a point for decimals and no grouping; as many decimals
// as the column's format shows, every one the value has when it shows no
// fixed number of them.
// The decimals the label's format shows, or -1 for as many as the value
// needs.
int FormatDecimals(const TKelRootFormat* Format)
{
    if (!Format)
        return -1;
    const QString picture = Format->DisplayFormat().section(u';', 0, 0);
    const qsizetype point = picture.indexOf(u'.');
    if (!picture.isEmpty() && point >= 0) {
        int decimals = 0;
        for (qsizetype i = point + 1; i < picture.size() && (picture[i] == u'0' || picture[i] == u'#'); ++i)
            ++decimals;
        return decimals;
    }
    if (!picture.isEmpty() && picture.contains(u'0'))
        return 0;
    if (Format->FloatFormat() == ffFixed || Format->FloatFormat() == ffNumber || Format->FloatFormat() == ffCurrency)
        return std::clamp(Format->Digits(), 0, 18);
    return -1;
}

// No "-0.00": a value that rounds to zero has no sign.
QString WithoutNegativeZero(QString Text)
{
    if (Text.startsWith(u'-') && std::all_of(Text.cbegin() + 1, Text.cend(), [](QChar c) { return c == u'0' || c == u'.'; }))
        Text.remove(0, 1);
    return Text;
}

QString NumberText(double Value, const TKelRootFormat* Format)
{
    if (!std::isfinite(Value))
        return QString();
    const int decimals = FormatDecimals(Format);
    return WithoutNegativeZero(decimals < 0 ? QString::number(Value, 'f', QLocale::FloatingPointShortest)
                                            : QString::number(Value, 'f', decimals));
}

// An amount written from its exact decimal digits, not through a double.
QString CurrencyText(Currency Value, const TKelRootFormat* Format)
{
    // The defaults: '.' before the decimals, and fixed and general
    // renderings write no grouping.
    static const TFormatSettings plain;
    const int decimals = FormatDecimals(Format);
    const QString text = decimals < 0 ? CurrToStrF(Value, ffGeneral, 0, plain) : CurrToStrF(Value, ffFixed, decimals, plain);
    return WithoutNegativeZero(text);
}

// A date and time in ISO 8601: the date alone at midnight, the time alone
// without a date.
QString DateTimeText(TDateTime Value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    DecodeDate(Value, year, month, day);
    DecodeTime(Value, hour, minute, second, milli);
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0'));
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(hour, 2, 10, QLatin1Char('0'))
                             .arg(minute, 2, 10, QLatin1Char('0'))
                             .arg(second, 2, 10, QLatin1Char('0'));
    if (std::trunc(double(Value)) == 0 && double(Value) != 0)
        return time;
    if (hour == 0 && minute == 0 && second == 0)
        return date;
    return date + u'T' + time;
}

// The value a column shows, as data: numbers and dates from the value
// itself, everything else as the label prints it.
QString ColumnValue(TKelLabel& Column)
{
    TKelData* data = nullptr;
    const TKelRootFormat* format = nullptr;
    if (auto* value = dynamic_cast<TKelTVLabel*>(&Column)) {
        if (value->Variable() && value->Variable()->Initialized())
            data = value->Variable()->Data();
        format = value->DataFormat();
    } else if (auto* total = dynamic_cast<TKelTotalvarLabel*>(&Column)) {
        if (TKelTotalvar* variable = total->TotalVariable(); variable && variable->Initialized())
            data = variable->Getlevel(total->PrintLevel(), total->TotalType());
        format = total->DataFormat();
    }
    if (!data)
        return Column.ValueText();
    switch (data->DataType()) {
    case dtypeInteger:
        return data->IsNull() ? QString() : QString::number(data->AsInteger());
    case dtypeFloat:
        return data->IsNull() ? QString() : NumberText(data->AsFloat(), format);
    case dtypeCurrency:
        return data->IsNull() ? QString() : CurrencyText(data->AsCurrency(), format);
    case dtypeDateTime:
        return data->IsNull() ? QString() : DateTimeText(data->AsDateTime());
    default:
        return Column.ValueText();
    }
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
    for (const TKelGroup* group : Page.Groups())
        if (group && group->Header())
            heads.push_back(group->Header());
    const std::vector<const TControl*> shown = ShownLabels(FBand);
    for (const TKelLabel* column : FColumns) {
        // Two columns of one name would be one to a database: the later
        // ones are numbered.
        const QString caption = CaptionOf(*column, shown, heads);
        QString unique = caption;
        for (int n = 2; FHeader.contains(unique); ++n)
            unique = caption + QStringLiteral("_%1").arg(n);
        FHeader << unique;
    }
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
        row << ColumnValue(*column);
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
