/*
 * Builds the go-to-page dialog from four named controls and turns the typed entry into a page
 * number held inside the file's range. The header's accessors find the controls by the names given
 * here, so a name changed in one place and not the other breaks the lookup.
 */
#include "preview/ivogoto.h"

#include "host/formatting.h"

namespace ivo {

TIvoGotoPage::TIvoGotoPage(TComponent* AOwner) : TForm(AOwner)
{
    SetCaption(QStringLiteral("Page Movement"));
    SetBounds(0, 0, 250, 110);
    SetPosition(poScreenCenter);
    CreateFormItems(*this, {
        {QStringLiteral("Label1"), MakeControl<TLabel>, {}, Rect(16, 20, 90, 40), QStringLiteral("GoTo Page:")},
        {QStringLiteral("PageNum"), MakeControl<TEdit>, {}, Rect(100, 16, 230, 40)},
        {QStringLiteral("GoButton"), MakeControl<TButton>, {}, Rect(40, 64, 120, 92), QStringLiteral("&Go")},
        {QStringLiteral("CancelButton"), MakeControl<TButton>, {}, Rect(130, 64, 210, 92), QStringLiteral("&Cancel")},
    });
    PageNum().SetMaxLength(6);
    // Go is the default button and Cancel the cancel button; each closes the modal dialog with its
    // own modal result.
    GoButton().SetDefault(true);
    GoButton().SetModalResult(mrOk);
    CancelButton().SetCancel(true);
    CancelButton().SetModalResult(mrCancel);
}

int TIvoGotoPage::ChosenPage(int PageCount) const
{
    // With PageCount 12, an entry of 15 gives 12, " 7 " gives 7 after trimming, and 0 or -3 gives
    // 1. With PageCount 0, any entry from 0 up gives 0.
    const int n = StrToInt(PageNum().Text().trimmed());
    if (n >= PageCount)
        return PageCount;
    if (n >= 1)
        return n;
    return 1;
}

}  // namespace ivo
