#pragma once

// A report's groups.

#include "engine/kelrep_types.h"
#include "host/controls.h"
#include "values/kelvar.h"

#include <QString>

#pragma GCC visibility push(default)
namespace ivo {

// A group: its break variable, header band and footer band.
class TKelGroup : public TControl {
    IVO_CLASS(TKelGroup, TControl)

public:
    explicit TKelGroup(TComponent* AOwner);

    TKelGrouppage* Page() const;
    // Refuses (silently) any parent that is not a group page.
    void SetParent(TWinControl* AParent) override;
    // A group keeps its bounds at 0, 0, 0, 0.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {}
    void SetName(const QString& NewName) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    TKelBand* Header() const { return FHeader; }
    void SetHeader(TKelBand* Value) { FHeader = Value; }
    TKelBand* Footer() const { return FFooter; }
    void SetFooter(TKelBand* Value) { FFooter = Value; }
    bool ShowHead() const { return FShowHead; }
    bool ShowFoot() const { return FShowFoot; }
    bool Broken() const { return FBroken; }
    void SetBroken(bool Value) { FBroken = Value; }
    const QString& GroupName() const { return FGroupName; }
    virtual void SetGroupName(const QString& Value) { FGroupName = Value; }
    int32_t Level() const { return FLevel; }
    // Level := Pos and GroupName := "Group: " + Pos.
    virtual void SetLevel(int32_t Pos);
    // Stores the level without renaming (used while ordering and reading).
    void StoreLevel(int32_t Value) { FLevel = Value; }
    bool AllowDelete() const { return FAllowDelete; }
    void SetAllowDelete(bool Value) { FAllowDelete = Value; }
    // Whether the group may be destroyed now (see TKelBand::OkDelete).
    bool OkDelete() const;
    bool GetAllowDelete() const { return OkDelete(); }
    // How the page manager deletes: allowed for this once, with the header
    // and footer bands; a failure keeps the group and leaves AllowDelete cleared.
    void SafeDelete();

    // Broken := the break variable's text changed since its last update
    // (exact comparison), then OnCheckBroken may change it.
    bool CheckBroken();
    bool IsBroken() { return CheckBroken(); }
    // Print the header or footer band alone, with its plain Print.
    void PrintHead(TKelPage* Page);
    void PrintFoot(TKelPage* Page);

    // Creates the header and footer bands, each with its own level, on BandParent.
    void AddBands(TWinControl* BandParent);
    // Removes and frees the header and footer bands and their levels.
    void DeleteBands();

    TNotifyEvent OnCheckBroken;

    void DefineProperties(TFiler& Filer) override;

protected:
    void ValidateFree() override;
    void BeforeDestruction() override;

private:
    void ApplyNameToBands();

    TKelVar* FVariable = nullptr;
    TKelBand* FHeader = nullptr;
    TKelBand* FFooter = nullptr;
    bool FShowHead = true;
    bool FShowFoot = true;
    bool FBroken = false;
    int32_t FLevel = 0;
    QString FGroupName;
    bool FAllowDelete = false;
};

}  // namespace ivo
#pragma GCC visibility pop
