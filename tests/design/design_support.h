/*
 * Builds the design-time setting the tests share: a form in design mode, a designer that records
 * selections and Modified calls instead of driving a real surface, and one report dropped on that
 * form, whose page the tests reach through Page. SetUp works in a fixed order. It initialises the
 * application, names the form, puts it in design mode and attaches the designer as the form's root
 * designer, and only then creates the report, so the report has a designing parent. TearDown takes
 * the form out of design mode, detaches the designer and clears any message-box hook a test
 * installed.
 */
#pragma once

// A form on the design surface for the design-time tests: a designer of our
// own over the form, and a report dropped on it with its page and bands.

#include "engine/kelrep.h"
#include "host/application.h"
#include "host/designintf.h"
#include "host/formfile.h"
#include "host/windows.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ivo::test {

// Answers every query from the root component's own list. UniqueName returns the base name
// unchanged and CreateComponent makes nothing, so tests must name and create their components
// themselves.
class TTestDesigner : public TFormDesigner {
public:
    explicit TTestDesigner(TComponent* Root) : FRoot(Root) {}
    TComponent* Root() const override { return FRoot; }
    // Counted so a test can compare the count before and after an action.
    void Modified() override { ++ModifiedCount; }
    std::vector<TPersistent*> GetSelections() const override { return Selection; }
    void SetSelections(const std::vector<TPersistent*>& Value) override { Selection = Value; }
    void SelectComponent(TPersistent* Instance) override { Selection = {Instance}; }
    void GetComponentNames(const TClassInfo& Class, const std::function<void(const QString&)>& Proc) const override
    {
        // Passes the name of each owned component whose class inherits from Class, in ownership
        // order; when no class matches, Proc is never called.
        for (int i = 0; i < FRoot->ComponentCount(); ++i)
            if (FRoot->Components(i)->ClassInfo().InheritsFrom(Class.Name))
                Proc(FRoot->Components(i)->Name());
    }
    TComponent* GetComponent(const QString& Name) const override { return FRoot->FindComponent(Name); }
    QString GetComponentName(TComponent* Component) const override { return Component->Name(); }
    QString UniqueName(const QString& BaseName) const override { return BaseName; }
    TComponent* CreateComponent(const TClassInfo&, TComponent*, const TRect&) override { return nullptr; }

    int ModifiedCount = 0;
    std::vector<TPersistent*> Selection;

private:
    TComponent* FRoot;
};

inline void DeliverPostedMessages()
{
    // Handling one round of posted events may post more, so several rounds are sent to let chained
    // deliveries finish before a test reads the result.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

struct DesignedForm : ::testing::Test {
    // Declared before Designer because members are built in declaration order, so the designer's
    // root pointer refers to a form that already exists.
    std::unique_ptr<TForm, TFreeComponent> Form{new TForm(nullptr)};
    TTestDesigner Designer{Form.get()};
    TKelReport* Report = nullptr;
    TKelGrouppage* Page = nullptr;

    void SetUp() override
    {
        TApplication::EnsureInitialized();
        Form->SetName("Form1");
        Form->SetDesigning(true);
        SetRootDesigner(Form.get(), &Designer);
        Report = DropReport("KelReport1");
        // The cast is unchecked, so the tests rely on the report's page being a TKelGrouppage.
        Page = static_cast<TKelGrouppage*>(Report->Page());
    }
    void TearDown() override
    {
        // Cleared first so that a hook capturing test state is not called during the rest of the
        // teardown.
        TApplication::OnMessageBox = nullptr;
        Form->SetDesigning(false);
        SetRootDesigner(Form.get(), nullptr);
    }

    TKelReport* DropReport(const QString& Name)
    {
        auto* report = new TKelReport(Form.get());
        report->SetName(Name);
        report->SetParent(Form.get());
        // Whatever the report posted when it was parented is handled before the test uses it.
        DeliverPostedMessages();
        return report;
    }

    // The new component is owned by the form whatever its parent, so freeing the form frees it;
    // Parent only decides where it sits. Unlike DropReport, posted messages are not delivered
    // here.
    template <class T>
    T* Add(const QString& Name, TWinControl* Parent)
    {
        auto* c = new T(Form.get());
        c->SetName(Name);
        c->SetParent(Parent);
        return c;
    }
};

}  // namespace ivo::test
