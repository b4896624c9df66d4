// Expressions: the cost of one evaluation of `qty * price`, the allocations
// it makes, and the orders workload with one added expression column
// against the workload as it is.
//
//   ivo_bench_expressions [--evaluations N]
//   ivo_bench_expressions FORM.kfm DB [--runs N]
//
// The first form times evaluations over a record of a memory table (fields)
// and over two variables; every allocation in the process is counted, so the
// allocations of the evaluation loop are known exactly. The second runs the
// orders report (bench/orders.kfm over a database of
// ivo_bench_make_orders_db) into a page file in memory, in turn as it is,
// with a column `Amount` = qty * price computed by a C++ handler, and with
// the same column computed by an expression, and prints the medians.
//
// Targets: under 0.2 µs per evaluation; the expression column within 5 % of
// the same column computed by code (an added column costs its drawing
// whatever computes it).

#include "engine/kelmethods.h"
#include "engine/kelrep.h"
#include "host/application.h"
#include "host/dbtables.h"
#include "host/formfile.h"
#include "labels/kelctrl.h"
#include "output/ivofile.h"
#include "values/kelexpr.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <vector>

// Every allocation of the process, counted: C++ new and, since Qt's
// containers and strings allocate with malloc, the C allocator too (glibc
// lets a program interpose malloc and reach its own through __libc_*).
namespace {
std::atomic<long> Allocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t Size);
void* __libc_calloc(size_t Count, size_t Size);
void* __libc_realloc(void* P, size_t Size);

void* malloc(size_t Size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(Size);
}

void* calloc(size_t Count, size_t Size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(Count, Size);
}

void* realloc(void* P, size_t Size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(P, Size);
}
}

using namespace ivo;

namespace {

// The processor time of this thread: on a machine that other work keeps
// busy, the wall clock would charge the evaluations with that work's turns.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class TBenchHolder : public TKelExprHolder {
public:
    TKelLevel* ExprLevel() override { return nullptr; }
    TKelVarPage* ExprPage() override { return nullptr; }
    std::vector<TKelExpressionProperty*> ExprProperties() override { return {}; }
};

struct TEvaluationFigures {
    double Nanoseconds = 0;
    long Allocations = 0;
};

// Nanoseconds per evaluation and the allocations of Evaluations evaluations
// of Text over Form.
TEvaluationFigures TimeEvaluation(const char* What, TComponent& Form, const QString& Text, long Evaluations)
{
    TBenchHolder holder;
    TKelExpression expression(Text, QStringLiteral("Bench.Expression"));
    expression.Bind(&Form, true);
    double checksum = 0;
    for (int i = 0; i < 1000; ++i)
        checksum += expression.Evaluate(&holder).AsDouble();
    const long allocationsBefore = Allocations.load();
    const double start = ThreadSeconds();
    for (long i = 0; i < Evaluations; ++i)
        checksum += expression.Evaluate(&holder).AsDouble();
    const double seconds = ThreadSeconds() - start;
    const long allocations = Allocations.load() - allocationsBefore;
    const double nanoseconds = seconds * 1e9 / double(Evaluations);
    std::printf("%-34s %8.1f ns (thread time) per evaluation  %ld allocations in %ld evaluations  (checksum %.0f)\n", What,
                nanoseconds, allocations, Evaluations, checksum);
    return {nanoseconds, allocations};
}

// True when qty * price stays under 0.2 µs and no evaluation allocates.
bool EvaluationFigures(long Evaluations)
{
    TComponent form(nullptr);
    auto* items = new TMemoryTable(&form);
    items->SetName("qryOrders");
    items->FieldDefs().Add("qty", ftInteger);
    items->FieldDefs().Add("price", ftFloat);
    items->FieldDefs().Add("amount", ftCurrency);
    items->AppendRecord({7, 12.5, 12.5});
    items->Open();
    auto* qty = new TKelExprVar(&form);
    qty->SetName("Qty");
    qty->SetDataType(dtypeInteger);
    qty->Initialize();
    qty->SetAsInteger(7);
    auto* price = new TKelExprVar(&form);
    price->SetName("Price");
    price->SetDataType(dtypeFloat);
    price->Initialize();
    price->SetAsFloat(12.5);
    const TEvaluationFigures figures[] = {
        TimeEvaluation("fields qty * price", form, "qryOrders.qty * qryOrders.price", Evaluations),
        TimeEvaluation("variables Qty * Price", form, "Qty * Price", Evaluations),
        TimeEvaluation("fields qty * amount (currency)", form, "qryOrders.qty * qryOrders.amount", Evaluations),
        TimeEvaluation("condition qty * price > 50", form, "qryOrders.qty * qryOrders.price > 50", Evaluations),
    };
    bool within = true;
    for (const TEvaluationFigures& f : figures)
        within = within && f.Nanoseconds < 200 && f.Allocations == 0;
    std::printf("target: under 200 ns and no allocation per evaluation: %s\n", within ? "met" : "NOT MET");
    return within;
}

TKelReport* FindReport(TComponent& Root)
{
    for (int i = 0; i < Root.ComponentCount(); ++i)
        if (auto* report = dynamic_cast<TKelReport*>(Root.Components(i)))
            return report;
    throw std::runtime_error("the form holds no report");
}

enum TColumn { colNone, colHandler, colExpression };

// The added column: a variable and its label at the right of the detail
// band, where the orders report leaves room; the variable computes
// qty * price by its expression or, for comparison, by a C++ handler.
void AddColumn(TComponent& Root, TKelPage& Page, TColumn Column)
{
    TKelBand* detail = dynamic_cast<TKelGrouppage&>(Page).Detail();
    auto* amount = new TKelExprVar(&Root);
    amount->SetName("Amount");
    amount->SetParent(&Page);
    amount->SetDataType(dtypeFloat);
    amount->SetUpdateLevel(detail->UpdateLevel());
    if (Column == colExpression) {
        amount->SetExpression("qryOrders.qty * qryOrders.price");
    } else {
        TDataSet* orders = dynamic_cast<TDataSet*>(Root.FindComponent("qryOrders"));
        amount->OnGetData = [orders](TKelExprVar* Var) {
            Var->SetAsFloat(orders->FieldByName("qty")->AsFloat() * orders->FieldByName("price")->AsFloat());
        };
    }
    auto* label = new TKelvarlabel(&Root);
    label->SetParent(detail);
    label->SetBounds(1700, 0, 150, 40);
    label->SetAlignHorizontal(laRight);
    label->DataFormat()->SetFloatFormat(ffFixed);
    label->DataFormat()->SetDigits(2);
    label->SetVariable(amount);
}

// Milliseconds of one run of the report into a page file in memory.
double RunOnce(const QString& Form, const QString& Database, TColumn Column, int& Pages)
{
    TMethodTable methods;
    KelAddStandardMethods(methods);
    TFormRootPtr root = LoadForm(Form, methods.Resolver());
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (auto* dataSet = dynamic_cast<TDBDataSet*>(root->Components(i)))
            dataSet->SetDatabaseName(Database);
    TKelReport* report = FindReport(*root);
    TKelPage* page = report->Page();
    page->PageSetup()->SetDestination(destScreen);
    page->OnPreview = [](TPersistent*) {};
    if (Column != colNone)
        AddColumn(*root, *page, Column);
    const double start = ThreadSeconds();
    report->Run();
    std::unique_ptr<TIvoIvoFile> file = page->TakeIvoFile();
    const double ms = (ThreadSeconds() - start) * 1000;
    if (!file)
        throw std::runtime_error("the run recorded no pages");
    Pages = file->PageCount();
    return ms;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// True when the expression column costs less than 5 % more than the same
// column computed by a handler.
bool WorkloadFigures(const QString& Form, const QString& Database, int Runs)
{
    std::vector<double> times[3];
    int pages = 0;
    for (int run = 0; run < Runs; ++run)
        for (TColumn column : {colNone, colHandler, colExpression})
            times[column].push_back(RunOnce(Form, Database, column, pages));
    const double plain = Median(times[colNone]), handler = Median(times[colHandler]),
                 expression = Median(times[colExpression]);
    std::printf("orders report, %d pages:                   %8.1f ms thread time (median of %d)\n", pages, plain, Runs);
    std::printf("with the column computed by a handler:     %8.1f ms  %+.1f %%\n", handler, (handler - plain) / plain * 100);
    std::printf("with the column computed by an expression: %8.1f ms  %+.1f %% (%+.1f %% against the handler)\n",
                expression, (expression - plain) / plain * 100, (expression - handler) / handler * 100);
    return expression < handler * 1.05;
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication::Initialize(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    try {
        long evaluations = 5'000'000;
        int runs = 5;
        QStringList positional;
        for (int i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--evaluations") && i + 1 < args.size())
                evaluations = args[++i].toLong();
            else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
                runs = std::max(1, args[++i].toInt());
            else
                positional << args[i];
        }
        if (positional.isEmpty())
            return EvaluationFigures(std::max(1L, evaluations)) ? 0 : 1;
        if (positional.size() != 2) {
            std::fprintf(stderr, "usage: ivo_bench_expressions [--evaluations N]\n"
                                 "       ivo_bench_expressions FORM.kfm DB [--runs N]\n");
            return 2;
        }
        return WorkloadFigures(positional[0], QFileInfo(positional[1]).absoluteFilePath(), runs) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ivo_bench_expressions: %s\n", e.what());
        return 1;
    }
    return 0;
}
