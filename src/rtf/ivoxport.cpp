// The export filter base and the list of active filters.

#include "rtf/ivoxport.h"

#include "host/typinfo.h"

#include <algorithm>

namespace ivo {

namespace {

// Made by the first registration and freed with the last, so it exists
// exactly while a filter is registered. A plain pointer: a filter that is
// a static object may leave after every other static has been destroyed.
TIvoExportFilterList* GExportFilters = nullptr;

}  // namespace

void RegisterIvoFilter(TIvoExportFilter* Filter)
{
    if (!Filter)
        return;
    if (!GExportFilters)
        GExportFilters = new TIvoExportFilterList;
    if (std::find(GExportFilters->begin(), GExportFilters->end(), Filter) == GExportFilters->end())
        GExportFilters->push_back(Filter);
}

void UnRegisterIvoFilter(TIvoExportFilter* Filter)
{
    if (!GExportFilters)
        return;
    std::erase(*GExportFilters, Filter);
    if (GExportFilters->empty()) {
        delete GExportFilters;
        GExportFilters = nullptr;
    }
}

const TIvoExportFilterList* ExportFiltersList()
{
    return GExportFilters;
}

TIvoExportFilter::TIvoExportFilter(TComponent* AOwner) : TComponent(AOwner)
{
    SetActive(true);
}

TIvoExportFilter::~TIvoExportFilter()
{
    // A plain delete skips BeforeDestruction; the list must never keep a
    // filter that is gone.
    UnRegisterIvoFilter(this);
}

void TIvoExportFilter::BeforeDestruction()
{
    UnRegisterIvoFilter(this);
    TComponent::BeforeDestruction();
}

void TIvoExportFilter::SetActive(bool Value)
{
    if (Value)
        RegisterIvoFilter(this);
    else
        UnRegisterIvoFilter(this);
    FActive = Value;
}

IVO_REGISTER_CLASSES(Ivoxport)
{
    RegisterClass<TIvoExportFilter>()
        .Boolean("Active", &TIvoExportFilter::Active, &TIvoExportFilter::SetActive)
        .Default(true)
        .String("DisplayName", &TIvoExportFilter::DisplayName, &TIvoExportFilter::SetDisplayName)
        .Default(QString())
        .String("FileExtension", &TIvoExportFilter::FileExtension, &TIvoExportFilter::SetFileExtension)
        .Default(QString());
}

}  // namespace ivo
