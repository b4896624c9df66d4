/*
 * Tracks, for one run, which data sources have been activated and whether the run itself opened
 * their data sets. Each record closes its own data set in its destructor, so clearing or erasing
 * records is what closes data sets.
 */
#include "engine/ivods.h"

#include "host/db.h"

#include <algorithm>

namespace ivo {

bool TIvoDataSource::OpenSource()
{
    if (!DataSource || !DataSource->DataSet())
        return false;
    TDataSet* dataSet = DataSource->DataSet();
    // A data set that was open beforehand counts as open but keeps CloseDataSource false, so the
    // run will not close it.
    if (dataSet->Active())
        return true;
    try {
        dataSet->Open();
        CloseDataSource = dataSet->Active();
        UnableToActivate = !CloseDataSource;
    } catch (const std::exception&) {
        UnableToActivate = true;
        return false;
    }
    return CloseDataSource;
}

void TIvoDataSource::CloseSource()
{
    if (CloseDataSource && DataSource && DataSource->DataSet() && DataSource->DataSet()->Active()) {
        DataSource->DataSet()->Close();
        CloseDataSource = false;
    }
    UnableToActivate = false;
}

bool TIvoDataSourceManager::ActivateDataSource(TDataSource* DataSource)
{
    if (!DataSource)
        return false;
    for (const auto& known : FDSList)
        if (known->DataSource == DataSource)
            return DataSource->DataSet() && DataSource->DataSet()->Active();
    auto record = std::make_unique<TIvoDataSource>();
    record->DataSource = DataSource;
    TIvoDataSource& added = *FDSList.emplace_back(std::move(record));
    return added.OpenSource();
}

void TIvoDataSourceManager::CloseDataSources()
{
    // Each record closes its data set as it goes.
    FDSList.clear();
}

void TIvoDataSourceManager::ForgetDataSource(const TDataSource* DataSource)
{
    std::erase_if(FDSList, [DataSource](const std::unique_ptr<TIvoDataSource>& r) {
        if (r->DataSource != DataSource)
            return false;
        // Dropping the pointer first makes the record's destructor leave the data source alone.
        r->DataSource = nullptr;
        return true;
    });
}

}  // namespace ivo
