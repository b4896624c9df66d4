// Builds the orders workload's report in code and writes it as a form file
// (bench/orders.kfm is its output, kept in the repository).
//
//   ivo_bench_make_orders_form OUT.kfm
//
// The report: A4 portrait with 10 mm margins; a page header with the title
// and six column captions; a group on the customer whose header shows the
// customer and whose footer the sum of the prices; a 5 mm detail band with
// Id, Date, City, Product, Qty and Price; a page footer "Page N". The query
// reads "orders.sqlite"; runs point it at the database of their size.
//
// The report works at 254 pixels per inch, so that one pixel is a tenth of
// a millimetre and every size below is exact.

#include "engine/kelmethods.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "host/dbtables.h"
#include "host/formfile.h"
#include "labels/kelctrl.h"
#include "printing/kelutil.h"
#include "values/kelvar.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

using namespace ivo;

namespace {

constexpr int Resolution = 254;  // pixels per inch: 1 pixel = 0.1 mm

// Millimetres in report pixels.
constexpr int Mm(double Millimetres)
{
    // Rounds to the nearest pixel at 10 pixels per millimetre, so Mm(15) is int(150.5) = 150.
    // Every caller passes whole millimetres, so each result is exact.
    return int(Millimetres * 10 + 0.5);
}

// One report column, used both for its caption in the page header and for its value in the detail
// band. Left and Width are whole millimetres that AddLabel turns into pixels, and Right selects
// right alignment.
struct TColumn {
    const char* Caption;
    const char* Field;
    int Left;   // mm from the left margin
    int Width;  // mm
    bool Right;
};

// The printable width is 190 mm.
const TColumn Columns[] = {
    {"Id", "id", 0, 15, true},
    {"Date", "order_date", 20, 25, false},
    {"City", "city", 50, 35, false},
    {"Product", "product", 90, 40, false},
    {"Qty", "qty", 135, 15, true},
    {"Price", "price", 160, 30, true},
};

// Builds the whole form around FRoot. The constructor creates the query, data source, report and
// page, and Build fills the bands and serializes the result. Each Build call adds another full set
// of components, so one builder yields one form.
class TOrdersFormBuilder {
public:
    TOrdersFormBuilder()
    {
        FRoot.SetName(QStringLiteral("OrdersByCustomer"));
        auto* query = new TQuery(&FRoot);
        query->SetName(QStringLiteral("qryOrders"));
        query->SetDatabaseName(QStringLiteral("orders.sqlite"));
        // Ordering by customer keeps each customer's rows together, so the customer group breaks
        // once per customer rather than at every change back and forth.
        query->SetSQLText(QStringLiteral("SELECT * FROM orders ORDER BY customer, id"));
        FSource = new TDataSource(&FRoot);
        FSource->SetName(QStringLiteral("dsOrders"));
        FSource->SetDataSet(query);

        FReport = new TKelReport(&FRoot);
        FReport->SetName(QStringLiteral("Report"));
        // At 254 pixels per inch the pixel values from Mm are tenths of a millimetre. SetFont
        // gives each label's font the same resolution so point sizes match.
        FReport->SetPixelsPerInch(Resolution);
        FReport->SetPrompt(false);
        FReport->SetSuppressStatus(true);
        FPage = FReport->ToolAddPage();
        // The Build steps reach the page header, detail and page footer through PageHead(),
        // Detail() and PageFoot(), so these bands must exist before Build runs.
        FPage->AddMainBands();
        FPage->SetDataSource(FSource);
        SetUpPaper(*FPage->PageSetup());
    }

    QByteArray Build()
    {
        BuildPageHeader();
        BuildDetailAndGroup();
        BuildPageFooter();
        return WriteForm(FRoot);
    }

private:
    static void SetUpPaper(TKelPageSetup& Setup)
    {
        // The margins below are read in millimetres because of this unit. The 210 mm A4 width less
        // two 10 mm margins leaves the 190 mm that the columns and the full-width labels fill.
        Setup.SetUnits(unitMiliMeters);
        Setup.SetOrientation(poPortrait);
        Setup.SetSize(psA4);
        Setup.SetLeftMargin(10);
        Setup.SetRightMargin(10);
        Setup.SetTopMargin(10);
        Setup.SetBottomMargin(10);
    }

    static void SetFont(TKelLabel* Label, int Points, bool Bold)
    {
        TFont* font = Label->Font();
        font->SetPixelsPerInch(Resolution);
        font->SetName(QStringLiteral("Arial"));
        font->SetSize(Points);
        font->SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
    }

    // Places a label of type L on Band, with its position and size given in whole millimetres. The
    // label is created with FRoot as owner and parented to the band. Horizontal alignment, font
    // and a name built from NameStem are set here, so callers set only the caption or variable.
    template <class L>
    L* AddLabel(TKelBand* Band, const QString& NameStem, int LeftMm, int TopMm, int WidthMm, int HeightMm,
                int Points, bool Bold, bool Right)
    {
        auto* label = new L(&FRoot);
        label->SetParent(Band);
        label->SetBounds(Mm(LeftMm), Mm(TopMm), Mm(WidthMm), Mm(HeightMm));
        label->SetAlignHorizontal(Right ? laRight : laLeft);
        SetFont(label, Points, Bold);
        KelAutoSetComponentName(label, NameStem, false);
        return label;
    }

    // A database variable bound to one field of dsOrders. It updates at the detail band's level,
    // so its value follows each record the detail prints.
    TKelDBVar* AddField(const QString& FieldName)
    {
        auto* var = new TKelDBVar(&FRoot);
        var->SetParent(FPage);
        var->SetDataSource(FSource);
        var->SetDataField(FieldName);
        var->SetUpdateLevel(FPage->Detail()->UpdateLevel());
        KelAutoSetComponentName(var, QStringLiteral("var_") + FieldName, false);
        return var;
    }

    void BuildPageHeader()
    {
        TKelBand* band = FPage->PageHead();
        band->SetHeight(Mm(15));
        // The title takes the first 8 mm and the captions start at 9 mm with a height of 5 mm.
        // That ends at 14 mm, inside the 15 mm band.
        auto* title = AddLabel<TKelTextLabel>(band, QStringLiteral("lblTitle"), 0, 0, 190, 8, 14, true, false);
        title->SetCaption(QStringLiteral("Orders by customer"));
        for (const TColumn& column : Columns) {
            auto* caption = AddLabel<TKelTextLabel>(band, QStringLiteral("lblCaption"), column.Left, 9,
                                                    column.Width, 5, 9, true, column.Right);
            caption->SetCaption(QLatin1String(column.Caption));
        }
    }

    void BuildDetailAndGroup()
    {
        TKelBand* detail = FPage->Detail();
        detail->SetHeight(Mm(5));
        TKelDBVar* price = nullptr;
        // Each column gets its own field variable and a value label at the same left and width as
        // its caption, so values line up under the captions.
        for (const TColumn& column : Columns) {
            TKelDBVar* var = AddField(QLatin1String(column.Field));
            auto* value = AddLabel<TKelvarlabel>(detail, QStringLiteral("lbl_") + QLatin1String(column.Field),
                                                 column.Left, 0, column.Width, 5, 9, false, column.Right);
            value->SetVariable(var);
            // The price value shows fixed with two digits, for example 12.5 as 12.50. Its variable
            // is kept because the group footer's sum reads it.
            if (QLatin1String(column.Field) == QLatin1String("price")) {
                value->DataFormat()->SetFloatFormat(ffFixed);
                value->DataFormat()->SetDigits(2);
                price = var;
            }
        }

        // The customer field is not a detail column. It serves as the group's break variable and
        // feeds the group header's label.
        TKelDBVar* customer = AddField(QStringLiteral("customer"));
        auto* group = new TKelGroup(&FRoot);
        group->SetParent(FPage);
        group->SetName(QStringLiteral("grpCustomer"));
        // Adds the group's header and footer bands to the page; the Header() and Footer() calls
        // below rely on them.
        group->AddBands(FPage);
        group->SetVariable(customer);
        group->Header()->SetHeight(Mm(6));
        group->Footer()->SetHeight(Mm(6));
        auto* name = AddLabel<TKelvarlabel>(group->Header(), QStringLiteral("lblCustomer"), 0, 0, 90, 6, 10, true,
                                            false);
        name->SetVariable(customer);

        auto* sum = new TKelTotalvar(&FRoot);
        sum->SetParent(FPage);
        sum->SetName(QStringLiteral("totPrice"));
        // price was set by the loop because Columns holds a "price" field. Without it, the sum
        // would be given a null variable.
        sum->SetVariable(price);
        // The sum updates at the detail level, so each printed record contributes its price once.
        sum->SetUpdateLevel(detail->UpdateLevel());
        // Index 5 is the Price entry of Columns. If Columns is reordered, this index must follow,
        // or the total will sit under another column.
        const TColumn& priceColumn = Columns[5];
        auto* total = AddLabel<TKelTotalvarLabel>(group->Footer(), QStringLiteral("lblPriceSum"), priceColumn.Left,
                                                  0, priceColumn.Width, 6, 9, true, true);
        total->SetTotalVariable(sum);
    }

    void BuildPageFooter()
    {
        TKelBand* band = FPage->PageFoot();
        band->SetHeight(Mm(6));
        auto* pageNumber = new TKelExprVar(&FRoot);
        pageNumber->SetParent(FPage);
        pageNumber->SetName(QStringLiteral("varPageNumber"));
        pageNumber->SetDataType(dtypeString);
        pageNumber->SetUpdateLevel(band->UpdateLevel());
        // Stores the handler name "PageNumber" for the variable's OnGetData event. The name is
        // kept in the form and resolved through a method table when the form is read, as main does
        // with the standard methods.
        FRoot.SetMethodName(pageNumber, QStringLiteral("OnGetData"), QStringLiteral("PageNumber"));
        auto* label = AddLabel<TKelvarlabel>(band, QStringLiteral("lblPage"), 0, 1, 190, 5, 8, false, false);
        // AddLabel only chooses between left and right alignment, so centring is set afterwards.
        label->SetAlignHorizontal(laCenter);
        label->SetVariable(pageNumber);
    }

    TFormRoot FRoot;
    TDataSource* FSource = nullptr;
    TKelReport* FReport = nullptr;
    TKelGrouppage* FPage = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    // Initializes the application before the builder creates any components.
    TApplication::Initialize(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: ivo_bench_make_orders_form OUT.kfm\n");
        return 2;
    }
    try {
        // The builder is a temporary; only the serialized text outlives it.
        const QByteArray text = TOrdersFormBuilder().Build();
        // Reading it back with the standard methods proves the file loads.
        TMethodTable methods;
        KelAddStandardMethods(methods);
        TFormRoot check;
        // Reads the text back into a throwaway root. Any exception from reading lands in the catch
        // below before the output file is opened, so a form that fails to load is never written.
        ReadForm(text, args[1], check, methods.Resolver());
        QFile out(args[1]);
        // A short write counts as a failure, as does a failed open.
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
            return 1;
        }
        std::printf("%s: %lld bytes\n", qPrintable(args[1]), static_cast<long long>(text.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
