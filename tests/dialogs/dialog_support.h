#pragma once

// Playing the user of modal windows: actions that run on the next passes of
// the message loop (the one a modal window or a report run keeps going),
// and finding a window and its controls by their names.

#include "engine/report_support.h"
#include "host/printers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace ivo::test {

// Runs Action on the next pass of the message loop, and again on every
// pass after that until it returns true or StopPlaying is called.
inline std::shared_ptr<bool>& PlayingFlag()
{
    static std::shared_ptr<bool> playing = std::make_shared<bool>(true);
    return playing;
}

inline void StopPlaying()
{
    *PlayingFlag() = false;
    PlayingFlag() = std::make_shared<bool>(true);
}

inline void Play(std::function<bool()> Action, std::shared_ptr<bool> Playing = PlayingFlag())
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [Action = std::move(Action), Playing] {
            if (*Playing && !Action())
                Play(Action, Playing);
        },
        Qt::QueuedConnection);
}

// The visible top-level window titled Title; null when there is none.
inline QWidget* WindowTitled(const QString& Title)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == Title)
            return window;
    return nullptr;
}

// Clicks the control named Name on Window as the user would. A button is
// clicked through Qt's own click, which does not depend on where its text
// ends.
inline void ClickChild(QWidget* Window, const QString& Name)
{
    QWidget* child = Window->findChild<QWidget*>(Name);
    if (auto* button = qobject_cast<QAbstractButton*>(child))
        button->click();
    else if (child)
        QTest::mouseClick(child, Qt::LeftButton);
    else
        ADD_FAILURE() << "no control " << Name.toStdString();
}

// A report of Orders orders on three-inch pages: a page head and one line
// per order, for the printer.
struct PrintedReport : ReportForm {
    explicit PrintedReport(int OrderCount)
    {
        Page->PageSetup()->SetHeight(3);
        Page->SetDescription(QStringLiteral("Orders"));
        Text(Page->PageHead(), QStringLiteral("PH"));
        Value(Page->Detail(), Field(QStringLiteral("Id")));
        for (int id = 1; id <= OrderCount; ++id)
            AddOrder(id, QStringLiteral("C"), id);
        Report->SetSuppressStatus(false);
    }

    void ToPrinter()
    {
        Page->PageSetup()->SetDestination(destPrinter);
        Page->OnPreview = nullptr;
    }
};

// The jobs queued on Printer after the first Before, oldest first.
inline std::vector<TSpooledJob> JobsAfter(const QString& Printer, size_t Before)
{
    std::vector<TSpooledJob> jobs = SpooledJobs(Printer);
    std::sort(jobs.begin(), jobs.end(), [](const TSpooledJob& A, const TSpooledJob& B) { return A.Id < B.Id; });
    jobs.erase(jobs.begin(), jobs.begin() + std::min(Before, jobs.size()));
    return jobs;
}

inline int PdfPageCount(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

}  // namespace ivo::test
