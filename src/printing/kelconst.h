#pragma once

#include <QString>

#pragma GCC visibility push(default)
namespace ivo {

// Identifiers of the texts of the report engine and its dialogs.
enum TKelStringId : int {
    SKelMax = 56407,
    SKelMin = 56408,
    SKelCollate = 56420,
    SKelReportDestination = 56421,
    SKelRange = 56422,
    SKelDestination = 56423,
    SKelPrinter = 56424,
    SKelScreen = 56425,
    SKelAll = 56426,
    SKelPages = 56427,
    SKelFrom = 56428,
    SKelTo = 56429,
    SKelPrint = 56430,
    SKelCancel = 56431,
    SKelPrinterSetup = 56432,
    SKelCopies = 56433,
    SKelCurrentPage = 56440,
    SKelPrintingWait = 56441,
    SKelGeneratingWait = 56442,
    SKelPage = 56443,
    SKelAbort = 56444,
    SKelPrintStatus = 56445,
    SKelDiscardReport = 56450,
    SKelRetainReport = 56451,
    SKelContinueReport = 56452,
    SKelAbortReport = 56453,
};

// The text with the given identifier; an empty text for an unknown one.
QString KelLoadStr(int Id);

}  // namespace ivo
#pragma GCC visibility pop
