#pragma once

// Export filters: components that turn a page file into a format of their
// own, and the list of the filters that are active, which save dialogs offer
// in registration order.
//
// A filter receives the whole page file as a stream. To translate the
// drawing records it loads the stream into a TIvoIvoFile, sets Exporting and
// ExportFilter (itself) and plays the pages: the player then calls the
// drawing operations below, one per record, with coordinates already scaled
// to the device the page is played on. A filter whose IsGraphicExport is true
// is not called per record: the player draws on the device it is given, so
// the filter captures the drawing with a device of its own.

#include "host/classes.h"
#include "host/streams.h"
#include "output/ivofile.h"

#include <QString>

#include <vector>

#pragma GCC visibility push(default)
namespace ivo {

class TIvoExportFilter : public TComponent, public TIvoExportTarget {
    IVO_CLASS(TIvoExportFilter, TComponent)

public:
    // Registers the filter (Active is true).
    explicit TIvoExportFilter(TComponent* AOwner);
    ~TIvoExportFilter() override;

    // Writes FileName from IvoFileStream, a complete page file. CurrentPage
    // is the page shown when the export was asked for.
    virtual void GenerateToFile(TStream& IvoFileStream, const QString& FileName, int CurrentPage) = 0;
    // Writes the result into UserStream instead of a file.
    virtual void GenerateToStream(TStream& IvoFileStream, TStream& UserStream, int CurrentPage) = 0;

    // The filter's own bracketing; the player never calls them.
    virtual void BeginDoc() {}
    virtual void EndDoc() {}
    virtual void BeginPage() {}
    virtual void EndPage() {}
    // Never called by the player (fonts arrive through SetLogFont, graphics
    // of both kinds through StretchDraw); for a filter's own use.
    virtual void SetFont(TFont* Font) {}
    virtual void Draw(int X, int Y, TGraphic* Graphic) {}

    // Registered in ExportFiltersList while true.
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    // The text save dialogs show for the filter.
    const QString& DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& Value) { FDisplayName = Value; }
    // The file name pattern shown with it ("*.pdf").
    const QString& FileExtension() const { return FFileExtension; }
    void SetFileExtension(const QString& Value) { FFileExtension = Value; }
    bool IsGraphicExport() const override { return FIsGraphicExport; }

protected:
    void BeforeDestruction() override;

    bool FActive = false;
    QString FDisplayName;
    QString FFileExtension;
    bool FIsGraphicExport = false;
    // For descendants: the stream of the call under way (not owned; null
    // between calls) and the file being written.
    TStream* FMainStream = nullptr;
    QString FFileName;
};

using TIvoExportFilterList = std::vector<TIvoExportFilter*>;

// Adds Filter to the list (made when absent) unless it is there already.
void RegisterIvoFilter(TIvoExportFilter* Filter);
// Removes Filter when it is in the list; the list is freed when it becomes
// empty. Nothing when there is no list.
void UnRegisterIvoFilter(TIvoExportFilter* Filter);
// The registered filters in registration order; null while none is
// registered. The list does not own the filters.
const TIvoExportFilterList* ExportFiltersList();

}  // namespace ivo
#pragma GCC visibility pop
