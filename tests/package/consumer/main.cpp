// Builds a small report in code, runs it and writes it as a PDF:
//   consumer OUTPUT.pdf
#include <ivo/engine/kelrep.h>
#include <ivo/host/application.h>
#include <ivo/host/dbtables.h>
#include <ivo/labels/kelctrl.h>
#include <ivo/rtf/ivoxdev.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Anything but exactly one argument is a usage error with exit code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer OUTPUT.pdf\n");
        return 2;
    }
    // The application is set up before any component is created.
    ivo::TApplication::Initialize(argc, argv);
    try {
        // Every component below gets form as its owner; form is a local that ends with the try
        // block.
        ivo::TComponent form(nullptr);
        auto* fruit = new ivo::TMemoryTable(&form);
        fruit->FieldDefs().Add("Name", ivo::ftString, 20);
        fruit->AppendRecord({"Apple"});
        fruit->AppendRecord({"Pear"});
        auto* source = new ivo::TDataSource(&form);
        source->SetDataSet(fruit);

        auto* report = new ivo::TKelReport(&form);
        report->SetPrompt(false);
        report->SetSuppressStatus(true);
        ivo::TKelGrouppage* page = report->ToolAddPage();
        page->AddMainBands();
        page->SetDataSource(source);
        page->PageSetup()->SetDestination(ivo::destScreen);
        page->OnPreview = [](ivo::TPersistent*) {};
        // The variable reads the Name field of the current record through the page's data source,
        // and the label in the detail band shows it.
        auto* name = new ivo::TKelDBVar(&form);
        name->SetParent(page);
        name->SetDataSource(source);
        name->SetDataField("Name");
        name->SetUpdateLevel(page->Detail()->UpdateLevel());
        auto* label = new ivo::TKelvarlabel(&form);
        label->SetParent(page->Detail());
        label->SetBounds(0, 0, 200, 16);
        label->SetVariable(name);

        report->Run();
        // After Run the page file is taken from the page and owned here, then exported to the
        // given path and its page count printed.
        std::unique_ptr<ivo::TIvoIvoFile> pages = page->TakeIvoFile();
        ivo::TIvoPdfExportFilter pdf(nullptr);
        pdf.ExportToFile(*pages, QString::fromLocal8Bit(argv[1]));
        std::printf("%d page(s) written to %s\n", pages->PageCount(), argv[1]);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "consumer: %s\n", E.what());
        return 1;
    }
    return 0;
}
