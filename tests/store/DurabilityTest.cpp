// When what the engine wrote reaches the file: at the end of every command, before every modal dialog,
// when a dataset closes, and when control returns to the event loop; a command that fails part-way
// keeps what it posted before the failure. Every check is an independent read of the file.
#include "platform/Application.h"
#include "platform/Services.h"
#include "store/DB.h"
#include "store/DateTexts.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"

#include <QCoreApplication>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

class DurabilityTest : public ::testing::Test {
protected:
    TempCatalogue cat;
    TTable topics;

    void SetUp() override {
        topics.SetDatabaseName(TempCatalogue::DatabaseName());
        topics.SetTableName("TOPIC");
        topics.Open();
    }
    void AddTopic(const QString& name) {
        topics.Append();
        topics.FieldByName("Topic Name").SetAsString(name);
        topics.Post();
    }
    qint64 Stored() const { return cat.Count("TOPIC"); }
};

TEST_F(DurabilityTest, WritesAreCommittedAtTheEndOfTheCommand) {
    Application->Dispatch([this] {
        AddTopic("a");
        AddTopic("b");
        EXPECT_EQ(Stored(), 0); // still inside the command: nothing is in the file for other readers
    });
    EXPECT_EQ(Stored(), 2);
}

TEST_F(DurabilityTest, AFailingCommandKeepsWhatItPostedBeforeTheFailure) {
    ScopedScriptedServices services;
    services->ExpectError(QStringLiteral("'not a number' is not a valid integer value"));
    Application->Dispatch([this] {
        AddTopic("kept");
        topics.Append();
        topics.FieldByName("Topic ID").SetAsString("not a number");
        topics.Post(); // fails: the default error handler shows it
    });
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, "'not a number' is not a valid integer value");
    EXPECT_EQ(services->Dialogs[0].Type, mtError);
    EXPECT_EQ(Stored(), 1);
    EXPECT_EQ(cat.Scalar("SELECT \"Topic Name\" FROM TOPIC").toString(), "kept");
}

// Reads the file independently while a message dialog would be waiting for the user.
class CountingServices : public ScriptedServices {
public:
    std::function<qint64()> Count;
    std::vector<qint64> Seen;
    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        Seen.push_back(Count());
        return ScriptedServices::MessageDlg(message, type, buttons);
    }
};

TEST_F(DurabilityTest, NothingStaysUncommittedWhileAModalDialogWaits) {
    auto services = std::make_unique<CountingServices>();
    CountingServices* s = services.get();
    s->Count = [this] { return Stored(); };
    s->Answers.push_back(mrYes);
    auto previous = SetServices(std::move(services));
    Application->Dispatch([this] {
        AddTopic("before the question");
        if (MessageDlg("Add another ?", mtConfirmation, mbYesNo) == mrYes)
            AddTopic("after the question");
    });
    ASSERT_EQ(s->Seen.size(), 1u);
    EXPECT_EQ(s->Seen[0], 1); // the first record was in the file while the dialog was up
    EXPECT_EQ(Stored(), 2);
    SetServices(std::move(previous));
}

TEST_F(DurabilityTest, ClosingADatasetCommits) {
    AddTopic("a");
    topics.Close();
    EXPECT_EQ(Stored(), 1);
}

TEST_F(DurabilityTest, AWriteOutsideAnyCommandIsCommittedWhenTheEventLoopRuns) {
    AddTopic("a");
    EXPECT_EQ(Stored(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Stored(), 1);
}

TEST_F(DurabilityTest, CommitDatabasesCommitsEveryConnection) {
    AddTopic("a");
    CommitDatabases();
    EXPECT_EQ(Stored(), 1);
}

TEST_F(DurabilityTest, PostedValuesAreSeenAtOnceByTheOtherTablesOfTheFile) {
    // Many posts in a row, read back through another table object before anything is committed.
    for (int i = 0; i < 200; ++i)
        AddTopic(QString("t%1").arg(i));
    topics.First();
    for (int i = 0; i < 150; ++i) {
        topics.Edit();
        topics.FieldByName("Topic Name").SetAsString(QString("renamed%1").arg(i));
        topics.Post();
        topics.Next();
    }
    TTable other;
    other.SetDatabaseName(TempCatalogue::DatabaseName());
    other.SetTableName("TOPIC.DB");
    other.Open();
    int i = 0;
    for (other.First(); !other.Eof(); other.Next(), ++i)
        ASSERT_EQ(other.FieldByName("Topic Name").AsString(),
                  i < 150 ? QString("renamed%1").arg(i) : QString("t%1").arg(i));
    EXPECT_EQ(i, 200);
    RunCommandBoundary();
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM TOPIC WHERE \"Topic Name\" LIKE 'renamed%'").toLongLong(), 150);
}

TEST_F(DurabilityTest, ADatabaseFileIsOpenedOnceAndClosedWithItsLastDataset) {
    TTable second;
    second.SetDatabaseName(TempCatalogue::DatabaseName());
    second.SetTableName("FILE");
    second.Open();
    AddTopic("a");
    // One connection: the other table object's reader sees the uncommitted record.
    TQuery q;
    q.SetDatabaseName(TempCatalogue::DatabaseName());
    q.SQL().Add("select count(*) as n from topic");
    q.Open();
    EXPECT_EQ(q.FieldByName("n").AsInteger(), 1);
    q.Close();
    second.Close();
    topics.Close();
    EXPECT_EQ(Stored(), 1);
    // With every dataset closed the file is free: another program may replace it.
    ASSERT_TRUE(QFile::remove(cat.File()));
    EXPECT_THROW(topics.Open(), EDatabaseError);
}

TEST(DateTexts, OnlyAWholeIsoDateOfTheCalendarIsReadAsADate) {
    // What other programs store in a date column: a text is read as a date only when it is 'YYYY-MM-DD'
    // with a digit at each of the eight places and a day of the calendar; any other is shown as stored.
    struct Case {
        const char* text;
        bool date;
        int year, month, day;
    };
    const Case cases[] = {
        {"1998-05-17", true, 1998, 5, 17},  {"0001-01-01", true, 1, 1, 1},
        {"9999-12-31", true, 9999, 12, 31}, {"2000-02-29", true, 2000, 2, 29},
        {"1996-02-29", true, 1996, 2, 29},  {"1900-02-29", false, 0, 0, 0},
        {"1997-02-29", false, 0, 0, 0},     {"1998-04-31", false, 0, 0, 0},
        {"1998-13-01", false, 0, 0, 0},     {"1998-00-10", false, 0, 0, 0},
        {"1998-05-00", false, 0, 0, 0},     {"0000-05-17", false, 0, 0, 0},
        {"1998-5-17", false, 0, 0, 0},      {"1998-05-170", false, 0, 0, 0},
        {"1998/05/17", false, 0, 0, 0},     {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int v[3] = {-1, -1, -1};
        const bool read = dbengine::IsoParts(c.text, quint32(std::strlen(c.text)), v);
        EXPECT_EQ(read, c.date) << c.text;
        if (c.date) {
            EXPECT_EQ(v[0], c.year) << c.text;
            EXPECT_EQ(v[1], c.month) << c.text;
            EXPECT_EQ(v[2], c.day) << c.text;
        }
    }
    // No digit at one of the eight places, whichever: below '0', above '9', a letter, a blank, a byte above
    // ASCII.
    for (const int at : {0, 1, 2, 3, 5, 6, 8, 9})
        for (const char other : {'/', ':', 'a', ' ', '\xc3'}) {
            char text[] = "1998-05-17";
            text[at] = other;
            int v[3];
            EXPECT_FALSE(dbengine::IsoParts(text, 10, v)) << text;
        }
}

TEST(DateTexts, TheEnginesDateTextsAreDateToStrs) {
    const QString savedFormat = ShortDateFormat;
    const QChar savedSeparator = DateSeparator;
    struct Format {
        const char* format;
        char separator;
    };
    const Format formats[] = {{"M/d/yy", '/'},     {"dd/MM/yyyy", '.'}, {"d/M/yyyy", '-'},
                              {"yyyy/MM/dd", '/'}, {"MM/dd/yy", '/'},   {"ddd/MMM/y", '/'}};
    const QDate dates[] = {QDate(1998, 5, 17), QDate(2001, 1, 2),  QDate(1969, 12, 31),
                           QDate(2068, 10, 9), QDate(2000, 2, 29), QDate(1905, 11, 30)};
    dbengine::DateTextCache cache;
    for (const Format& f : formats) {
        ShortDateFormat = f.format;
        DateSeparator = QChar(f.separator);
        for (const QDate& d : dates)
            for (int twice = 0; twice < 2; ++twice) // the same text each time
                EXPECT_EQ(cache.Text(d.year(), d.month(), d.day()), DateToStr(d)) << f.format;
    }
    ShortDateFormat = savedFormat;
    DateSeparator = savedSeparator;
}

} // namespace
