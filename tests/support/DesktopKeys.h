#pragma once

// Keys typed as at a desktop keyboard. On an X server (the xcb platform) xdotool sends them through
// the server to the window that has the X focus, so the program gets them with the modifier presses,
// focus and activation of real typing; on other platforms the same sequence is sent with QTest to
// the focus widget, with a Shift press and release around each capital letter.
//
// Names are X key names ("Tab", "Return", "shift+Tab", "Escape"); each one is also given as the Qt
// key sent where there is no X server.
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <vector>

namespace desktop {

inline bool onXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Shows the window and waits until it is the active one; false when the platform gives it no focus.
inline bool showActive(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

namespace detail {

// Swallows the marker key sent after a sequence and notes that it arrived: every key before it has
// then been delivered. Sequences nest where a key raises a message box that is answered by keys of
// its own; the first sequence's marker is then lost to the window the box blocks. The server
// delivers keys in the order they were sent, so any marker ends the wait of every sequence.
class MarkerFilter : public QObject
{
public:
    bool seen = false;

    MarkerFilter() { waiting().push_back(this); }
    ~MarkerFilter() override { std::erase(waiting(), this); }
    MarkerFilter(const MarkerFilter&) = delete;
    MarkerFilter& operator=(const MarkerFilter&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
            event->type() != QEvent::ShortcutOverride)
            return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Pause)
            return false;
        if (event->type() == QEvent::KeyRelease)
            for (MarkerFilter* sequence : waiting())
                sequence->seen = true;
        return true;
    }

private:
    static std::vector<MarkerFilter*>& waiting()
    {
        static std::vector<MarkerFilter*> sequences;
        return sequences;
    }
};

inline void runXdotool(QStringList arguments)
{
    MarkerFilter marker;
    qApp->installEventFilter(&marker);
    // "type" takes every further argument as text: the marker goes in a call of its own.
    int status = QProcess::execute(QStringLiteral("xdotool"), arguments);
    if (status == 0)
        status = QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Pause")});
    // The keys are on their way through the server; the marker comes last.
    const QDeadlineTimer deadline(10000);
    while (status == 0 && !marker.seen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    qApp->removeEventFilter(&marker);
    QCoreApplication::processEvents();
    if (status != 0 || !marker.seen)
        qWarning("xdotool %s: the keys did not arrive", qPrintable(arguments.join(' ')));
}

inline void sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr)
        target = QApplication::activeWindow();
    if (target == nullptr)
        return;
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

} // namespace detail

// Types the characters one by one into the focus.
inline void type(const QString& text)
{
    if (onXServer()) {
        // "--" ends the options: a text such as "-5" is typed, not read as one.
        detail::runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
                            QStringLiteral("--"), text});
        return;
    }
    for (const QChar ch : text) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr)
            return;
        const bool shifted = ch.isUpper();
        if (shifted)
            QTest::keyPress(target, Qt::Key_Shift);
        target = QApplication::focusWidget();
        QTest::keyClick(target, ch.toLatin1(), shifted ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        if (shifted && QApplication::focusWidget() != nullptr)
            QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Shift, Qt::ShiftModifier);
        QCoreApplication::processEvents();
    }
}

// Presses one key (xName for the X server, key and modifiers elsewhere).
inline void press(const char* xName, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    if (onXServer())
        detail::runXdotool({QStringLiteral("key"), QString::fromLatin1(xName)});
    else
        detail::sendKey(key, modifiers);
}

inline void tab() { press("Tab", Qt::Key_Tab); }
inline void backtab() { press("shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier); }
inline void enter() { press("Return", Qt::Key_Return); }
inline void escape() { press("Escape", Qt::Key_Escape); }

} // namespace desktop
