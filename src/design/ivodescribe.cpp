#include "design/ivodescribe.h"

#include "design/dsvaropt.h"

namespace ivo {

void IvoRunOverview(TKelReport*) {}
void IvoRunDiagnostic(TKelReport*, TFormDesigner*) {}
void IvoRunVariablesReport(TKelGrouppage*, const TKelDSVariableOptions&) {}

}  // namespace ivo
