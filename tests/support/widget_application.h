// Tests of real widgets: one QApplication for the test program, on the screenless platform unless the
// environment names another.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace pictora::test {

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pictora-test";
        static char* argv[] = {name, nullptr};
        // A program whose main() already made the application keeps that one.
        if (!QCoreApplication::instance()) app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// Include once per test program.
inline ::testing::Environment* const RegisteredWidgetApplication =
    ::testing::AddGlobalTestEnvironment(new WidgetApplication);

} // namespace pictora::test
