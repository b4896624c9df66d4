/*
 * Registers the published properties of fonts, pens, brushes and the host control classes, with
 * the defaults their constructors give, so form files can write and read them. Each name list is
 * passed to Enumeration or Set, which look names up by the value's ordinal. Registration runs at
 * library load through the two IVO_REGISTER_CLASSES blocks. Classes registered with no properties
 * of their own still get a table entry, so lookups along the parent chain and creation by name
 * work for them.
 */
#include "host/controls.h"
#include "host/graphics.h"
#include "host/typinfo.h"

// Published properties of the host graphics objects and controls, with the
// defaults their constructors give.

namespace ivo {

namespace {

// A value is written as the name at its ordinal, so each list must follow its enumeration's
// declaration order.
const QStringList AlignNames{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const QStringList BorderStyleNames{"bsNone", "bsSingle"};
const QStringList BevelCutNames{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
// Element names of TFontStyles, indexed by ordinal.
const QStringList FontStyleNames{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const QStringList FontPitchNames{"fpDefault", "fpVariable", "fpFixed"};
const QStringList PenStyleNames{"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot",
                                "psClear", "psInsideFrame", "psUserStyle", "psAlternate"};
const QStringList PenModeNames{"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy",
                               "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge",
                               "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"};
const QStringList BrushStyleNames{"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                  "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};

}  // namespace

IVO_REGISTER_CLASSES(HostGraphics)
{
    RegisterClass<TFont>()
        .Integer("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET)
        .Color("Color", &TFont::Color, &TFont::SetColor).Default(clWindowText)
        .Integer("Height", &TFont::Height, &TFont::SetHeight)
        .String("Name", &TFont::Name, &TFont::SetName)
        .Enumeration("Pitch", FontPitchNames, &TFont::Pitch, &TFont::SetPitch).Default(fpDefault)
        .Set("Style", FontStyleNames, &TFont::Style, &TFont::SetStyle).Default(TFontStyles())
        .Integer("Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0);

    // Pens default to black, copy mode, solid style and width 1, so a pen left that way writes
    // none of these.
    RegisterClass<TPen>()
        .Color("Color", &TPen::Color, &TPen::SetColor).Default(clBlack)
        .Enumeration("Mode", PenModeNames, &TPen::Mode, &TPen::SetMode).Default(pmCopy)
        .Enumeration("Style", PenStyleNames, &TPen::Style, &TPen::SetStyle).Default(psSolid)
        .Integer("Width", &TPen::Width, &TPen::SetWidth).Default(1);

    RegisterClass<TBrush>()
        .Color("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite)
        .Enumeration("Style", BrushStyleNames, &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

// Color is stored only when ParentColor is off, and Font only when ParentFont is off, so a control
// that follows its parent writes neither; Caption's default is the empty string.
IVO_REGISTER_CLASSES(HostControls)
{
    // Bounds have no default: a control always stores where it is.
    RegisterClass<TControl>()
        .Integer("Left", &TControl::Left, &TControl::SetLeft)
        .Integer("Top", &TControl::Top, &TControl::SetTop)
        .Integer("Width", &TControl::Width, &TControl::SetWidth)
        .Integer("Height", &TControl::Height, &TControl::SetHeight)
        .Enumeration("Align", AlignNames, &TControl::Align, &TControl::SetAlign).Default(alNone)
        .String("Caption", &TControl::Caption, &TControl::SetCaption).Default(QString())
        .Color("Color", &TControl::Color, &TControl::SetColor).Stored([](TControl& c) { return !c.ParentColor(); })
        .Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true)
        .Object("Font", &TControl::Font).Stored([](TControl& c) { return !c.ParentFont(); })
        .Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true)
        .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true)
        .Boolean("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);

    // Registered with no properties of its own: GetPropList still finds TControl's through the
    // parent chain, and the entry gets a factory when the class can be built from an owner.
    RegisterClass<TWinControl>();
    // Scroll boxes and panels start with their own button-face colour, so
    // that is their default rather than the parent's.
    RegisterClass<TScrollBox>()
        .Color("Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace)
        .Stored([](TControl& c) { return !c.ParentColor(); })
        .Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false)
        .Enumeration("BorderStyle", BorderStyleNames, &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle)
        .Default(bsSingle);
    // An entry with no properties, so TCustomControl can be found by name and its chain walked.
    RegisterClass<TCustomControl>();
    // Like the scroll box, the panel registers Color and ParentColor again, replacing TControl's
    // entries in place, with a button-face default and ParentColor false; its BorderStyle defaults
    // to bsNone where the scroll box's defaults to bsSingle.
    RegisterClass<TCustomPanel>()
        .Color("Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace)
        .Stored([](TControl& c) { return !c.ParentColor(); })
        .Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false)
        .Enumeration("BevelInner", BevelCutNames, &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone)
        .Enumeration("BevelOuter", BevelCutNames, &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised)
        .Integer("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1)
        .Enumeration("BorderStyle", BorderStyleNames, &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle)
        .Default(bsNone);
    // TPanel adds nothing; its properties come from TCustomPanel and TControl through the parent
    // chain.
    RegisterClass<TPanel>();
    RegisterClass<TGraphicControl>();
}

}  // namespace ivo
