// The dispatch and the default error handler, the open dialog and the about text.
#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/QtServices.h"
#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Three kinds of throw go through the same handler: the program's own exception class, a standard
// exception, whose what() becomes the text, and a plain int. Each Dispatch returns normally
// afterwards, so the next one still runs.
TEST(Dispatch, EveryExceptionEndsTheHandlerAndIsShownAsAnError) {
    ScopedScriptedServices services;
    services->ExpectError(QStringLiteral("'abc' is not a valid integer value"));
    services->ExpectError(QStringLiteral("disk full"));
    services->ExpectError(QStringLiteral("Unknown error"));
    bool after = false;
    Application->Dispatch([&] {
        throw EConvertError(QStringLiteral("'abc' is not a valid integer value"));
        after = true;
    });
    Application->Dispatch([] { throw std::runtime_error("disk full"); });
    // An int carries no message, so the dialog falls back to the fixed text "Unknown error".
    Application->Dispatch([] { throw 42; });
    EXPECT_FALSE(after);
    // ASSERT, not EXPECT: with fewer dialogs the indexing below would read past the end of the
    // list.
    ASSERT_EQ(services->Dialogs.size(), 3u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_EQ(services->Dialogs[1].Text, QStringLiteral("disk full"));
    for (const auto& d : services->Dialogs) {
        EXPECT_EQ(d.Type, mtError);
        EXPECT_EQ(d.Buttons, mbOK);
    }
}

TEST(Dispatch, CommandBoundaryRunsWhenTheOutermostHandlerReturns) {
    int boundaries = 0;
    const int hook = AddCommandBoundaryHook([&] { ++boundaries; });
    Application->Dispatch([&] {
        Application->Dispatch([] {});
        // The inner Dispatch has already returned here, yet the count is still 0: a nested return
        // is no boundary. It becomes 1 once the outer handler returns.
        EXPECT_EQ(boundaries, 0);
    });
    // The hook holds a reference to the local counter, so it must be gone before the test returns,
    // or a later Dispatch would write to a dead variable.
    RemoveCommandBoundaryHook(hook);
    EXPECT_EQ(boundaries, 1);
}

TEST(OpenDialog, ExecuteAsksTheServicesAfterTheCommandBoundary) {
    ScopedScriptedServices services;
    int boundaries = 0;
    const int hook = AddCommandBoundaryHook([&] { ++boundaries; });
    TOpenDialog dialog;
    dialog.Title = QStringLiteral("Select Archive");
    dialog.Filter = QStringLiteral("Archives (*.zip)|*.zip|All files (*.*)|*.*");
    dialog.InitialDir = QStringLiteral("/tmp");
    // One answer for each Execute, in order: the first gives a path and true, the second gives
    // false.
    services->FileAnswers = {QStringLiteral("/tmp/a.zip"), QString()};
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.zip"));
    EXPECT_FALSE(dialog.Execute());
    // A cancelled dialog keeps the name chosen before it.
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.zip"));
    RemoveCommandBoundaryHook(hook);
    // One boundary for each Execute, the cancelled one included, though no Dispatch surrounds
    // them.
    EXPECT_EQ(boundaries, 2);
    ASSERT_EQ(services->FileRequests.size(), 2u);
    EXPECT_EQ(services->FileRequests[0].Title, QStringLiteral("Select Archive"));
    EXPECT_EQ(services->FileRequests[0].Filter, dialog.Filter);
    EXPECT_EQ(services->FileRequests[0].InitialDir, QStringLiteral("/tmp"));
    EXPECT_TRUE(services->FileRequests[0].DefaultExt.isEmpty());
    EXPECT_FALSE(services->FileRequests[0].FileMustExist);
    EXPECT_FALSE(services->FileRequests[0].ShowHidden);
}

TEST(OpenDialog, DefaultExtAndOptionsGoWithTheRequest) {
    ScopedScriptedServices services;
    TOpenDialog dialog;
    dialog.DefaultExt = QStringLiteral("zip");
    dialog.Options = ofFileMustExist | ofForceShowHidden;
    services->FileAnswers = {QString()};
    EXPECT_FALSE(dialog.Execute());
    ASSERT_EQ(services->FileRequests.size(), 1u);
    EXPECT_EQ(services->FileRequests[0].DefaultExt, QStringLiteral("zip"));
    EXPECT_TRUE(services->FileRequests[0].FileMustExist);
    EXPECT_TRUE(services->FileRequests[0].ShowHidden);
}

TEST(AboutBox, ShowsTitleVersionNameAndWhatLinuxReportsFree) {
    // The real reading differs between machines, so it is only checked to be positive; the text is
    // built from fixed numbers instead.
    const TSystemResources r = ReadSystemResources();
    EXPECT_GT(r.FreeMemoryKB, 0); // /proc/meminfo has MemAvailable
    const QString text =
        AboutText({QStringLiteral("Coffervale"), QStringLiteral("Version 1.0"), QStringLiteral("CFVL")},
                  TSystemResources{2048, 900, 1024});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Coffervale\nVersion 1.0\nCFVL\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Free memory: 2048 KB")));
    // 900 * 100 / 1024 is 87.89, so the percentage is cut down to 87, not rounded to 88.
    EXPECT_TRUE(text.contains(QStringLiteral("900 of 1024 file handles (87%)")));
}

} // namespace
