#pragma once
// What the tests of the job windows share: a catalogue with a topic and a category, the scripted
// services, the MDI frame the window opens in, a folder of files of the test's own, and waiting for a
// window's job to end (the event loop runs meanwhile, as it does for a user).

#include "bulk/JobWindow.h"
#include "platform/Forms.h"
#include "support/CatalogueFixture.h"
#include "support/Frame.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class JobWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        games = cat.AddTopic(QStringLiteral("Games"));
        dos = cat.AddCategory(games, QStringLiteral("Dos"));
        ASSERT_TRUE(files.isValid());
        frame = MakeMdiFrame(1000, 800);
    }
    void TearDown() override {
        frame.reset();
        FreeReleased();
    }

    static void FreeReleased() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Waits until the job of the progress part has ended and its end has been shown.
    static ::testing::AssertionResult WaitForEnd(const TJobProgress& progress, int ms = 30000) {
        return WaitFor([&] { return !progress.Running(); }, ms);
    }
    static void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    ScopedScriptedServices services;
    TempCatalogue cat;
    QTemporaryDir files;
    qint64 games = 0;
    qint64 dos = 0;
    std::unique_ptr<TForm> frame;
};

} // namespace testsupport
