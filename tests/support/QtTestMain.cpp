// Shared main() of the window tests: a QApplication on the offscreen platform, then GoogleTest.
// SV_TEST_PLATFORM names another platform for the run (scripts/test runs the desktop tests once more
// with "xcb" on an X server); it overrides the offscreen platform the test properties set.
// On an X server the keyboard focus is one for the whole display: keys typed through the server go
// to whichever window has it, so test programs on one display run one at a time.
#include "support/EventDeliveryClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Counts the processor time of event deliveries for the measures of a held window.
class TestApplication : public QApplication
{
public:
    TestApplication(int& argc, char** argv) : QApplication(argc, argv) { event_delivery::counted() = true; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        const event_delivery::Delivery delivery;
        return QApplication::notify(receiver, event);
    }
};

// Holds the display's lock while the program runs on an X server; null on other platforms.
std::unique_ptr<QLockFile> lockTheDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (QApplication::platformName() != QLatin1String("xcb") || display == nullptr)
        return nullptr;
    QString name = QString::fromLocal8Bit(display);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    auto lock = std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("stratavue-tests-display") + name +
                                                                   QStringLiteral(".lock")));
    lock->setStaleLockTime(0); // a lock of a program that ended is stale, however long it was held
    lock->lock();
    return lock;
}

} // namespace

int main(int argc, char** argv)
{
    // Test discovery runs this binary without the test environment; a Qt program without a
    // platform would abort there.
    if (const char* platform = std::getenv("SV_TEST_PLATFORM"); platform != nullptr && *platform != '\0')
        setenv("QT_QPA_PLATFORM", platform, 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const QByteArray runtimeDir = QDir::tempPath().toUtf8() + "/stratavue-test-runtime";
        QDir().mkpath(QString::fromUtf8(runtimeDir));
        QFile::setPermissions(QString::fromUtf8(runtimeDir), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtimeDir.constData(), 1);
    }
    TestApplication app(argc, argv);
    const auto displayLock = lockTheDisplay();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
