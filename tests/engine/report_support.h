#pragma once

// A report built in code for the engine tests: a letter-sized page at 96
// pixels per inch (printable 720 x 960 pixels, margins 48), a memory table of
// orders, and helpers that run the report into a page file in memory and
// read back the texts of every page.

#include "engine/kelrep.h"
#include "host/dbtables.h"
#include "labels/kelctrl.h"
#include "output/ivofile.h"
#include "output/ivotypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

// Readable strings in test failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace ivo::test {

// The texts of one page, in drawing order.
struct TextDump {
    QStringList Texts;

    template <class R>
    void operator()(const R& r)
    {
        if constexpr (requires { r.Text.Text; })
            Texts << r.Text.Text;
        else if constexpr (requires { Texts << r.Text; })
            Texts << r.Text;
    }
    void Unknown(int) {}
};

// Where a text was drawn: its y on the page.
struct TextPositions {
    std::vector<std::pair<QString, int>> Items;

    template <class R>
    void operator()(const R& r)
    {
        if constexpr (requires { r.Text.Text; r.Y; })
            Items.emplace_back(r.Text.Text, r.Y);
        else if constexpr (requires { QString(r.Text); r.Y; })
            Items.emplace_back(r.Text, r.Y);
    }
    void Unknown(int) {}
};

inline std::vector<QStringList> PageTexts(TIvoIvoFile& File)
{
    std::vector<QStringList> pages;
    for (int page = 1; page <= File.PageCount(); ++page) {
        TextDump dump;
        File.VisitPage(page, dump);
        pages.push_back(dump.Texts);
    }
    return pages;
}

// Every page's texts in one list, pages separated by "|".
inline QStringList Flatten(const std::vector<QStringList>& Pages)
{
    QStringList all;
    for (size_t i = 0; i < Pages.size(); ++i) {
        if (i > 0)
            all << "|";
        all << Pages[i];
    }
    return all;
}

struct ReportForm {
    TComponent Form{nullptr};
    TKelReport* Report = new TKelReport(&Form);
    TKelGrouppage* Page = Report->ToolAddPage();
    TMemoryTable* Orders = new TMemoryTable(&Form);
    TDataSource* Source = new TDataSource(&Form);
    std::unique_ptr<TIvoIvoFile> File;

    ReportForm()
    {
        Report->SetPixelsPerInch(96);
        Report->SetPrompt(false);
        Report->SetSuppressStatus(true);
        Page->AddMainBands();
        TKelPageSetup* setup = Page->PageSetup();
        setup->SetUnits(unitInches);
        setup->SetSize(psCustom);
        setup->SetHeight(11);
        setup->SetWidth(8.5);
        setup->SetLeftMargin(0.5);
        setup->SetRightMargin(0.5);
        setup->SetTopMargin(0.5);
        setup->SetBottomMargin(0.5);
        setup->SetDestination(destScreen);
        Page->OnPreview = [](TPersistent*) {};
        Orders->FieldDefs().Add("Id", ftInteger);
        Orders->FieldDefs().Add("Customer", ftString, 20);
        Orders->FieldDefs().Add("Amount", ftFloat);
        Orders->FieldDefs().Add("Notes", ftMemo);
        Source->SetDataSet(Orders);
        Page->SetDataSource(Source);
    }

    void AddOrder(int Id, const QString& Customer, double Amount, const QString& Notes = QString())
    {
        Orders->AppendRecord({Id, Customer, Amount, Notes});
    }

    TKelTextLabel* Text(TKelBand* Band, const QString& Caption, int Left = 0, int Top = 0, int Width = 200,
                        int Height = 16)
    {
        auto* label = new TKelTextLabel(&Form);
        label->SetParent(Band);
        label->SetBounds(Left, Top, Width, Height);
        label->SetCaption(Caption);
        return label;
    }

    TKelDBVar* Field(const QString& Name, TKelBand* Band = nullptr)
    {
        auto* var = new TKelDBVar(&Form);
        var->SetParent(Page);
        var->SetDataSource(Source);
        var->SetDataField(Name);
        var->SetUpdateLevel((Band ? Band : Page->Detail())->UpdateLevel());
        return var;
    }

    TKelvarlabel* Value(TKelBand* Band, TKelVar* Var, int Left = 0, int Top = 0, int Width = 200, int Height = 16)
    {
        auto* label = new TKelvarlabel(&Form);
        label->SetParent(Band);
        label->SetBounds(Left, Top, Width, Height);
        label->SetVariable(Var);
        return label;
    }

    TKelGroup* Group(TKelVar* BreakVar)
    {
        auto* group = new TKelGroup(&Form);
        group->SetParent(Page);
        group->AddBands(Page);
        group->SetVariable(BreakVar);
        return group;
    }

    void SetBandHeight(TKelBand* Band, int Height) { Band->SetHeight(Height); }

    // Runs the report into a page file in memory and returns the texts of
    // each page.
    std::vector<QStringList> Run()
    {
        Report->Run();
        File = Page->TakeIvoFile();
        return File ? PageTexts(*File) : std::vector<QStringList>{};
    }
};

}  // namespace ivo::test
