#pragma once

// The go-to-page dialog of the viewer.

#include "host/stdctrls.h"
#include "host/windows.h"

#pragma GCC visibility push(default)
namespace ivo {

class TIvoGotoPage : public TForm {
    IVO_CLASS(TIvoGotoPage, TForm)

public:
    explicit TIvoGotoPage(TComponent* AOwner);

    // The page a confirmed entry goes to in a file of PageCount pages: the
    // last page from PageCount on, the entry from 1, else the first page.
    // Raises EConvertError for an entry that is not a number.
    int ChosenPage(int PageCount) const;

    TLabel& Label1() const { return ComponentNamed<TLabel>(*this, QStringLiteral("Label1")); }
    TEdit& PageNum() const { return ComponentNamed<TEdit>(*this, QStringLiteral("PageNum")); }
    TButton& GoButton() const { return ComponentNamed<TButton>(*this, QStringLiteral("GoButton")); }
    TButton& CancelButton() const { return ComponentNamed<TButton>(*this, QStringLiteral("CancelButton")); }
};

}  // namespace ivo
#pragma GCC visibility pop
