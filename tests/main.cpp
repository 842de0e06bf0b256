// Test entry point: a Qt application (offscreen unless a platform is given) with the application object
// and a fixed locale, so every test sees the same date and time formats.
//
// The suites named ...OnDisplay need a real display; CTest runs them on the xcb platform. Given no
// display (no DISPLAY), such a run starts again inside xvfb-run, so that a plain ctest runs them too.
#include "platform/Application.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the same test binary with the same arguments inside a virtual X server; returns only when that
// could not be started.
void RerunInsideXvfb(char** argv) {
    std::vector<char*> args;
    char xvfbRun[] = "xvfb-run";
    char autoServer[] = "-a";
    char serverOption[] = "-s";
    char screen[] = "-screen 0 1280x1024x24";
    for (char* a : {xvfbRun, autoServer, serverOption, screen})
        args.push_back(a);
    for (char** a = argv; *a; ++a)
        args.push_back(*a);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("xvfb-run");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char*> arguments(argv, argv + argc + 1); // as given: GoogleTest takes its own out of argv
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (what test discovery does at build time, with no display) needs no Qt.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        RerunInsideXvfb(arguments.data());
        std::fprintf(stderr, "These tests need a display: run them inside xvfb-run -a (scripts/test does).\n");
        return 1;
    }
    QApplication qt(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    TApplication app;
    ShortDateFormat = QStringLiteral("M/d/yy");
    DateSeparator = QLatin1Char('/');
    LongTimeFormat = QStringLiteral("h:mm:ss AP");
    return RUN_ALL_TESTS();
}
