#pragma once

// Recording helpers of the label tests: an output recording into a page
// file in memory, and the recorded drawing records as text.

#include "output/ivofile.h"
#include "output/ivoout.h"
#include "output/ivotypes.h"

#include <QString>
#include <QStringList>

namespace ivo::test {

inline QString RectText(const TRect& R)
{
    return QStringLiteral("%1,%2,%3,%4").arg(R.Left).arg(R.Top).arg(R.Right).arg(R.Bottom);
}

// One line per record; object selections and printer records are left out
// (they change with every font and brush and say nothing about layout).
struct RecordDump {
    QStringList Lines;

    void operator()(const TIvoRecTextout& r) { Lines << QStringLiteral("Textout %1,%2 %3").arg(r.X).arg(r.Y).arg(r.Text); }
    void operator()(const TIvoRecTextRect& r)
    {
        Lines << QStringLiteral("TextRect %1 %2,%3 %4").arg(RectText(r.Rect)).arg(r.X).arg(r.Y).arg(r.Text);
    }
    void operator()(const TIvoRecTextJustify& r)
    {
        Lines << QStringLiteral("TextJustify %1 %2,%3 %4 %5")
                     .arg(RectText(r.Rect))
                     .arg(r.X)
                     .arg(r.Y)
                     .arg(r.Text, r.EndParagraph ? QStringLiteral("natural") : QStringLiteral("spread"));
    }
    void operator()(const TIvoRecFillRect& r) { Lines << QStringLiteral("FillRect %1").arg(RectText(r.Rect)); }
    void operator()(const TIvoRecShadeRect& r)
    {
        Lines << QStringLiteral("ShadeRect %1 %2").arg(RectText(r.Rect)).arg(int(r.Shade));
    }
    void operator()(const TIvoRecSetTextAlign& r) { Lines << QStringLiteral("SetTextAlign %1").arg(r.Flags); }
    void operator()(const TIvoRecMoveTo& r) { Lines << QStringLiteral("MoveTo %1,%2").arg(r.X).arg(r.Y); }
    void operator()(const TIvoRecLineTo& r) { Lines << QStringLiteral("LineTo %1,%2").arg(r.X).arg(r.Y); }
    void operator()(const TIvoRecSelectObject&) {}
    void operator()(const TIvoRecPageStart&) {}
    void operator()(const TIvoRecPrinterInfo&) {}
    void operator()(const TIvoRecPrinterSetup&) {}
    template <class R>
    void operator()(const R&)
    {
        Lines << IvoRecordTypeName(R::Type);
    }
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

}  // namespace ivo::test
