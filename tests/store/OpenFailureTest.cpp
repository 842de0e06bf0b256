// Opening never creates anything: a missing directory, database file, table, declared field or index
// fails the open with a message that names what is missing, and the dataset stays closed.
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

// Cases as data for one parameterized test: a fresh catalogue is damaged by breakCatalogue,
// configure then sets up a closed table, and its Open must throw an EDatabaseError whose message
// holds the expected parts. Afterwards the test compares the directory and file with their state
// before the open and, where the FILE table still exists, opens it with a plain setup. A file that
// holds no database has its own test at the end, which checks no message.
struct Missing {
    // Becomes the last part of the test's name through the generator at the end of the list, so it
    // must be unique and hold only letters, digits and underscores, as GoogleTest demands.
    const char* what;
    std::function<void(TempCatalogue&)> breakCatalogue; // makes the thing missing
    // Runs after breakCatalogue and before Open. FileTable has this signature, so a case that
    // needs nothing special passes it directly.
    std::function<void(TTable&)> configure;
    QStringList messageParts; // the message names what is missing
};

// Cases with their own setup call this first, then override the table name or add fields and an
// index.
void FileTable(TTable& t) {
    t.SetDatabaseName(TempCatalogue::DatabaseName());
    t.SetTableName("FILE.DB");
}

class OpenFails : public ::testing::TestWithParam<Missing> {};

TEST_P(OpenFails, WithAMessageNamingWhatIsMissing_AndCreatesNothing) {
    TempCatalogue cat;
    GetParam().breakCatalogue(cat);
    // Taken after the damage, not before it: in the DatabaseFile case fileBefore is false, and the
    // check after the open then proves that no new file was made.
    const bool dirBefore = QFileInfo::exists(cat.Directory());
    const bool fileBefore = QFileInfo::exists(cat.File());
    TTable t;
    GetParam().configure(t);
    try {
        t.Open();
        // FAIL returns from the test body, so an open that succeeds skips the checks below.
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        // Each part is looked for on its own, so their order and the words between them are free,
        // but upper and lower case count.
        for (const QString& part : GetParam().messageParts)
            EXPECT_TRUE(e.Message().contains(part)) << e.Message().toStdString() << " lacks " << part.toStdString();
    }
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(QFileInfo::exists(cat.Directory()), dirBefore);
    EXPECT_EQ(QFileInfo::exists(cat.File()), fileBefore);
    // The catalogue opens as it should afterwards (no half-open state is left behind).
    SetDriveRoot(cat.Root());
    // fileBefore comes first so that no query runs on a removed file. The count is 0 after DROP
    // TABLE, which skips the reopening there; a dropped index doesn't matter, as FileTable asks
    // for none.
    if (fileBefore && cat.Scalar("SELECT count(*) FROM sqlite_master WHERE name = 'FILE'").toLongLong() == 1) {
        // A new object, because t still carries the settings that made its open fail, such as a
        // declared field "Sise".
        TTable good;
        FileTable(good);
        EXPECT_NO_THROW(good.Open());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFails,
                         ::testing::Values(Missing{"Directory",
                                                   [](TempCatalogue& c) { SetDriveRoot(c.Root() + "/elsewhere"); },
                                                   FileTable,
                                                   {"c:\\download", "does not exist"}},
                                           Missing{"DatabaseFile",
                                                   [](TempCatalogue& c) { QFile::remove(c.File()); },
                                                   FileTable,
                                                   {"coffervale.db", "does not exist", "c:\\download"}},
                                           Missing{"Table",
                                                   [](TempCatalogue&) {},
                                                   [](TTable& t) {
                                                       FileTable(t);
                                                       // Replaces the name FileTable has just set; the
                                                       // database itself is intact, so the message must
                                                       // name both the table and the directory.
                                                       t.SetTableName("FILES.DB");
                                                   },
                                                   {"Table 'FILES' does not exist in c:\\download"}},
                                           Missing{"DroppedTable",
                                                   [](TempCatalogue& c) { c.Exec("DROP TABLE FILE"); },
                                                   FileTable,
                                                   {"Table 'FILE' does not exist"}},
                                           Missing{"DeclaredField",
                                                   [](TempCatalogue&) {},
                                                   [](TTable& t) {
                                                       FileTable(t);
                                                       // A declared field that does exist, so the open has
                                                       // to tell the two apart and name only the other.
                                                       t.AddField<TStringField>("Archive Name");
                                                       t.AddField<TIntegerField>("Sise");
                                                   },
                                                   {"Field 'Sise' does not exist in table 'FILE'"}},
                                           Missing{"DeclaredFieldOfAnotherType",
                                                   [](TempCatalogue&) {},
                                                   [](TTable& t) {
                                                       FileTable(t);
                                                       // The field exists but holds strings; the message
                                                       // must give both the actual and the declared kind.
                                                       t.AddField<TDateField>("Archive Name");
                                                   },
                                                   {"Field 'Archive Name'", "a string", "not a date"}},
                                           Missing{"IndexOnAFieldWithoutOne",
                                                   [](TempCatalogue&) {},
                                                   [](TTable& t) {
                                                       FileTable(t);
                                                       // The field exists and merely lacks an index, unlike
                                                       // the next case, where the field itself is absent
                                                       // and the message differs.
                                                       t.SetIndexFieldNames("Archive Name");
                                                   },
                                                   {"no index", "Archive Name"}},
                                           Missing{"IndexOnAMissingField",
                                                   [](TempCatalogue&) {},
                                                   [](TTable& t) {
                                                       FileTable(t);
                                                       t.SetIndexFieldNames("Nothing");
                                                   },
                                                   {"Index field 'Nothing' does not exist in table 'FILE'"}},
                                           Missing{"DroppedIndex",
                                                   [](TempCatalogue& c) { c.Exec("DROP INDEX \"FILE_Catagory ID\""); },
                                                   [](TTable& t) {
                                                       FileTable(t);
                                                       // Dropping the index leaves the column in place, so
                                                       // the expected message is the one for a field
                                                       // without an index.
                                                       t.SetIndexFieldNames("Catagory ID");
                                                   },
                                                   {"no index", "Catagory ID"}},
                                           Missing{"NoTableName",
                                                   [](TempCatalogue&) {},
                                                   [](TTable& t) { t.SetDatabaseName("c:\\download"); },
                                                   {"No table name"}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(OpenFailure, AFileThatIsNoDatabaseFailsTheOpen) {
    TempCatalogue cat;
    // The fixture's valid database has to go first, so that the file holds nothing but the bytes
    // written below.
    QFile::remove(cat.File());
    QFile f(cat.File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content matters: SQLite takes an empty file for an empty database, while these bytes
    // lack its header. SQLite reads the header only on first use, so merely getting a connection
    // may not show the error.
    f.write(QByteArray(4096, 'x'));
    // Flushes QFile's buffer, so the table's open finds all 4096 bytes on disk.
    f.close();
    TTable t;
    FileTable(t);
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Active());
}

} // namespace
