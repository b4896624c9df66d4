#pragma once

// Page files made in code for the preview and viewer tests, and a way to
// find a component's window by its name.

#include "host/controls.h"
#include "host/graphics.h"
#include "output/ivofile.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace ivo::test {

// Count letter-sized pages at 96 pixels per inch; page n draws "Page n" at
// (96, 96) and a frame around the printable area.
inline std::unique_ptr<TIvoIvoFile> MakePageFile(int Count, float PercentDone = 100.0f)
{
    auto file = std::make_unique<TIvoIvoFile>();
    file->SetPixelsPerInchX(96);
    file->SetPixelsPerInchY(96);
    file->BeginDoc();
    TFont font;
    font.SetName(QStringLiteral("Arial"));
    font.SetHeight(-16);
    for (int page = 1; page <= Count; ++page) {
        if (page > 1)
            file->NewPage();
        file->SetFont(font);
        file->Textout(96, 96, QStringLiteral("Page %1").arg(page));
        file->Rectangle(48, 48, 768, 1008);
    }
    file->EndDoc();
    file->SetPercentDone(PercentDone);
    return file;
}

// The window of the control named Name on Root's window.
template <class W = QWidget>
W* WidgetNamed(TWinControl& Root, const QString& Name)
{
    return Root.Handle()->findChild<W*>(Name);
}

}  // namespace ivo::test
