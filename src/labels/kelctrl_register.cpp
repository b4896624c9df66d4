// Published properties of the labels, as report form files store them.

#include "labels/kelctrl.h"

#include "host/typinfo.h"

namespace ivo {

namespace {

const QStringList ClipTypeNames{"ctDefault", "ctClip", "ctNoClip"};
const QStringList VerticalAlignNames{"laTop", "laMiddle", "laBottom", "laCenterVert"};
const QStringList HorizontalAlignNames{"laLeft", "laCenter", "laRight"};
const QStringList BorderTypeNames{"btNone", "btSingle", "btUnderLine", "btSmall"};
const QStringList ShadeNames{"spNone", "spVeryDark", "spDark", "spMedDark", "spMedium", "spMedLight", "spLight"};
const QStringList TotalTypeNames{"ttSum", "ttCount", "ttMax", "ttMin", "ttAverage", "ttValue"};
const QStringList TextCaseNames{"tcNone", "tcUpper", "tcLower"};
const QStringList FloatFormatNames{"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"};

// The appearance settings that text and total labels both publish.
template <class T>
TClassRegistration<T>& AddLook(TClassRegistration<T>& R, TKelHorizontalAlign HorizontalDefault)
{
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

}  // namespace

IVO_REGISTER_CLASSES(Kelctrl)
{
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
    RegisterClass<TKelFormat>();
    RegisterClass<TKelFloatFormat>();

    RegisterClass<TKelLabel>()
        .Event("LabelPrintWhen", &TKelLabel::LabelPrintWhen)
        .String("PrintWhen", &TKelLabel::PrintWhen, &TKelLabel::SetPrintWhen).Default(QString())
        .Event("OnBeforePrint", &TKelLabel::OnBeforePrint)
        .Event("OnAfterPrint", &TKelLabel::OnAfterPrint)
        .Integer("Row", &TKelLabel::Row, &TKelLabel::SetRow).Default(0)
        .Boolean("RtfPrint", &TKelLabel::RtfPrint, &TKelLabel::SetRtfPrint).Default(true);

    RegisterClass<TKelCustomLabel>()
        .Event("OnDraw", &TKelCustomLabel::OnDraw)
        .Boolean("Transparent", &TKelLabel::Transparent, &TKelLabel::SetTransparent).Default(true)
        .Enumeration("BorderType", BorderTypeNames, &TKelLabel::BorderType, &TKelLabel::SetBorderType)
        .Default(btNone)
        .Enumeration("Shade", ShadeNames, &TKelLabel::Shade, &TKelLabel::SetShade).Default(spNone);

    // Transparent and Shade come before WrapText so that a stored shade
    // (which turns Transparent off) is applied in a known order.
    auto tv = RegisterClass<TKelTVLabel>();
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

    RegisterClass<TKelvarlabel>()
        .Component("Variable", &TKelTVLabel::Variable, &TKelTVLabel::SetVariable)
        .Object("DataFormat", &TKelTVLabel::DataFormat)
        .Boolean("SuppressRepeats", &TKelTVLabel::SuppressRepeats, &TKelTVLabel::SetSuppressRepeats).Default(false)
        .Boolean("UseDisplayText", &TKelTVLabel::UseDisplayText, &TKelTVLabel::SetUseDisplayText).Default(false);

    RegisterClass<TKelTextLabel>()
        .Boolean("AutoSize", &TKelLabel::AutoSize, &TKelLabel::SetAutoSize).Default(false);

    auto total = RegisterClass<TKelTotalvarLabel>();
    total.Component("TotalVariable", &TKelTotalvarLabel::TotalVariable, &TKelTotalvarLabel::SetTotalVariable)
        .Component("Level", &TKelTotalvarLabel::Level, &TKelTotalvarLabel::SetLevel)
        .Boolean("AutoLevel", &TKelTotalvarLabel::AutoLevel, &TKelTotalvarLabel::SetAutoLevel).Default(true)
        .Enumeration("TotalType", TotalTypeNames, &TKelTotalvarLabel::TotalType, &TKelTotalvarLabel::SetTotalType)
        .Default(ttSum)
        .Object("DataFormat", &TKelTotalvarLabel::DataFormat);
    AddLook(total, laRight);
}

}  // namespace ivo
