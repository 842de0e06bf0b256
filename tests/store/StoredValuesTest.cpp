// Values as other programs store them: texts of megabytes are read as their first 255 characters,
// characters outside the Basic Multilingual Plane are cut whole, reals that are no whole number or lie
// beyond 64 bits fail the conversion naming the value, and a field set to exactly the text its stored
// value shows keeps the stored value as it is (dates outside the two-digit years, invalid UTF-8,
// numbers stored as another type).
#include "store/DBCtrls.h"
#include "support/CatalogueFixture.h"

#include <QWidget>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

const QString Astral = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units

class StoredValues : public ::testing::Test {
protected:
    void SetUp() override {
        category = cat.AddCategory(cat.AddTopic("t"), "c");
        file.SetDatabaseName(TempCatalogue::DatabaseName());
        file.SetTableName("FILE.DB");
    }
    // An archive whose column holds what the SQL expression gives.
    qint64 AddWith(const char* column, const QString& sqlValue) {
        const qint64 id = cat.AddArchive(category, "a.zip", "c:\\a\\", 10, QDate(1998, 5, 17), "d", 3);
        cat.Exec(QString("UPDATE FILE SET \"%1\" = %2 WHERE \"File ID\" = %3").arg(column, sqlValue).arg(id));
        return id;
    }
    // The stored type and bytes, as an independent read gives them.
    QString Stored(const char* column, qint64 id) const {
        const auto rows = cat.Rows(
            QString("SELECT typeof(\"%1\") || ':' || hex(\"%1\") FROM FILE WHERE \"File ID\" = ?").arg(column), {id});
        return rows.empty() ? QString() : rows[0][0].toString();
    }

    TempCatalogue cat;
    qint64 category = 0;
    TTable file;
};

TEST_F(StoredValues, TextsOfMegabytesAreReadAsTheirFirst255Characters) {
    // A description of 10 MB used to be read whole (the Archive View hung on it).
    const qint64 id = AddWith("Description", "printf('%.*c', 10000000, 'x')");
    cat.Exec(
        QString("UPDATE FILE SET \"Archive Name\" = printf('%.*c', 10000000, 'n') WHERE \"File ID\" = %1").arg(id));
    ASSERT_EQ(cat.Scalar("SELECT length(\"Description\") FROM FILE").toLongLong(), 10000000);
    QWidget form;
    TDataSource source(&file);
    TDBMemo memo(&form);
    memo.SetDataSource(&source);
    memo.SetDataField("Description");
    memo.SetVisible(false);
    file.Open();
    EXPECT_EQ(file.FieldByName("Description").AsString(), QString(255, QChar('x')));
    EXPECT_EQ(file.FieldByName("Description").Value().toString().size(), 255);
    EXPECT_EQ(file.FieldByName("Archive Name").AsString(), QString(255, QChar('n')));
    EXPECT_EQ(memo.Text().size(), 255);
    TQuery query;
    query.SetDatabaseName(TempCatalogue::DatabaseName());
    query.SQL().Add("select \"Archive Name\", \"Description\" from \"file\"");
    query.Open();
    EXPECT_EQ(query.FieldByName("Description").AsString().size(), 255);
    EXPECT_EQ(query.FieldByName("Archive Name").AsString().size(), 255);
}

TEST_F(StoredValues, TextsAreCutAtWholeCharacters) {
    // The cut used to count UTF-16 units: a character outside the Basic Multilingual Plane on the
    // boundary was split, and stored as '?'.
    const QString fits = QString(254, QChar('a')) + Astral; // 255 characters
    const QString over = QString(255, QChar('a')) + Astral; // 256 characters
    EXPECT_EQ(Str255(fits), fits);
    EXPECT_EQ(Str255(over), QString(255, QChar('a')));
    EXPECT_EQ(Join255({QString(254, QChar('b')), Astral, "tail"}), QString(254, QChar('b')) + Astral);
    EXPECT_EQ(CharacterCount(fits), 255);

    const qint64 id = cat.AddArchive(category, "a.zip");
    file.Open();
    file.Edit();
    file.FieldByName("Archive Name").SetAsString(fits + "tail");
    file.Post();
    file.Close();
    EXPECT_EQ(cat.Scalar("SELECT \"Archive Name\" FROM FILE WHERE \"File ID\" = ?", {id}).toString(), fits);
    // Read back, a longer stored text is shown as its first 255 whole characters.
    testsupport::RawDb db = cat.Open();
    db.Rows("UPDATE FILE SET \"Description\" = ? WHERE \"File ID\" = ?", {fits + "more", id});
    file.Open();
    EXPECT_EQ(file.FieldByName("Description").AsString(), fits);
    EXPECT_EQ(file.FieldByName("Archive Name").AsString(), fits);
}

TEST_F(StoredValues, TextsOfEveryLengthAreReadExactlyOneAfterAnother) {
    // Each text is decoded over the buffer of the one before it: ASCII of every length from 0 to 40, and
    // the same with a character of two bytes, three bytes or outside the Basic Multilingual Plane at each
    // place, the first, the last and every one between (longer and shorter texts by turns).
    std::vector<QString> texts;
    for (int n = 0; n <= 40; ++n) {
        QString ascii;
        for (int i = 0; i < n; ++i)
            ascii += QChar(u'a' + (i * 7 + n) % 26);
        texts.push_back(ascii);
        for (const QString& other : {QString(u'\u00e9'), QString(u'\u20ac'), Astral})
            for (int at = 0; at < n; ++at)
                texts.push_back(QString(ascii).replace(at, 1, other));
        texts.push_back(QString(n % 7, QChar('z'))); // then a shorter one
    }
    {
        testsupport::RawDb db = cat.Open();
        db.Exec("BEGIN");
        for (const QString& t : texts)
            db.Rows("INSERT INTO FILE (\"Catagory ID\", \"Archive Name\", \"Description\") VALUES (?, ?, ?)",
                    {category, t, t});
        db.Exec("COMMIT");
    }
    file.Open();
    size_t i = 0;
    for (file.First(); !file.Eof(); file.Next(), ++i) {
        ASSERT_LT(i, texts.size());
        EXPECT_EQ(file.FieldByName("Archive Name").AsString(), texts[i]) << "record " << i;
        EXPECT_EQ(file.FieldByName("Description").AsString(), texts[i]) << "record " << i;
    }
    EXPECT_EQ(i, texts.size());
}

struct RealCase {
    const char* name;
    const char* stored; // SQL
    bool converts;
    qint64 value;
    const char* message;
};

class StoredReal : public StoredValues, public ::testing::WithParamInterface<RealCase> {};

TEST_P(StoredReal, AsIntegerTakesOnlyWholeNumbersWithin64Bits) {
    // 1e300 used to be cast to an integer out of range (undefined).
    const RealCase& c = GetParam();
    AddWith("Importance", c.stored);
    file.Open();
    const TField& level = file.FieldByName("Importance");
    if (c.converts) {
        EXPECT_EQ(level.AsInteger(), c.value);
        return;
    }
    try {
        const qint64 v = level.AsInteger();
        FAIL() << "converted to " << v;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredReal,
    ::testing::Values(RealCase{"Whole", "3.0", true, 3, ""},
                      RealCase{"Huge", "1e300", false, 0, "1e+300 is out of the range of whole numbers"},
                      RealCase{"HugeNegative", "-1e300", false, 0, "-1e+300 is out of the range of whole numbers"},
                      RealCase{"JustPast64Bits", "9223372036854775808.0", false, 0,
                               "9223372036854776000 is out of the range of whole numbers"},
                      RealCase{"Fraction", "2.5", false, 0, "'2.5' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    const char* stored; // SQL
    const char* shown;
};

class StoredNumber : public StoredValues, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(StoredNumber, ShowsItsDecimalText) {
    const NumberCase& c = GetParam();
    AddWith("Size", c.stored);
    file.Open();
    EXPECT_EQ(file.FieldByName("Size").AsString(), QString::fromLatin1(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredNumber,
                         ::testing::Values(NumberCase{"Zero", "0", "0"}, NumberCase{"One", "1", "1"},
                                           NumberCase{"MinusOne", "-1", "-1"}, NumberCase{"Ten", "10", "10"},
                                           NumberCase{"PastTwoGiB", "5368709120", "5368709120"},
                                           NumberCase{"Highest", "9223372036854775807", "9223372036854775807"},
                                           NumberCase{"Lowest", "-9223372036854775808", "-9223372036854775808"}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Repeat(const char* part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

struct KeepCase {
    const char* name;
    const char* column;
    const char* stored;  // SQL
    QString text;        // what is set; empty: exactly the field's own text
    bool kept;           // else the text is written
    std::string written; // typeof:hex when written
};

class UntouchedField : public StoredValues, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(UntouchedField, KeepsItsStoredValue) {
    // Writing the shown text back used to turn 1850-01-01 into 2050-01-01, 9999-12-31 into 1999-12-31
    // and invalid UTF-8 into U+FFFD, and to fail on a size or date stored as another type.
    const KeepCase& c = GetParam();
    const qint64 id = AddWith(c.column, c.stored);
    const QString before = Stored(c.column, id);
    file.Open();
    TField& field = file.FieldByName(c.column);
    const QString text = c.text.isNull() ? field.AsString() : c.text;
    file.Edit();
    field.SetAsString(text);
    file.Post();
    file.Close();
    if (c.kept)
        EXPECT_EQ(Stored(c.column, id), before) << text.toStdString();
    else
        EXPECT_EQ(Stored(c.column, id).toStdString(), c.written) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntouchedField,
    ::testing::Values(KeepCase{"DateBeforeTheTwoDigitYears", "Date", "'1850-01-01'", QString(), true, ""},
                      KeepCase{"DateAsTheDateBoxWritesIt", "Date", "'1850-01-01'", " 1/ 1/50", true, ""},
                      KeepCase{"DateAfterTheTwoDigitYears", "Date", "'9999-12-31'", QString(), true, ""},
                      KeepCase{"DateChanged", "Date", "'1850-01-01'", "1/2/50", false, "text:323035302D30312D3032"},
                      KeepCase{"NameInvalidUtf8", "Archive Name", "CAST(X'61FF62' AS TEXT)", QString(), true, ""},
                      KeepCase{"DescriptionInvalidUtf8", "Description", "CAST(X'78C379' AS TEXT)", QString(), true, ""},
                      KeepCase{"SizeStoredAsReal", "Size", "1234.5", QString(), true, ""},
                      KeepCase{"SizeStoredAsText", "Size", "'12 kb'", QString(), true, ""},
                      KeepCase{"DateStoredAsNumber", "Date", "19980517", QString(), true, ""},
                      KeepCase{"SizeChanged", "Size", "1234.5", "1235", false, "integer:31323335"},
                      KeepCase{"LevelOutsideTheLevels", "Importance", "7", "3", false, "integer:33"},
                      // What the field shows of a longer text is its first 255 characters: that is what is written.
                      KeepCase{"LongDescriptionIsCut", "Description", "printf('%.*c', 300, 'z')", QString(), false,
                               "text:" + Repeat("7A", 255)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
