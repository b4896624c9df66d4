#pragma once

#include "host/controls.h"

#include <cstdint>

namespace ivo {

class TKelLevel;
class TKelVar;

// What update levels and variables need of the report page they live on.
// The report page implements it; keeping it here lets values code talk to
// the page without depending on the engine.
class TKelVarPage {
public:
    virtual void InsertLevel(TKelLevel* Level) = 0;
    virtual void RemoveLevel(TKelLevel* Level) = 0;
    // Totals are kept in a list of their own as well.
    virtual void InsertVar(TKelVar* Var, bool IsTotal) = 0;
    virtual void RemoveVar(TKelVar* Var) = 0;
    // A variable's level or data type changed.
    virtual void VarChanged(TKelVar* Var) = 0;

protected:
    ~TKelVarPage() = default;
};

// An update level: the variables attached to it advance together when the
// band that owns the level prints. Its parent must be a report page.
class TKelLevel : public TControl {
    IVO_CLASS(TKelLevel, TControl)

public:
    explicit TKelLevel(TComponent* AOwner);

    // The index in the page's level list, renumbered at the start of a run.
    int32_t Level() const { return FLevel; }
    void SetLevel(int32_t Value) { FLevel = Value; }
    // A group header's level: running totals do not accumulate at it.
    bool IsHeader() const { return FIsHeader; }
    void SetIsHeader(bool Value) { FIsHeader = Value; }

    TKelVarPage* Page() const;

    // A parent that is not a report page is refused silently; joining or
    // leaving a page registers or unregisters the level there.
    void SetParent(TWinControl* AParent) override;

protected:
    void BeforeDestruction() override;

private:
    int32_t FLevel = 0;
    bool FIsHeader = false;
};

enum TKelUpdateMode : uint8_t { umNeedUpdate, umUpdating, umNoUpdate };
enum TKelVarId : uint8_t {
    vidAbstract, vidDBVar, vidExprVar, vidTotalVar, vidAutoDataVar, vidDateTimeVar, vidPageVar,
};

// A named value source on a report page, advanced at its update level.
class TKelVar : public TControl {
    IVO_CLASS(TKelVar, TControl)

public:
    explicit TKelVar(TComponent* AOwner);

    TKelVarPage* Page() const;
    // A page parent registers the variable there; other parents are refused silently.
    void SetParent(TWinControl* AParent) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TKelLevel* UpdateLevel() const { return FUpdateLevel; }
    void SetUpdateLevel(TKelLevel* Value);
    TKelUpdateMode UpdateMode() const { return FUpdateMode; }
    void SetUpdateMode(TKelUpdateMode Value) { FUpdateMode = Value; }
    TKelVarId Id() const { return FId; }
    bool AutoVar() const { return FAutovar; }
    void SetAutoVar(bool Value) { FAutovar = Value; }
    virtual bool GetActive() const { return FActive; }
    bool Active() const { return GetActive(); }
    bool Initialized() const { return FInitialized; }
    bool Running() const { return FRunning; }

    // Totals also join the page's list of totals.
    virtual bool IsTotal() const { return false; }

protected:
    void BeforeDestruction() override;
    void SetId(TKelVarId Value) { FId = Value; }
    void SetActiveFlag(bool Value) { FActive = Value; }

private:
    bool FAutovar = false;
    TKelUpdateMode FUpdateMode = umNoUpdate;
    TKelLevel* FUpdateLevel = nullptr;
    TKelVarId FId = vidAbstract;
    bool FActive = true;
    bool FInitialized = false;
    bool FRunning = false;
};

}  // namespace ivo
