/*
 * Maps the report engine's text identifiers to fixed English texts. The table is kept in ascending
 * identifier order and searched by binary search, and an identifier missing from the table gives
 * an empty text.
 */
#include "printing/kelconst.h"

#include <algorithm>
#include <iterator>

namespace ivo {

namespace {

struct StringEntry {
    int Id;
    const char16_t* Text;
};

// Sorted by identifier.
constexpr StringEntry kStrings[] = {
    {SKelMax, u"Max"},
    {SKelMin, u"Min"},
    {SKelCollate, u"Collate"},
    {SKelReportDestination, u"Report Destination"},
    {SKelRange, u"Range"},
    {SKelDestination, u"Destination"},
    {SKelPrinter, u"P&rinter"},
    {SKelScreen, u"Scr&een"},
    {SKelAll, u"All"},
    {SKelPages, u"Pages"},
    {SKelFrom, u"From"},
    {SKelTo, u"To"},
    {SKelPrint, u"&Print"},
    {SKelCancel, u"&Cancel"},
    {SKelPrinterSetup, u"Printer &Setup"},
    {SKelCopies, u"Copies"},
    {SKelCurrentPage, u"Current Page"},
    {SKelPrintingWait, u"Printing, Please Wait..."},
    {SKelGeneratingWait, u"Generating, Please Wait ..."},
    {SKelPage, u"Page:"},
    {SKelAbort, u"Abort"},
    {SKelPrintStatus, u"Print Status"},
    {SKelDiscardReport, u"Yes      - Discard Report"},
    {SKelRetainReport, u"No       - Retain partial report"},
    {SKelContinueReport, u"Cancel - Continue generating report"},
    {SKelAbortReport, u"Abort Report?"},
};

}  // namespace

QString KelLoadStr(int Id)
{
    // lower_bound needs kStrings in ascending Id order, and an entry placed out of order can make
    // lookups near it miss. For 56440 the search stops on the Current Page entry, and for 56434 it
    // stops there too, but the Id differs, so the text is empty.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), Id,
                                     [](const StringEntry& e, int id) { return e.Id < id; });
    if (it == std::end(kStrings) || it->Id != Id)
        return QString();
    return QString::fromUtf16(it->Text);
}

}  // namespace ivo
