#pragma once
// What the tests of the six setup windows share: an MDI frame to hold the window, a fresh catalogue,
// scripted dialogs, clicks on the rows of the two lists, and reads of the catalogue with SQLite alone.
//
//   using AddTopicTest = setuptest::SetupTest<TAddTopic>;
//   TEST_F(AddTopicTest, ...) {
//       const qint64 games = cat.AddTopic("Games");
//       Open();                       // the window, created as the menu command creates it
//       ClickRow(window->RxDBGrid1, 0);
//       window->Edit1->SetText("Tools");
//       Press({mrYes});                // BitBtn2, its questions answered in order
//       EXPECT_EQ(TopicNames(), ...);  // read back with an independent SQLite connection
//   }

#include "platform/Application.h"
#include "platform/Forms.h"
#include "store/RxDBGrid.h"
#include "support/CatalogueFixture.h"
#include "support/Frame.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace setuptest {

using testsupport::Row;
using testsupport::TempCatalogue;

inline void FreeReleasedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks row `row` (from 0) of a list, as the user picks a topic or a category.
inline void ClickRow(TRxDBGrid* grid, int row) {
    ASSERT_LT(row, grid->model()->rowCount());
    const QModelIndex index = grid->model()->index(row, 0);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    ASSERT_EQ(grid->CurrentRow(), row);
}

// The texts of a list's first column, top to bottom.
inline std::vector<QString> ListTexts(const TRxDBGrid* grid) {
    std::vector<QString> texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts.push_back(grid->CellText(row, 0));
    return texts;
}

// The catalogue's records, read with SQLite alone, in key order.
struct Topic {
    qint64 id;
    QString name;
    bool operator==(const Topic&) const = default;
};
struct Catagory {
    qint64 id;
    qint64 topic;
    QString name;
    bool operator==(const Catagory&) const = default;
};
struct Archive {
    qint64 id;
    qint64 catagory;
    QString name;
    bool operator==(const Archive&) const = default;
};

// How failures show them.
inline void PrintTo(const Topic& t, std::ostream* os) {
    *os << "topic " << t.id << " \"" << t.name.toStdString() << "\"";
}
inline void PrintTo(const Catagory& c, std::ostream* os) {
    *os << "catagory " << c.id << " of topic " << c.topic << " \"" << c.name.toStdString() << "\"";
}
inline void PrintTo(const Archive& a, std::ostream* os) {
    *os << "archive " << a.id << " of catagory " << a.catagory << " \"" << a.name.toStdString() << "\"";
}

inline std::vector<Topic> Topics(const TempCatalogue& cat) {
    std::vector<Topic> all;
    for (const Row& r : cat.Rows(QStringLiteral("SELECT \"Topic ID\", \"Topic Name\" FROM \"TOPIC\" ORDER BY 1")))
        all.push_back({r[0].toLongLong(), r[1].toString()});
    return all;
}
inline std::vector<Catagory> Catagories(const TempCatalogue& cat) {
    std::vector<Catagory> all;
    for (const Row& r : cat.Rows(
             QStringLiteral("SELECT \"Catagory ID\", \"Topic ID\", \"Catagory Name\" FROM \"CATAGORY\" ORDER BY 1")))
        all.push_back({r[0].toLongLong(), r[1].toLongLong(), r[2].toString()});
    return all;
}
inline std::vector<Archive> Archives(const TempCatalogue& cat) {
    std::vector<Archive> all;
    for (const Row& r :
         cat.Rows(QStringLiteral("SELECT \"File ID\", \"Catagory ID\", \"Archive Name\" FROM \"FILE\" ORDER BY 1")))
        all.push_back({r[0].toLongLong(), r[1].toLongLong(), r[2].toString()});
    return all;
}

// The records of a list that the predicate keeps.
template <class T, class P> std::vector<T> Where(const std::vector<T>& all, P keep) {
    std::vector<T> kept;
    for (const T& t : all)
        if (keep(t))
            kept.push_back(t);
    return kept;
}

// The name of a case of a suite run once per answer to a question.
inline std::string AnswerName(const ::testing::TestParamInfo<int>& info) {
    switch (info.param) {
    case mrYes:
        return "Yes";
    case mrNo:
        return "No";
    case mrCancel:
        return "Cancel";
    default:
        return "DialogClosed";
    }
}

// A text of n characters, the alphabet over and over.
inline QString LongText(int n) {
    QString text;
    for (int i = 0; i < n; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

// A small catalogue: Games with Arcade (doom.zip, quake.zip) and Puzzle (tetris.zip), Tools with Zip
// (pkzip.exe, arj.exe), and Music without categories.
struct SmallCatalogue {
    qint64 games, tools, music;
    qint64 arcade, puzzle, zip;
};
inline SmallCatalogue AddSmallCatalogue(TempCatalogue& cat) {
    SmallCatalogue s{};
    s.games = cat.AddTopic(QStringLiteral("Games"));
    s.tools = cat.AddTopic(QStringLiteral("Tools"));
    s.music = cat.AddTopic(QStringLiteral("Music"));
    s.arcade = cat.AddCategory(s.games, QStringLiteral("Arcade"));
    s.zip = cat.AddCategory(s.tools, QStringLiteral("Zip"));
    s.puzzle = cat.AddCategory(s.games, QStringLiteral("Puzzle"));
    cat.AddArchive(s.arcade, QStringLiteral("doom.zip"));
    cat.AddArchive(s.zip, QStringLiteral("pkzip.exe"));
    cat.AddArchive(s.arcade, QStringLiteral("quake.zip"));
    cat.AddArchive(s.puzzle, QStringLiteral("tetris.zip"));
    cat.AddArchive(s.zip, QStringLiteral("arj.exe"));
    return s;
}

// Two topics whose categories lie between and around each other: Games holds Arcade, Puzzle and Racing,
// Tools holds Zip, Arj, Rar and Lha, and in "Catagory ID" order they come Zip, Arcade, Arj, Puzzle,
// Rar, Racing, Lha. Every category holds three archives ("<category>-<n>.zip"), added in turn so that
// their File IDs interleave as well. Music, the last topic, has no categories.
struct NeighbourCatalogue {
    qint64 games, tools, music;
    std::vector<qint64> gamesCats, toolsCats;
};
inline NeighbourCatalogue AddNeighbourCatalogue(TempCatalogue& cat) {
    NeighbourCatalogue n{};
    n.games = cat.AddTopic(QStringLiteral("Games"));
    n.tools = cat.AddTopic(QStringLiteral("Tools"));
    n.music = cat.AddTopic(QStringLiteral("Music"));
    const char* tools[] = {"Zip", "Arj", "Rar", "Lha"};
    const char* games[] = {"Arcade", "Puzzle", "Racing"};
    std::vector<std::pair<qint64, QString>> all;
    for (int i = 0; i < 4; ++i) {
        n.toolsCats.push_back(cat.AddCategory(n.tools, QString::fromLatin1(tools[i])));
        all.emplace_back(n.toolsCats.back(), QString::fromLatin1(tools[i]));
        if (i < 3) {
            n.gamesCats.push_back(cat.AddCategory(n.games, QString::fromLatin1(games[i])));
            all.emplace_back(n.gamesCats.back(), QString::fromLatin1(games[i]));
        }
    }
    for (int k = 1; k <= 3; ++k)
        for (const auto& [id, name] : all)
            cat.AddArchive(id, name.toLower() + QStringLiteral("-%1.zip").arg(k));
    return n;
}

template <class W> class SetupTest : public ::testing::Test {
protected:
    void SetUp() override { frame = testsupport::MakeMdiFrame(); }
    void TearDown() override {
        frame.reset();
        FreeReleasedWindows();
    }

    // Creates the window as the menu command does: an MDI child that opens its tables and shows itself.
    W* Open() {
        Application->Dispatch([this] { window = CreateForm<W>(); });
        EXPECT_FALSE(window.isNull()) << "the window was not created";
        QApplication::processEvents();
        return window;
    }

    // Presses the action button; the questions it asks are answered in order, and every answer must
    // have been asked for.
    void Press(std::initializer_list<int> answers = {}) {
        services->Answers.assign(answers.begin(), answers.end());
        window->BitBtn2->Click();
        EXPECT_TRUE(services->Answers.empty()) << services->Answers.size() << " answer(s) were not asked for";
        services->Answers.clear();
    }

    // The dialogs shown so far, and forgetting them.
    const std::vector<RecordedDialog>& Dialogs() const { return services->Dialogs; }
    void ForgetDialogs() { services->Dialogs.clear(); }

    ScopedScriptedServices services;
    TempCatalogue cat;
    std::unique_ptr<TForm> frame;
    QPointer<W> window;
};

} // namespace setuptest
