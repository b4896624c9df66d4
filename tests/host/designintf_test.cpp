/*
 * Exercises design-time support. TTestDesigner plays the form designer for a single root
 * component. The fixture gives that root a sample widget and a sample source, then binds the
 * designer to it. The tests reach the designer from an owned component, edit the widget's
 * properties through the editors GetPropertyEditor picks, and check which registered editor wins
 * for a property. TearDown unbinds the designer and calls UnregisterDesignTime after every test.
 */
#include "host/designintf.h"
#include "host/form_test_classes.h"

#include <gtest/gtest.h>

namespace ivo::formtest {
namespace {

// A designer over one root component: names are the root's components.
class TTestDesigner : public TFormDesigner {
public:
    explicit TTestDesigner(TComponent* Root) : FRoot(Root) {}
    TComponent* Root() const override { return FRoot; }
    void Modified() override { ++ModifiedCount; }
    std::vector<TPersistent*> GetSelections() const override { return Selection; }
    void SetSelections(const std::vector<TPersistent*>& Value) override { Selection = Value; }
    void SelectComponent(TPersistent* Instance) override { Selection = {Instance}; }
    // Offers, in ownership order, the name of each component of the root whose class inherits from
    // the requested class. This is why the Source editor below offers Source1 and not Widget1.
    void GetComponentNames(const TClassInfo& Class, const std::function<void(const QString&)>& Proc) const override
    {
        for (int i = 0; i < FRoot->ComponentCount(); ++i)
            if (FRoot->Components(i)->ClassInfo().InheritsFrom(Class.Name))
                Proc(FRoot->Components(i)->Name());
    }
    TComponent* GetComponent(const QString& Name) const override { return FRoot->FindComponent(Name); }
    QString GetComponentName(TComponent* Component) const override { return Component->Name(); }
    // Appends a '1' without checking existing names, so "Button" gives "Button1".
    QString UniqueName(const QString& BaseName) const override { return BaseName + QLatin1Char('1'); }
    // No test here creates components, so this always returns nullptr.
    TComponent* CreateComponent(const TClassInfo&, TComponent*, const TRect&) override { return nullptr; }

    int ModifiedCount = 0;
    std::vector<TPersistent*> Selection;

private:
    TComponent* FRoot;
};

class TSourceNameEditor : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override { return QStringLiteral("special"); }
};

class TWidgetSourceEditor : public TComponentProperty {
public:
    using TComponentProperty::TComponentProperty;
    QString GetValue() override { return QStringLiteral("widget's own"); }
};

class DesignIntf : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = std::make_unique<TComponent>(nullptr);
        // The member was built with a null root before Root existed, so it is rebuilt here over
        // the new root.
        Designer = TTestDesigner(Root.get());
        Widget = new TSampleWidget(Root.get());
        Widget->SetName(QStringLiteral("Widget1"));
        Source = new TSampleSource(Root.get());
        Source->SetName(QStringLiteral("Source1"));
        // Binding the designer to Root lets FindRootDesigner and NotifyDesignerModified reach it
        // from any component Root owns.
        SetRootDesigner(Root.get(), &Designer);
    }
    void TearDown() override
    {
        // The designer is unbound before the fixture's members go away. UnregisterDesignTime drops
        // editors a test registered, so the next test starts from the base editors.
        SetRootDesigner(Root.get(), nullptr);
        UnregisterDesignTime();
    }
    // FindPropInfo's result is dereferenced unchecked, so Name must be a property of
    // TSampleWidget.
    const TPropInfo& Prop(const char* Name) { return *FindPropInfo(Widget->ClassInfo(), QString::fromLatin1(Name)); }
    // Builds the editor for the widget alone, under the test designer.
    std::unique_ptr<TPropertyEditor> Editor(const char* Name) { return GetPropertyEditor(&Designer, {Widget}, Prop(Name)); }

    std::unique_ptr<TComponent> Root;
    TTestDesigner Designer{nullptr};
    TSampleWidget* Widget = nullptr;
    TSampleSource* Source = nullptr;
};

TEST_F(DesignIntf, ComponentsFindTheirFormsDesigner)
{
    EXPECT_EQ(FindRootDesigner(Widget), &Designer);
    NotifyDesignerModified(Widget);
    EXPECT_EQ(Designer.ModifiedCount, 1);
    TComponent stray(nullptr);
    // A component with no owner reaches no root, so no designer is found.
    EXPECT_EQ(FindRootDesigner(&stray), nullptr);
}

TEST_F(DesignIntf, BaseEditorsEditByKindAndRefuseBadText)
{
    auto kind = Editor("Kind");
    EXPECT_TRUE(kind->GetAttributes().Contains(paValueList));
    // The lower-case "skfancy" still selects skFancy, so enumeration names match regardless of
    // case.
    kind->SetValue(QStringLiteral("skfancy"));
    EXPECT_EQ(Widget->FKind, skFancy);
    EXPECT_THROW(kind->SetValue(QStringLiteral("skNone")), EPropertyError);
    EXPECT_EQ(Editor("Options")->GetValue(), QStringLiteral("[soBold]"));

    auto source = Editor("Source");
    QStringList offered;
    source->GetValues([&](const QString& n) { offered << n; });
    EXPECT_EQ(offered, QStringList{QStringLiteral("Source1")});
    // "SOURCE1" finds Source1, so component names are looked up regardless of case.
    source->SetValue(QStringLiteral("SOURCE1"));
    EXPECT_EQ(Widget->FSource, Source);
    // The editor reports the component's own spelling, not the text it was given.
    EXPECT_EQ(source->GetValue(), QStringLiteral("Source1"));
    // A component of another class is no Source.
    EXPECT_THROW(source->SetValue(QStringLiteral("Widget1")), EPropertyError);
    // Empty text clears the reference.
    source->SetValue(QString());
    EXPECT_EQ(Widget->FSource, nullptr);
    // Three edits succeeded: Kind, setting Source and clearing it. The two refused texts and the
    // reads did not count as modifications.
    EXPECT_EQ(Designer.ModifiedCount, 3);
}

TEST_F(DesignIntf, TheMostSpecificRegistrationServesAProperty)
{
    // A null class and an empty name register the editor for every property of type TSampleSource.
    RegisterPropertyEditor(TSampleSource::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TSourceNameEditor>());
    EXPECT_EQ(Editor("Source")->GetValue(), QStringLiteral("special"));
    // A registration for the widget's own class beats one for any component.
    RegisterPropertyEditor(TSampleSource::StaticClassInfo(), &TSampleWidget::StaticClassInfo(), QStringLiteral("Source"),
                           PropertyEditorOf<TWidgetSourceEditor>());
    // Registering the general editor again after the specific one shows that registration order
    // does not decide; the match with the widget's class and property name still wins.
    RegisterPropertyEditor(TSampleSource::StaticClassInfo(), nullptr, QString(), PropertyEditorOf<TSourceNameEditor>());
    EXPECT_EQ(Editor("Source")->GetValue(), QStringLiteral("widget's own"));
    // Buddy holds another class, so none of these serve it.
    EXPECT_EQ(Editor("Buddy")->GetValue(), QString());
}

}  // namespace
}  // namespace ivo::formtest
