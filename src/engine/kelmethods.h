#pragma once

// Event handlers that report forms can name without code of their own. The
// ivo tool loads every form with them; an application adds them to the
// method table it loads its forms with.
//
//   "PageOfPages"  (variable OnGetData)  "Page N of M"; M is the page count
//                  of the last generation, known on every page in the
//                  second pass of a two-pass run.
//   "PageNumber"   (variable OnGetData)  "Page N"

#include "host/formfile.h"

#pragma GCC visibility push(default)
namespace ivo {

void KelAddStandardMethods(TMethodTable& Methods);

}  // namespace ivo
#pragma GCC visibility pop
