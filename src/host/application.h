#pragma once

#include <QString>

#include <exception>
#include <functional>

#pragma GCC visibility push(default)
namespace ivo {

// The host application services: Qt start-up (offscreen when there is no
// display), message processing, the exception handler and message boxes.
class TApplication {
public:
    // Creates the Qt application object when none exists yet. Without a
    // display (no DISPLAY or WAYLAND_DISPLAY) the offscreen platform is used,
    // so the engine and its tests run headless. Safe to call more than once.
    static void Initialize(int& argc, char** argv);
    // Initialize with a program name only, for code that has no argv.
    static void EnsureInitialized();

    // True when windows can be shown on a real display.
    static bool HasDisplay();

    // Lets Qt deliver pending events; does nothing before Initialize.
    // Posted events arrive at every call; input, timer and socket events
    // are asked for at most every 10 ms, as loops call this per record.
    static void ProcessMessages();

    // Reports an exception to the user: a message box with a display,
    // otherwise one line on standard error. A silent abort is never reported.
    // When OnException is set it receives the message instead.
    static void HandleException(const std::exception& E);
    static std::function<void(const QString& Message)> OnException;

    // Button flags and results of MessageBox, with their customary values.
    enum : int { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4 };
    enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
    // Without a display, or when OnMessageBox is set, no window is shown:
    // OnMessageBox answers, else the first button's result is returned.
    static int MessageBox(const QString& Text, const QString& Caption, int Flags);
    static std::function<int(const QString& Text, const QString& Caption, int Flags)> OnMessageBox;

    // Logical pixels per inch of the screen; 96 without a display.
    static int ScreenPixelsPerInch();

    // The clipboard's text (empty when it holds none); without a display the
    // clipboard lives in this process.
    static QString ClipboardText();
    static void SetClipboardText(const QString& Text);
};

// Runs Handler; an exception it raises goes to the application's exception
// handler and processing goes on. Returns false when the handler raised.
bool CallGuarded(const std::function<void()>& Handler);

}  // namespace ivo
#pragma GCC visibility pop
