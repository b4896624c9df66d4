/*
 * Prints the figure a total variable keeps for one level and total type, formatted as a number and
 * aligned right by default. The level is the one set on the label, or the band's update level when
 * AutoLevel is on or no level is set. Notification clears the total and level references when
 * those components are removed, and each setter registers for that notice.
 */
#include "labels/kelctrl.h"

#include "host/filer.h"

namespace ivo {

TKelTotalvarLabel::TKelTotalvarLabel(TComponent* AOwner)
    : TKelLabel(AOwner), FDataFormat(std::make_unique<TKelFloatFormat>())
{
    SetAlignHorizontal(laRight);
    FDataFormat->SetKelLabel(this);
}

TKelTotalvarLabel::~TKelTotalvarLabel() = default;

void TKelTotalvarLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TKelLabel::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FTotalVariable)
        FTotalVariable = nullptr;
    if (AComponent == FLevel)
        FLevel = nullptr;
}

void TKelTotalvarLabel::DefineProperties(TFiler& Filer)
{
    TKelLabel::DefineProperties(Filer);
    // Reads and discards a stored AutoSize boolean; it is never written back.
    Filer.DefineProperty(QStringLiteral("AutoSize"), [](TReader& Reader) { Reader.ReadBoolean(); }, nullptr, false);
}

void TKelTotalvarLabel::SetTotalVariable(TKelTotalvar* Value)
{
    if (FTotalVariable == Value)
        return;
    FTotalVariable = Value;
    if (FTotalVariable)
        FTotalVariable->FreeNotification(this);
    LabelChanged(this);
}

void TKelTotalvarLabel::SetLevel(TKelLevel* Value)
{
    if (FLevel == Value)
        return;
    FLevel = Value;
    if (FLevel)
        FLevel->FreeNotification(this);
    LabelChanged(this);
}

void TKelTotalvarLabel::SetAutoLevel(bool Value)
{
    if (FAutoLevel == Value)
        return;
    FAutoLevel = Value;
    LabelChanged(this);
}

void TKelTotalvarLabel::SetTotalType(TKelTotalType Value)
{
    if (FTotalType == Value)
        return;
    FTotalType = Value;
    LabelChanged(this);
}

TKelLevel* TKelTotalvarLabel::PrintLevel() const
{
    // AutoLevel, or no level set, defers to the band's update level, and there is none without a
    // band.
    if (FAutoLevel || !FLevel) {
        const TKelLabelBand* band = Band();
        return band ? band->UpdateLevel() : nullptr;
    }
    return FLevel;
}

QString TKelTotalvarLabel::GetDataNow()
{
    if (!FTotalVariable)
        return GetDisplayText();
    // In design or before initialization the total is initialized here; an inactive total shows
    // its name.
    if (Designing() || !FTotalVariable->Initialized()) {
        if (!FTotalVariable->Initialized())
            FTotalVariable->Initialize();
        if (!FTotalVariable->Active())
            return GetDisplayText();
    }
    // A level the total does not keep (none, or of another page) has no figure.
    TKelData* figure = FTotalVariable->Getlevel(PrintLevel(), FTotalType);
    // A missing figure prints as an empty string.
    return figure ? FDataFormat->FormatAsString(*figure) : QString();
}

QString TKelTotalvarLabel::GetDisplayText()
{
    // Unlike text labels, the placeholder shows whether painting or printing.
    return FTotalVariable ? FTotalVariable->Name() : QStringLiteral("Fill in variable.");
}

}  // namespace ivo
