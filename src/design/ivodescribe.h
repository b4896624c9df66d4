#pragma once

// The describing reports: the overview of a report page, the diagnostic
// report that checks it, and the variables report of the data control
// center. Each is a report form that the library carries, run through the
// engine like any report; its bands walk lists of the described page.

#include "engine/kelrep.h"
#include "host/designintf.h"
#include "output/ivofile.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace ivo {

class TKelDSVariableOptions;

// One row of the diagnostic report.
struct TIvoFinding {
    QString Group;    // "Severe Problems", "Possible Errors", "Suggestions and Hints"
    QString Section;  // " UpdateLevel Errors", " DataSource Errors", " Blank Label Errors", "  Misc Errors"
    QString Text;
};

// What the diagnostic report finds on Page, in the report's order.
// Designer gives the names of the methods bound to events (may be nil).
std::vector<TIvoFinding> IvoDiagnose(TKelPage& Page, TFormDesigner* Designer);
// The texts the diagnostic report ends its blank-label and hint sections with.
QString IvoBlankLabelSummary(TKelPage& Page, TFormDesigner* Designer);
QString IvoMiscSummary(TKelPage& Page, TFormDesigner* Designer);

// The report forms as the library carries them (resources).
QByteArray IvoOverviewForm();
QByteArray IvoDiagnosticForm();
QByteArray IvoVariablesForm();

// Runs a describing report to the screen (as its page setup says); the
// report's form is freed afterwards.
void IvoRunOverview(TKelReport* Report);
void IvoRunDiagnostic(TKelReport* Report, TFormDesigner* Designer);
void IvoRunVariablesReport(TKelGrouppage* Page, const TKelDSVariableOptions& Options);
// The variables report's pages, without a window.
std::unique_ptr<TIvoIvoFile> IvoVariablesPages(TKelGrouppage* Page, const TKelDSVariableOptions& Options);
// Runs the overview (or the diagnostic) report of Report without a window
// and gives its pages.
std::unique_ptr<TIvoIvoFile> IvoDescribingPages(TKelReport* Report, bool Diagnostic, TFormDesigner* Designer);

}  // namespace ivo
