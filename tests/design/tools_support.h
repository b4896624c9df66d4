#pragma once

// A designed report with the design-time library registered, its page
// manager made, and data sources over memory tables.

#include "design_support.h"

#include "design/dsvaropt.h"
#include "design/kelreg.h"
#include "design/kelrepds.h"
#include "design/pageman.h"
#include "host/dbtables.h"

namespace ivo::test {

struct DesignTools : DesignedForm {
    TKelReportDesign* Design = nullptr;
    TKelPageManager* Manager = nullptr;
    QStringList Messages;  // every message box shown

    void SetUp() override
    {
        DesignedForm::SetUp();
        Register();
        Design = dynamic_cast<TKelReportDesign*>(Report->RepDesign());
        ASSERT_NE(Design, nullptr);
        Design->CreatePageManager();
        Manager = dynamic_cast<TKelPageManager*>(Page->PageManager());
        ASSERT_NE(Manager, nullptr);
        AnswerMessages(TApplication::IDYES);
    }
    void TearDown() override
    {
        UnregisterDesignTime();
        DesignedForm::TearDown();
    }

    // Message boxes are answered with Answer and remembered.
    void AnswerMessages(int Answer)
    {
        TApplication::OnMessageBox = [this, Answer](const QString& Text, const QString&, int) {
            Messages << Text;
            return Answer;
        };
    }

    // A data source over a closed memory table with the fields given.
    TDataSource* Source(const QString& Name, const QStringList& Fields)
    {
        auto* table = new TMemoryTable(Form.get());
        table->SetName(Name + "Table");
        for (const QString& field : Fields)
            table->FieldDefs().Add(field, ftString, 10);
        auto* source = new TDataSource(Form.get());
        source->SetName(Name);
        source->SetDataSet(table);
        return source;
    }
    static QStringList FieldNames(int Count, const QString& Stem = "F")
    {
        QStringList names;
        for (int i = 1; i <= Count; ++i)
            names << Stem + QString::number(i);
        return names;
    }

    TKelBand* Select(TKelBand* Band)
    {
        Manager->SelectBand(Band);
        return Band;
    }
    bool Exists(const QString& Name) const { return Form->FindComponent(Name) != nullptr; }
};

}  // namespace ivo::test
