// Shared main() of the window tests: a QApplication on the offscreen platform, then GoogleTest.
// SV_TEST_PLATFORM names another platform for the run (scripts/test runs the desktop tests once more
// with "xcb" on an X server); it overrides the offscreen platform the test properties set.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>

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
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
