#pragma once

// Data-source guides: design-time records on a report page naming the data
// sources whose fields the design tools offer as report variables, and the
// update level those variables get.

#include "host/controls.h"
#include "host/db.h"

#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TKelDSGuide;
class TKelGrouppage;
class TKelLevel;

// The guide's link to its data source.
class TIvoDataLink : public TDataLink {
public:
    TKelDSGuide* DSG = nullptr;

protected:
    // The designer redraws the page when the data set opens or closes.
    void ActiveChanged() override;
};

class TKelDSGuide : public TControl {
    IVO_CLASS(TKelDSGuide, TControl)

public:
    explicit TKelDSGuide(TComponent* AOwner);
    ~TKelDSGuide() override;

    bool CreateVariables() const { return FCreateVariables; }
    virtual void SetCreateVariables(bool Value);
    // Nil becomes the page's detail level.
    TKelLevel* UpdateLevel() const { return FUpdateLevel; }
    virtual void SetUpdateLevel(TKelLevel* Value);
    TDataSource* DataSource() const { return GetDataSource(); }
    virtual void SetDataSource(TDataSource* Value);
    virtual TDataSource* GetDataSource() const;
    TIvoDataLink* DataLink() const { return FDataLink.get(); }
    TKelGrouppage* Page() const;

    // Only a group page is accepted; any other parent is refused silently.
    void SetParent(TWinControl* AParent) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
    void BeforeDestruction() override;

private:
    bool PageDestroying() const;

    bool FCreateVariables = true;
    TKelLevel* FUpdateLevel = nullptr;
    std::unique_ptr<TIvoDataLink> FDataLink;
};

// The guide the page creates and lists.
class TKelDataSourceGuide : public TKelDSGuide {
    IVO_CLASS(TKelDataSourceGuide, TKelDSGuide)

public:
    using TKelDSGuide::TKelDSGuide;
};

}  // namespace ivo
#pragma GCC visibility pop
