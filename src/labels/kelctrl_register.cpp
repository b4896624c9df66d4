// Published properties of the labels, as report form files store them.

#include "labels/kelctrl.h"

#include "host/filer.h"
#include "host/typinfo.h"
#include "output/ivoimg.h"

namespace ivo {

namespace {

// Stored names for the enumerated properties registered below; each list is handed to Enumeration
// with its getter and setter.
const QStringList ClipTypeNames{"ctDefault", "ctClip", "ctNoClip"};
const QStringList VerticalAlignNames{"laTop", "laMiddle", "laBottom", "laCenterVert"};
const QStringList HorizontalAlignNames{"laLeft", "laCenter", "laRight"};
const QStringList BorderTypeNames{"btNone", "btSingle", "btUnderLine", "btSmall"};
const QStringList ShadeNames{"spNone", "spVeryDark", "spDark", "spMedDark", "spMedium", "spMedLight", "spLight"};
const QStringList TotalTypeNames{"ttSum", "ttCount", "ttMax", "ttMin", "ttAverage", "ttValue"};
const QStringList TextCaseNames{"tcNone", "tcUpper", "tcLower"};
const QStringList FloatFormatNames{"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"};
const QStringList CheckStyleNames{"csCross", "csCheck"};
const QStringList ShapeTypeNames{"sstCircle", "sstEllipse", "sstRectangle", "sstRoundRect", "sstRoundSquare",
                                 "sstSquare"};
const QStringList LineTypeNames{"ltHorizontal", "ltVertical", "ltDiagonalLeft", "ltDiagonalRight"};
const QStringList BarCodeTypeNames{"bct3of9",  "bct2of5",   "bctCode128",    "bctEan13",
                                   "bctUpcA",  "bctQrCode", "bctDataMatrix", "bctPdf417"};
const QStringList DirectionNames{"bdVertical", "bdHorizontal"};

// A picture is stored as its graphic's class name (one length byte, then
// the name) followed by the graphic's own bytes. Loading goes by the bytes,
// which say what they are; the name is for people reading the file. Bytes
// that decode to nothing leave the picture empty.
QByteArray PictureData(TPicture& Picture)
{
    if (Picture.Empty())
        return {};
    // The class name is cut to 255 bytes so its length fits the single leading byte. A 7-character
    // name is stored as the byte 7, the 7 name bytes, then the graphic's data.
    const QByteArray name = Picture.Graphic()->ClassName().toLatin1().left(255);
    TMemoryStream bytes;
    Picture.Graphic()->SaveToStream(bytes);
    return char(name.size()) + name + bytes.Data();
}

void SetPictureData(TPicture& Picture, const QByteArray& Value)
{
    // An empty value has no length byte: nameLength is 0 and mid(1) gives an empty stream. The
    // byte is read unsigned, so a length of 200 skips 200 name bytes rather than a negative count.
    const int nameLength = Value.isEmpty() ? 0 : uint8_t(Value[0]);
    TMemoryStream bytes;
    bytes.SetData(Value.mid(1 + nameLength));
    Picture.TakeGraphic(IvoGetGraphic(&bytes));
}

// The appearance settings that text and total labels both publish.
template <class T>
TClassRegistration<T>& AddLook(TClassRegistration<T>& R, TKelHorizontalAlign HorizontalDefault)
{
    // Used by TKelTVLabel and TKelTotalvarLabel; only the AlignHorizontal default differs. Returns
    // R so the caller can keep chaining properties onto the same registration.
    R.Boolean("Transparent", &TKelLabel::Transparent, &TKelLabel::SetTransparent).Default(true)
        .Enumeration("ClipType", ClipTypeNames, &TKelLabel::ClipType, &TKelLabel::SetClipType).Default(ctDefault)
        .Enumeration("AlignVertical", VerticalAlignNames, &TKelLabel::AlignVertical, &TKelLabel::SetAlignVertical)
        .Default(laBottom)
        .Enumeration("AlignHorizontal", HorizontalAlignNames, &TKelLabel::AlignHorizontal,
                     &TKelLabel::SetAlignHorizontal)
        .Default(HorizontalDefault)
        .Enumeration("BorderType", BorderTypeNames, &TKelLabel::BorderType, &TKelLabel::SetBorderType)
        .Default(btNone)
        .Integer("RotateFont", &TKelLabel::RotateFont, &TKelLabel::SetRotateFont).Default(0)
        .Enumeration("Shade", ShadeNames, &TKelLabel::Shade, &TKelLabel::SetShade).Default(spNone)
        .Integer("BorderMargin", &TKelLabel::BorderMargin, &TKelLabel::SetBorderMargin).Default(2);
    return R;
}

// A stored size below zero draws nothing sensible: the form is refused,
// naming the label and the property.
void SetLabelSize(TKelLabel& Label, const char* Property, int Value)
{
    // A Height of -5 on an unnamed label gives a message with the class name, Height and -5.
    if (Value < 0)
        throw EFormPropertyError(QStringLiteral("label %1: expected a %2 of 0 or more, found %3")
                                     .arg(Label.Name().isEmpty() ? Label.ClassName() : Label.Name())
                                     .arg(QLatin1String(Property))
                                     .arg(Value));
    // Property picks the setter: "Width" sets the width and any other name sets the height.
    if (qstrcmp(Property, "Width") == 0)
        Label.SetWidth(Value);
    else
        Label.SetHeight(Value);
}

}  // namespace

// Binds each label class to the properties its form files carry, with the default for each where
// one is given. Per the note at TKelTVLabel, the order of a chain is the order settings are
// applied on load.
IVO_REGISTER_CLASSES(Kelctrl)
{
    // FloatFormat and Digits are registered without a Default, unlike the other format settings.
    RegisterClass<TKelRootFormat>()
        .String("DisplayFormat", &TKelRootFormat::DisplayFormat, &TKelRootFormat::SetDisplayFormat)
        .Default(QString())
        .Enumeration("TextCase", TextCaseNames, &TKelRootFormat::TextCase, &TKelRootFormat::SetTextCase)
        .Default(tcNone)
        .Enumeration("FloatFormat", FloatFormatNames, &TKelRootFormat::FloatFormat, &TKelRootFormat::SetFloatFormat)
        .Integer("Width", &TKelRootFormat::Width, &TKelRootFormat::SetWidth).Default(15)
        .Integer("Digits", &TKelRootFormat::Digits, &TKelRootFormat::SetDigits)
        .Boolean("SuppressNulls", &TKelRootFormat::SuppressNulls, &TKelRootFormat::SetSuppressNulls).Default(false)
        .Boolean("UseCurrencyDecimals", &TKelRootFormat::UseCurrencyDecimals,
                 &TKelRootFormat::SetUseCurrencyDecimals)
        .Default(false);
    // These two format classes are registered with no properties of their own here.
    RegisterClass<TKelFormat>();
    RegisterClass<TKelFloatFormat>();

    // Width and Height read through TControl but write through SetLabelSize, so a negative stored
    // size refuses the form.
    RegisterClass<TKelLabel>()
        .Integer("Width", &TControl::Width, [](TKelLabel& l, int v) { SetLabelSize(l, "Width", v); })
        .Integer("Height", &TControl::Height, [](TKelLabel& l, int v) { SetLabelSize(l, "Height", v); })
        .Event("LabelPrintWhen", &TKelLabel::LabelPrintWhen)
        .String("PrintWhen", &TKelLabel::PrintWhen, &TKelLabel::SetPrintWhen).Default(QString())
        .Event("OnBeforePrint", &TKelLabel::OnBeforePrint)
        .Event("OnAfterPrint", &TKelLabel::OnAfterPrint)
        .Integer("Row", &TKelLabel::Row, &TKelLabel::SetRow).Default(0)
        .Boolean("RtfPrint", &TKelLabel::RtfPrint, &TKelLabel::SetRtfPrint).Default(true);

    // Custom labels publish only their draw event and the background and border settings that
    // InitPrint and PrintBorder read.
    RegisterClass<TKelCustomLabel>()
        .Event("OnDraw", &TKelCustomLabel::OnDraw)
        .Boolean("Transparent", &TKelLabel::Transparent, &TKelLabel::SetTransparent).Default(true)
        .Enumeration("BorderType", BorderTypeNames, &TKelLabel::BorderType, &TKelLabel::SetBorderType)
        .Default(btNone)
        .Enumeration("Shade", ShadeNames, &TKelLabel::Shade, &TKelLabel::SetShade).Default(spNone);

    // Transparent and Shade come before WrapText so that a stored shade
    // (which turns Transparent off) is applied in a known order.
    auto tv = RegisterClass<TKelTVLabel>();
    // Left is the default alignment for these text labels; totals below use right.
    AddLook(tv, laLeft)
        .Boolean("WrapText", &TKelLabel::WrapText, &TKelLabel::SetWrapText).Default(false)
        .Boolean("Stretch", &TKelLabel::Stretch, &TKelLabel::SetStretch).Default(false)
        .Integer("WrapHeightPercent", &TKelTVLabel::WrapHeightPercent, &TKelTVLabel::SetWrapHeightPercent)
        .Default(100)
        .Boolean("JustifyMemo", &TKelTVLabel::JustifyMemo, &TKelTVLabel::SetJustifyMemo).Default(false)
        .Strings("Lines", &TKelTVLabel::Lines, &TKelTVLabel::SetLines)
        .Boolean("SuppressBlankLines", &TKelTVLabel::SuppressBlankLines, &TKelTVLabel::SetSuppressBlankLines)
        .Default(false)
        .Boolean("SuppressWhiteSpace", &TKelTVLabel::SuppressWhiteSpace, &TKelTVLabel::SetSuppressWhiteSpace)
        .Default(false);

    // Variable labels add the bound variable, its DataFormat object and the repeat and
    // display-text switches.
    RegisterClass<TKelvarlabel>()
        .Component("Variable", &TKelTVLabel::Variable, &TKelTVLabel::SetVariable)
        .Object("DataFormat", &TKelTVLabel::DataFormat)
        .Boolean("SuppressRepeats", &TKelTVLabel::SuppressRepeats, &TKelTVLabel::SetSuppressRepeats).Default(false)
        .Boolean("UseDisplayText", &TKelTVLabel::UseDisplayText, &TKelTVLabel::SetUseDisplayText).Default(false);

    // In this file only TKelTextLabel publishes AutoSize, whose writer resizes through
    // AdjustBounds.
    RegisterClass<TKelTextLabel>()
        .Boolean("AutoSize", &TKelLabel::AutoSize, &TKelLabel::SetAutoSize).Default(false);

    // The total's own properties come first; AddLook follows with laRight as the horizontal
    // default.
    auto total = RegisterClass<TKelTotalvarLabel>();
    total.Component("TotalVariable", &TKelTotalvarLabel::TotalVariable, &TKelTotalvarLabel::SetTotalVariable)
        .Component("Level", &TKelTotalvarLabel::Level, &TKelTotalvarLabel::SetLevel)
        .Boolean("AutoLevel", &TKelTotalvarLabel::AutoLevel, &TKelTotalvarLabel::SetAutoLevel).Default(true)
        .Enumeration("TotalType", TotalTypeNames, &TKelTotalvarLabel::TotalType, &TKelTotalvarLabel::SetTotalType)
        .Default(ttSum)
        .Object("DataFormat", &TKelTotalvarLabel::DataFormat);
    AddLook(total, laRight);

    // Pictures go through PictureData and SetPictureData as one binary value.
    RegisterClass<TPicture>().Binary("Data", PictureData, SetPictureData);

    // Image labels publish their Picture as an object, so its Data is stored through the TPicture
    // registration above.
    RegisterClass<TKelImageLabel>()
        .Object("Picture", &TKelImageLabel::Picture)
        .Boolean("Center", &TKelImageLabel::Center, &TKelImageLabel::SetCenter).Default(false)
        .Boolean("KeepAspect", &TKelImageLabel::KeepAspect, &TKelImageLabel::SetKeepAspect).Default(false)
        .Boolean("KeepBorderAspect", &TKelImageLabel::KeepBorderAspect, &TKelImageLabel::SetKeepBorderAspect)
        .Default(false)
        .Component("Variable", &TKelImageLabel::Variable, &TKelImageLabel::SetVariable)
        .Boolean("Stretch", &TKelLabel::Stretch, &TKelLabel::SetStretch).Default(false)
        .Enumeration("BorderType", BorderTypeNames, &TKelLabel::BorderType, &TKelLabel::SetBorderType)
        .Default(btNone);

    // Check labels publish the Pen object alongside the background and border settings.
    RegisterClass<TKelCheckLabel>()
        .Component("Variable", &TKelCheckLabel::Variable, &TKelCheckLabel::SetVariable)
        .Boolean("Transparent", &TKelLabel::Transparent, &TKelLabel::SetTransparent).Default(true)
        .Object("Pen", &TKelLabel::Pen)
        .Enumeration("CheckStyle", CheckStyleNames, &TKelCheckLabel::CheckStyle, &TKelCheckLabel::SetCheckStyle)
        .Default(csCross)
        .Enumeration("BorderType", BorderTypeNames, &TKelLabel::BorderType, &TKelLabel::SetBorderType)
        .Default(btNone)
        .Enumeration("Shade", ShadeNames, &TKelLabel::Shade, &TKelLabel::SetShade).Default(spNone);

    // Shapes carry Brush and Pen objects and a ShapeType defaulting to sstRectangle.
    RegisterClass<TKelShape>()
        .Object("Brush", &TKelLabel::Brush)
        .Object("Pen", &TKelLabel::Pen)
        .Enumeration("ShapeType", ShapeTypeNames, &TKelShape::ShapeType, &TKelShape::SetShapeType)
        .Default(sstRectangle);

    // Lines publish both alignments with the same defaults as AddLook uses for text labels.
    RegisterClass<TKelLine>()
        .Object("Pen", &TKelLabel::Pen)
        .Enumeration("AlignVertical", VerticalAlignNames, &TKelLabel::AlignVertical, &TKelLabel::SetAlignVertical)
        .Default(laBottom)
        .Enumeration("AlignHorizontal", HorizontalAlignNames, &TKelLabel::AlignHorizontal,
                     &TKelLabel::SetAlignHorizontal)
        .Default(laLeft)
        .Enumeration("LineType", LineTypeNames, &TKelLine::LineType, &TKelLine::SetLineType).Default(ltHorizontal)
        .Boolean("Transparent", &TKelLabel::Transparent, &TKelLabel::SetTransparent).Default(true);

    // Dividers publish only their width and colour.
    RegisterClass<TKelVerticalDivider>()
        .Integer("DividerWidth", &TKelVerticalDivider::DividerWidth, &TKelVerticalDivider::SetDividerWidth)
        .Default(1)
        .Color("DividerColor", &TKelVerticalDivider::DividerColor, &TKelVerticalDivider::SetDividerColor)
        .Default(clBlack);

    // Bar-code labels share the border, alignment and margin settings of the text labels, with
    // their own symbol settings added.
    RegisterClass<TKelBarCodeLabel>()
        .Component("Variable", &TKelBarCodeLabel::Variable, &TKelBarCodeLabel::SetVariable)
        .Boolean("Transparent", &TKelLabel::Transparent, &TKelLabel::SetTransparent).Default(true)
        .Enumeration("BorderType", BorderTypeNames, &TKelLabel::BorderType, &TKelLabel::SetBorderType)
        .Default(btNone)
        .Enumeration("Direction", DirectionNames, &TKelBarCodeLabel::Direction, &TKelBarCodeLabel::SetDirection)
        .Default(bdHorizontal)
        .Integer("NarrowWidth", &TKelBarCodeLabel::NarrowWidth, &TKelBarCodeLabel::SetNarrowWidth).Default(1)
        .Integer("WideWidth", &TKelBarCodeLabel::WideWidth, &TKelBarCodeLabel::SetWideWidth).Default(3)
        .Object("BarCodeBrush", &TKelBarCodeLabel::BarCodeBrush)
        .Enumeration("AlignVertical", VerticalAlignNames, &TKelLabel::AlignVertical, &TKelLabel::SetAlignVertical)
        .Default(laBottom)
        .Enumeration("AlignHorizontal", HorizontalAlignNames, &TKelLabel::AlignHorizontal,
                     &TKelLabel::SetAlignHorizontal)
        .Default(laLeft)
        .Integer("BorderMargin", &TKelLabel::BorderMargin, &TKelLabel::SetBorderMargin).Default(2)
        .Enumeration("BarCodeType", BarCodeTypeNames, &TKelBarCodeLabel::BarCodeType,
                     &TKelBarCodeLabel::SetBarCodeType)
        .Default(bct3of9)
        .Boolean("WidthInInches_1000", &TKelBarCodeLabel::WidthInInches_1000,
                 &TKelBarCodeLabel::SetWidthInInches_1000)
        .Default(false)
        .Boolean("HumanReadable", &TKelBarCodeLabel::HumanReadable, &TKelBarCodeLabel::SetHumanReadable)
        .Default(false)
        .Integer("SymbolSize", &TKelBarCodeLabel::SymbolSize, &TKelBarCodeLabel::SetSymbolSize)
        .Default(0);
}

}  // namespace ivo
