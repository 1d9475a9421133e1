#include <gtest/gtest.h>

#include <cstdlib>

#ifdef QOR_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No display is needed: windows render on the offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef QOR_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
