// The one main() of test_settings (this folder's test program links no
// gtest_main). It makes a QApplication, which the dialog tests need and which
// also serves tests that only use QtCore, on the offscreen platform so that no
// display is needed, and points the key store at a private temporary folder
// before any test runs, so that no test can touch the user's own settings.
// Tests that want a fresh store set XDG_CONFIG_HOME to a folder of their own.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir config;
    if (!config.isValid())
        return 2;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
