// Page files in and out: loading, page ranges, writing by extension, and
// finding the damage that playing would run into.

#include "cli.h"

#include "host/savefile.h"
#include "rtf/ivoxhtml.h"
#include "rtf/ivoxxlsx.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ivo::cli {

// --- Page ranges ---

TPageRange ParsePageRange(const QString& Text)
{
    // Group 1 holds the first page, group 2 the dash part, and group 3 the last page; spaces are
    // allowed around each part.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d*)\\s*(-\\s*(\\d*))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(Text);
    const auto refuse = [&](const QString& Why) {
        return ECliUsage(QStringLiteral("--pages %1: '%2'; give a page or a range such as 2-5, 4- or -3").arg(Why, Text));
    };
    // An empty text or a lone dash matches the pattern but names no page.
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(3).isEmpty()))
        throw refuse(QStringLiteral("needs page numbers"));
    // toInt fails on digits too many for an int, and 0 is refused, so "0-3" gives "pages count
    // from 1".
    const auto number = [&](const QString& Digits) {
        bool ok = false;
        const int value = Digits.toInt(&ok);
        if (!ok || value < 1)
            throw refuse(QStringLiteral("pages count from 1"));
        return value;
    };
    // An end left unset here keeps the TPageRange default; the backwards check and
    // ResolvePageRange treat an end not above 0 as open.
    TPageRange range;
    if (!match.captured(1).isEmpty())
        range.First = number(match.captured(1));
    // Without a dash the range is one page ("7" gives 7 to 7); "4-" leaves the last end open and
    // "-3" the first.
    if (match.captured(2).isEmpty())
        range.Last = range.First;
    else if (!match.captured(3).isEmpty())
        range.Last = number(match.captured(3));
    // Only a range with both ends given can run backwards.
    if (range.First > 0 && range.Last > 0 && range.First > range.Last)
        throw refuse(QStringLiteral("runs backwards"));
    return range;
}

// An open first end becomes 1, and an open or too large last end becomes PageCount: "8-20" with 10
// pages gives 8 to 10, while "12-" fails.
std::pair<int, int> ResolvePageRange(const TPageRange& Range, int PageCount, const QString& Subject)
{
    if (PageCount <= 0)
        throw ECliFailure(Subject, QStringLiteral("there are no pages"));
    const int first = Range.First > 0 ? Range.First : 1;
    const int last = Range.Last > 0 ? std::min(Range.Last, PageCount) : PageCount;
    if (first > PageCount)
        throw ECliFailure(Subject, QStringLiteral("page %1 is beyond the last page (%2)").arg(first).arg(PageCount));
    return {first, last};
}

// --- Loading ---

std::unique_ptr<TIvoIvoFile> LoadPageFile(const QString& FileName)
{
    // Existence and folders are checked first to give plain messages; errors from loading itself
    // are reported with the file name as subject.
    const QFileInfo info(FileName);
    if (!info.exists())
        throw ECliFailure(FileName, QStringLiteral("no such file"));
    if (info.isDir())
        throw ECliFailure(FileName, QStringLiteral("is a folder, not a page file"));
    auto file = std::make_unique<TIvoIvoFile>();
    WithSubject(FileName, [&] { file->LoadFromFile(FileName); });
    return file;
}

// --- Writing ---

TOutputKind OutputKindOf(const QString& FileName)
{
    // The suffix after the last dot, case-folded: "Report.PDF" is a PDF.
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == QLatin1String("ivo"))
        return okPageFile;
    if (suffix == QLatin1String("pdf"))
        return okPdf;
    if (suffix == QLatin1String("png"))
        return okPng;
    if (suffix == QLatin1String("svg"))
        return okSvg;
    if (suffix == QLatin1String("xlsx"))
        return okXlsx;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return okHtml;
    if (suffix == QLatin1String("csv"))
        return okCsv;
    throw ECliUsage(
        QStringLiteral("%1: the name must end in .ivo, .pdf, .png, .svg, .xlsx, .html or .csv").arg(FileName));
}

// Three flags without a letter or value name; ReadFormatOptions reads them by the same names, so
// the two must change together.
std::vector<TOptionDefinition> WithOutputFormatOptions(std::vector<TOptionDefinition> Options)
{
    Options.push_back({QStringLiteral("sheet-per-page"), QChar(), QString(),
                       QStringLiteral("XLSX: one sheet per page instead of one for the report")});
    Options.push_back({QStringLiteral("headers-once"), QChar(), QString(),
                       QStringLiteral("XLSX: page headers and footers once per sheet, not on every page")});
    Options.push_back({QStringLiteral("file-per-page"), QChar(), QString(),
                       QStringLiteral("HTML: one document per page (a name as for PNG)")});
    return Options;
}

void TOutputOptions::ReadFormatOptions(const TArguments& Args)
{
    SheetPerPage = Args.Has(QStringLiteral("sheet-per-page"));
    HeadersOnce = Args.Has(QStringLiteral("headers-once"));
    FilePerPage = Args.Has(QStringLiteral("file-per-page"));
}

namespace {

// Returns nullptr for page files and CSV; WriteOutput deals with both before it asks for a filter.
std::unique_ptr<TIvoGraphicExportFilter> MakeFilter(TOutputKind Kind)
{
    switch (Kind) {
    case okPdf: return std::make_unique<TIvoPdfExportFilter>(nullptr);
    case okPng: return std::make_unique<TIvoPngExportFilter>(nullptr);
    case okSvg: return std::make_unique<TIvoSvgExportFilter>(nullptr);
    case okXlsx: return std::make_unique<TIvoXlsxExportFilter>(nullptr);
    case okHtml: return std::make_unique<TIvoHtmlExportFilter>(nullptr);
    case okPageFile:
    case okCsv: break;
    }
    return nullptr;
}

// Each setting reaches only the filter of its own format; other filters ignore the options.
void ApplyFormatOptions(TIvoGraphicExportFilter& Filter, const TOutputOptions& Options)
{
    if (auto* xlsx = dynamic_cast<TIvoXlsxExportFilter*>(&Filter)) {
        xlsx->SetSheetPerPage(Options.SheetPerPage);
        xlsx->SetHeadersOnce(Options.HeadersOnce);
    }
    if (auto* html = dynamic_cast<TIvoHtmlExportFilter*>(&Filter))
        html->SetFilePerPage(Options.FilePerPage);
}

}  // namespace

// The engine changes only when the option is given; the value is trimmed and case-folded, so "QT"
// works, while the error quotes it as typed.
void UsePdfEngine(const TArguments& Args)
{
    if (!Args.Has(QStringLiteral("pdf-engine")))
        return;
    const QString name = Args.Value(QStringLiteral("pdf-engine")).trimmed().toLower();
    if (name == QLatin1String("own"))
        TPdfDevice::SetDefaultEngine(pdfEngineOwn);
    else if (name == QLatin1String("qt"))
        TPdfDevice::SetDefaultEngine(pdfEngineQt);
    else
        throw ECliUsage(QStringLiteral("--pdf-engine %1: give own or qt").arg(Args.Value(QStringLiteral("pdf-engine"))));
}

// Returns every file name written: one for single-document formats, one per page otherwise.
QStringList WriteOutput(TIvoIvoFile& File, const QString& FileName, const TOutputOptions& Options)
{
    const TOutputKind kind = OutputKindOf(FileName);
    if (kind == okCsv)
        throw ECliUsage(QStringLiteral("%1: a page file keeps the drawing, not the bands a CSV file is made of; "
                                       "run the form with ivo run FORM.kfm -o %1").arg(FileName));
    // Page range errors name the input the pages came from when the caller gives one.
    const QString source = Options.SourceName.isEmpty() ? FileName : Options.SourceName;
    const auto [first, last] = ResolvePageRange(Options.Pages, File.PageCount(), source);
    StopIfInterrupted();
    // first and last are copied into captures of their own because C++17 does not let a lambda
    // capture a structured binding.
    return WithSubject(FileName, [&, first = first, last = last] {
        if (kind == okPageFile) {
            // A page file is saved outside TStopAtOnce, so it passes the replace gate itself
            // before the save begins.
            PassReplaceGate();
            File.SavePagesToFile(FileName, first, last);
            return QStringList{FileName};
        }
        std::unique_ptr<TIvoGraphicExportFilter> filter = MakeFilter(kind);
        // A value not above 0 leaves the filter's own resolution.
        if (Options.PixelsPerInch > 0)
            filter->SetPixelsPerInch(Options.PixelsPerInch);
        ApplyFormatOptions(*filter, Options);
        filter->SetStartPage(first);
        filter->SetEndPage(last);
        // Stopping between pages drops the file being written; pictures
        // already written, one per page, are whole.
        filter->OnProgress = [&](int Done, int Total) {
            // Throws out of the filter, which stops the export between pages.
            StopIfInterrupted();
            if (Options.Progress)
                Options.Progress->Update(Done, Total);
        };
        {
            // The filters write nameless files until they take their places,
            // so a signal may end the tool at once, even inside the long
            // steps (packing a workbook) that have no pages to stop at.
            const TStopAtOnce stopAtOnce;
            filter->ExportToFile(File, FileName);
        }
        // PNG, SVG and per-page HTML give one file per page, named by IvoPageFileName; its third
        // argument says whether there is more than one page.
        if (kind == okPdf || kind == okXlsx || (kind == okHtml && !Options.FilePerPage))
            return QStringList{FileName};
        QStringList written;
        for (int page = first; page <= last; ++page)
            written << IvoPageFileName(FileName, page, last > first);
        return written;
    });
}

// --- Damage ---

namespace {

// Walks a page's records and notes the first thing playing would trip on.
struct TPageCheck {
    // A visitor for VisitPage: each overload moves RecordStart to the read position after its
    // record, so when reading stops, RecordStart is where the failing record began.
    TPageCheck(TIvoIvoFile& AFile, int64_t Start) : File(AFile), RecordStart(Start) {}

    TIvoIvoFile& File;
    int64_t RecordStart = 0;    // offset of the record being read
    // -1 until VisitPage reports a record type it does not know, through Unknown.
    int UnknownType = -1;
    bool FontSelected = false;
    QString Problem;

    // Only the first problem is kept; later ones on the page are dropped.
    void Note(const QString& Text)
    {
        if (Problem.isEmpty())
            Problem = Text;
    }

    // Records needing no check only advance RecordStart.
    template <class R>
    void operator()(const R&)
    {
        RecordStart = File.ReadPosition();
    }
    void operator()(const TIvoRecSelectObject& R)
    {
        // A negative or too large object number is noted; a valid font object marks a font as
        // selected for the rich text that follows.
        if (R.Number < 0 || size_t(R.Number) >= File.Objects().size())
            Note(QStringLiteral("the record at offset %1 selects object %2, but the file has %3")
                     .arg(RecordStart)
                     .arg(R.Number)
                     .arg(File.Objects().size()));
        else if (File.Objects()[size_t(R.Number)]->ObjectType == aotFont)
            FontSelected = true;
        RecordStart = File.ReadPosition();
    }
    void operator()(const TIvoRecRtfDraw&) { RichText(); }
    void operator()(const TIvoRecRtfDrawDocument&) { RichText(); }
    void RichText()
    {
        // Rich text takes its default font from the font selected last.
        if (!FontSelected)
            Note(QStringLiteral("the rich text at offset %1 comes before any font").arg(RecordStart));
        RecordStart = File.ReadPosition();
    }
    void Unknown(int Type) { UnknownType = Type; }
};

}  // namespace

// Refused problems are those playing would trip on; bad page offsets, unknown types and unreadable
// records are warnings because the page just ends there.
std::vector<TPageProblem> PageProblems(TIvoIvoFile& File, int First, int Last)
{
    std::vector<TPageProblem> problems;
    // Without a stream there is nothing to walk, and no problems are reported.
    if (!File.Stream())
        return problems;
    const auto add = [&](int Page, const QString& Text, bool Refused) {
        problems.push_back(TPageProblem{Page, QStringLiteral("page %1: %2").arg(Page).arg(Text), Refused});
    };
    for (int page = First; page <= Last; ++page) {
        const int64_t start = File.PagePos(page);
        if (start < 0 || start >= File.Stream()->Size()) {
            add(page, QStringLiteral("it starts at offset %1, outside the records").arg(start), false);
            continue;
        }
        TPageCheck check(File, start);
        const bool clean = File.VisitPage(page, check);
        // A noted problem outranks an early end, and an unknown type outranks an unreadable
        // record.
        if (!check.Problem.isEmpty())
            add(page, check.Problem, true);
        else if (!clean && check.UnknownType >= 0)
            add(page,
                QStringLiteral("record type %1 at offset %2 is not known; the page ends there")
                    .arg(check.UnknownType)
                    .arg(check.RecordStart),
                false);
        else if (!clean)
            add(page, QStringLiteral("the record at offset %1 cannot be read; the page ends there").arg(check.RecordStart),
                false);
    }
    return problems;
}

void ReportPageProblems(TIvoIvoFile& File, int First, int Last, const QString& Subject)
{
    const std::vector<TPageProblem> problems = PageProblems(File, First, Last);
    // The first refused problem throws before any warning is printed; warnings appear only when no
    // problem is refused.
    for (const TPageProblem& problem : problems)
        if (problem.Refused)
            throw ECliFailure(Subject, problem.Text);
    for (const TPageProblem& problem : problems)
        PrintWarning(Subject, problem.Text);
}

}  // namespace ivo::cli
