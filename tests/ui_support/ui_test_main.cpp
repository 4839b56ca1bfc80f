// main() of the window tests: one QApplication on the offscreen platform, then every test.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Window tests never need a display (the test list is also read without one).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
