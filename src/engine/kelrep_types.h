#pragma once

// The report model's enumerations, event types, application-wide hooks and
// page-space arithmetic, which its classes share.

#include "host/classes.h"
#include "host/messages.h"
#include "host/sets.h"
#include "host/sysutils.h"

#include <cstdint>
#include <functional>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoOutput;
class TKelReport;
class TKelPage;
class TKelGrouppage;
class TKelBand;
class TKelGroup;
class TDataSet;

enum TKelPageStateFlag : uint8_t { psArrangeBands, psUpdateVarList, psInsertBand };
using TKelPageState = TSet<TKelPageStateFlag>;
enum TKelOutputType : uint8_t { otNormal, otRichText };
enum TKelStatus : uint8_t { ssBegin, ssEnd, ssPrinting, ssNoWhere, ssGenerating };
enum TKelDataRange : uint8_t { drAllRecords, drSingleRecord };
enum TKelGroupPageStateFlag : uint8_t {
    gpsPrintHead, gpsPrintPageHead, gpsPrintDetail, gpsPrintPageFoot, gpsPrintFoot,
    gpsPrintRepeats, gpsPrintGroupHead, gpsPrintGroupFoot, gpsPrintOverLays,
};
using TKelGroupPageState = TSet<TKelGroupPageStateFlag>;
enum TKelBandStateFlag : uint8_t { bsPrinting };
using TKelBandState = TSet<TKelBandStateFlag>;
enum TKelVersion : uint8_t { vIVO1_0 };
enum TKelBtnDest : uint8_t { bdPrinter, bdScreen, bdDefault };
enum TKelBtnPrompt : uint8_t { bpPrompt, bpNoPrompt, bpDefault };
enum TKelBtnDataRange : uint8_t { brAllRecords, brSingleRecord, brDefault };

using TKelBandPrintEvent = std::function<void(TKelBand* Band)>;
using TKelPrintWhenEvent = std::function<void(TKelBand* Band, bool& Result)>;
using TKelReportPrintEvent = std::function<void(TKelReport* Report)>;
using TKelPromptPrintEvent = std::function<void(TKelPage* Page, bool& Result)>;
using TKelOnUpdateStatus = std::function<void(TKelPage* Page, TKelStatus Stat)>;
using TKelDataFilterEvent = std::function<void(TPersistent* Sender, bool& Result)>;
// IvoOutput is the run's output, whose printer setup the handler may change.
using TKelOnNewPage = std::function<void(TKelGrouppage* Page, TIvoOutput* IvoOutput, int32_t PageNum)>;
using TKelPageAfterSkipEvent = std::function<void(TKelGrouppage* Page)>;
using TKelOnBeforeNewPage = std::function<void(TKelPage* Page, bool& DoNewPage)>;
using TKelBandAfterSkipEvent = std::function<void(TKelBand* Band)>;
using TKelOverrideEvent = std::function<void(TKelPage* Page)>;
using TKelOnBeforeRunEvent = std::function<void(TPersistent* PageSetup)>;
using TKelOverridePromptEvent = std::function<void(TKelPage* Page, bool& Result)>;

// Application-wide replacements of the built-in preview, status and prompt
// windows; the page's OnPreview and the report's OnPromptPrint come first.
extern TKelOverrideEvent CustomPreview;
extern TKelOverrideEvent CustomStatus;
extern TKelOverridePromptEvent CustomPrompt;

// Messages of the design surface, numbered from the host's first user message.
enum : uint32_t {
    // To a page: rebuild the variable list.
    KM_UPDATEVARLIST = WM_USER,
    // To a page manager: refill its lists (bands, groups, names or data sources changed).
    KM_UPDATELISTS = WM_USER + 1,
    // To a page manager: list every data source the designer knows.
    KM_ADDDATALISTS = WM_USER + 2,
    // To a report just placed on the design surface: add its page.
    KM_ADDPAGE = WM_USER + 3,
    // To a page just placed on a report: add the five main bands.
    KM_ADDMAINBANDS = WM_USER + 4,
    // To a page manager: select the page in the designer.
    KM_SELECTPAGE = WM_USER + 5,
    // To a page manager: open, or only refresh, the data control center.
    KM_OPENDATACONTROL = WM_USER + 8,
    KM_UPDATEDATACONTROL = WM_USER + 9,
    // To a page manager: a variable or guide changed.
    KM_OBJECTCHANGED = WM_USER + 10,
    // To a page manager: run the overview or the diagnostic report.
    KM_OVERVIEWREPORT = WM_USER + 11,
    KM_DIAGNOSTICREPORT = WM_USER + 12,
    // To a band: one of its text labels was written (the label in LParam).
    KM_KELLABEL = WM_USER + 13,
};

// Called for every report created on the design surface; the design-time
// tools install it.
using TKelDesignCreate = void (*)(TKelReport* Report);
extern TKelDesignCreate KelDesignCreate;

// A data set failed while the run moved through its records (a query that
// fails on a later row, say). Unlike an error of an application handler,
// which goes to the exception handler and lets the run go on, it ends the
// run: the same record cannot be read by trying again.
class EKelDataError : public Exception {
public:
    using Exception::Exception;
};

// Runs Move, which moves the data set named DataSetName to its record
// RecordNo (counted from 1); an error it raises becomes an EKelDataError
// naming the data set and the record. The silent abort passes unchanged.
void KelReadRecord(const QString& DataSetName, int64_t RecordNo, const std::function<void()>& Move);
// Moves DataSet to its first record through KelReadRecord when it is open.
void KelFirstRecord(TDataSet& DataSet);
// Runs application handlers as CallGuarded does (an error goes to the
// exception handler and gives false), except that an EKelDataError raised
// among them goes on to the caller.
bool KelCallHandlers(const std::function<void()>& Handlers);

// Page space, in output pixels. PageBottom is the printable height plus the
// top margin; FootHeight the page footer's height.
// The room above the page footer at YPos.
inline int64_t KelAvailableSpace(int32_t PageBottom, int32_t FootHeight, int32_t YPos)
{
    return int64_t(PageBottom) - FootHeight - YPos;
}
// A height fits when it ends strictly above the page footer, so a band as
// tall as the available space does not fit.
inline bool KelHeightFits(int32_t YPos, int32_t Height, int32_t FootHeight, int32_t PageBottom)
{
    return int64_t(YPos) + Height + FootHeight < PageBottom;
}

}  // namespace ivo
#pragma GCC visibility pop
