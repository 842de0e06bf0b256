// The substring index stays right through every window's writes and through other programs' writes
// (noted by the triggers, folded in by the next write of Coffervale's own): after each, FTS5's own check
// finds every index agreeing with its table (integrity-check with rank 1, for an index of external
// content), and the index, asked with SQL of the test's own, finds a record under its new values and no
// more under its old ones. Read with independent SQLite.
#include "archives/Aarc.h"
#include "archives/Arcview.h"
#include "archives/Earc.h"
#include "setup/Dcat.h"
#include "setup/Dtopic.h"
#include "setup/SetupFixture.h"
#include "shell/Main.h"
#include "store/DB.h"
#include "store/SearchQuery.h"
#include "support/ArchiveViewHost.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using namespace setuptest;

// The keys an index table gives for a text of at least three characters: every trigram of it required,
// as SQL of the test's own asks it.
std::vector<qint64> Indexed(const TempCatalogue& cat, const QString& table, const QString& text) {
    // A text of n characters gives n - 2 trigrams: "doom.zip" becomes "doo", "oom", "om.", "m.z",
    // ".zi" and "zip", joined by AND. Each is quoted because a dot, slash, hyphen or backslash
    // outside quotes is not plain text to FTS5. The trigrams need not stand next to each other in
    // the record, so the result is a set of candidates rather than proof of a substring. A text
    // holding a double quote would break the quoting.
    QStringList trigrams;
    for (qsizetype i = 0; i + 3 <= text.size(); ++i)
        trigrams << QLatin1Char('"') + text.mid(i, 3) + QLatin1Char('"');
    std::vector<qint64> keys;
    // The table name is put in as text because SQL cannot bind an identifier; the match expression
    // is bound. Ordering by rowid lets callers compare whole vectors of keys.
    for (const Row& r :
         cat.Rows(QStringLiteral("SELECT rowid FROM \"%1\" WHERE \"%1\" MATCH ? ORDER BY rowid").arg(table),
                  {trigrams.join(QStringLiteral(" AND "))}))
        keys.push_back(r[0].toLongLong());
    return keys;
}
std::vector<qint64> ByName(const TempCatalogue& cat, const QString& name) {
    return Indexed(cat, QStringLiteral("SEARCH_Archive Name"), name);
}
std::vector<qint64> ByStorage(const TempCatalogue& cat, const QString& storage) {
    return Indexed(cat, QStringLiteral("SEARCH_Archive Storage"), storage);
}
// The keys here are those of the entries, not of the archives that hold them, so an archive with
// two matching entries counts twice.
std::vector<qint64> ByEntryPath(const TempCatalogue& cat, const QString& path) {
    return Indexed(cat, QStringLiteral("SEARCH_Entry Path"), path);
}
// The name is compared with the stored one by the table itself, without the index, which gives the
// index tests a key that does not come from what they are checking.
qint64 KeyOf(const TempCatalogue& cat, const QString& name) {
    return cat.Scalar(QStringLiteral("SELECT \"File ID\" FROM \"FILE\" WHERE \"Archive Name\" = ?"), {name})
        .toLongLong();
}

// Two entries for every archive: "<name>/setup.exe" and "docs/readme.1st".
void ListEveryArchive(TempCatalogue& cat) {
    // Call this before FoldSearchIndex if the entries are to be in the index at the start. The
    // first path holds the archive's name, so it can be searched for one archive; the second is
    // the same for all, so its number of hits equals the number of archives that still have their
    // entries.
    for (const Row& r : cat.Rows(QStringLiteral("SELECT \"File ID\", \"Archive Name\" FROM \"FILE\""))) {
        for (const QString& path : {r[1].toString() + QStringLiteral("/setup.exe"), QStringLiteral("docs/readme.1st")})
            cat.Open().Insert(QStringLiteral("INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", "
                                             "\"Folder\") VALUES (?, ?, 10, 0)"),
                              {r[0].toLongLong(), path});
    }
}

// ---------- the Delete windows' cascades ----------

class DeleteTopicIndex : public SetupTest<TDeleteTopic> {};

TEST_F(DeleteTopicIndex, TheTopicsArchivesAndTheirEntriesLeaveTheIndex) {
    AddNeighbourCatalogue(cat);
    ListEveryArchive(cat);
    // The index must hold the records before they are deleted; otherwise finding nothing
    // afterwards would prove nothing. The assertion on arcade-1.zip below makes sure of that.
    cat.FoldSearchIndex();
    const qint64 kept = KeyOf(cat, QStringLiteral("zip-1.zip"));
    ASSERT_EQ(ByName(cat, QStringLiteral("arcade-1.zip")).size(), 1u);
    Open();
    ClickRow(window->RxDBGrid1, 0); // Games
    // Two answers are queued because the deletion asks two questions.
    Press({mrYes, mrYes});
    ASSERT_EQ(Archives(cat).size(), 12u) << "the archives of Tools stay";
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_TRUE(ByName(cat, QStringLiteral("arcade-1.zip")).empty());
    // Only the first entry of puzzle-2.zip has this path, so this shows that the cascade reached
    // the entries as well as the archives.
    EXPECT_TRUE(ByEntryPath(cat, QStringLiteral("puzzle-2.zip/setup")).empty());
    EXPECT_EQ(ByName(cat, QStringLiteral("zip-1.zip")), std::vector<qint64>{kept});
    // One readme.1st for each archive: 12 archives left give 12 hits. More would mean that entries
    // of deleted archives linger, fewer that entries of Tools were lost.
    EXPECT_EQ(ByEntryPath(cat, QStringLiteral("readme.1st")).size(), 12u) << "the entries of the archives left";
}

class DeleteCatagoryIndex : public SetupTest<TDeleteCatagory> {};

TEST_F(DeleteCatagoryIndex, TheCategorysArchivesAndTheirEntriesLeaveTheIndex) {
    AddNeighbourCatalogue(cat);
    ListEveryArchive(cat);
    cat.FoldSearchIndex();
    Open();
    // Games is not clicked first: the category list already shows its categories when the window
    // opens, and row 1 of them is Puzzle.
    ClickRow(window->RxDBGrid2, 1); // Puzzle
    Press({mrYes, mrYes});
    ASSERT_EQ(Archives(cat).size(), 18u);
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    // The common start of the names covers all the archives of the category in one search, while
    // the racing archives beside them must keep their three hits.
    EXPECT_TRUE(ByName(cat, QStringLiteral("puzzle-")).empty());
    EXPECT_EQ(ByName(cat, QStringLiteral("racing-")).size(), 3u);
    EXPECT_EQ(ByEntryPath(cat, QStringLiteral("readme.1st")).size(), 18u);
}

// ---------- the archive windows ----------

TEST(ArchiveViewIndex, ADeletedArchiveAndItsEntriesLeaveTheIndex) {
    ScopedScriptedServices services;
    TempCatalogue cat;
    AddSmallCatalogue(cat);
    ListEveryArchive(cat);
    cat.FoldSearchIndex();
    testsupport::ArchiveViewHost host;
    host.Select(2); // Games > Arcade: doom.zip, quake.zip
    ASSERT_EQ(host.View()->DBEdit1->Text(), QStringLiteral("doom.zip"));
    services->Answers = {mrYes};
    // The handler is called directly and not through a control, so the test wraps it in Dispatch
    // to run it as a command.
    Application->Dispatch([&] { host.View()->DelArchClick(); });
    ASSERT_EQ(Archives(cat).size(), 4u);
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_TRUE(ByName(cat, QStringLiteral("doom.zip")).empty());
    // The trailing slash limits the search to the entry path built from the archive's name.
    EXPECT_TRUE(ByEntryPath(cat, QStringLiteral("doom.zip/")).empty());
    // quake.zip stands in the same category as the deleted archive, so its hit shows that one
    // record went and not the whole category.
    EXPECT_EQ(ByName(cat, QStringLiteral("quake")).size(), 1u);
}

class AddArchiveIndex : public SetupTest<TAddArchive> {};

TEST_F(AddArchiveIndex, AnAddedArchiveIsInTheIndexUnderItsNameAndStorage) {
    AddSmallCatalogue(cat);
    cat.FoldSearchIndex();
    Open();
    window->EName->SetText(QStringLiteral("Typed.ZIP"));
    window->EStorage->SetText(QStringLiteral("A:\\Disk1\\"));
    window->EDate->SetText(QStringLiteral("12/31/99"));
    services->Answers = {mrYes, mrNo};
    window->BitBtn2->Click();
    // The key is read from the table after the window has saved, and the assertion stops the test
    // if no record was stored, before any index result is compared with it.
    const qint64 added = KeyOf(cat, QStringLiteral("typed.zip"));
    ASSERT_GT(added, 0);
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_EQ(ByName(cat, QStringLiteral("typed.zip")), std::vector<qint64>{added});
    // The search asks for "TYP", "YPE" and "PED", and the record must be found whichever case the
    // name was stored in.
    EXPECT_EQ(ByName(cat, QStringLiteral("TYPED")), std::vector<qint64>{added}) << "letters in either case";
    // The drive colon and the backslash are ordinary characters inside the quoted trigrams, so a
    // path can be searched like a name.
    EXPECT_EQ(ByStorage(cat, QStringLiteral("a:\\disk1")), std::vector<qint64>{added});
}

class EditArchiveIndex : public ::testing::Test {
protected:
    // The record to edit is passed through the global EditFileID, which therefore has to be set
    // before the window is created. A window opened earlier must be deleted first, since the
    // pointer to it is overwritten here.
    TEditForm* Open(qint64 id) {
        EditFileID = id;
        form = CreateForm<TEditForm>();
        return form;
    }
    // TearDown runs before the fixture's members are destroyed, so the window goes while the
    // catalogue still exists. The QPointer is null if the window is already gone, and deleting
    // null does nothing.
    void TearDown() override { delete form.data(); }
    ScopedScriptedServices services;
    TempCatalogue cat;
    QPointer<TEditForm> form;
};

TEST_F(EditArchiveIndex, AnEditedNameAndStorageReplaceTheOldOnesInTheIndex) {
    AddSmallCatalogue(cat);
    cat.FoldSearchIndex(); // the index holds every record before the edit
    // The key is taken under the old name, so that the check after the edit proves the same record
    // was renamed and not a new one added.
    const qint64 arj = KeyOf(cat, QStringLiteral("arj.exe"));
    Open(arj);
    form->EName->SetText(QStringLiteral("arj2.exe"));
    form->EStorage->SetText(QStringLiteral("d:\\new\\"));
    services->Answers = {mrYes};
    form->BitBtn2->Click();
    ASSERT_EQ(KeyOf(cat, QStringLiteral("arj2.exe")), arj);
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_EQ(ByName(cat, QStringLiteral("arj2.exe")), std::vector<qint64>{arj});
    // The two names share "arj", ".ex" and "exe", but "rj." and "j.e" occur only in arj.exe. Since
    // every trigram is required, a hit here could only come from old trigrams left in the index.
    EXPECT_TRUE(ByName(cat, QStringLiteral("arj.exe")).empty()) << "the old name is gone";
    EXPECT_EQ(ByStorage(cat, QStringLiteral("d:\\new")), std::vector<qint64>{arj});
    // Four other archives are stored under this path, so the search must still find them and only
    // lose the edited one.
    EXPECT_TRUE(ByStorage(cat, QStringLiteral("c:\\arc")).size() == 4u) << "the old storage is gone for it alone";

    // An edit of the level and the description alone leaves the names as they are, and the index right.
    delete form.data();
    // Opening the window anew loads the record as the first edit left it, with its name already
    // arj2.exe.
    Open(arj);
    form->ELevel->SetValue(1);
    form->EDescription->SetText(QStringLiteral("now important"));
    services->Answers = {mrYes};
    form->BitBtn2->Click();
    // The level is read back to show that the second edit was really saved; without it an
    // unchanged index would say nothing.
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT \"Importance\" FROM \"FILE\" WHERE \"File ID\" = ?"), {arj}), 1);
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_EQ(ByName(cat, QStringLiteral("arj2.exe")), std::vector<qint64>{arj});
}

// ---------- the importance tools ----------

TEST(ImportanceIndex, TheToolsChangeEveryLevelAndLeaveTheIndexRight) {
    ScopedScriptedServices services;
    TempCatalogue cat;
    AddSmallCatalogue(cat);
    cat.FoldSearchIndex();
    const auto frame = testsupport::MakeMdiFrame();
    QPointer<TMainForm> form;
    Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
    ASSERT_TRUE(form);
    // The modes run one after the other on the same catalogue, so each starts from the levels the
    // one before left, and the count after the loop is the result of all three.
    const std::pair<const char*, int> tools[] = {{"purge", 1}, {"shiftdown", 0}, {"shiftup", 0}};
    for (const auto& [mode, level] : tools) {
        services->Answers = {mrYes};
        // The init-captures copy the two values because C++17 does not let a lambda capture
        // structured bindings by name.
        Application->Dispatch([&, mode = mode, level = level] { form->UpdateImportance(QLatin1String(mode), level); });
        EXPECT_EQ(cat.SearchIndexCheck(), "ok") << mode;
    }
    // Five is the whole of the small catalogue, so every record has to end at level 1.
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Importance\" = 1")), 5)
        << "the tools did run";
    EXPECT_EQ(ByName(cat, QStringLiteral("tetris")).size(), 1u);
    // The form is deleted here, before the frame declared above it goes out of scope.
    delete form.data();
    FreeReleasedWindows();
}

// ---------- another program ----------

// SQL run by the sqlite3 shell, a program of its own on the catalogue.
void Shell(const TempCatalogue& cat, const QString& sql) {
    // A separate process has its own connection and none of Coffervale's code, so only the
    // triggers stored in the catalogue can note what it writes. With -bail it stops at the first
    // statement that fails. An ASSERT in this helper marks the test as failed but returns only
    // from the helper, so the caller goes on.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 shell (scripts/deps installs it)";
    QProcess p;
    p.start(shell, {QStringLiteral("-bail"), cat.File(), sql});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A write of Coffervale's own, as a window makes it: a command that renames a topic.
void RenameTopic(const QString& from, const QString& to) {
    // The write touches TOPIC, which has no search index, so any change seen in the index
    // afterwards comes from folding in the noted changes and not from the renamed row. If no topic
    // has the name given, nothing is posted.
    TTable topics;
    topics.SetDatabaseName(TempCatalogue::DatabaseName());
    topics.SetTableName(QStringLiteral("TOPIC"));
    ASSERT_TRUE(Application->DispatchCompleted([&] {
        topics.Open();
        for (topics.First(); !topics.Eof(); topics.Next())
            if (topics.FieldByName(QStringLiteral("Topic Name")).AsString() == from) {
                topics.Edit();
                topics.FieldByName(QStringLiteral("Topic Name")).SetAsString(to);
                topics.Post();
                break;
            }
        topics.Close();
    }));
}

// The rows the Search window's query gives for a name, and whether it read the index for them.
std::pair<int, bool> WindowSearch(const QString& text) {
    TQuery query;
    query.SetDatabaseName(TempCatalogue::DatabaseName());
    SetSearch(query, 0, text);
    // The SQL that SetSearch has built tells which way was taken: it contains this condition only
    // when the index supplies the candidates. Checking it matters because a search without the
    // index could give the same number of rows.
    const bool throughIndex = query.SQL().Text().contains(QStringLiteral("match :sindex"));
    query.Open();
    const int rows = query.RecordCount();
    query.Close();
    return {rows, throughIndex};
}

TEST(AnotherProgramIndex, TheShellsWritesAreNotedAndTheNextWriteOfCoffervaleFoldsThemIn) {
    TempCatalogue cat;
    AddSmallCatalogue(cat);
    ListEveryArchive(cat);
    cat.FoldSearchIndex();
    // Both keys are read first, because the shell renames doom.zip and gives quake.zip another
    // key.
    const qint64 doom = KeyOf(cat, QStringLiteral("doom.zip"));
    const qint64 quake = KeyOf(cat, QStringLiteral("quake.zip"));
    Shell(cat, QStringLiteral("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\") "
                              "VALUES (1, 'Heretic.ZIP', '/mnt/CD/');"
                              "UPDATE \"FILE\" SET \"Archive Name\" = 'doom2.zip' WHERE \"Archive Name\" = 'doom.zip';"
                              "UPDATE \"FILE\" SET \"File ID\" = 9000 WHERE \"Archive Name\" = 'quake.zip';"
                              "DELETE FROM \"FILE\" WHERE \"Archive Name\" = 'tetris.zip';"
                              // A replaced record goes through its delete triggers where recursive triggers
                              // are on.
                              "PRAGMA recursive_triggers = ON;"
                              "INSERT OR REPLACE INTO \"FILE\" (\"File ID\", \"Catagory ID\", \"Archive Name\", "
                              "\"Archive Storage\") SELECT \"File ID\", 2, 'pkzip2.exe', '/tools/' FROM \"FILE\" "
                              "WHERE \"Archive Name\" = 'pkzip.exe';"
                              "UPDATE \"CONTENT\" SET \"Entry Path\" = 'docs/liesmich.1st' WHERE \"Entry ID\" = 2;"));
    // Noted, not yet in the index: the searches still read the index, take the records noted as
    // candidates too, and find each as it is now.
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"SEARCH_FILE Changes\"")).toLongLong(), 6)
        << "added, renamed, its key changed (old and new), deleted, replaced";
    EXPECT_EQ(WindowSearch(QStringLiteral("heretic")), std::make_pair(1, true)) << "added";
    // The index still gives this record under its old name, yet no row comes out, because the
    // query also compares the name the record has now.
    EXPECT_EQ(WindowSearch(QStringLiteral("doom.zip")), std::make_pair(0, true)) << "renamed away";
    EXPECT_EQ(WindowSearch(QStringLiteral("doom2.zip")), std::make_pair(1, true)) << "renamed to";
    EXPECT_EQ(WindowSearch(QStringLiteral("quake.zip")), std::make_pair(1, true)) << "its key changed";
    EXPECT_EQ(WindowSearch(QStringLiteral("tetris")), std::make_pair(0, true)) << "deleted";
    EXPECT_EQ(WindowSearch(QStringLiteral("pkzip2.exe")), std::make_pair(1, true)) << "replaced";
    EXPECT_EQ(WindowSearch(QStringLiteral("pkzip.exe")), std::make_pair(0, true)) << "replaced away";
    {
        TQuery inside;
        inside.SetDatabaseName(TempCatalogue::DatabaseName());
        // The same holds for the search inside archives: entry 2 was changed by the shell and is
        // so far only noted in the changes table of CONTENT.
        SetSearch(inside,
                  InsideSearch(QStringLiteral("liesmich"), DatabaseIndexUse(TempCatalogue::DatabaseName(), true)));
        EXPECT_TRUE(inside.SQL().Text().contains(QStringLiteral("match :sindex")));
        inside.Open();
        EXPECT_EQ(inside.RecordCount(), 1) << "an entry renamed";
        inside.Close();
    }

    // Renaming a topic has nothing to do with the archives the shell changed, which shows that any
    // write of Coffervale's own folds the changes in.
    RenameTopic(QStringLiteral("Music"), QStringLiteral("Songs"));
    // Both tables of noted changes must be empty after the fold, the one for archives and the one
    // for entries.
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"SEARCH_FILE Changes\"")).toLongLong(), 0);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"SEARCH_CONTENT Changes\"")).toLongLong(), 0);
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_EQ(ByName(cat, QStringLiteral("heretic")), std::vector<qint64>{KeyOf(cat, QStringLiteral("Heretic.ZIP"))});
    EXPECT_EQ(ByStorage(cat, QStringLiteral("/mnt/cd/")).size(), 1u);
    EXPECT_EQ(ByName(cat, QStringLiteral("doom2.zip")), std::vector<qint64>{doom});
    // The record must be found under its new key only. The next check makes sure that the old key
    // was a different number, so that the comparison means something.
    EXPECT_EQ(ByName(cat, QStringLiteral("quake.zip")), std::vector<qint64>{9000});
    EXPECT_NE(quake, 9000);
    EXPECT_TRUE(ByName(cat, QStringLiteral("tetris")).empty());
    EXPECT_TRUE(ByName(cat, QStringLiteral("pkzip.exe")).empty());
    EXPECT_EQ(ByName(cat, QStringLiteral("pkzip2.exe")).size(), 1u);
    EXPECT_EQ(ByEntryPath(cat, QStringLiteral("liesmich")), std::vector<qint64>{2});
    // The searches must give the same answers after the fold as they gave while the changes were
    // only noted.
    EXPECT_EQ(WindowSearch(QStringLiteral("heretic")), std::make_pair(1, true));
    EXPECT_EQ(WindowSearch(QStringLiteral("doom.zip")), std::make_pair(0, true));
}

TEST(AnotherProgramIndex, AReplaceWithoutItsDeleteTriggersLeavesOnlyCandidatesTooMany) {
    // Where recursive triggers are off (SQLite's default), a record replaced goes without its delete
    // triggers (the contents' trigger too): the index then keeps the old name as well. FTS5's check
    // tells so; no search gives a row more, since LIKE decides (the differential test shows it).
    TempCatalogue cat;
    AddSmallCatalogue(cat);
    cat.FoldSearchIndex();
    Shell(cat, QStringLiteral("INSERT OR REPLACE INTO \"FILE\" (\"File ID\", \"Catagory ID\", \"Archive Name\") "
                              "SELECT \"File ID\", \"Catagory ID\", 'other.zip' FROM \"FILE\" "
                              "WHERE \"Archive Name\" = 'doom.zip';"));
    RenameTopic(QStringLiteral("Music"), QStringLiteral("Songs"));
    // The check has to fail here: folding cannot take out a name that no trigger noted.
    EXPECT_NE(cat.SearchIndexCheck(), "ok");
    const qint64 other = KeyOf(cat, QStringLiteral("other.zip"));
    // The old trigrams still lead to this key, which now belongs to other.zip; the window's search
    // below drops it because the current name does not match.
    EXPECT_EQ(ByName(cat, QStringLiteral("doom.zip")), std::vector<qint64>{other}) << "a stale candidate";
    EXPECT_EQ(ByName(cat, QStringLiteral("other.zip")), std::vector<qint64>{other});
    EXPECT_EQ(WindowSearch(QStringLiteral("doom.zip")), std::make_pair(0, true));
    EXPECT_EQ(WindowSearch(QStringLiteral("other.zip")), std::make_pair(1, true));
}

// ---------- a listing ----------

TEST(ListingIndex, TheEntriesOfTheSampleCataloguesArchivesAreInTheIndex) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess mkcat;
    // The catalogue is made by the program itself in its own process, so this covers the index as
    // listing real archives leaves it.
    mkcat.start(QStringLiteral(COFFERVALE_BUILD_DIR "/coffervale-mkcat"),
                {QStringLiteral("--sample"), dir.filePath(QStringLiteral("download"))});
    ASSERT_TRUE(mkcat.waitForFinished(60000));
    ASSERT_EQ(mkcat.exitCode(), 0) << mkcat.readAllStandardError().toStdString();
    testsupport::RawDb db(dir.filePath(QStringLiteral("download/coffervale.db")));
    // An empty CONTENT table would pass the integrity check as well, so entries must exist before
    // the check can count.
    const qint64 entries = db.Scalar(QStringLiteral("SELECT count(*) FROM \"CONTENT\"")).toLongLong();
    ASSERT_GT(entries, 0) << "the sample's archives were listed";
    // FTS5 takes this command as an insert into the column named like the table. It returns no
    // rows; an index that disagrees with its table makes the insert itself fail.
    for (const char* table : {"SEARCH_Archive Name", "SEARCH_Archive Storage", "SEARCH_Entry Path"})
        db.Exec(QStringLiteral("INSERT INTO \"%1\" (\"%1\", rank) VALUES ('integrity-check', 1)")
                    .arg(QLatin1String(table)));
    // Three trigrams are enough to single out one entry: "kob" and "ban" from sokoban, and "-1."
    // from the end of the name.
    EXPECT_EQ(db.Rows(QStringLiteral("SELECT rowid FROM \"SEARCH_Entry Path\" WHERE \"SEARCH_Entry Path\" MATCH "
                                     "'\"kob\" AND \"ban\" AND \"-1.\"'"))
                  .size(),
              1u)
        << "sokoban-levels-1.txt";
}

} // namespace
