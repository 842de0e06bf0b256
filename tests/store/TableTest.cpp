// Table objects: open and close, walking in index order, fields, writing, deleting, finding by key,
// changing the index, refreshing, read-only tables. What was written is checked with an independent
// sqlite3 read of the catalogue file after the engine committed.
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <gtest/gtest.h>
#include <ostream>

using testsupport::TempCatalogue;

namespace {

// Exercises table objects against a temporary catalogue: each test fills the catalogue through the
// fixture, drives one or more table objects over it, and compares fields, state and cursor
// position with expected values. Table hands back a closed table, so a test can still set fields,
// handlers, a master or read-only before Open. Walk runs from First to Eof and leaves the cursor
// there, so a check that depends on position has to come before it or move the cursor again. Tests
// that write end the command, mostly with EndCommand or RunCommandBoundary, before they read the
// catalogue back through cat, because that read goes round the table object and sees what was
// stored.
class TableTest : public ::testing::Test {
protected:
    // Built before the test body and destroyed after it, so the tables a test holds as locals are
    // gone before the catalogue is. Tables reach it by the static DatabaseName, not through this
    // member.
    TempCatalogue cat;

    // A table on the catalogue with every field.
    static std::unique_ptr<TTable> Table(const QString& name, const QString& index = QString()) {
        auto t = std::make_unique<TTable>();
        t->SetDatabaseName(TempCatalogue::DatabaseName());
        t->SetTableName(name);
        // Empty text means key order, the same order as naming the key itself.
        t->SetIndexFieldNames(index);
        return t;
    }

    // The values of one field over the whole walk First..Eof.
    static QStringList Walk(TDataSet& ds, const QString& field) {
        QStringList out;
        // On an empty table First leaves Eof set, so the result is an empty list. Otherwise the
        // loop ends with the cursor on the last record and Eof true.
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(field).AsString();
        return out;
    }
};

// The archives are added to the two categories in mixed order, so that key order and category
// order give different lists. By "Catagory ID" the records of c1 come first (a, d), then those of
// c2 (b, c); within one category the order of adding decides.
TEST_F(TableTest, OpenMakesTheFirstRecordCurrent_InIndexOrder) {
    const qint64 t = cat.AddTopic("t");
    const qint64 c1 = cat.AddCategory(t, "one");
    const qint64 c2 = cat.AddCategory(t, "two");
    cat.AddArchive(c2, "b.zip");
    cat.AddArchive(c1, "a.zip");
    cat.AddArchive(c2, "c.zip");
    cat.AddArchive(c1, "d.zip");

    struct Case {
        QString index;
        QStringList names;
    };
    const Case cases[] = {
        {QString(), {"b.zip", "a.zip", "c.zip", "d.zip"}},     // key order
        {"File ID", {"b.zip", "a.zip", "c.zip", "d.zip"}},     // the key named
        {"Catagory ID", {"a.zip", "d.zip", "b.zip", "c.zip"}}, // index order, ties in key order
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index.toStdString());
        auto file = Table("FILE.DB", k.index);
        file->Open();
        EXPECT_TRUE(file->Active());
        EXPECT_EQ(file->State(), dsBrowse);
        EXPECT_FALSE(file->Eof());
        // Read before Walk, which would move the cursor away from the record that Open made
        // current.
        EXPECT_EQ(file->FieldByName("Archive Name").AsString(), k.names[0]);
        EXPECT_EQ(Walk(*file, "Archive Name"), k.names);
        // True only because Walk has just run to the end; the same check after Open was false.
        EXPECT_TRUE(file->Eof());
        EXPECT_EQ(file->RecordCount(), 4);
    }
}

TEST_F(TableTest, TableNamesWithOrWithoutExtensionInAnyCase) {
    cat.AddTopic("only");
    for (const char* name : {"TOPIC", "TOPIC.DB", "topic", "Topic.db", "topic.DB"}) {
        SCOPED_TRACE(name);
        // Reading the one known topic through each spelling proves that the name led to the right
        // table, not merely that the open succeeded.
        auto t = Table(name);
        t->Open();
        EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "only");
    }
}

// With no record the cursor is at both ends at once, RecNo is 0, and fields still exist: they read
// as empty text or null instead of failing.
TEST_F(TableTest, EmptyTable_EofAndNoValues) {
    auto t = Table("TOPIC");
    t->Open();
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->Bof());
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->RecNo(), 0);
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "");
    EXPECT_TRUE(t->FieldByName("Topic ID").IsNull());
    // Moves on an empty table are allowed and change nothing; they must not throw.
    t->First();
    t->Next();
    EXPECT_TRUE(t->Eof());
}

TEST_F(TableTest, OpeningAnOpenTableDoesNothing_CloseEmptiesIt) {
    cat.AddTopic("a");
    cat.AddTopic("b");
    auto t = Table("TOPIC");
    t->Open();
    t->Next();
    // The cursor was moved to "b" first on purpose: had this second Open really reopened the
    // table, "a" would be current again.
    t->Open();
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "b");
    t->Close();
    EXPECT_FALSE(t->Active());
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldCount(), 0); // no declared list: the fields go with the open table
    // After a Close the open is a real one, so the cursor starts at the first record and the
    // earlier move to "b" is forgotten.
    t->Open();
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "a");
}

TEST_F(TableTest, NavigationWords) {
    for (const char* n : {"a", "b", "c"})
        cat.AddTopic(n);
    auto t = Table("TOPIC");
    t->Open();
    // One move and what must hold straight after it.
    struct Step {
        std::function<void(TTable&)> act;
        QString name;
        bool eof;
        bool bof;
        int recNo;
    };
    // The steps run one after another on the same table, so each row counts on where the row
    // before left the cursor; adding or reordering a row changes those after it. Arriving at "c"
    // by Next leaves Eof false, and only the further Next sets it, while Last sets Eof at once. In
    // the same way First sets Bof, and any move back into the middle clears both.
    const Step steps[] = {
        {[](TTable& x) { x.Next(); }, "b", false, false, 2},      {[](TTable& x) { x.Next(); }, "c", false, false, 3},
        {[](TTable& x) { x.Next(); }, "c", true, false, 3}, // past the last: end of table, stays
        {[](TTable& x) { x.Prior(); }, "b", false, false, 2},     {[](TTable& x) { x.First(); }, "a", false, true, 1},
        {[](TTable& x) { x.Prior(); }, "a", false, true, 1},      {[](TTable& x) { x.Last(); }, "c", true, false, 3},
        {[](TTable& x) { x.SetRecNo(2); }, "b", false, false, 2},
    };
    int i = 0;
    for (const Step& s : steps) {
        // The trace shows the step's place in the array, counted from 0.
        SCOPED_TRACE(i++);
        s.act(*t);
        EXPECT_EQ(t->FieldByName("Topic Name").AsString(), s.name);
        EXPECT_EQ(t->Eof(), s.eof);
        EXPECT_EQ(t->Bof(), s.bof);
        EXPECT_EQ(t->RecNo(), s.recNo);
    }
}

// Once fields are declared, they alone make up the table's list, in the order of the AddField
// calls; positions 0 to 5 follow from that order.
TEST_F(TableTest, FieldsByNameAndByPositionInTheDeclaredList) {
    const qint64 t = cat.AddTopic("t");
    const qint64 c = cat.AddCategory(t, "cat");
    const qint64 id = cat.AddArchive(c, "x.zip", "c:\\dl\\", 1234, QDate(1996, 12, 31), "about x", 2);
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE.DB");
    file.SetIndexFieldNames("Catagory ID");
    file.AddField<TStringField>("Archive Name");
    file.AddField<TLargeintField>("Size");
    file.AddField<TDateField>("Date");
    file.AddField<TMemoField>("Description");
    file.AddField<TSmallintField>("Importance");
    // Hidden, yet it still counts in FieldCount and keeps its position 5; visibility does not
    // affect lookup or reading.
    file.AddField<TIntegerField>("File ID").SetVisible(false);
    file.Open();
    ASSERT_EQ(file.FieldCount(), 6);
    // The texts as AsString forms them: the size without separators, and 31 December 1996 as
    // month, day and two-digit year.
    const QStringList expected = {"x.zip", "1234", "12/31/96", "about x", "2", QString::number(id)};
    for (int i = 0; i < file.FieldCount(); ++i) {
        EXPECT_EQ(file.Fields(i).Index(), i);
        EXPECT_EQ(file.Fields(i).AsString(), expected[i]) << i;
    }
    EXPECT_EQ(file.Fields(4).AsInteger(), 2);
    EXPECT_EQ(file.FieldByName("importance").FieldName(), "Importance"); // names compare ignoring case
    EXPECT_FALSE(file.Fields(5).Visible());
    // The table is ordered by this column, but the column was not declared, so it cannot be looked
    // up. FindField answers with null where FieldByName throws, and callers choose between them on
    // that difference.
    EXPECT_EQ(file.FindField("Catagory ID"), nullptr); // not in the window's list
    EXPECT_THROW(file.FieldByName("Catagory ID"), EDatabaseError);
    try {
        file.FieldByName("Nothing");
        // Reached only if the lookup did not throw; FAIL then ends the test.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'Nothing' not found");
    }
}

// A field is found by its name in any letter case, in a declared field list, among every field of a
// table, and in a query's result; what is read and written through it is the field's.
enum class FieldSource { DeclaredList, EveryField, Query };

// One spelling looked up in one kind of data set. The label serves both as the test's name and as
// its printed form.
struct CaseLookup {
    const char* label;
    FieldSource source;
    const char* name;
};

// GoogleTest finds this through the parameter's namespace, so it has to stay in the same namespace
// as CaseLookup. Without it a failing case would be printed as raw bytes.
void PrintTo(const CaseLookup& c, std::ostream* os) {
    *os << c.label;
}

// TableTest is a plain fixture, so the parameter comes from WithParamInterface. A class of its own
// is needed because TEST_F and TEST_P cannot share one fixture class.
class FieldNameCase : public TableTest, public ::testing::WithParamInterface<CaseLookup> {};

TEST_P(FieldNameCase, FindsTheFieldAndReadsAndWritesItsValue) {
    const CaseLookup& c = GetParam();
    const qint64 category = cat.AddCategory(cat.AddTopic("t"), "cat");
    const qint64 id = cat.AddArchive(category, "x.zip", "c:\\dl\\", 1234, QDate(1996, 12, 31), "about x", 2);
    cat.AddArchive(category, "y.zip", "c:\\dl\\", 1, QDate(1996, 12, 31), "about y", 3);
    // Held by the common base, because the table and the query share every check up to the write.
    std::unique_ptr<TDataSet> ds;
    if (c.source == FieldSource::Query) {
        auto query = std::make_unique<TQuery>();
        query->SetDatabaseName(TempCatalogue::DatabaseName());
        // The order by the key puts x.zip first, which the checks below need: 2 on the first row,
        // then 3 after Next.
        query->SQL().Add("select \"Archive Name\", \"Importance\" from \"file\" order by \"File ID\"");
        ds = std::move(query);
    } else {
        auto table = Table("FILE", "File ID");
        // Declared before the open. For EveryField nothing is declared, and the lookup runs over
        // all columns of the table.
        if (c.source == FieldSource::DeclaredList) {
            table->AddField<TStringField>("Archive Name");
            table->AddField<TSmallintField>("Importance");
        }
        ds = std::move(table);
    }
    ds->Open();
    TField* found = ds->FindField(c.name);
    ASSERT_NE(found, nullptr);
    // Addresses are compared, not values: every spelling must lead to the one field object, so
    // that a value set through one spelling is seen through another.
    EXPECT_EQ(found, &ds->FieldByName(c.name));
    EXPECT_EQ(found, &ds->FieldByName("Importance"));
    EXPECT_EQ(found->FieldName(), "Importance");
    EXPECT_EQ(found->AsInteger(), 2);
    ds->Next();
    EXPECT_EQ(ds->FieldByName(c.name).AsString(), "3");
    EXPECT_EQ(ds->FindField("IMPORTANCE_"), nullptr) << "only the whole name matches";
    if (c.source == FieldSource::Query)
        return; // a query's rows are read-only
    // The cursor is on y.zip after the Next above; without going back, the write would land there
    // and the check on x.zip by its id would fail.
    ds->First();
    ds->Edit();
    ds->FieldByName(c.name).SetAsString("1");
    ds->Post();
    ds->Close();
    EXPECT_EQ(cat.Scalar("SELECT \"Importance\" FROM FILE WHERE \"File ID\" = ?", {id}).toLongLong(), 1);
}

// GoogleTest needs names that are unique within the suite and made of letters, digits or
// underscores, so new labels must keep to that.
INSTANTIATE_TEST_SUITE_P(
    Names, FieldNameCase,
    ::testing::Values(CaseLookup{"UpperCaseInADeclaredList", FieldSource::DeclaredList, "IMPORTANCE"},
                      CaseLookup{"UpperCaseAmongEveryField", FieldSource::EveryField, "IMPORTANCE"},
                      CaseLookup{"MixedCaseAmongEveryField", FieldSource::EveryField, "iMPORTANCe"},
                      CaseLookup{"UpperCaseInAQuery", FieldSource::Query, "IMPORTANCE"},
                      CaseLookup{"ExactCaseInAQuery", FieldSource::Query, "Importance"}),
    [](const ::testing::TestParamInfo<CaseLookup>& info) { return std::string(info.param.label); });

// The limit is 255 characters, not bytes, and IsTruncated tells a text that exactly fits from one
// that was cut. The three archives cover the exact fit, one character too many, and no description
// at all.
TEST_F(TableTest, ATextLongerThan255CharactersIsReadCutAndSaysSo) {
    const qint64 category = cat.AddCategory(cat.AddTopic("t"), "cat");
    // This character takes two bytes in UTF-8, so 255 of them make 510 bytes. A limit counted in
    // bytes would cut the first text, which has to come through whole.
    const QString e = QString(QChar(0xE9));
    cat.AddArchive(category, "a.zip", "c:\\", 1, QDate(1996, 12, 31), e.repeated(255));
    cat.AddArchive(category, "b.zip", "c:\\", 1, QDate(1996, 12, 31), e.repeated(256));
    cat.AddArchive(category, "c.zip", "c:\\", 1, QDate(1996, 12, 31));
    auto file = Table("FILE", "File ID");
    TField& description = file->AddField<TMemoField>("Description"); // declared: it outlives the open
    file->Open();
    EXPECT_FALSE(description.IsTruncated()) << "255 characters (510 bytes) are all there is";
    EXPECT_EQ(description.AsString(), e.repeated(255));
    file->Next();
    EXPECT_TRUE(description.IsTruncated());
    EXPECT_EQ(description.AsString(), e.repeated(255));
    file->Edit();
    EXPECT_TRUE(description.IsTruncated()) << "still the stored text while nothing is set";
    // From here the field answers from the pending text, not the stored one, so the cut no longer
    // applies.
    description.SetAsString("short");
    EXPECT_FALSE(description.IsTruncated()) << "a text set is read as set";
    // Drops the pending text, so that the Next below has nothing to post and the long description
    // stays as it was stored.
    file->Cancel();
    file->Next();
    EXPECT_FALSE(description.IsTruncated()) << "no text at all";
    file->Close();
    EXPECT_FALSE(description.IsTruncated()) << "no current record";
}

TEST_F(TableTest, FieldKindsFromTheDeclaredTypes) {
    cat.AddTopic("t");
    // Only a topic was added, so FILE holds no record here and the kinds can come from nothing but
    // the declared columns.
    auto file = Table("FILE");
    file->Open();
    struct Case {
        const char* name;
        TFieldType type;
        int size;
    };
    // The size is a character count for text and memo columns and 0 for numbers and dates. The
    // order of the rows does not matter, since fields are found by name.
    const Case cases[] = {
        {"File ID", ftInteger, 0},          {"Catagory ID", ftInteger, 0}, {"Archive Name", ftString, 255},
        {"Archive Storage", ftString, 255}, {"Size", ftLargeint, 0},       {"Date", ftDate, 0},
        {"Description", ftMemo, 240},       {"Importance", ftSmallint, 0},
    };
    ASSERT_EQ(file->FieldCount(), 8);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TField& f = file->FieldByName(k.name);
        EXPECT_EQ(f.DataType(), k.type);
        EXPECT_EQ(f.Size(), k.size);
    }
    // DataType alone would not show which class was built; code that casts a field to its class
    // depends on this.
    EXPECT_NE(dynamic_cast<TLargeintField*>(&file->FieldByName("Size")), nullptr);
    EXPECT_NE(dynamic_cast<TSmallintField*>(&file->FieldByName("Importance")), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(&file->FieldByName("Description")), nullptr);
}

// The key stays null while the record is pending and is there straight after Post, without a
// refresh. The new key is the highest, so the record takes place 2 of 2.
TEST_F(TableTest, AppendPost_NewRecordGetsItsIdAndStaysCurrent) {
    cat.AddTopic("first");
    auto t = Table("TOPIC", "Topic ID");
    t->Open();
    t->Append();
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_TRUE(t->FieldByName("Topic ID").IsNull());
    t->FieldByName("Topic Name").SetAsString("second");
    t->Post();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "second");
    const qint64 id = t->FieldByName("Topic ID").AsInteger();
    EXPECT_GT(id, 0);
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(t->RecordCount(), 2);
    // Ends the command so that what was posted is stored before the separate read below.
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Topic Name\" FROM TOPIC WHERE \"Topic ID\" = ?", {id}).toString(), "second");
}

// Two edits on one table: "b" is changed and posted, "a" is changed and cancelled. Reading both
// back shows that Post touched only its own record and that Cancel left nothing behind.
TEST_F(TableTest, EditPost_WritesOnlyTheRecord_CancelDropsIt) {
    const qint64 a = cat.AddTopic("a");
    const qint64 b = cat.AddTopic("b");
    auto t = Table("TOPIC");
    t->Open();
    t->Next();
    t->Edit();
    EXPECT_EQ(t->State(), dsEdit);
    t->FieldByName("Topic Name").SetAsString("bee");
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "bee"); // the pending text shows
    t->Post();
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "bee");
    EXPECT_EQ(t->RecNo(), 2);
    // "bee" was already posted, so this move has nothing pending to write; it only brings the
    // cursor to "a" for the second edit.
    t->First();
    t->Edit();
    t->FieldByName("Topic Name").SetAsString("dropped");
    t->Cancel();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "a");
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Topic Name\" FROM TOPIC WHERE \"Topic ID\" = ?", {a}).toString(), "a");
    EXPECT_EQ(cat.Scalar("SELECT \"Topic Name\" FROM TOPIC WHERE \"Topic ID\" = ?", {b}).toString(), "bee");
}

// There is no record to change, so Edit turns into an insert instead of refusing, and the Post
// that follows adds exactly one record.
TEST_F(TableTest, EditOnAnEmptyTableStartsAnInsert) {
    auto t = Table("TOPIC");
    t->Open();
    t->Edit();
    EXPECT_EQ(t->State(), dsInsert);
    t->FieldByName("Topic Name").SetAsString("new");
    t->Post();
    testsupport::EndCommand();
    EXPECT_EQ(cat.Count("TOPIC"), 1);
    EXPECT_EQ(cat.Scalar("SELECT \"Topic Name\" FROM TOPIC").toString(), "new");
}

TEST_F(TableTest, SettingAFieldOutsideEditModeFails) {
    cat.AddTopic("a");
    auto t = Table("TOPIC");
    t->Open();
    try {
        t->FieldByName("Topic Name").SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Dataset not in edit or insert mode");
    }
    // The refused assignment must not have opened an edit, so there is nothing to post either.
    EXPECT_THROW(t->Post(), EDatabaseError);
}

// Leaving a record being edited saves it: Next posts first and then moves. A caller who wants the
// change dropped has to call Cancel before moving.
TEST_F(TableTest, MovingWithAPendingRecordPostsIt) {
    cat.AddTopic("a");
    cat.AddTopic("b");
    auto t = Table("TOPIC");
    t->Open();
    t->Edit();
    t->FieldByName("Topic Name").SetAsString("changed");
    t->Next();
    EXPECT_EQ(t->State(), dsBrowse);
    testsupport::EndCommand();
    // Scalar gives the first row's value, and by key that is the record edited above, not the one
    // the cursor moved on to.
    EXPECT_EQ(cat.Scalar("SELECT \"Topic Name\" FROM TOPIC ORDER BY \"Topic ID\"").toString(), "changed");
}

// After a delete the record that followed takes the freed place: deleting 2 of a, b, c makes "c"
// current. Deleting 3 leaves nothing after it, so "b", the new last one, becomes current, and Eof
// still stays false.
TEST_F(TableTest, Delete_NextBecomesCurrentElseTheLast) {
    struct Case {
        int at;           // RecNo of the record deleted
        QString current;  // then current
        QStringList left; // what stays
    };
    const Case cases[] = {
        {1, "b", {"b", "c"}}, {2, "c", {"a", "c"}}, {3, "b", {"a", "b"}}, // the last: the new last becomes current
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.at);
        // Each case needs all three topics again, so it gets a catalogue of its own. The table is
        // declared after it and therefore goes first.
        TempCatalogue fresh;
        for (const char* n : {"a", "b", "c"})
            fresh.AddTopic(n);
        auto t = Table("TOPIC");
        t->Open();
        t->SetRecNo(k.at);
        QString seen;
        // Captures the name while the handler runs, which shows that the record is still there and
        // readable at that moment.
        t->BeforeDelete = [&seen](TDataSet& ds) { seen = ds.FieldByName("Topic Name").AsString(); };
        t->Delete();
        EXPECT_EQ(seen, QStringList({"a", "b", "c"})[k.at - 1]); // the handler ran with the record current
        // Has to be read before Walk below, which moves the cursor.
        EXPECT_EQ(t->FieldByName("Topic Name").AsString(), k.current);
        EXPECT_FALSE(t->Eof());
        EXPECT_EQ(Walk(*t, "Topic Name"), k.left);
        testsupport::EndCommand();
        QStringList stored;
        for (const auto& r : fresh.Rows("SELECT \"Topic Name\" FROM TOPIC ORDER BY 1"))
            stored << r[0].toString();
        EXPECT_EQ(stored, k.left);
    }
}

TEST_F(TableTest, DeleteTheOnlyRecordLeavesAnEmptyTable_ThenRefuses) {
    cat.AddTopic("a");
    auto t = Table("TOPIC");
    t->Open();
    // No record is left on either side to become current, so the table reports Eof and empty
    // instead of failing.
    t->Delete();
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->IsEmpty());
    try {
        // A second delete is refused with a message, not passed over in silence.
        t->Delete();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Cannot perform this operation on an empty dataset");
    }
    // The command ends, as every command does: what it wrote is stored, and nothing is left open.
    testsupport::EndCommand();
    EXPECT_EQ(cat.Count("TOPIC"), 0);
}

// The handler is the place to veto a delete: its exception passes through Delete to the caller,
// and the record stays both in the catalogue and in the table's own count.
TEST_F(TableTest, BeforeDeleteThatThrowsStopsTheDelete) {
    cat.AddTopic("a");
    auto t = Table("TOPIC");
    t->Open();
    t->BeforeDelete = [](TDataSet&) { throw EDatabaseError("no"); };
    EXPECT_THROW(t->Delete(), EDatabaseError);
    testsupport::EndCommand();
    EXPECT_EQ(cat.Count("TOPIC"), 1);
    EXPECT_EQ(t->RecordCount(), 1);
}

// The value is compared with the column of the current index and may be a number or text holding
// one. Where several records share the value, the first in key order is found: c2 has b.zip and
// c.zip, and b.zip wins.
TEST_F(TableTest, FindKey_ByNumberOrText_OnTheCurrentIndex) {
    const qint64 t = cat.AddTopic("t");
    const qint64 c1 = cat.AddCategory(t, "one");
    const qint64 c2 = cat.AddCategory(t, "two");
    const qint64 f1 = cat.AddArchive(c2, "b.zip");
    const qint64 f2 = cat.AddArchive(c1, "a.zip");
    const qint64 f3 = cat.AddArchive(c2, "c.zip");
    struct Case {
        QString index;
        QVariant value;
        bool found;
        QString name; // current afterwards
    };
    // A value that is not found leaves the cursor where Open put it, and that depends on the
    // index: b.zip by key, but a.zip by category, because the archive of c1 sorts first there.
    const Case cases[] = {
        {"File ID", f2, true, "a.zip"},
        {"File ID", QString::number(f3), true, "c.zip"},
        {"File ID", qint64(9999), false, "b.zip"}, // not found: stays on the first
        {"Catagory ID", c2, true, "b.zip"},        // the first of the value, in key order
        {"Catagory ID", QString::number(c1), true, "a.zip"},
        {"Catagory ID", qint64(777), false, "a.zip"},
    };
    (void)f1;
    for (const Case& k : cases) {
        SCOPED_TRACE((k.index + " " + k.value.toString()).toStdString());
        // A new table for each case, so the cursor always starts on the first record and "stays"
        // can be told from "moved".
        auto file = Table("FILE", k.index);
        file->Open();
        EXPECT_EQ(file->FindKey(k.value), k.found);
        EXPECT_EQ(file->FieldByName("Archive Name").AsString(), k.name);
    }
}

// Text that is no number raises a conversion error instead of counting as not found, and so does a
// null text.
TEST_F(TableTest, FindKeyWithTextThatIsNoNumberFails) {
    cat.AddTopic("a");
    auto t = Table("TOPIC", "Topic ID");
    t->Open();
    EXPECT_THROW(t->FindKey(QString("abc")), EConvertError);
    EXPECT_THROW(t->FindKey(QString()), EConvertError);
}

// Changing the index of an open table keeps the record, not its position: a.zip is second by key
// and first by category, and is current before and after.
TEST_F(TableTest, IndexChangedAtRunTime_KeepsTheCurrentRecord) {
    const qint64 t = cat.AddTopic("t");
    const qint64 c1 = cat.AddCategory(t, "one");
    const qint64 c2 = cat.AddCategory(t, "two");
    cat.AddArchive(c2, "b.zip");
    cat.AddArchive(c1, "a.zip");
    cat.AddArchive(c2, "c.zip");
    auto file = Table("FILE");
    file->Open();
    file->Next(); // a.zip
    file->SetIndexFieldNames("Catagory ID");
    EXPECT_EQ(file->FieldByName("Archive Name").AsString(), "a.zip");
    EXPECT_EQ(Walk(*file, "Archive Name"), QStringList({"a.zip", "b.zip", "c.zip"}));
    file->SetIndexFieldNames("");
    EXPECT_EQ(Walk(*file, "Archive Name"), QStringList({"b.zip", "a.zip", "c.zip"}));
    // The refused name must leave the earlier setting in force; the next line checks that the
    // property did not take it.
    EXPECT_THROW(file->SetIndexFieldNames("Archive Name"), EDatabaseError); // no such index
    EXPECT_EQ(file->IndexFieldNames(), "");
}

// Values and membership behave differently: a change to a record the table already holds shows at
// once, while a record added by another object stays out of the count until Refresh.
TEST_F(TableTest, RefreshSeesOtherWritesAndKeepsTheCurrentRecord) {
    cat.AddTopic("a");
    const qint64 b = cat.AddTopic("b");
    auto t = Table("TOPIC");
    t->Open();
    t->Next();
    auto other = Table("TOPIC.DB");
    other->Open();
    other->Append();
    other->FieldByName("Topic Name").SetAsString("c");
    other->Post();
    // Post left the other object on its new record "c", so First and Next bring it to "b", the
    // record that t stands on.
    other->First();
    other->Next();
    other->Edit();
    other->FieldByName("Topic Name").SetAsString("bee");
    other->Post();
    // The values another object posts are seen at once; its new records after a refresh.
    EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "bee");
    EXPECT_EQ(t->RecordCount(), 2);
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 3);
    // Checked by key, since the name was changed meanwhile and would not prove that it is the same
    // record.
    EXPECT_EQ(t->FieldByName("Topic ID").AsInteger(), b);
    testsupport::EndCommand();
    // Joins all names in key order into one text, so that a single comparison covers the number,
    // order and values of the records.
    EXPECT_EQ(cat.Scalar("SELECT group_concat(n, ',') FROM (SELECT \"Topic Name\" AS n FROM \"TOPIC\" ORDER BY "
                         "\"Topic ID\")")
                  .toString(),
              "a,bee,c");
}

// Append, Edit and Delete are each refused at the word itself, before any state changes, so the
// table is still browsing when the next one is tried.
TEST_F(TableTest, ReadOnlyTableRefusesEveryWrite) {
    cat.AddTopic("a");
    auto t = Table("TOPIC");
    t->SetReadOnly(true);
    t->Open();
    const std::function<void(TTable&)> writes[] = {
        [](TTable& x) { x.Append(); },
        [](TTable& x) { x.Edit(); },
        [](TTable& x) { x.Delete(); },
    };
    for (const auto& w : writes) {
        try {
            w(*t);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Cannot modify a read-only dataset");
        }
        EXPECT_EQ(t->State(), dsBrowse);
    }
    testsupport::EndCommand();
    EXPECT_EQ(cat.Count("TOPIC"), 1);
}

TEST_F(TableTest, SizesPast2GiBRoundTrip) {
    const qint64 t = cat.AddTopic("t");
    const qint64 c = cat.AddCategory(t, "c");
    // The leading qint64 makes the whole product 64 bits wide; in int it would overflow. 5 GiB is
    // 5368709120, past the unsigned 32-bit range too, so a value cut to 32 bits would read
    // 1073741824 and be caught.
    const qint64 big = qint64(5) * 1024 * 1024 * 1024;
    const qint64 stored = cat.AddArchive(c, "big.iso", "c:\\", big);
    auto file = Table("FILE");
    file->Open();
    EXPECT_EQ(file->FieldByName("Size").AsInteger(), big);
    EXPECT_EQ(file->FieldByName("Size").AsString(), "5368709120");
    file->Append();
    file->FieldByName("Catagory ID").SetAsInteger(c);
    // 6 GiB, set as text this time, so the conversion from text has to keep all 64 bits as well.
    file->FieldByName("Size").SetAsString("6442450944");
    file->Post();
    const qint64 id = file->FieldByName("File ID").AsInteger();
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Size\" FROM FILE WHERE \"File ID\" = ?", {id}).toLongLong(), 6442450944LL);
    EXPECT_EQ(cat.Scalar("SELECT \"Size\" FROM FILE WHERE \"File ID\" = ?", {stored}).toLongLong(), big);
}

TEST_F(TableTest, ValuesStayRightAcrossBlocksDeletesAndOtherWriters) {
    // Enough records for several blocks of cached rows, read in every way a window reads them.
    const qint64 c = cat.AddCategory(cat.AddTopic("t"), "c");
    {
        // One transaction covers all 300 inserts, and the block ends the use of db before any
        // table opens.
        auto db = cat.Open();
        db.Exec("BEGIN");
        for (int i = 0; i < 300; ++i)
            db.Insert("INSERT INTO FILE (\"Catagory ID\", \"Archive Name\") VALUES (?, ?)", {c, QString("n%1").arg(i)});
        db.Exec("COMMIT");
    }
    // An index to open with, and whether the table also hangs under a master.
    struct Index {
        QString index;
        bool linked;
    };
    // Every record belongs to the one category, so key order, category order and the linked set
    // all give the same list. That is why one expected list ordered by key serves the three cases.
    for (const Index& k : {Index{"", false}, Index{"Catagory ID", false}, Index{"Catagory ID", true}}) {
        SCOPED_TRACE((k.index + (k.linked ? " linked" : "")).toStdString());
        TTable categories;
        // Locals are destroyed in reverse order, so the file table goes before the source and the
        // source before the categories it points to. Keep these declarations in this order.
        TDataSource source(&categories);
        categories.SetDatabaseName(TempCatalogue::DatabaseName());
        categories.SetTableName("CATAGORY");
        auto file = Table("FILE", k.index);
        if (k.linked) {
            file->SetMasterSource(&source);
            file->SetMasterFields("Catagory ID");
            categories.Open();
        }
        file->Open();
        // Reads the catalogue itself, so it is compared with the table only after
        // RunCommandBoundary has ended the command.
        auto expected = [&] {
            QStringList names;
            for (const auto& r : cat.Rows("SELECT \"Archive Name\" FROM FILE ORDER BY \"File ID\""))
                names << r[0].toString();
            return names;
        };
        auto shown = [&] {
            QStringList names;
            // Rows count from 0 here, while SetRecNo counts from 1. Prepending turns the backward
            // reading into forward order again, ready to compare with the expected list.
            for (int r = file->RecordCount() - 1; r >= 0; --r) { // backwards, as a grid scrolling up
                TDataSet::TActiveRowScope scope(*file, r);
                names.prepend(file->FieldByName("Archive Name").AsString());
            }
            return names;
        };
        RunCommandBoundary();
        EXPECT_EQ(shown(), expected());
        // Deletes at the front, in the middle and at the end.
        for (int at : {1, 150, 299, 70}) {
            // Positions count what is left at that moment. From 300 records, 1 leaves 299 and 150
            // leaves 298; 299 is then too far and is brought down to 298, the last one; 70 leaves
            // 296 in the end.
            file->SetRecNo(std::min(at, file->RecordCount()));
            file->Delete();
        }
        RunCommandBoundary();
        EXPECT_EQ(shown(), expected());
        EXPECT_EQ(Walk(*file, "Archive Name"), expected());
        // Another table object renames records: the cached rows are read again.
        auto other = Table("FILE");
        other->Open();
        for (other->First(); !other->Eof(); other->Next()) {
            // Renaming does not touch the key that orders this table, so Post leaves the record in
            // its place and Next goes on to the one after it.
            other->Edit();
            other->FieldByName("Archive Name").SetAsString(other->FieldByName("Archive Name").AsString() + "x");
            other->Post();
        }
        // Walk left this table on its last record, whose old name it had already read. The new
        // name must show before the command ends and without a refresh.
        EXPECT_EQ(file->FieldByName("Archive Name").AsString().right(1), "x");
        RunCommandBoundary();
        EXPECT_EQ(shown(), expected());
        EXPECT_TRUE(expected().first().endsWith("x"));
        // This table's own posts show at once.
        file->First();
        file->Edit();
        file->FieldByName("Archive Name").SetAsString("first");
        file->Post();
        // Checked before the command boundary, against a fixed text, because the independent read
        // is made only after it.
        EXPECT_EQ(shown().first(), "first");
        RunCommandBoundary();
        EXPECT_EQ(shown(), expected());
        // Put the names back for the next case.
        cat.Exec("DELETE FROM FILE");
        // The new records may get other keys than before, which does no harm: the next case opens
        // a new table and reads its expected list from the catalogue again.
        auto db = cat.Open();
        db.Exec("BEGIN");
        for (int i = 0; i < 300; ++i)
            db.Insert("INSERT INTO FILE (\"Catagory ID\", \"Archive Name\") VALUES (?, ?)", {c, QString("n%1").arg(i)});
        db.Exec("COMMIT");
    }
}

// Walks the navigation, search and editing words over a table with no record and says for each
// whether it does nothing, starts an insert or refuses. Cancel with nothing pending passes
// quietly, while Post in the same state refuses.
TEST_F(TableTest, EveryWordOnAnEmptyTable) {
    struct Case {
        const char* word;
        std::function<void(TTable&)> act;
        TDataSetState state; // afterwards
        const char* refusal; // the message when the word refuses, or null
    };
    const Case cases[] = {
        {"First", [](TTable& t) { t.First(); }, dsBrowse, nullptr},
        {"Next", [](TTable& t) { t.Next(); }, dsBrowse, nullptr},
        {"Prior", [](TTable& t) { t.Prior(); }, dsBrowse, nullptr},
        {"Last", [](TTable& t) { t.Last(); }, dsBrowse, nullptr},
        {"Refresh", [](TTable& t) { t.Refresh(); }, dsBrowse, nullptr},
        {"FindKey", [](TTable& t) { EXPECT_FALSE(t.FindKey(qint64(1))); }, dsBrowse, nullptr},
        {"Append", [](TTable& t) { t.Append(); }, dsInsert, nullptr},
        {"Edit", [](TTable& t) { t.Edit(); }, dsInsert, nullptr},
        {"Cancel", [](TTable& t) { t.Cancel(); }, dsBrowse, nullptr},
        {"Post", [](TTable& t) { t.Post(); }, dsBrowse, "Dataset not in edit or insert mode"},
        {"Delete", [](TTable& t) { t.Delete(); }, dsBrowse, "Cannot perform this operation on an empty dataset"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        // A new table for each word, so an insert started by Append or Edit does not carry over
        // into the next case.
        auto t = Table("TOPIC", "Topic ID");
        t->Open();
        if (k.refusal) {
            try {
                k.act(*t);
                // Unlike FAIL this does not return, so the state checks below still run and the
                // remaining words are still tried.
                ADD_FAILURE() << "not refused";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), k.refusal);
            }
        } else {
            k.act(*t);
        }
        EXPECT_EQ(t->State(), k.state);
        EXPECT_EQ(t->FieldByName("Topic Name").AsString(), "");
        // Eof and RecNo are checked only while browsing; the two words that start an insert are
        // held to their state and the empty name alone.
        if (k.state == dsBrowse) {
            EXPECT_TRUE(t->Eof());
            EXPECT_EQ(t->RecNo(), 0);
        }
    }
    RunCommandBoundary();
    // The inserts begun by Append and Edit were never posted, so none of them may have reached the
    // catalogue.
    EXPECT_EQ(cat.Count("TOPIC"), 0);
}

// The table is never opened, and each refusal must leave it closed, so one object serves for all
// the words.
TEST_F(TableTest, WordsOnAClosedTableFail) {
    auto t = Table("TOPIC");
    const std::function<void(TTable&)> words[] = {
        [](TTable& x) { x.First(); },
        [](TTable& x) { x.Next(); },
        [](TTable& x) { x.Append(); },
        [](TTable& x) { x.Edit(); },
        [](TTable& x) { x.Delete(); },
        [](TTable& x) { x.Refresh(); },
        [](TTable& x) { x.FindKey(qint64(1)); },
    };
    for (const auto& w : words)
        EXPECT_THROW(w(*t), EDatabaseError);
    // Asking is allowed where acting is not: a closed table answers these as if it were empty
    // instead of throwing.
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->RecordCount(), 0);
}

} // namespace
