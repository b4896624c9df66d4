#pragma once

// Measurement units with their converter, and the text and component-naming
// helpers the engine and the design tools share.

#include <QString>

#include <cstdint>

#pragma GCC visibility push(default)
namespace ivo {

class TComponent;

enum TKelUnits : uint8_t {
    unitInches = 0,
    unitMiliMeters = 1,
    unitCentiMeters = 2,
};

// Converts lengths between the units: exactly 25.4 millimetres and 2.54
// centimetres to the inch. A unit outside the three known ones gives 0.
class TKelUnitMaster {
public:
    virtual ~TKelUnitMaster() = default;

    // Value given in `from`, expressed in inches, millimetres, centimetres.
    virtual double ToIn(double Value, TKelUnits from) const;
    virtual double ToMM(double Value, TKelUnits from) const;
    virtual double ToCM(double Value, TKelUnits from) const;
    // Value given in inches, millimetres, centimetres, expressed in `uto`.
    virtual double InTo(double Value, TKelUnits uto) const;
    virtual double MMTo(double Value, TKelUnits uto) const;
    virtual double CMTo(double Value, TKelUnits uto) const;

    double UnitToUnit(double Value, TKelUnits From, TKelUnits UTo) const;
};

// True when Text is empty or only spaces (other white space is content).
bool KelEmpty(const QString& Text);
// Text without its trailing spaces.
QString KelRightTrim(const QString& Text);
// A class name's stem: "TKelTextLabel" gives "TextLabel", "TFoo" gives "Foo".
QString KelStripFirst(const QString& Text);
// Text made into an identifier: a first character other than an ASCII letter
// or "_" becomes "_", later ones other than letters, digits or "_" too.
QString KelMakeValidIDent(const QString& Text, bool StripFirst);
// Names Component; false when Name is blank, not an identifier, or taken
// (the component error of a refused name). Other errors propagate.
bool KelSetComponentName(TComponent* Component, const QString& Name);
// Names Component after Name's identifier stem: the stem itself, else the
// stem followed by 1, 2, 3 ... whichever is free first. False when the stem
// is blank or not an identifier.
bool KelAutoSetComponentName(TComponent* Component, const QString& Name, bool StripFirst);

}  // namespace ivo
#pragma GCC visibility pop
