#pragma once

// Aligning the selected labels of a page: left edges, centres, right edges,
// or the whole group centred on the page's printable width.

#include "engine/kelrep.h"

namespace ivo {

enum : int { alignLeftEdges = 0, alignCenters = 1, alignRightEdges = 2, alignPageCenter = 3 };

// Works on the designer's selection of the form that owns Page, and only on
// the selected labels that lie in a band of Page; tells the designer the form
// changed. Divisions round toward zero.
void IvoAlignLabel(TKelPage* Page, int Mode);

}  // namespace ivo
