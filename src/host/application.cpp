/*
 * Starts Qt for the host and routes events, exceptions, message boxes and the clipboard through
 * it. When the machine has no display, it picks the offscreen platform and sets up a runtime
 * folder. Initialize and EnsureInitialized create the one application object; the other services
 * check HasDisplay and fall back to answers that need no window. The static OnException and
 * OnMessageBox hooks, when set, take over reporting and dialogs.
 */
#include "host/application.h"

#include "host/sysutils.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ivo {

// Both hooks start empty, so the display or console fallbacks apply until they are set.
std::function<void(const QString&)> TApplication::OnException;
std::function<int(const QString&, const QString&, int)> TApplication::OnMessageBox;

namespace {

bool DisplayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // An explicit platform choice wins: offscreen and minimal mean no display, and any other name
    // counts as one. Only without it are the X11 and Wayland variables checked.
    if (platform && *platform)
        return QByteArray(platform) != "offscreen" && QByteArray(platform) != "minimal";
    return (x11 && *x11) || (wayland && *wayland);
}

// Qt wants a private runtime folder; headless machines often have none.
void EnsureRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // Example: user id 1000 gives /tmp/runtime-1000. The mkdir result is ignored because the
    // folder may already exist; the stat check then decides.
    const QByteArray dir = "/tmp/runtime-" + QByteArray::number(uint(getuid()));
    ::mkdir(dir.constData(), 0700);
    struct stat info {};
    // Used only when the folder belongs to this user with mode exactly 0700; otherwise the
    // variable stays unset.
    if (::stat(dir.constData(), &info) == 0 && info.st_uid == getuid() && (info.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", dir);
}

}  // namespace

void TApplication::Initialize(int& argc, char** argv)
{
    // Any existing core application, even one without widgets, makes this a no-op.
    if (QCoreApplication::instance())
        return;
    if (!DisplayAvailable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsureRuntimeDir();
    // The application object lives for the rest of the process.
    new QApplication(argc, argv);
}

void TApplication::EnsureInitialized()
{
    // Static because the application object keeps using argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "ivo";
    static char* argv[] = {name, nullptr};
    Initialize(argc, argv);
}

bool TApplication::HasDisplay()
{
    return QGuiApplication::instance() && QGuiApplication::platformName() != u"offscreen"
           && QGuiApplication::platformName() != u"minimal";
}

void TApplication::ProcessMessages()
{
    if (!QCoreApplication::instance())
        return;
    // Report runs call this once per record. Posted events cost nothing to
    // look for; asking the system for input, timers and sockets is a system
    // call, which per record took a sixth of a run. Every 10 ms keeps
    // windows responsive.
    constexpr qint64 SystemEventInterval = 10;
    // Each thread's timer starts invalid, so its first call polls the system. Example: after a
    // poll at 0 ms, calls at 4 and 9 ms only send posted events; a call at 10 ms or later polls
    // again.
    thread_local QElapsedTimer sinceSystemEvents;
    QCoreApplication::sendPostedEvents();
    if (sinceSystemEvents.isValid() && sinceSystemEvents.elapsed() < SystemEventInterval)
        return;
    QCoreApplication::processEvents();
    sinceSystemEvents.start();
}

void TApplication::HandleException(const std::exception& E)
{
    if (dynamic_cast<const EAbort*>(&E))
        return;
    const auto* ours = dynamic_cast<const Exception*>(&E);
    // The library's own exceptions give their Message; others give what() in the local encoding.
    const QString message = ours ? ours->Message() : QString::fromLocal8Bit(E.what());
    if (OnException) {
        OnException(message);
        return;
    }
    // A box needs both a real display and a widget application; a core-only application falls
    // through to standard error.
    if (HasDisplay() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

int TApplication::MessageBox(const QString& Text, const QString& Caption, int Flags)
{
    if (OnMessageBox)
        return OnMessageBox(Text, Caption, Flags);
    // Only the low four bits choose the buttons; for example, 0x23 selects 3, which is Yes, No and
    // Cancel.
    const int buttons = Flags & 0x0F;
    if (!HasDisplay())
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
    QMessageBox box(QMessageBox::NoIcon, Caption, Text);
    switch (buttons) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Any result other than Ok, Yes or No, Cancel included, maps to IDCANCEL.
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

int TApplication::ScreenPixelsPerInch()
{
    if (!HasDisplay())
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The logical value is rounded, so 95.6 becomes 96; with no primary screen the answer is 96.
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

bool CallGuarded(const std::function<void()>& Handler)
{
    // An empty handler counts as success.
    if (!Handler)
        return true;
    try {
        Handler();
        return true;
    } catch (const std::exception& e) {
        TApplication::HandleException(e);
        return false;
    }
}

QString TApplication::ClipboardText()
{
    // The clipboard needs a GUI application object, so one is created on first use.
    EnsureInitialized();
    return QGuiApplication::clipboard()->text();
}

void TApplication::SetClipboardText(const QString& Text)
{
    EnsureInitialized();
    QGuiApplication::clipboard()->setText(Text);
}

}  // namespace ivo
