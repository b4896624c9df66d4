// How the report tree is stored in form files: the published properties of
// each class with their stored defaults, and the extra stream properties the
// classes write themselves.
#include "engine/kelrep.h"

#include "host/filer.h"
#include "host/typinfo.h"

namespace ivo {

namespace {

// Each list maps an enumeration to the identifiers written in the form: the position of a name is
// the enum value, so "alTop" at index 1 reads as TAlign(1). Reordering or inserting names changes
// how existing forms load.
const QStringList AlignNames{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
const QStringList BorderTypeNames{"btNone", "btSingle", "btUnderLine", "btSmall"};
const QStringList ShadeNames{"spNone", "spVeryDark", "spDark", "spMedDark", "spMedium", "spMedLight", "spLight"};
const QStringList OutputTypeNames{"otNormal", "otRichText"};
const QStringList DataRangeNames{"drAllRecords", "drSingleRecord"};
const QStringList BtnDestNames{"bdPrinter", "bdScreen", "bdDefault"};
const QStringList BtnPromptNames{"bpPrompt", "bpNoPrompt", "bpDefault"};
const QStringList BtnDataRangeNames{"brAllRecords", "brSingleRecord", "brDefault"};

// The reader and writer capture Field by reference, so Field must outlive the filer's use of them;
// here it is always a member of the component being streamed. The value read is narrowed to 32
// bits, and the trailing true has the property written on every save.
void DefineInteger(TFiler& Filer, const char* Name, int32_t& Field)
{
    Filer.DefineProperty(
        QString::fromLatin1(Name), [&Field](TReader& r) { Field = int32_t(r.ReadInteger()); },
        [&Field](TWriter& w) { w.WriteInteger(Field); }, true);
}

// A read-only legacy property: its identifier is read and discarded.
void DefineDiscardedIdent(TFiler& Filer, const char* Name)
{
    // With no writer and false, the property is still accepted when a form is loaded but is never
    // written back, so it disappears after the next save.
    Filer.DefineProperty(QString::fromLatin1(Name), [](TReader& r) { r.ReadIdent(); }, nullptr, false);
}

// A stored size below zero would lay every record of a band over the last:
// the form is refused, naming the band and the property.
void SetBandSize(TKelBand& Band, const char* Property, int Value)
{
    // For example, a band with an empty Name stored with Height -3 is refused as "band TKelBand:
    // expected a Height of 0 or more, found -3", using the class name in place of the name.
    if (Value < 0)
        throw EFormPropertyError(QStringLiteral("band %1: expected a %2 of 0 or more, found %3")
                                     .arg(Band.Name().isEmpty() ? Band.ClassName() : Band.Name())
                                     .arg(QLatin1String(Property))
                                     .arg(Value));
    // Only "Width" selects the width; any other property name sets the height. The two callers
    // pass only "Width" and "Height".
    if (qstrcmp(Property, "Width") == 0)
        Band.SetWidth(Value);
    else
        Band.SetHeight(Value);
}

}  // namespace

void TKelReport::DefineProperties(TFiler& Filer)
{
    // The scroll box's own stream properties are defined first, and the report's extra properties
    // are then added after them.
    TScrollBox::DefineProperties(Filer);
    // These integers are written on every save, even when they are zero.
    DefineInteger(Filer, "PixelsPerInch", FPixelsPerInch);
    DefineInteger(Filer, "STop", FSTop);
    DefineInteger(Filer, "SLeft", FSLeft);
    DefineInteger(Filer, "SWidth", FSWidth);
    DefineInteger(Filer, "SHeight", FSHeight);
    DefineInteger(Filer, "MTop", FMTop);
    DefineInteger(Filer, "MLeft", FMLeft);
    // An identifier that is not in AlignNames is ignored and FSAlign keeps its value. On writing,
    // FSAlign indexes the list directly, so it must lie between alNone and alClient.
    Filer.DefineProperty(
        QStringLiteral("SAlign"),
        [this](TReader& r) {
            const int index = AlignNames.indexOf(r.ReadIdent());
            if (index >= 0)
                FSAlign = TAlign(index);
        },
        [this](TWriter& w) { w.WriteIdent(AlignNames.at(FSAlign)); }, true);
    Filer.DefineProperty(
        QStringLiteral("Version"),
        [this](TReader& r) {
            // The identifier is compared without regard to case, so "VIVO1_0" is also accepted.
            // Any other identifier leaves FVersion unchanged, and the writer always writes
            // "vIvo1_0" whatever FVersion holds.
            if (r.ReadIdent().compare(QLatin1String("vIvo1_0"), Qt::CaseInsensitive) == 0)
                FVersion = vIVO1_0;
        },
        [](TWriter& w) { w.WriteIdent(QStringLiteral("vIvo1_0")); }, true);
}

void TKelPage::DefineProperties(TFiler& Filer)
{
    TScrollBox::DefineProperties(Filer);
    DefineInteger(Filer, "Order", FOrder);
    // Pages accept a DataSet identifier from the form but discard it and never write it.
    DefineDiscardedIdent(Filer, "DataSet");
    // The list is cleared before reading, so loading replaces its names rather than adding to
    // them. The writer is used only if the list was non-empty when DefineProperties ran, so an
    // empty list leaves no entry in the form.
    Filer.DefineProperty(
        QStringLiteral("NoDsgList"),
        [this](TReader& r) {
            FNoDsgList.clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                FNoDsgList << r.ReadString();
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (const QString& name : FNoDsgList)
                w.WriteString(name);
            w.WriteListEnd();
        },
        !FNoDsgList.isEmpty());
}

void TKelSubDataBand::DefineProperties(TFiler& Filer)
{
    TKelBand::DefineProperties(Filer);
    // As on pages, a DataSet identifier stored on a sub data band is read and thrown away.
    DefineDiscardedIdent(Filer, "DataSet");
}

void TKelGroup::DefineProperties(TFiler& Filer)
{
    // Groups derive their stream properties from the plain control rather than from the scroll
    // box.
    TControl::DefineProperties(Filer);
    DefineInteger(Filer, "Level", FLevel);
}

// Each registration lists the published properties of a class with their getters and setters. A
// Default marks the value that is not written, and Stored gives a test that decides per instance
// whether the value is written.
IVO_REGISTER_CLASSES(Kelrep)
{
    // A reserve space with one band and no space writes neither BandCount nor Space.
    RegisterClass<TKelReserveSpace>()
        .Component("Band", &TKelReserveSpace::Band, &TKelReserveSpace::SetBand)
        .Integer("BandCount", &TKelReserveSpace::BandCount, &TKelReserveSpace::SetBandCount).Default(1)
        .Integer("Space", &TKelReserveSpace::Space, &TKelReserveSpace::SetSpace).Default(0);

    // No report property has a stored default: all of them are written.
    RegisterClass<TKelReport>()
        .Boolean("Minimized", &TKelReport::Minimized, &TKelReport::SetMinimized)
        .Boolean("Prompt", &TKelReport::Prompt, &TKelReport::SetPrompt)
        .Boolean("AutoRun", &TKelReport::AutoRun, &TKelReport::SetAutoRun)
        .Event("OnPromptPrint", &TKelReport::OnPromptPrint)
        .Event("OnBeforePrint", &TKelReport::OnBeforePrint)
        .Event("OnAfterPrint", &TKelReport::OnAfterPrint)
        .Boolean("SuppressStatus", &TKelReport::SuppressStatus, &TKelReport::SetSuppressStatus);

    // Page Color is written only when ParentColor is false, because the colour is otherwise
    // inherited. ParentColor itself is written only when it is false, since its default is true.
    RegisterClass<TKelPage>()
        .Boolean("TwoPass", &TKelPage::TwoPass, &TKelPage::SetTwoPass).Default(false)
        .Boolean("ClipLabels", &TKelPage::ClipLabels, &TKelPage::SetClipLabels)
        .Object("PageSetup", &TKelPage::PageSetup)
        .Enumeration("BorderType", BorderTypeNames, &TKelPage::BorderType, &TKelPage::SetBorderType)
        .Color("Color", &TControl::Color, &TControl::SetColor).Stored([](TControl& c) { return !c.ParentColor(); })
        .Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true)
        .Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true)
        .Enumeration("OutputType", OutputTypeNames, &TKelPage::OutputType, &TKelPage::SetOutputType).Default(otNormal)
        .Event("OnPreview", &TKelPage::OnPreview)
        .Event("OnUpdateStatus", &TKelPage::OnUpdateStatus)
        .String("IvoFileName", &TKelPage::IvoFileName, &TKelPage::SetIvoFileName).Default(QString())
        .String("Description", &TKelPage::Description, &TKelPage::SetDescription).Default(QString())
        .Boolean("CloseDataSet", &TKelPage::CloseDataSet, &TKelPage::SetCloseDataSet)
        .Enumeration("DataRange", DataRangeNames, &TKelPage::DataRange, &TKelPage::SetDataRange)
        .Event("OnDataStart", &TKelPage::OnDataStart)
        .Event("OnDataSkip", &TKelPage::OnDataSkip)
        .Event("OnDataFinish", &TKelPage::OnDataFinish)
        .Event("OnDataFilter", &TKelPage::OnDataFilter)
        .Boolean("OmitLastPgFt", &TKelPage::OmitLastPgFt, &TKelPage::SetOmitLastPgFt)
        .Component("Head", &TKelPage::Head, &TKelPage::SetHead)
        .Component("Detail", &TKelPage::Detail, &TKelPage::SetDetail)
        .Component("Foot", &TKelPage::Foot, &TKelPage::SetFoot)
        .Component("PageHead", &TKelPage::PageHead, &TKelPage::SetPageHead)
        .Component("PageFoot", &TKelPage::PageFoot, &TKelPage::SetPageFoot)
        .String("RtfFile", &TKelPage::RtfFile, &TKelPage::SetRtfFile).Default(QString())
        .Boolean("CloseDataSources", &TKelPage::CloseDataSources, &TKelPage::SetCloseDataSources).Default(true)
        .Boolean("NoDataQuit", &TKelPage::NoDataQuit, &TKelPage::SetNoDataQuit).Default(false)
        .Event("OnNoData", &TKelPage::OnNoData)
        .Boolean("NoRecordCount", &TKelPage::NoRecordCount, &TKelPage::SetNoRecordCount).Default(false)
        .Event("OnNewPage", &TKelPage::OnNewPage)
        .Event("OnBeforeNewPage", &TKelPage::OnBeforeNewPage)
        .Event("OnAfterDataSkip", &TKelPage::OnAfterDataSkip)
        .Component("DataSource", &TKelPage::DataSource, &TKelPage::SetDataSource)
        .Boolean("GroupPageBreaks", &TKelPage::GroupPageBreaks, &TKelPage::SetGroupPageBreaks).Default(false);
    // TKelGrouppage adds no published properties of its own here; registering it lets forms that
    // name the class be loaded.
    RegisterClass<TKelGrouppage>();

    // The Width and Height setters pass through SetBandSize, so a negative size read from a form
    // raises EFormPropertyError instead of being applied.
    RegisterClass<TKelBand>()
        .Integer("Width", &TControl::Width, [](TKelBand& b, int v) { SetBandSize(b, "Width", v); })
        .Integer("Height", &TControl::Height, [](TKelBand& b, int v) { SetBandSize(b, "Height", v); })
        .Color("Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace)
        .Stored([](TControl& c) { return !c.ParentColor(); })
        .Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false)
        .Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true)
        .String("BandName", &TKelBand::BandName, &TKelBand::SetBandName).Default(QString())
        .Event("OnPrintWhen", &TKelBand::OnPrintWhen)
        .String("PrintWhen", &TKelBand::PrintWhen, &TKelBand::SetPrintWhen).Default(QString())
        .Component("Updatelevel", &TKelBand::UpdateLevel, &TKelBand::SetUpdateLevel)
        .Boolean("Visible", &TControl::Visible, &TKelBand::SetVisible).Default(true)
        .Boolean("Stretch", &TKelBand::Stretch, &TKelBand::SetStretch).Default(false)
        .Boolean("NewPage", &TKelBand::NewPage, &TKelBand::SetNewPage).Default(false)
        .Boolean("NewPageRepeat", &TKelBand::NewPageRepeat, &TKelBand::SetNewPageRepeat).Default(false)
        .Enumeration("BorderType", BorderTypeNames, &TKelBand::BorderType, &TKelBand::SetBorderType).Default(btNone)
        .Object("ReserveSpace", &TKelBand::ReserveSpace)
        .Boolean("KeepTogether", &TKelBand::KeepTogether, &TKelBand::SetKeepTogether).Default(false)
        .Event("OnBeforePrint", &TKelBand::OnBeforePrint)
        .Event("OnAfterPrint", &TKelBand::OnAfterPrint)
        .Enumeration("Shade", ShadeNames, &TKelBand::Shade, &TKelBand::SetShade).Default(spNone);

    // Above has no default, so it is written for every sub band.
    RegisterClass<TKelSubBand>()
        .Component("Band", &TKelBand::Band, &TKelBand::SetBand)
        .Integer("Order", &TKelBand::Order, &TKelBand::SetOrder).Default(0)
        .Boolean("Above", &TKelSubBand::Above, &TKelSubBand::SetAbove);
    // Overlay bands default First and UseMargins to true; the offsets are written only when they
    // are non-zero.
    RegisterClass<TKelOverlayBand>()
        .Boolean("First", &TKelOverlayBand::First, &TKelOverlayBand::SetFirst).Default(true)
        .Integer("Order", &TKelBand::Order, &TKelBand::SetOrder).Default(0)
        .Integer("TopOffset", &TKelOverlayBand::TopOffset, &TKelOverlayBand::SetTopOffset).Default(0)
        .Integer("LeftOffset", &TKelOverlayBand::LeftOffset, &TKelOverlayBand::SetLeftOffset).Default(0)
        .Boolean("UseMargins", &TKelOverlayBand::UseMargins, &TKelOverlayBand::SetUseMargins).Default(true);
    // CloseDataSet and DataRange have no defaults here, so both are always written for sub data
    // bands.
    RegisterClass<TKelSubDataBand>()
        .Component("Band", &TKelBand::Band, &TKelBand::SetBand)
        .Integer("Order", &TKelBand::Order, &TKelBand::SetOrder).Default(0)
        .Boolean("CloseDataSet", &TKelSubDataBand::CloseDataSet, &TKelSubDataBand::SetCloseDataSet)
        .Enumeration("DataRange", DataRangeNames, &TKelSubDataBand::DataRange, &TKelSubDataBand::SetDataRange)
        .Component("DataSource", &TKelSubDataBand::DataSource, &TKelSubDataBand::SetDataSource)
        .Event("OnDataStart", &TKelSubDataBand::OnDataStart)
        .Event("OnDataSkip", &TKelSubDataBand::OnDataSkip)
        .Event("OnDataFinish", &TKelSubDataBand::OnDataFinish)
        .Event("OnAfterDataSkip", &TKelSubDataBand::OnAfterDataSkip)
        .Event("OnDataFilter", &TKelSubDataBand::OnDataFilter);
    // Data head bands publish only their Band link, while data foot bands below publish nothing of
    // their own.
    RegisterClass<TKelDataHeadBand>().Component("Band", &TKelBand::Band, &TKelBand::SetBand);
    RegisterClass<TKelDataFootBand>();

    // Every guide property is written.
    RegisterClass<TKelDSGuide>()
        .Boolean("CreateVariables", &TKelDSGuide::CreateVariables, &TKelDSGuide::SetCreateVariables)
        .Component("UpdateLevel", &TKelDSGuide::UpdateLevel, &TKelDSGuide::SetUpdateLevel)
        .Component("DataSource", &TKelDSGuide::DataSource, &TKelDSGuide::SetDataSource);
    RegisterClass<TKelDataSourceGuide>();

    // Each button enumeration has a third "Default" name after the two concrete choices. None of
    // these properties declares a default, so all of them are written.
    RegisterClass<TKelReportButton>()
        .Component("Report", &TKelReportButton::Report, &TKelReportButton::SetReport)
        .Enumeration("Destination", BtnDestNames, &TKelReportButton::Destination, &TKelReportButton::SetDestination)
        .Enumeration("Prompt", BtnPromptNames, &TKelReportButton::Prompt, &TKelReportButton::SetPrompt)
        .Event("OnBeforeRun", &TKelReportButton::OnBeforeRun)
        .Enumeration("DataRange", BtnDataRangeNames, &TKelReportButton::DataRange, &TKelReportButton::SetDataRange);

    // A group stores its header, footer and variable as component references by name, while Level
    // is written through the extra stream property defined in TKelGroup::DefineProperties.
    RegisterClass<TKelGroup>()
        .Event("OnCheckBroken", &TKelGroup::OnCheckBroken)
        .Component("Header", &TKelGroup::Header, &TKelGroup::SetHeader)
        .Component("Footer", &TKelGroup::Footer, &TKelGroup::SetFooter)
        .Component("Variable", &TKelGroup::Variable, &TKelGroup::SetVariable);
}

}  // namespace ivo
