#pragma once

#include <memory>
#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TDataSource;

// One data source a run has activated.
struct TIvoDataSource {
    TDataSource* DataSource = nullptr;  // not owned
    // This run opened the data set and must close it.
    bool CloseDataSource = false;
    // Opening the data set failed.
    bool UnableToActivate = false;

    // Opens the data set unless it is open already; true when it is open.
    // An error while opening is not reported: it gives false.
    bool OpenSource();
    // Closes the data set when this run opened it.
    void CloseSource();

    TIvoDataSource() = default;
    TIvoDataSource(const TIvoDataSource&) = delete;
    TIvoDataSource& operator=(const TIvoDataSource&) = delete;
    ~TIvoDataSource() { CloseSource(); }
};

// Opens each data set at most once per run, for whichever of the page, a
// sub-data band or a variable asks first, and closes at the end of the run
// only the data sets the run opened.
class TIvoDataSourceManager {
public:
    ~TIvoDataSourceManager() { CloseDataSources(); }

    // False for nil; for a data source activated already in this run,
    // whether its data set is open; otherwise it is recorded and opened.
    bool ActivateDataSource(TDataSource* DataSource);
    // Closes what the run opened and forgets every record.
    void CloseDataSources();
    // Forgets a data source that is being destroyed, without touching it.
    void ForgetDataSource(const TDataSource* DataSource);

    const std::vector<std::unique_ptr<TIvoDataSource>>& DSList() const { return FDSList; }

private:
    std::vector<std::unique_ptr<TIvoDataSource>> FDSList;
};

}  // namespace ivo
#pragma GCC visibility pop
