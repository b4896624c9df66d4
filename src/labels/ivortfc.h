#pragma once

// The rich-text label: a document in Rich Text Format held by a variable
// (normally a memo or blob field), printed inside the label's box. In a
// stretching band it continues over as many pages as it needs, counted in
// characters: each page prints the characters that fit and the next one
// starts with the next character. It measures with its own drawer
// (labels/ivortfp.h); the drawing is one canvas call, RtfDraw, so recorded
// pages draw the document again on any device.

#include "labels/ivortfp.h"
#include "labels/kelctrl.h"

#include <cstdint>
#include <memory>

#pragma GCC visibility push(default)
namespace ivo {

class TKelRichTextLabel : public TKelLabel {
    IVO_CLASS(TKelRichTextLabel, TKelLabel)

public:
    explicit TKelRichTextLabel(TComponent* AOwner);
    ~TKelRichTextLabel() override;

    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Older report files store an "AutoSize" flag; it is read and ignored.
    void DefineProperties(TFiler& Filer) override;

    void Print(TKelLabelPage* Page, int32_t Space) override;
    void StartPrint() override;
    int32_t PrintHeight(TKelLabelPage* Page, int32_t Space, int32_t Taking) override;
    int32_t SpendHeight(TKelLabelPage* Page, int32_t Space) override;
    int32_t PrintProgress() const override { return FRtfDraw->Position(); }
    // Rich-text runs get the document's paragraphs below the band's row,
    // in the column of the label's box.
    void PrintTab(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override {}
    void PrintRtf(TKelLabelPage* Page, TKelLabelRtf& Rtf, int32_t PrintRow) override;
    void PrintLabel(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space) override;
    void Paint(HDC DC) override;

    // Prints the characters that fit into Rect (Space is the room below its
    // top) and answers the height used.
    int32_t PrintMemo(TIvoCanvas& IvoCanvas, const TRect& Rect, int32_t Space);

    // Not owned; cleared when that component goes away. Its AsStream holds
    // the document's bytes.
    TKelVar* Variable() const { return FVariable; }
    void SetVariable(TKelVar* Value);
    TIvoRtfDraw& RtfDraw() const { return *FRtfDraw; }
    // Pixels kept free below the text inside the box.
    int32_t BottomMargin() const { return FBottomMargin; }
    void SetBottomMargin(int32_t Value);
    // Text without a format of its own takes the label's font.
    bool SetDefaultFont() const { return FSetDefaultFont; }
    void SetSetDefaultFont(bool Value);

protected:
    QString GetDataNow() override;
    // The variable's name; without one "Fill in variable.".
    QString GetDisplayText() override;

private:
    // The variable is set, initialized (now, if it was not) and active.
    bool ActiveVariable();
    // A fresh drawer with the label's font, default-font flag and resolution.
    void ResetDrawer();
    void RefreshDrawerFont();
    void LoadDocument();
    // Measures the characters that fit a rectangle Room pixels high.
    int32_t MeasuredHeight(int32_t Room);
    // A room of −1 (no limit) as a room larger than any page.
    static int32_t Room(int32_t Space);

    TKelVar* FVariable = nullptr;
    std::unique_ptr<TIvoRtfDraw> FRtfDraw;
    int32_t FBottomMargin = 20;
    bool FSetDefaultFont = false;
};

}  // namespace ivo
#pragma GCC visibility pop
