#include "printing/kelutil.h"

#include "host/classes.h"
#include "host/sysutils.h"

namespace ivo {

namespace {

// The factors as the double values callers write, so that 25.4 mm is
// exactly 1 inch; the arithmetic runs in extended precision.
constexpr long double KMillimetresPerInch = 25.4;
constexpr long double KCentimetresPerInch = 2.54;
constexpr long double KMillimetresPerCentimetre = 10.0;

bool IsAsciiLetter(QChar C) { return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z'); }
bool IsAsciiDigit(QChar C) { return C >= u'0' && C <= u'9'; }

}  // namespace

double TKelUnitMaster::ToIn(double Value, TKelUnits from) const
{
    const long double v = Value;
    switch (from) {
    case unitInches: return Value;
    case unitMiliMeters: return double(v / KMillimetresPerInch);
    case unitCentiMeters: return double(v / KCentimetresPerInch);
    }
    return 0.0;
}

double TKelUnitMaster::ToMM(double Value, TKelUnits from) const
{
    const long double v = Value;
    switch (from) {
    case unitInches: return double(v * KMillimetresPerInch);
    case unitMiliMeters: return Value;
    case unitCentiMeters: return double(v * KMillimetresPerCentimetre);
    }
    return 0.0;
}

double TKelUnitMaster::ToCM(double Value, TKelUnits from) const
{
    const long double v = Value;
    switch (from) {
    case unitInches: return double(v * KCentimetresPerInch);
    case unitMiliMeters: return double(v / KMillimetresPerCentimetre);
    case unitCentiMeters: return Value;
    }
    return 0.0;
}

double TKelUnitMaster::InTo(double Value, TKelUnits uto) const
{
    const long double v = Value;
    switch (uto) {
    case unitInches: return Value;
    case unitMiliMeters: return double(v * KMillimetresPerInch);
    case unitCentiMeters: return double(v * KCentimetresPerInch);
    }
    return 0.0;
}

double TKelUnitMaster::MMTo(double Value, TKelUnits uto) const
{
    const long double v = Value;
    switch (uto) {
    case unitInches: return double(v / KMillimetresPerInch);
    case unitMiliMeters: return Value;
    case unitCentiMeters: return double(v / KMillimetresPerCentimetre);
    }
    return 0.0;
}

double TKelUnitMaster::CMTo(double Value, TKelUnits uto) const
{
    const long double v = Value;
    switch (uto) {
    case unitInches: return double(v / KCentimetresPerInch);
    case unitMiliMeters: return double(v * KMillimetresPerCentimetre);
    case unitCentiMeters: return Value;
    }
    return 0.0;
}

double TKelUnitMaster::UnitToUnit(double Value, TKelUnits From, TKelUnits UTo) const
{
    switch (From) {
    case unitInches: return InTo(Value, UTo);
    case unitMiliMeters: return MMTo(Value, UTo);
    case unitCentiMeters: return CMTo(Value, UTo);
    }
    return 0.0;
}

bool KelEmpty(const QString& Text)
{
    for (QChar c : Text)
        if (c != u' ')
            return false;
    return true;
}

QString KelRightTrim(const QString& Text)
{
    qsizetype end = Text.size();
    while (end > 0 && Text[end - 1] == u' ')
        --end;
    return Text.left(end);
}

QString KelStripFirst(const QString& Text)
{
    if (Text.size() > 4 && Text.left(4).compare(QLatin1String("TKEL"), Qt::CaseInsensitive) == 0)
        return Text.mid(4);
    if (Text.size() > 1 && (Text[0] == u'T' || Text[0] == u't'))
        return Text.mid(1);
    return Text;
}

QString KelMakeValidIDent(const QString& Text, bool StripFirst)
{
    QString result = StripFirst ? KelStripFirst(Text) : Text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        const bool valid = IsAsciiLetter(c) || c == u'_' || (i > 0 && IsAsciiDigit(c));
        if (!valid)
            result[i] = u'_';
    }
    return result;
}

bool KelSetComponentName(TComponent* Component, const QString& Name)
{
    if (KelEmpty(Name) || !IsValidIdent(Name))
        return false;
    try {
        Component->SetName(Name);
    } catch (const EComponentError&) {
        return false;
    }
    return true;
}

bool KelAutoSetComponentName(TComponent* Component, const QString& Name, bool StripFirst)
{
    const QString stem = KelMakeValidIDent(Name, StripFirst);
    if (KelEmpty(stem) || !IsValidIdent(stem))
        return false;
    if (KelSetComponentName(Component, stem))
        return true;
    // Every stem followed by a number is an identifier, and an owner holds
    // finitely many names, so this ends.
    for (int n = 1;; ++n)
        if (KelSetComponentName(Component, stem + QString::number(n)))
            return true;
}

}  // namespace ivo
