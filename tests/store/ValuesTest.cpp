// Texts converted to the fields' types on post: whole numbers within the field's range, dates in the
// short date format, empty text to no value, strings cut to the field's size; a text that does not
// convert fails the post and leaves the record in its state with its texts.
#include "store/DBCtrls.h"
#include "support/CatalogueFixture.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using testsupport::TempCatalogue;

namespace {

// One text typed into a bound edit box and what the column must hold after the post. A null
// `stored` means the column must be NULL. `name` becomes part of the test's name, so it must be
// unique in the list and use only letters, digits and underscores.
struct Accepted {
    const char* field;
    QString text;
    QVariant stored; // as an independent read gives it
    const char* name;
};

class TextConverts : public ::testing::TestWithParam<Accepted> {};

// The text travels from the edit box through the data source into the table's only record, and
// Post converts it. The result is judged by a separate read of the database, not by asking the
// field again.
TEST_P(TextConverts, OnPost) {
    TempCatalogue cat;
    const qint64 c = cat.AddCategory(cat.AddTopic("t"), "c");
    const qint64 id = cat.AddArchive(c, "a.zip");
    TTable file;
    TDataSource source(&file);
    TDBEdit edit;
    edit.SetDataSource(&source);
    edit.SetDataField(GetParam().field);
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE");
    file.Open();
    file.Edit();
    edit.SetText(GetParam().text);
    file.Post();
    EXPECT_EQ(file.State(), dsBrowse);
    // The end of the command saves what was posted; the independent read below needs that save to
    // see it.
    testsupport::EndCommand();
    // A column name cannot be a bound parameter, so it is put into the statement. The quotes are
    // needed for names with a blank, such as "Catagory ID".
    const QVariant v = cat.Scalar(QString("SELECT \"%1\" FROM FILE WHERE \"File ID\" = ?").arg(GetParam().field), {id});
    // NULL is checked apart from the value, so that an empty string stored in place of no value is
    // noticed.
    EXPECT_EQ(v.isNull(), GetParam().stored.isNull());
    if (!GetParam().stored.isNull()) {
        EXPECT_EQ(v, GetParam().stored);
    }
}

// Longer than the 255 characters "Archive Name" keeps, while "Description" must take all 300.
const QString long300 = QString(300, QChar('x'));

// The integer cases sit on the edges of 16 and 32 bits, and 5368709120 is 5 * 2^30, which 32 bits
// cannot hold. Two-digit years turn over between 68 and 69: 12/31/68 is stored as 2068-12-31,
// 1/1/69 as 1969-01-01.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextConverts,
    ::testing::Values(Accepted{"Importance", "2", qint64(2), "ImportanceLevel"},
                      Accepted{"Importance", " -7", qint64(-7), "ImportanceNegativeAfterABlank"},
                      Accepted{"Importance", "32767", qint64(32767), "ImportanceHighest"},
                      Accepted{"Importance", "-32768", qint64(-32768), "ImportanceLowest"},
                      Accepted{"Importance", "", QVariant(), "ImportanceEmpty"},
                      Accepted{"Catagory ID", "2147483647", qint64(2147483647), "CatagoryIdHighest"},
                      Accepted{"Size", "5368709120", qint64(5368709120), "SizePastFourGiB"},
                      Accepted{"Size", "", QVariant(), "SizeEmpty"},
                      Accepted{"Date", "5/17/98", QString("1998-05-17"), "DateShortFormat"},
                      Accepted{"Date", "12/31/68", QString("2068-12-31"), "DateYear68IsIn2068"},
                      Accepted{"Date", "1/1/69", QString("1969-01-01"), "DateYear69IsIn1969"},
                      Accepted{"Date", "", QVariant(), "DateEmpty"},
                      Accepted{"Archive Name", "Name With Caps.ZIP", QString("Name With Caps.ZIP"), "NameAsGiven"},
                      Accepted{"Archive Name", long300, QString(255, QChar('x')), "NameCutToTheFieldSize"},
                      Accepted{"Archive Name", "", QVariant(), "NameEmpty"},
                      Accepted{"Description", "123", QString("123"), "DescriptionOfDigitsStaysText"},
                      Accepted{"Description", long300, long300, "DescriptionLong"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that must not convert, with the whole message expected: it is compared for equality, so a
// change of wording or quotes in the conversion breaks these cases.
struct Refused {
    const char* field;
    QString text;
    QString message;
    const char* name;
};

class TextRefused : public ::testing::TestWithParam<Refused> {};

// Runs each case on an existing record and on a new one. Each round makes its own catalogue,
// because a round ends by really posting the corrected record.
TEST_P(TextRefused, FailsThePostAndLeavesTheRecordInItsState) {
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "edit");
        TempCatalogue cat;
        const qint64 c = cat.AddCategory(cat.AddTopic("t"), "c");
        cat.AddArchive(c, "a.zip", "c:\\", 10, QDate(1990, 1, 1), "d", 3);
        TTable file;
        TDataSource source(&file);
        // `name` carries a valid change beside the bad text, to show that a refused post neither
        // writes the good field nor loses what was typed in it.
        TDBEdit edit, name;
        edit.SetDataSource(&source);
        edit.SetDataField(GetParam().field);
        name.SetDataSource(&source);
        name.SetDataField("Archive Name");
        file.SetDatabaseName(TempCatalogue::DatabaseName());
        file.SetTableName("FILE");
        file.Open();
        insert ? file.Append() : file.Edit();
        name.SetText("changed.zip");
        edit.SetText(GetParam().text);
        // Only EConvertError is caught; another kind of exception leaves the test body and fails
        // the test. FAIL also returns, so the checks below run only after a refusal.
        try {
            file.Post();
            FAIL() << "posted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), GetParam().message);
        }
        EXPECT_EQ(file.State(), insert ? dsInsert : dsEdit);
        EXPECT_EQ(edit.Text(), GetParam().text);
        EXPECT_EQ(name.Text(), "changed.zip");
        testsupport::EndCommand();
        // One row means that the refused insert added nothing, and the old name below means that
        // the refused edit wrote no part of the record.
        EXPECT_EQ(cat.Count("FILE"), 1);
        EXPECT_EQ(cat.Scalar("SELECT \"Archive Name\" FROM FILE").toString(), "a.zip");
        // Corrected, the same record posts.
        edit.SetText("");
        // Empty text means no value for number and date fields alike, so clearing the box corrects
        // every case. No new Edit or Append is called: the post relies on the state that outlived
        // both the refusal and the command's end.
        file.Post();
        testsupport::EndCommand();
        // The count is 1 in both rounds: the edit renamed the only row, the insert added a second
        // one beside a.zip.
        EXPECT_EQ(cat.Scalar("SELECT count(*) FROM FILE WHERE \"Archive Name\" = 'changed.zip'").toLongLong(), 1);
    }
}

// A number that can be read but lies outside the field's range gets the message with the limits,
// as 32768 does. Twenty nines exceed even 64 bits (at most 9223372036854775807), so they are
// refused as no integer at all. A lone blank or a date of blanks and slashes is refused, although
// empty text is accepted as no value.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRefused,
    ::testing::Values(
        Refused{"Importance", "abc", "'abc' is not a valid integer value", "ImportanceLetters"},
        Refused{"Importance", "1.5", "'1.5' is not a valid integer value", "ImportanceFraction"},
        Refused{"Importance", " ", "' ' is not a valid integer value", "ImportanceBlank"},
        Refused{"Importance", "32768",
                "32768 is not a valid value for field 'Importance'. The allowed range is -32768 to 32767",
                "ImportanceAboveTheRange"},
        Refused{"Importance", "-40000",
                "-40000 is not a valid value for field 'Importance'. The allowed range is -32768 to 32767",
                "ImportanceBelowTheRange"},
        Refused{"Catagory ID", "2147483648",
                "2147483648 is not a valid value for field 'Catagory ID'. The allowed range is -2147483648 to "
                "2147483647",
                "CatagoryIdAboveTheRange"},
        Refused{"Size", "12kb", "'12kb' is not a valid integer value", "SizeWithAUnit"},
        Refused{"Size", "99999999999999999999", "'99999999999999999999' is not a valid integer value",
                "SizePastSixtyFourBits"},
        Refused{"Date", "13/45/99", "'13/45/99' is not a valid date", "DateNoSuchMonth"},
        Refused{"Date", "  /  /  ", "'  /  /  ' is not a valid date", "DateBoxLeftBlank"},
        Refused{"Date", "2/30/98", "'2/30/98' is not a valid date", "DateNoSuchDay"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldValues, DeclaredIntegerFieldTakesTheRangeOfItsColumn) {
    // A window may declare "Size" as a 32-bit field; the column holds 64 bits and so does the field.
    TempCatalogue cat;
    const qint64 id = cat.AddArchive(cat.AddCategory(cat.AddTopic("t"), "c"), "a.zip");
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE");
    // Declared before Open, so the field exists before the table meets its column; the reference
    // is used on after Open and Post.
    TField& size = file.AddField<TIntegerField>("Size");
    file.Open();
    file.Edit();
    // 4294967296 is 2^32; cut to 32 bits it would become 0.
    size.SetAsString("4294967296");
    file.Post();
    EXPECT_EQ(size.AsInteger(), 4294967296LL);
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Size\" FROM FILE WHERE \"File ID\" = ?", {id}).toLongLong(), 4294967296LL);
}

TEST(FieldValues, SetAsIntegerChecksTheRangeToo) {
    TempCatalogue cat;
    cat.AddArchive(cat.AddCategory(cat.AddTopic("t"), "c"), "a.zip");
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE");
    file.Open();
    file.Edit();
    // Setting the value must not throw, as the range is checked at Post. Cut to 16 bits, 70000
    // would turn into 4464, a value within the range, and pass unnoticed.
    file.FieldByName("Importance").SetAsInteger(70000);
    EXPECT_THROW(file.Post(), EConvertError);
    EXPECT_EQ(file.State(), dsEdit);
    // The record is still in edit mode after the refusal, so the value is replaced without another
    // Edit.
    file.FieldByName("Importance").SetAsInteger(-1);
    file.Post();
    EXPECT_EQ(file.FieldByName("Importance").AsInteger(), -1);
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Importance\" FROM \"FILE\"").toLongLong(), -1);
}

TEST(FieldValues, AsIntegerOfNoValueIsZero_OfTextThatIsNoNumberFails) {
    TempCatalogue cat;
    const qint64 c = cat.AddCategory(cat.AddTopic("t"), "c");
    // Inserted by SQL that leaves "Importance" out, so the field reads a NULL.
    cat.Exec(QString("INSERT INTO FILE (\"Catagory ID\", \"Archive Name\") VALUES (%1, 'x')").arg(c));
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE");
    file.Open();
    EXPECT_EQ(file.FieldByName("Importance").AsInteger(), 0);
    EXPECT_EQ(file.FieldByName("Importance").AsString(), "");
    // Only a missing value counts as 0; the text 'x' must throw.
    EXPECT_THROW(file.FieldByName("Archive Name").AsInteger(), EConvertError);
}

// Whole numbers read as text are their decimal digits, a minus sign before a negative one.
TEST(FieldValues, IntegersReadAsTextAreTheirDecimalDigits) {
    TempCatalogue cat;
    const qint64 c = cat.AddCategory(cat.AddTopic("t"), "c");
    // The lowest 64-bit number is included because it has no positive counterpart: turning the
    // sign before writing the digits would overflow.
    const qint64 values[] = {0,
                             7,
                             -1,
                             10,
                             -10,
                             32767,
                             -32768,
                             1000000007,
                             -98765,
                             5368709120LL,
                             std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()};
    // The rows are later compared by position, so the table must give them in the order they are
    // inserted here.
    for (const qint64 v : values)
        cat.Open().Insert("INSERT INTO FILE (\"Catagory ID\", \"Archive Name\", \"Size\") VALUES (?, 'x', ?)", {c, v});
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE");
    file.Open();
    std::vector<QString> read;
    for (file.First(); !file.Eof(); file.Next())
        read.push_back(file.FieldByName("Size").AsString());
    // An ASSERT, because the loop below indexes `values` by the number of rows read and would run
    // past its end if there were more.
    ASSERT_EQ(std::size(values), read.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(QString::fromLatin1(std::to_string(values[i]).c_str()), read[i]);
}

// A field reads its texts into a buffer of its own and uses it again for the next record, when nobody
// holds the last text any more: a text a caller kept stays as it was read, for a table and a query.
TEST(FieldValues, TextsKeptStayAsTheyWereReadWhileTheNextRecordsAreRead) {
    TempCatalogue cat;
    const qint64 c = cat.AddCategory(cat.AddTopic("t"), "c");
    // The first record has the longest name and path, so a shorter text written over a kept one,
    // such as b.zip, would show. The accented letters take two bytes each in UTF-8, which makes
    // byte and character counts differ.
    cat.AddArchive(c, "a-much-longer-name.zip", "c:\\long\\storage\\", 5368709120LL, QDate(1997, 3, 4), "first one");
    cat.AddArchive(c, "b.zip", "c:\\", 7, QDate(1998, 12, 25), QString::fromUtf8("zweite: \xc3\xa4\xc3\xb6\xc3\xbc"));
    cat.AddArchive(c, QString::fromUtf8("caf\xc3\xa9.zip"), "d:\\x\\", 123456, QDate(2001, 1, 1), "3");
    const std::vector<std::vector<QString>> expected = {
        {"a-much-longer-name.zip", "c:\\long\\storage\\", "5368709120", "3/4/97", "first one"},
        {"b.zip", "c:\\", "7", "12/25/98", QString::fromUtf8("zweite: \xc3\xa4\xc3\xb6\xc3\xbc")},
        {QString::fromUtf8("caf\xc3\xa9.zip"), "d:\\x\\", "123456", "1/1/01", "3"}};
    // In the order of the columns in `expected`, since whole rows are compared.
    const QStringList names = {"Archive Name", "Archive Storage", "Size", "Date", "Description"};
    TTable table;
    table.SetTableName("FILE");
    TQuery query;
    query.SQL().Add("SELECT * FROM \"FILE\" ORDER BY \"File ID\"");
    for (TDataSet* ds : std::initializer_list<TDataSet*>{&table, &query}) {
        SCOPED_TRACE(ds == &table ? "table" : "query");
        ds->SetDatabaseName(TempCatalogue::DatabaseName());
        ds->Open();
        std::vector<std::vector<QString>> kept;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            std::vector<QString> row;
            for (const QString& name : names) {
                const QString text = ds->FieldByName(name).AsString();
                ds->FieldByName(name).AsString(); // read again while one is kept, and dropped
                row.push_back(text);
            }
            // The rows are compared only after the last record is read, so that damage done to an
            // earlier text by any later read is seen.
            kept.push_back(row);
        }
        EXPECT_EQ(expected, kept);
        // A text kept of the last record stays while the first is read again.
        const QString last = ds->FieldByName("Archive Name").AsString();
        // Moving past the end left the last record current, which is why `last` holds its name.
        // Going back makes the same field read another text while `last` is still held.
        ds->First();
        EXPECT_EQ(expected[0][0], ds->FieldByName("Archive Name").AsString());
        EXPECT_EQ(expected[2][0], last);
        ds->Close();
    }
}

} // namespace
