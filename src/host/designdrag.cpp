/*
 * Holds which persistent object is the source of the design drag under way, as one global pointer.
 * The scoped TKelDesignDragSource sets that pointer and then restores what it found. Drop queries
 * are forwarded to one replaceable handler.
 */
#include "host/designdrag.h"

namespace ivo {

namespace {

TPersistent* CurrentSource = nullptr;

TDesignDropHandler& Handler()
{
    static TDesignDropHandler handler;
    return handler;
}

}  // namespace

TPersistent* DesignDragSource()
{
    return CurrentSource;
}

TKelDesignDragSource::TKelDesignDragSource(TPersistent* Source) : FPrevious(CurrentSource)
{
    CurrentSource = Source;
}

TKelDesignDragSource::~TKelDesignDragSource()
{
    CurrentSource = FPrevious;
}

void SetDesignDropHandler(TDesignDropHandler Value)
{
    Handler() = std::move(Value);
}

bool DesignDrop(TControl* Target, TPersistent* Source, int X, int Y, bool Drop)
{
    return Handler() && Target && Source && Handler()(Target, Source, X, Y, Drop);
}

}  // namespace ivo
