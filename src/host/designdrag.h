#pragma once

// Dragging a design tool's list (the drop-labels tool's variables) onto
// the design surface: the tool names itself the drag's source while the
// drag runs, and the surface asks the handler the design-time library
// installs whether the control under the mouse takes the drop.

#include "host/classes.h"
#include "host/controls.h"

#include <functional>

#pragma GCC visibility push(default)
namespace ivo {

// The drag's data format; the data itself says nothing, the source is
// DesignDragSource.
inline constexpr const char* KelDesignDragMime = "application/x-ivo-design-drag";

// The list being dragged while a drag of it runs; nil otherwise.
TPersistent* DesignDragSource();

// Names the drag's source for as long as it lives (around QDrag::exec).
class TKelDesignDragSource {
public:
    explicit TKelDesignDragSource(TPersistent* Source);
    ~TKelDesignDragSource();
    TKelDesignDragSource(const TKelDesignDragSource&) = delete;
    TKelDesignDragSource& operator=(const TKelDesignDragSource&) = delete;

private:
    TPersistent* FPrevious;
};

// Whether Target (or, for Drop, the drop on it at X, Y in its own
// coordinates) takes Source. False without a handler.
using TDesignDropHandler = std::function<bool(TControl* Target, TPersistent* Source, int X, int Y, bool Drop)>;
void SetDesignDropHandler(TDesignDropHandler Handler);
bool DesignDrop(TControl* Target, TPersistent* Source, int X, int Y, bool Drop);

}  // namespace ivo
#pragma GCC visibility pop
