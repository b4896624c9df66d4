/*
 * Supplies the shared counters and the stream behaviour of the sample classes. The Loaded
 * overrides record call order and the state seen when loading ends; DefineProperties adds
 * properties that the class table does not hold; the registration block gives each published
 * property its kind, accessors and default. The default-omission test relies on these defaults
 * matching the field initialisers in the header.
 */
#include "form_test_classes.h"

namespace ivo::formtest {

int LiveSamples = 0;
QStringList LoadedLog;

void TSampleSource::Loaded()
{
    TComponent::Loaded();
    LoadedLog.append(Name());
}

void TSampleWidget::Loaded()
{
    // Both values are read before the base Loaded runs, so they show the state the reader left
    // when Loaded began.
    FLoadingDuringLoaded = ComponentState().Contains(csLoading);
    FSourceSeenInLoaded = FSource != nullptr;
    TPanel::Loaded();
    LoadedLog.append(Name());
}

void TSampleWidget::DefineProperties(TFiler& Filer)
{
    TPanel::DefineProperties(Filer);
    // The final true means the property is always written, even at its initial value.
    Filer.DefineProperty(
        QStringLiteral("Order"), [this](TReader& r) { FOrder = int(r.ReadInteger()); },
        [this](TWriter& w) { w.WriteInteger(FOrder); }, true);
    Filer.DefineProperty(
        QStringLiteral("Version"), [this](TReader& r) { FVersion = r.ReadIdent(); },
        [this](TWriter& w) { w.WriteIdent(FVersion); }, true);
    Filer.DefineProperty(
        QStringLiteral("Hidden"),
        [this](TReader& r) {
            // Clearing first makes a read replace the list instead of adding to it; a non-string
            // element makes ReadString fail.
            FHidden.clear();
            r.ReadListBegin();
            while (!r.EndOfList())
                FHidden.append(r.ReadString());
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (const QString& s : FHidden)
                w.WriteString(s);
            w.WriteListEnd();
        },
        !FHidden.isEmpty());
    // Read only: older files carry it, nothing writes it.
    Filer.DefineProperty(
        QStringLiteral("DataSet"), [this](TReader& r) { r.ReadIdent(); FLegacySeen = true; }, nullptr, false);
    // The binary property stores only when FPicture is non-empty; the reader's callback takes
    // every byte the stream holds.
    Filer.DefineBinaryProperty(
        QStringLiteral("Picture"), [this](TStream& s) { FPicture = s.ReadAll(); },
        [this](TStream& s) { s.WriteBuffer(FPicture.constData(), FPicture.size()); }, !FPicture.isEmpty());
}

IVO_REGISTER_CLASSES(FormTestClasses)
{
    // Caption's empty default and Width's 10 match the field initialisers, so a fresh item writes
    // no properties.
    RegisterClass<TSampleItem>()
        .String("Caption", &TSampleItem::FCaption, &TSampleItem::FCaption).Default(QString())
        .Integer("Width", &TSampleItem::FWidth, &TSampleItem::FWidth).Default(10);

    RegisterClass<TSampleSource>();

    // Count uses its getter and setter; the other properties bind fields directly. Title has no
    // default, so it is always written.
    RegisterClass<TSampleWidget>()
        .Integer("Count", &TSampleWidget::Count, &TSampleWidget::SetCount).Default(0)
        .Integer("Big", &TSampleWidget::FBig, &TSampleWidget::FBig).Default(0)
        .Float("Ratio", &TSampleWidget::FRatio, &TSampleWidget::FRatio).Default(1.5)
        .String("Title", &TSampleWidget::FTitle, &TSampleWidget::FTitle)
        .String("Note", &TSampleWidget::FNote, &TSampleWidget::FNote).Default(QString())
        .Enumeration("Kind", {"skPlain", "skFancy", "skOdd"}, &TSampleWidget::FKind, &TSampleWidget::FKind)
        .Default(skPlain)
        .Boolean("Active", &TSampleWidget::FActive, &TSampleWidget::FActive).Default(false)
        .Set("Options", {"soBold", "soWide", "soTall"}, &TSampleWidget::FOptions, &TSampleWidget::FOptions)
        .Default(TSampleOptions{soBold})
        .Color("Shade", &TSampleWidget::FShade, &TSampleWidget::FShade).Default(clBtnFace)
        .Strings("Lines", &TSampleWidget::FLines, &TSampleWidget::FLines)
        .Component("Source", &TSampleWidget::FSource, &TSampleWidget::FSource)
        .Component("Buddy", &TSampleWidget::FBuddy, &TSampleWidget::FBuddy)
        .Event("OnClick", &TSampleWidget::FOnClick)
        .Binary("Data", &TSampleWidget::FData, &TSampleWidget::FData)
        .Items(
            "Columns", [](TSampleWidget& w) { return w.FItems.size(); },
            [](TSampleWidget& w, int i) { return w.FItems[size_t(i)].get(); },
            [](TSampleWidget& w) { return w.FItems.emplace_back(std::make_unique<TSampleItem>()).get(); },
            [](TSampleWidget& w) { w.FItems.clear(); });
}

}  // namespace ivo::formtest
