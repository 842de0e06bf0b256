// Test entry point: a headless Qt application (offscreen unless a platform is given) with the
// application object and a fixed locale, so every test sees the same date and time formats.
#include "platform/Application.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication qt(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    TApplication app;
    ShortDateFormat = QStringLiteral("M/d/yy");
    DateSeparator = QLatin1Char('/');
    LongTimeFormat = QStringLiteral("h:mm:ss AP");
    return RUN_ALL_TESTS();
}
