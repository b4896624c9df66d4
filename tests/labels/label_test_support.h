/*
 * Collects drawing into an in-memory page file and turns its records back into text lines that
 * tests can compare. Recording owns a TIvoOutput aimed at the page file and begins the document
 * when it is built. Records ends that document once and walks one page through RecordDump, which
 * writes one line for each record it keeps. LabelReport prints a report page into its own
 * Recording, and Drawn filters those lines through Only. Feed and Advance step expression
 * variables through given values, and RtfLog captures the rich-text calls a label makes.
 */
#pragma once

// Recording helpers of the label tests: an output recording into a page
// file in memory, and the recorded drawing records as text.

#include "engine/kelrep.h"
#include "labels/kelctrl.h"
#include "output/ivofile.h"
#include "output/ivoout.h"
#include "output/ivotypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace ivo::test {

// Writes Left,Top,Right,Bottom with bare commas, so a rectangle from 1,2 to 3,4 reads "1,2,3,4"
// inside the dump lines.
inline QString RectText(const TRect& R)
{
    return QStringLiteral("%1,%2,%3,%4").arg(R.Left).arg(R.Top).arg(R.Right).arg(R.Bottom);
}

// One line per record; object selections and printer records are left out
// (they change with every font and brush and say nothing about layout).
struct RecordDump {
    // One entry for each record that is not skipped, in the order the page walk hands records to
    // the overloads.
    QStringList Lines;

    void operator()(const TIvoRecTextout& r) { Lines << QStringLiteral("Textout %1,%2 %3").arg(r.X).arg(r.Y).arg(r.Text); }
    void operator()(const TIvoRecTextRect& r)
    {
        Lines << QStringLiteral("TextRect %1 %2,%3 %4").arg(RectText(r.Rect)).arg(r.X).arg(r.Y).arg(r.Text);
    }
    void operator()(const TIvoRecTextJustify& r)
    {
        // The two-argument arg fills %4 with the text and %5 with "natural" when EndParagraph is
        // set, or with "spread" when it is not.
        Lines << QStringLiteral("TextJustify %1 %2,%3 %4 %5")
                     .arg(RectText(r.Rect))
                     .arg(r.X)
                     .arg(r.Y)
                     .arg(r.Text, r.EndParagraph ? QStringLiteral("natural") : QStringLiteral("spread"));
    }
    void operator()(const TIvoRecFillRect& r) { Lines << QStringLiteral("FillRect %1").arg(RectText(r.Rect)); }
    void operator()(const TIvoRecShadeRect& r)
    {
        // The shade is cast to int so the enumerator prints as its number.
        Lines << QStringLiteral("ShadeRect %1 %2").arg(RectText(r.Rect)).arg(int(r.Shade));
    }
    void operator()(const TIvoRecSetTextAlign& r) { Lines << QStringLiteral("SetTextAlign %1").arg(r.Flags); }
    void operator()(const TIvoRecMoveTo& r) { Lines << QStringLiteral("MoveTo %1,%2").arg(r.X).arg(r.Y); }
    void operator()(const TIvoRecLineTo& r) { Lines << QStringLiteral("LineTo %1,%2").arg(r.X).arg(r.Y); }
    void operator()(const TIvoRecRectangle& r)
    {
        Lines << QStringLiteral("Rectangle %1,%2,%3,%4").arg(r.X1).arg(r.Y1).arg(r.X2).arg(r.Y2);
    }
    void operator()(const TIvoRecRoundRect& r)
    {
        Lines << QStringLiteral("RoundRect %1,%2,%3,%4 %5,%6").arg(r.X1).arg(r.Y1).arg(r.X2).arg(r.Y2).arg(r.X3).arg(r.Y3);
    }
    void operator()(const TIvoRecEllipse& r)
    {
        Lines << QStringLiteral("Ellipse %1,%2,%3,%4").arg(r.X1).arg(r.Y1).arg(r.X2).arg(r.Y2);
    }
    void operator()(const TIvoRecDrawCheckBox& r)
    {
        Lines << QStringLiteral("DrawCheckBox %1 style %2 colour %3 thickness %4")
                     .arg(RectText(r.Rect))
                     .arg(r.Style)
                     .arg(r.Color)
                     .arg(r.Thickness);
    }
    void operator()(const TIvoRecDraw& r)
    {
        // Only the byte count of the embedded picture is written, so the line stays short whatever
        // the picture holds.
        Lines << QStringLiteral("Draw %1,%2 %3 bytes").arg(r.X).arg(r.Y).arg(r.Graphic.Data.size());
    }
    void operator()(const TIvoRecStretchDraw& r)
    {
        Lines << QStringLiteral("StretchDraw %1 %2 bytes").arg(RectText(r.Rect)).arg(r.Graphic.Data.size());
    }
    void operator()(const TIvoRecDrawBitmap& r)
    {
        Lines << QStringLiteral("DrawBitmap %1,%2 %3 bytes").arg(r.X).arg(r.Y).arg(r.Bitmap.Data.size());
    }
    void operator()(const TIvoRecStretchDrawBitmap& r)
    {
        Lines << QStringLiteral("StretchDrawBitmap %1 %2 bytes").arg(RectText(r.Rect)).arg(r.Bitmap.Data.size());
    }
    // Both one-dimensional barcode records bind to TIvoBarcodeFields here; the Inches and Vertical
    // flags add a word only when set, so a plain code reads like "Print3of9Barcode 10,5 100x40 1/3
    // 12".
    void Barcode(const char* Kind, const TIvoBarcodeFields& r)
    {
        Lines << QStringLiteral("%1 %2,%3 %4x%5 %6/%7%8%9 %10")
                     .arg(QLatin1String(Kind))
                     .arg(r.Left)
                     .arg(r.Top)
                     .arg(r.Width)
                     .arg(r.Height)
                     .arg(r.NarrowWidth)
                     .arg(r.WideWidth)
                     .arg(r.Inches ? QStringLiteral(" inches") : QString())
                     .arg(r.Vertical ? QStringLiteral(" vertical") : QString())
                     .arg(r.Data);
    }
    void operator()(const TIvoRecPrint3of9Barcode& r) { Barcode("Print3of9Barcode", r); }
    void operator()(const TIvoRecPrint2of5Barcode& r) { Barcode("Print2of5Barcode", r); }
    void operator()(const TIvoRecPrintSymbol& r)
    {
        Lines << QStringLiteral("PrintSymbol %1/%2 %3,%4 %5x%6 %7%8%9 %10")
                     .arg(r.Symbology)
                     .arg(r.Size)
                     .arg(r.Left)
                     .arg(r.Top)
                     .arg(r.Width)
                     .arg(r.Height)
                     .arg(r.ModuleWidth)
                     .arg(r.Inches ? QStringLiteral(" inches") : QString())
                     .arg(r.Vertical ? QStringLiteral(" vertical") : QString())
                     .arg(r.Data);
    }
    // As non-templates that match exactly, these four overloads win over the catch-all template
    // below, so these records never reach the dump.
    void operator()(const TIvoRecSelectObject&) {}
    void operator()(const TIvoRecPageStart&) {}
    void operator()(const TIvoRecPrinterInfo&) {}
    void operator()(const TIvoRecPrinterSetup&) {}
    // Any other record type lands here and is written as its type name alone, taken from the
    // record's static Type.
    template <class R>
    void operator()(const R&)
    {
        Lines << IvoRecordTypeName(R::Type);
    }
    // Writes the raw type number so a record the visitor has no overload for still appears as a
    // line.
    void Unknown(int Type) { Lines << QStringLiteral("Unknown %1").arg(Type); }
};

// An output recording at 96 pixels per inch.
class Recording {
public:
    explicit Recording(int PixelsPerInch = 96)
    {
        FOutput.SetDestination(adIvoFile);
        FOutput.SetPixelsPerInchX(PixelsPerInch);
        FOutput.SetPixelsPerInchY(PixelsPerInch);
        FOutput.BeginDoc();
    }

    TIvoOutput& Output() { return FOutput; }
    TIvoCanvas& Canvas() { return FOutput.IvoCanvas(); }
    void NewPage() { FOutput.NewPage(); }

    // The records of page Page (1-based); ends the recording first.
    QStringList Records(int Page = 1)
    {
        // The flag lets Records run for several pages, and again after PageCount, while EndDoc
        // runs only once.
        if (!FEnded) {
            FOutput.EndDoc();
            FEnded = true;
        }
        RecordDump dump;
        FOutput.IvoFile()->VisitPage(Page, dump);
        return dump.Lines;
    }
    int PageCount()
    {
        // Called only to end the document before counting; the lines of page 1 are thrown away.
        Records(1);
        return FOutput.IvoFile()->PageCount();
    }

private:
    TIvoOutput FOutput;
    bool FEnded = false;
};

// The records whose line starts with one of Kinds.
inline QStringList Only(const QStringList& Records, const QStringList& Kinds)
{
    QStringList kept;
    for (const QString& r : Records)
        for (const QString& k : Kinds)
            if (r.startsWith(k + u' ')) {
                kept << r;
                break;
            }
    return kept;
}

// A report with its five main bands, recording at 96 pixels per inch; the
// detail band prints with its top-left corner at (50, 100).
struct LabelReport {
    TComponent Form{nullptr};
    // Form is declared first, so it exists before the report is created with Form as its owner.
    TKelReport* Report = new TKelReport(&Form);
    TKelGrouppage* Page = nullptr;
    TKelBand* Band = nullptr;
    Recording Rec;

    LabelReport()
    {
        Report->SetName("Report");
        Report->SetPixelsPerInch(96);
        Page = Report->ToolAddPage();
        Page->AddMainBands();
        Band = Page->Detail();
        Page->SetPrintTo(&Rec.Output());
        Page->SetXPos(50);
        Page->SetYPos(100);
    }
    // The destructor body runs before any member is destroyed, so the page stops printing into Rec
    // before Rec is destroyed.
    ~LabelReport() { Page->SetPrintTo(nullptr); }

    template <class L>
    L* Add(int Left, int Top, int Width, int Height, TKelBand* On = nullptr)
    {
        // Form owns the label, so the test never deletes it. A null On puts it on the detail band.
        auto* label = new L(&Form);
        label->SetParent(On ? On : Band);
        label->SetBounds(Left, Top, Width, Height);
        return label;
    }

    QStringList Drawn(int PageNumber = 1)
    {
        return Only(Rec.Records(PageNumber), {"Textout", "TextRect", "TextJustify", "FillRect", "ShadeRect"});
    }
};

// An expression variable that reads the next value at every update.
inline TKelExprVar* Feed(LabelReport& R, const char* Name, TKelDataTypes Kind, std::vector<QVariant> Values)
{
    auto* var = new TKelExprVar(&R.Form);
    var->SetName(Name);
    var->SetParent(R.Page);
    var->SetDataType(Kind);
    var->SetUpdateLevel(R.Page->Detail()->UpdateLevel());
    // The shared counter keeps its place across copies of the lambda. Each call reads Values at
    // the counter modulo the size and then advances, so {1, 2} gives 1, 2, 1, 2. Values must not
    // be empty, or the modulo has no count to divide by.
    auto next = std::make_shared<size_t>(0);
    var->OnGetData = [Values, next](TKelExprVar* v) { v->DataNow()->SetValue(Values.at((*next)++ % Values.size())); };
    var->Initialize();
    return var;
}

// Each pass covers every variable before the next one starts: all last values are saved, then all
// are marked umNeedUpdate, then each one updates its data.
inline void Advance(const std::vector<TKelVar*>& Vars)
{
    for (TKelVar* v : Vars)
        v->UpdateLast();
    for (TKelVar* v : Vars)
        v->SetUpdateMode(umNeedUpdate);
    for (TKelVar* v : Vars)
        v->UpdateData();
}

// Records what labels write into rich text.
class RtfLog : public TKelLabelRtf {
public:
    void DefineTab(int32_t XPos, int Alignment) override { Lines << QStringLiteral("tab %1 %2").arg(XPos).arg(Alignment); }
    void Tab() override { Lines << "\\tab"; }
    void SetFont(const TFont& Font) override
    {
        // Underline is the only property written; any other font change shows as a bare "font"
        // line.
        Lines << QStringLiteral("font%1").arg(Font.Style().Contains(fsUnderline) ? " underlined" : "");
    }
    void TextOut(const QString& Text) override { Lines << "text " + Text; }

    QStringList Lines;
};

}  // namespace ivo::test
