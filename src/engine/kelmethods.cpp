/*
 * Registers two variable OnGetData handlers in a method table. Each finds the report page that
 * owns the variable, through the variable's parent, and writes a page text into the variable's
 * current data. Neither handler needs a prepared page.
 */
#include "engine/kelmethods.h"

#include "engine/kelrep.h"
#include "values/keldata.h"

namespace ivo {

namespace {

TKelPage* PageOf(TKelVar* Var)
{
    return dynamic_cast<TKelPage*>(Var->Parent());
}

}  // namespace

void KelAddStandardMethods(TMethodTable& Methods)
{
    Methods.Add<TGetDataEvent>(QStringLiteral("PageOfPages"), [](TKelExprVar* Var) {
        const TKelPage* page = PageOf(Var);
        // A variable whose parent is no page gets 0 for both numbers, so it reads "Page 0 of 0".
        const int32_t number = page ? page->PageNumber() : 0;
        const int32_t count = page ? page->PageCount() : 0;
        Var->DataNow()->SetAsString(QStringLiteral("Page %1 of %2").arg(number).arg(count));
    });
    Methods.Add<TGetDataEvent>(QStringLiteral("PageNumber"), [](TKelExprVar* Var) {
        const TKelPage* page = PageOf(Var);
        Var->DataNow()->SetAsString(QStringLiteral("Page %1").arg(page ? page->PageNumber() : 0));
    });
}

}  // namespace ivo
