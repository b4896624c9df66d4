#pragma once

// The design-time library's registration: the palette components, the
// classes the designer may create without a palette button, the property
// editors of the references to report objects and the page's component
// editor. Loading the library announces Register to the designer and sets
// the engine's KelDesignCreate hook to KelRepDesign.

#include "engine/kelrep.h"
#include "host/designintf.h"

#include <QString>

namespace ivo {

// The palette page that holds every report component.
extern const QString KelPalettePage;

// Makes the registrations, in the order the designer shows them.
void Register();

// The page's component editor: makes the page manager on first need and
// opens it.
class TKelGrouppageEditor : public TComponentEditor {
public:
    TKelGrouppageEditor(TComponent* Component, TFormDesigner* Designer);
    void Edit() override;
    int GetVerbCount() override { return 1; }
    QString GetVerb(int Index) override;
    void ExecuteVerb(int Index) override;
    // Set while the page manager this editor made has not been shown.
    bool First() const { return FFirst; }

private:
    TKelGrouppage* Page() const;
    bool FFirst = false;
};

// The page whose names a reference editor offers, found from the edited
// component; raises "variable property editor can not find page".
enum TKelPageLookup : uint8_t { plVariable, plLevel, plReserveBand };
TKelPage* KelEditedPage(TPersistent* Component, TKelPageLookup Lookup);

class TKelVarProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const TGetStrProc& Proc) override;
    void SetValue(const QString& Value) override;
};

class TKelTotalVarProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const TGetStrProc& Proc) override;
    void SetValue(const QString& Value) override;
};

class TKelLevelProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const TGetStrProc& Proc) override;
    void SetValue(const QString& Value) override;

protected:
    // Header levels are left out when this is false.
    virtual bool OffersHeaderLevels() const { return true; }
};

// The update level of a total label: header levels are never offered.
class TKelTotalLevelProperty : public TKelLevelProperty {
public:
    using TKelLevelProperty::TKelLevelProperty;

protected:
    bool OffersHeaderLevels() const override { return false; }
};

// Band references and the levels of bands: expanded, never typed.
class TKelReadOnlySubProperty : public TClassProperty {
public:
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() override;
};

class TKelDataSetProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const TGetStrProc& Proc) override;
    void SetValue(const QString& Value) override;
};

// The data source of a guide: expanded, never typed.
class TKelDataSourceDSGProperty : public TClassProperty {
public:
    using TClassProperty::TClassProperty;
    TPropertyAttributes GetAttributes() override;
    QString GetValue() override;
};

class TKelReserveBandProperty : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override;
    void GetValues(const TGetStrProc& Proc) override;
    void SetValue(const QString& Value) override;
};

}  // namespace ivo
