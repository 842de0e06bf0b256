// Starting without a catalogue: the main window's first guard fails with the engine's message, which
// names the database directory as the program writes it and as it is on disk, and gives the one command
// that creates an empty catalogue there. That command, run by a shell as the user would paste it,
// creates the catalogue, and the program then opens it.
#include "platform/Application.h"
#include "shell/Main.h"
#include "shell/StartUp.h"
#include "store/Catalogue.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct MissingCatalogue {
    const char* label;
    bool directoryExists; // the directory is there, the database file is not
};

void PrintTo(const MissingCatalogue& c, std::ostream* os) {
    *os << c.label;
}

class NoCatalogue : public ::testing::TestWithParam<MissingCatalogue> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        previousRoot = DriveRoot();
        // A home whose name a shell would split or end at: a blank and a quote.
        home = tmp.path() + QStringLiteral("/the user's home");
        ASSERT_TRUE(QDir().mkpath(home));
        directory = home + QStringLiteral("/download");
        if (GetParam().directoryExists) {
            ASSERT_TRUE(QDir().mkpath(directory));
        }
        SetDriveRoot(home);
    }
    void TearDown() override {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetDriveRoot(previousRoot);
    }

    ScopedScriptedServices services;
    QTemporaryDir tmp;
    QString previousRoot, home, directory;
    QPointer<TMainForm> form;
};

TEST_P(NoCatalogue, TheMessageSaysWhereAndGivesTheCommandThatCreatesOne) {
    const QString first =
        GetParam().directoryExists
            ? QStringLiteral("The database file coffervale.db does not exist in c:\\download (%1)").arg(directory)
            : QStringLiteral("The database directory c:\\download does not exist (%1)").arg(directory);
    services->ExpectError(first);
    Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
    ASSERT_FALSE(form.isNull());
    form->Show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Type, mtError);
    const QStringList lines = services->Dialogs[0].Text.split(QLatin1Char('\r'));
    ASSERT_GE(lines.size(), 2) << services->Dialogs[0].Text.toStdString();
    EXPECT_EQ(lines.front(), first) << "the message as it was, then how to go on";
    const QString command = lines.back();
    EXPECT_TRUE(command.contains(QStringLiteral("coffervale-mkcat"))) << command.toStdString();
    EXPECT_FALSE(QFileInfo::exists(directory + QStringLiteral("/coffervale.db"))) << "the program creates nothing";

    // The command as a shell runs it, pasted as it is shown.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo(directory + QStringLiteral("/coffervale.db")).isFile());
    EXPECT_EQ(testsupport::RawDb(directory + QStringLiteral("/coffervale.db"))
                  .Scalar(QStringLiteral("SELECT count(*) FROM \"TOPIC\""))
                  .toLongLong(),
              0);

    // The next guarded command reaches the new, empty catalogue.
    Application->Dispatch([&] { form->View1Click(); });
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtInformation);
    EXPECT_TRUE(services->Dialogs[1].Text.startsWith(QStringLiteral("There are no Topics available.")));
}

INSTANTIATE_TEST_SUITE_P(Missing, NoCatalogue,
                         ::testing::Values(MissingCatalogue{"Directory", false},
                                           MissingCatalogue{"DatabaseFile", true}),
                         [](const ::testing::TestParamInfo<MissingCatalogue>& info) {
                             return std::string(info.param.label);
                         });

// The offer at start-up, before the main window opens: Yes makes an empty catalogue with the creation
// tool's schema and the window opens on it; No makes nothing and the window tells what is missing.
class OfferToCreate : public NoCatalogue {
protected:
    QString File() const { return directory + QStringLiteral("/coffervale.db"); }
    void OpenTheMainWindow() {
        Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
        ASSERT_FALSE(form.isNull());
        form->Show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_P(OfferToCreate, YesMakesAnEmptyCatalogueThatTheMainWindowOpens) {
    services->Answers.push_back(mrYes);
    Application->Dispatch(OfferToCreateCatalogue);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Type, mtConfirmation);
    EXPECT_EQ(services->Dialogs[0].Buttons, mbYesNo);
    EXPECT_EQ(services->Dialogs[0].Text,
              QStringLiteral("There is no catalogue in %1 yet.\rCreate an empty catalogue there now ?").arg(directory));
    ASSERT_TRUE(QFileInfo(File()).isFile());
    testsupport::RawDb db(File());
    for (const char* table : {"TOPIC", "CATAGORY", "FILE"})
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table))).toLongLong(), 0)
            << table;
    EXPECT_EQ(db.Scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    OpenTheMainWindow();
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtInformation);
    EXPECT_TRUE(services->Dialogs[1].Text.startsWith(QStringLiteral("There are no Topics available.")));
}

TEST_P(OfferToCreate, NoMakesNothingAndTheMainWindowSaysWhatIsMissing) {
    services->Answers.push_back(mrNo);
    Application->Dispatch(OfferToCreateCatalogue);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_EQ(QFileInfo::exists(directory), GetParam().directoryExists) << "not even the directory is made";

    services->ExpectError(GetParam().directoryExists
                              ? QStringLiteral("The database file coffervale.db does not exist")
                              : QStringLiteral("The database directory c:\\download does not exist"));
    OpenTheMainWindow();
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtError);
}

INSTANTIATE_TEST_SUITE_P(Missing, OfferToCreate,
                         ::testing::Values(MissingCatalogue{"Directory", false},
                                           MissingCatalogue{"DatabaseFile", true}),
                         [](const ::testing::TestParamInfo<MissingCatalogue>& info) {
                             return std::string(info.param.label);
                         });

// A catalogue that is there, in whatever letter case, is never asked about nor touched.
TEST(OfferToCreateCatalogue, AskNothingWhenTheCatalogueIsThere) {
    testsupport::TempCatalogue cat;
    ScopedScriptedServices services;
    const QFileInfo before(cat.File());
    Application->Dispatch(OfferToCreateCatalogue);
    EXPECT_TRUE(services->Dialogs.empty());
    EXPECT_EQ(QFileInfo(cat.File()).lastModified(), before.lastModified());
    EXPECT_EQ(QFileInfo(cat.File()).size(), before.size());
}

// Yes where the catalogue cannot be made (a file stands where its directory would be): the failure is
// shown, nothing is left behind, and no catalogue is claimed.
TEST(OfferToCreateCatalogue, AFailedCreationIsShownAndLeavesNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString previousRoot = DriveRoot();
    SetDriveRoot(tmp.path());
    {
        QFile blocker(tmp.path() + QStringLiteral("/download"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a directory");
    }
    {
        ScopedScriptedServices services;
        services->Answers.push_back(mrYes);
        services->ExpectError();
        Application->Dispatch(OfferToCreateCatalogue);
        ASSERT_EQ(services->Dialogs.size(), 2u);
        EXPECT_EQ(services->Dialogs[0].Type, mtConfirmation);
        EXPECT_EQ(services->Dialogs[1].Type, mtError);
    }
    EXPECT_TRUE(QFileInfo(tmp.path() + QStringLiteral("/download")).isFile());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("download")});
    SetDriveRoot(previousRoot);
}

} // namespace
