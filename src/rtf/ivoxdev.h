#pragma once

// Export filters that play the pages through a drawing device and keep what
// it draws: PDF documents (vector, text stays text, fonts embedded), PNG
// images and SVG pictures (one file per page).
//
// Every page is written on the sheet recorded for it: the printer settings at
// the start of each page give its width, length and orientation.

#include "rtf/ivoxport.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;

#pragma GCC visibility push(default)
namespace ivo {

class TPdfDevice;

// The sheet a page was recorded for, in inches, as the page lies (a
// landscape page is wider than long).
struct TIvoPageSheet {
    double Width = 8.5;
    double Length = 11;
    int PaperSize = 1;          // the driver's paper code
    bool Landscape = false;
};

// The sheet of page Page, from the printer settings recorded at its start;
// the file's printer setup when the page records none.
TIvoPageSheet IvoPageSheet(TIvoIvoFile& File, int Page);

// The name of the file for page Page when pages are written one file each.
// "%d" in Pattern stands for the page number, "%0Nd" for the number padded
// with zeros to N digits, "%%" for a percent sign. A pattern without a number
// gets "-%d" before its extension when Several is true and is used as it
// stands otherwise.
QString IvoPageFileName(const QString& Pattern, int Page, bool Several);

// Called after each page written: pages done so far of the pages to write.
using TIvoExportProgressEvent = std::function<void(int PagesDone, int PageCount)>;

// A filter that draws the pages on a device of its own (IsGraphicExport).
class TIvoGraphicExportFilter : public TIvoExportFilter {
    IVO_CLASS(TIvoGraphicExportFilter, TIvoExportFilter)

public:
    explicit TIvoGraphicExportFilter(TComponent* AOwner);

    // Loads the page file in IvoFileStream and calls ExportToFile.
    void GenerateToFile(TStream& IvoFileStream, const QString& FileName, int CurrentPage) override;
    // Loads the page file in IvoFileStream and calls ExportToStream.
    void GenerateToStream(TStream& IvoFileStream, TStream& UserStream, int CurrentPage) override;

    // Writes the pages of File within StartPage..EndPage to FileName (for
    // one file per page, the pattern of IvoPageFileName). An existing file is
    // replaced only once its new contents are complete; the files of one per
    // page replace older ones only once every page is written. Raises
    // EListError when the range holds no page of File, EFCreateError or
    // EWriteError naming a file that cannot be written and why.
    virtual void ExportToFile(TIvoIvoFile& File, const QString& FileName) = 0;
    // Writes to Target: the whole range for a format that holds several
    // pages; page CurrentPage otherwise (the first page of the range when
    // CurrentPage is outside it).
    virtual void ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage) = 0;

    // Resolution of the device the pages are played on, in pixels per inch;
    // 0 plays at the page file's own resolution.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    // The pages written, 1-based and inclusive; 0 for the first and the
    // last page of the file.
    int StartPage() const { return FStartPage; }
    void SetStartPage(int Value) { FStartPage = Value; }
    int EndPage() const { return FEndPage; }
    void SetEndPage(int Value) { FEndPage = Value; }

    TIvoExportProgressEvent OnProgress;

protected:
    // The range within File's pages; raises EListError when it holds none.
    void PageRange(const TIvoIvoFile& File, int& First, int& Last) const;
    // The resolution pages of File are played at.
    int DeviceResolution(const TIvoIvoFile& File) const;
    // The page's size in pixels at Resolution; raises EInvalidOperation when
    // it is beyond what a page's coordinates can reach.
    static TSize PagePixels(const TIvoPageSheet& Sheet, int Resolution);
    // Plays Page of File onto DC, routed through this filter.
    void PlayPage(TIvoIvoFile& File, HDC DC, int Page);
    void Progress(int PagesDone, int PageCount);

    int FPixelsPerInch = 0;
    int FStartPage = 0;
    int FEndPage = 0;
};

// All pages of the range in one PDF document, each on its own sheet.
class TIvoPdfExportFilter : public TIvoGraphicExportFilter {
    IVO_CLASS(TIvoPdfExportFilter, TIvoGraphicExportFilter)

public:
    explicit TIvoPdfExportFilter(TComponent* AOwner);
    ~TIvoPdfExportFilter() override;

    void ExportToFile(TIvoIvoFile& File, const QString& FileName) override;
    void ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage) override;

    // A document written page by page, as a recording finishes its pages:
    // BeginDocument, then WritePage for every page in order, then
    // EndDocument, which raises EWriteError when Device was not written
    // whole. The pages may come from different page files.
    void BeginDocument(QIODevice& Device);
    void WritePage(TIvoIvoFile& File, int Page);
    void EndDocument();

private:
    void WritePdf(TIvoIvoFile& File, QIODevice& Device);

    QIODevice* FDevice = nullptr;
    std::unique_ptr<TPdfDevice> FPdf;
};

// One PNG image per page, FileName a pattern as for IvoPageFileName.
class TIvoPngExportFilter : public TIvoGraphicExportFilter {
    IVO_CLASS(TIvoPngExportFilter, TIvoGraphicExportFilter)

public:
    explicit TIvoPngExportFilter(TComponent* AOwner);

    void ExportToFile(TIvoIvoFile& File, const QString& FileName) override;
    void ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage) override;

private:
    QByteArray PageImage(TIvoIvoFile& File, int Page);
};

// One SVG picture per page, FileName a pattern as for IvoPageFileName.
class TIvoSvgExportFilter : public TIvoGraphicExportFilter {
    IVO_CLASS(TIvoSvgExportFilter, TIvoGraphicExportFilter)

public:
    explicit TIvoSvgExportFilter(TComponent* AOwner);

    void ExportToFile(TIvoIvoFile& File, const QString& FileName) override;
    void ExportToStream(TIvoIvoFile& File, TStream& Target, int CurrentPage) override;

private:
    QByteArray PagePicture(TIvoIvoFile& File, int Page);
};

}  // namespace ivo
#pragma GCC visibility pop
