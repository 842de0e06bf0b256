// Master links: TOPIC -> CATAGORY -> FILE chains following every move of their masters, new records
// taking the master's value, links and indexes changed at run time, suspended controls, and the
// cascade with which the Delete Topic and Delete Catagory windows remove what lies below a record.
#include "store/DBCtrls.h"
#include "support/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

// Moves the table's own cursor with First and Next and leaves it past the last record, so details
// linked to ds follow each step. A caller that needs a certain record afterwards must position the
// table again, as the FindKey calls after Walk do.
QStringList Walk(TDataSet& ds, const QString& field) {
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(field).AsString();
    return out;
}

// The three tables of an archive window, linked as the windows link them.
struct Chain {
    // The tables are declared before the sources that point at them. Members are built in this
    // order and destroyed in reverse, so no source outlives its table.
    TTable topics, categories, files;
    TDataSource topicSource{&topics}, categorySource{&categories}, fileSource{&files};

    Chain() {
        for (TTable* t : {&topics, &categories, &files})
            t->SetDatabaseName(TempCatalogue::DatabaseName());
        topics.SetTableName("TOPIC.DB");
        categories.SetTableName("CATAGORY.DB");
        // Categories get the master source before the index, files get them the other way round.
        // Both happen on closed tables, and the link is expected to work the same once they open.
        categories.SetMasterSource(&topicSource);
        categories.SetIndexFieldNames("Topic ID");
        categories.SetMasterFields("Topic ID");
        files.SetTableName("FILE.DB");
        files.SetIndexFieldNames("Catagory ID");
        files.SetMasterSource(&categorySource);
        files.SetMasterFields("Catagory ID");
    }
    void Open() {
        topics.Open();
        categories.Open();
        files.Open();
    }
    QStringList Categories() const { return Names(categories, "Catagory Name"); }
    QStringList Files() const { return Names(files, "Archive Name"); }

    // The names a table holds, read without moving it (as a grid draws its rows).
    static QStringList Names(TTable& t, const QString& field) {
        // RecordCount of a linked table covers just the records under the current master, so row
        // numbers run from 0 to that count less one. The scope object makes FieldByName read row r
        // and ends with each pass, which leaves the cursor where it was. An empty detail gives an
        // empty list.
        QStringList out;
        for (int r = 0; r < t.RecordCount(); ++r) {
            TDataSet::TActiveRowScope scope(t, r);
            out << t.FieldByName(field).AsString();
        }
        return out;
    }
    // Lets the const methods Categories and Files use the reading above, which needs a non-const
    // table. The cast is well defined as long as the Chain itself was not declared const, which
    // holds for the chains in these tests.
    static QStringList Names(const TTable& t, const QString& field) { return Names(const_cast<TTable&>(t), field); }
};

class MasterDetailTest : public ::testing::Test {
protected:
    // As a fixture member the catalogue is built before SetUp and destroyed after the test body,
    // so tables local to a test are gone before it is.
    TempCatalogue cat;
    qint64 t1 = 0, t2 = 0, t3 = 0;
    qint64 c1 = 0, c2 = 0, c3 = 0;

    void SetUp() override {
        t1 = cat.AddTopic("T1");
        t2 = cat.AddTopic("T2");
        t3 = cat.AddTopic("T3"); // no categories
        c1 = cat.AddCategory(t1, "C1");
        // C3 of T2 is added between the two categories of T1, so key order is C1, C3, C2 and the
        // records of T1 do not lie side by side. The archives are interleaved the same way: a1,
        // a3, a2. A detail that merely read on from its first match would show a foreign record.
        c3 = cat.AddCategory(t2, "C3");
        c2 = cat.AddCategory(t1, "C2"); // no archives
        cat.AddArchive(c1, "a1.zip");
        cat.AddArchive(c3, "a3.zip");
        cat.AddArchive(c1, "a2.zip");
    }
};

TEST_F(MasterDetailTest, ThreeLevelsFollowEveryMoveOfTheirMasters) {
    Chain chain;
    chain.Open();
    // One move and the full lists expected after it. The steps share one chain, so each starts
    // where the one before left off and their order matters.
    struct Step {
        const char* what;
        std::function<void(Chain&)> act;
        QStringList categories;
        QStringList files;
    };
    // Moving topics drives both levels: from T1, Next gives T2, so categories become C3 and files
    // a3.zip. T3 has no categories, so files has no master record and must be empty too. SetRecNo
    // counts from one, so 2 is T2. Closing topics empties the details while they stay open, and
    // reopening starts at T1 again.
    const Step steps[] = {
        {"open", [](Chain&) {}, {"C1", "C2"}, {"a1.zip", "a2.zip"}},
        {"next category", [](Chain& c) { c.categories.Next(); }, {"C1", "C2"}, {}},
        {"first category", [](Chain& c) { c.categories.First(); }, {"C1", "C2"}, {"a1.zip", "a2.zip"}},
        {"next topic", [](Chain& c) { c.topics.Next(); }, {"C3"}, {"a3.zip"}},
        {"topic without categories", [](Chain& c) { c.topics.Next(); }, {}, {}},
        {"past the last topic", [](Chain& c) { c.topics.Next(); }, {}, {}},
        {"first topic", [](Chain& c) { c.topics.First(); }, {"C1", "C2"}, {"a1.zip", "a2.zip"}},
        {"last topic by number", [](Chain& c) { c.topics.SetRecNo(2); }, {"C3"}, {"a3.zip"}},
        {"find a topic", [this](Chain& c) { c.topics.FindKey(t1); }, {"C1", "C2"}, {"a1.zip", "a2.zip"}},
        {"master closed", [](Chain& c) { c.topics.Close(); }, {}, {}},
        {"master opened", [](Chain& c) { c.topics.Open(); }, {"C1", "C2"}, {"a1.zip", "a2.zip"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(chain);
        EXPECT_EQ(chain.Categories(), s.categories);
        EXPECT_EQ(chain.Files(), s.files);
        // An empty detail stands at its end at once. A filled one must not, even if it was empty
        // or at its end under the previous master.
        EXPECT_EQ(chain.files.Eof(), s.files.isEmpty());
        if (!s.files.isEmpty()) {
            EXPECT_EQ(chain.files.RecNo(), 1); // a detail starts at its first record
        }
    }
}

TEST_F(MasterDetailTest, AppendUnderAMasterTakesTheMastersValue) {
    struct Case {
        const char* what;
        bool linkFieldInList;
    };
    for (const Case k : {Case{"link field in the list", true}, Case{"link field not in the list", false}}) {
        SCOPED_TRACE(k.what);
        // Both rounds use the same catalogue, so each makes its own topic and later its own
        // category name. The lookup by name at the end can then match just the row of its round.
        const qint64 empty = cat.AddTopic(k.what); // a topic without categories
        TTable topics, categories;
        TDataSource topicSource(&topics);
        for (TTable* t : {&topics, &categories})
            t->SetDatabaseName(TempCatalogue::DatabaseName());
        topics.SetTableName("TOPIC");
        topics.SetIndexFieldNames("Topic ID");
        categories.SetTableName("CATAGORY");
        categories.SetIndexFieldNames("Topic ID");
        categories.SetMasterSource(&topicSource);
        categories.SetMasterFields("Topic ID");
        // Once a field is added by hand, the table offers just the listed fields. In the second
        // round Topic ID is therefore out of reach for FieldByName, and the link value has to
        // reach the new record without a field object.
        categories.AddField<TStringField>("Catagory Name");
        if (k.linkFieldInList)
            categories.AddField<TIntegerField>("Topic ID").SetVisible(false);
        topics.Open();
        categories.Open();
        ASSERT_TRUE(topics.FindKey(empty));
        ASSERT_TRUE(categories.IsEmpty());
        const QString name = k.linkFieldInList ? "with field" : "without field";
        categories.Append();
        // The master's value is in the record as soon as Append returns, before Post. It can be
        // read here only when the link field is in the list.
        if (k.linkFieldInList) {
            EXPECT_EQ(categories.FieldByName("Topic ID").AsInteger(), empty);
        }
        categories.FieldByName("Catagory Name").SetAsString(name);
        categories.Post();
        // The posted record must still belong to the current topic. Had it been stored without the
        // topic's ID, it would fall outside the link and the count would be 0.
        EXPECT_EQ(categories.RecordCount(), 1);
        EXPECT_EQ(categories.FieldByName("Catagory Name").AsString(), name);
        testsupport::EndCommand();
        // Reads the stored row by SQL, which shows the link value even in the round where the
        // table has no field for it.
        EXPECT_EQ(cat.Scalar("SELECT \"Topic ID\" FROM CATAGORY WHERE \"Catagory Name\" = ?", {name}).toLongLong(),
                  empty);
    }
}

TEST_F(MasterDetailTest, EditOnAnEmptyDetailAddsARecordToTheMaster) {
    Chain chain;
    chain.Open();
    chain.topics.FindKey(t3);
    // T3 has no category to edit, so Edit turns into an insert. The new record takes the link
    // value of T3 just as Append would.
    chain.categories.Edit();
    EXPECT_EQ(chain.categories.State(), dsInsert);
    chain.categories.FieldByName("Catagory Name").SetAsString("added");
    chain.categories.Post();
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Topic ID\" FROM CATAGORY WHERE \"Catagory Name\" = 'added'").toLongLong(), t3);
}

TEST_F(MasterDetailTest, LinkRemovedAndIndexChangedAtRunTime_ThenFindKey) {
    // The Archive View's way: drop the link, index by the key, find a category; the archives follow.
    Chain chain;
    chain.Open();
    // The table stays open while its link is taken apart. Without a master it shows the categories
    // of all topics, in the order of the new index.
    chain.categories.SetMasterSource(nullptr);
    chain.categories.SetIndexFieldNames("Catagory ID");
    chain.categories.SetMasterFields("");
    // Catagory ID order is the order of creation, hence C3 before C2. The walk ends past the last
    // record, so the searches below do not start from a matching one.
    EXPECT_EQ(Walk(chain.categories, "Catagory Name"), QStringList({"C1", "C3", "C2"}));
    // The key is given once as text and once as a number, and both must find the record. Files is
    // still linked to categories, so it follows a search like any other move.
    EXPECT_TRUE(chain.categories.FindKey(QString::number(c3)));
    EXPECT_EQ(chain.Files(), QStringList({"a3.zip"}));
    EXPECT_TRUE(chain.categories.FindKey(c2));
    EXPECT_TRUE(chain.files.IsEmpty());
    // And the link given back again.
    chain.categories.SetMasterSource(&chain.topicSource);
    chain.categories.SetIndexFieldNames("Topic ID");
    chain.categories.SetMasterFields("Topic ID");
    chain.topics.First();
    EXPECT_EQ(chain.Categories(), QStringList({"C1", "C2"}));
}

TEST_F(MasterDetailTest, SuspendedControlsStayWhileDetailTablesFollow) {
    Chain chain;
    TDBEdit categoryName, fileName;
    categoryName.SetDataSource(&chain.categorySource);
    categoryName.SetDataField("Catagory Name");
    fileName.SetDataSource(&chain.fileSource);
    fileName.SetDataField("Archive Name");
    chain.Open();
    EXPECT_EQ(categoryName.Text(), "C1");
    // Suspending holds back the bound controls of this one table, not its data or the tables
    // linked below it. After the move from T1 to T2 the edit still shows C1 while the table
    // already holds C3.
    chain.categories.DisableControls();
    chain.topics.Next();
    EXPECT_EQ(categoryName.Text(), "C1");               // the bound edit waits
    EXPECT_EQ(chain.Categories(), QStringList({"C3"})); // the table itself follows
    EXPECT_EQ(chain.Files(), QStringList({"a3.zip"}));  // and so does its detail
    EXPECT_EQ(fileName.Text(), "a3.zip");               // whose controls are not suspended
    // The edit catches up here without a further move of the table.
    chain.categories.EnableControls();
    EXPECT_EQ(categoryName.Text(), "C3");
}

// The delete windows' handlers, as those windows run them: field by position, find by key, and a
// loop that stops when the detail's link value is no longer the master's.
struct DeleteWindowTables {
    TTable table1, table2, table3;
    TDataSource source1{&table1}, source2{&table2};

    DeleteWindowTables() {
        for (TTable* t : {&table1, &table2, &table3})
            t->SetDatabaseName(TempCatalogue::DatabaseName());
        table1.SetTableName("TOPIC");
        table1.SetIndexFieldNames("Topic ID");
        // The handlers below address fields by position, so the order of these AddField calls
        // matters: Topic ID is Fields(1) in table1 and table2, Catagory ID is Fields(2) in table2
        // and Fields(0) in table3.
        table1.AddField<TStringField>("Topic Name");
        table1.AddField<TIntegerField>("Topic ID");
        table2.SetTableName("CATAGORY");
        table2.SetIndexFieldNames("Topic ID");
        table2.SetMasterSource(&source1);
        table2.SetMasterFields("Topic ID");
        table2.AddField<TStringField>("Catagory Name");
        table2.AddField<TIntegerField>("Topic ID");
        table2.AddField<TIntegerField>("Catagory ID");
        table3.SetTableName("FILE");
        table3.SetIndexFieldNames("Catagory ID");
        table3.SetMasterSource(&source2);
        table3.SetMasterFields("Catagory ID");
        table3.AddField<TIntegerField>("Catagory ID");
        table3.AddField<TIntegerField>("File ID");
        // Runs while the topic is still current, so its ID can still be read. Each table2.Delete
        // fires the handler of table2 first, which clears the archives of that category; then the
        // category goes and the next one becomes current. The handlers capture this, so the object
        // must stay at its address.
        table1.BeforeDelete = [this](TDataSet&) {
            table2.DisableControls();
            table2.FindKey(table1.Fields(1).AsString());
            // Ends at the first category with another Topic ID or at the end of the table,
            // whichever comes first. A topic without categories never enters the loop.
            while (table2.Fields(1).AsString() == table1.Fields(1).AsString() && !table2.Eof())
                table2.Delete();
            table2.EnableControls();
        };
        // Relies on table3 being open and following table2, so the tests open it before they
        // delete anything.
        table2.BeforeDelete = [this](TDataSet&) {
            table3.DisableControls();
            table3.FindKey(table2.Fields(2).AsString());
            while (table3.Fields(0).AsString() == table2.Fields(2).AsString() && !table3.Eof())
                table3.Delete();
            table3.EnableControls();
        };
    }
};

class CascadeTest : public ::testing::Test {
protected:
    TempCatalogue cat;
    // Categories in "Catagory ID" order alternate between topics, so every category of the topic that
    // goes has neighbours of other topics on both sides.
    std::vector<qint64> topics, categories;
    // The archive count expected for each category, by Catagory ID. A test that deletes a category
    // sets its entry to 0.
    std::map<qint64, int> archivesOf;

    void SetUp() override {
        for (const char* n : {"keep-before", "doomed", "keep-after"})
            topics.push_back(cat.AddTopic(n));
        // The index into topics for each category: topic 0 owns cat0 and cat4, topic 1 owns cat1,
        // cat3 and cat5, topic 2 owns cat2 and cat6.
        const int owner[] = {0, 1, 2, 1, 0, 1, 2};
        for (size_t i = 0; i < std::size(owner); ++i) {
            const qint64 c = cat.AddCategory(topics[size_t(owner[i])], QString("cat%1").arg(i));
            categories.push_back(c);
            // Each category gets a different number of archives, 3 for cat0 up to 9 for cat6, so
            // archives taken from the wrong category show up in the counts.
            const int n = 3 + int(i);
            for (int k = 0; k < n; ++k)
                cat.AddArchive(c, QString("f%1-%2.zip").arg(i).arg(k));
            archivesOf[c] = n;
        }
    }

    int ArchivesStored(qint64 category) const {
        return int(cat.Scalar("SELECT count(*) FROM FILE WHERE \"Catagory ID\" = ?", {category}).toLongLong());
    }
};

TEST_F(CascadeTest, DeleteTopic_RemovesItsCategoriesAndArchives_NeighboursKeepEveryArchive) {
    DeleteWindowTables w;
    w.table1.Open();
    w.table2.Open();
    ASSERT_TRUE(w.table1.FindKey(topics[1]));
    w.table3.Open();
    // One call sets off both handlers: cat1, cat3 and cat5 go with their 4, 6 and 8 archives, and
    // the topic goes last.
    w.table1.Delete();
    w.table3.Close();
    testsupport::EndCommand();

    EXPECT_EQ(w.table1.FieldByName("Topic Name").AsString(), "keep-after"); // the next topic is current
    // Table2 has followed table1 to the next topic, so it now lists the categories of keep-after.
    EXPECT_EQ(Chain::Names(w.table2, "Catagory Name"), QStringList({"cat2", "cat6"}));
    EXPECT_EQ(cat.Count("TOPIC"), 2);
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM TOPIC WHERE \"Topic ID\" = ?", {topics[1]}).toLongLong(), 0);
    for (size_t i = 0; i < categories.size(); ++i) {
        SCOPED_TRACE(i);
        const bool doomed = i == 1 || i == 3 || i == 5;
        EXPECT_EQ(ArchivesStored(categories[i]), doomed ? 0 : archivesOf[categories[i]]);
        EXPECT_EQ(cat.Scalar("SELECT count(*) FROM CATAGORY WHERE \"Catagory ID\" = ?", {categories[i]}).toLongLong(),
                  doomed ? 0 : 1);
    }
    EXPECT_EQ(cat.IntegrityCheck(), "ok");
}

TEST_F(CascadeTest, DeleteCatagory_RemovesItsArchives_NeighboursKeepEveryArchive) {
    for (size_t victim : {size_t(3), size_t(0), size_t(6)}) { // inner, first and last in ID order
        SCOPED_TRACE(victim);
        DeleteWindowTables w;
        w.table1.Open();
        w.table2.Open();
        // Selects the topic that owns the victim, so that the walk below is bound to meet it among
        // that topic's categories. For cat3 these are cat1, cat3 and cat5, and one Next is enough.
        w.table1.FindKey(
            cat.Scalar("SELECT \"Topic ID\" FROM CATAGORY WHERE \"Catagory ID\" = ?", {categories[victim]}));
        w.table2.DisableControls();
        while (w.table2.FieldByName("Catagory ID").AsInteger() != categories[victim])
            w.table2.Next();
        w.table2.EnableControls();
        w.table3.Open();
        w.table2.Delete();
        w.table3.Close();
        testsupport::EndCommand();
        EXPECT_EQ(ArchivesStored(categories[victim]), 0);
        // The rounds share one catalogue, so the loss is recorded and later rounds expect 0 here
        // as well.
        archivesOf[categories[victim]] = 0;
        for (size_t i = 0; i < categories.size(); ++i)
            EXPECT_EQ(ArchivesStored(categories[i]), archivesOf[categories[i]]) << i;
    }
}

TEST_F(CascadeTest, AFailingCascadeKeepsWhatItDeletedAndTheRest) {
    DeleteWindowTables w;
    int deleted = 0;
    // Keeps the original handler so that the replacement can still call it; it goes on working on
    // the tables of w.
    const auto inner = w.table2.BeforeDelete;
    w.table2.BeforeDelete = [&](TDataSet& ds) {
        // The first category, cat1, passes through to the original handler. The second, cat3,
        // throws before that handler runs, so none of its archives are touched.
        if (++deleted == 2)
            throw EDatabaseError("stopped");
        inner(ds);
    };
    w.table1.Open();
    w.table2.Open();
    w.table1.FindKey(topics[1]);
    w.table3.Open();
    // The exception leaves through the handler of table1 before the topic itself is removed. What
    // was deleted up to then is not put back.
    EXPECT_THROW(w.table1.Delete(), EDatabaseError);
    testsupport::EndCommand();
    EXPECT_EQ(ArchivesStored(categories[1]), 0); // the first category went with its archives
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM CATAGORY WHERE \"Catagory ID\" = ?", {categories[1]}).toLongLong(), 0);
    EXPECT_EQ(ArchivesStored(categories[3]), archivesOf[categories[3]]);
    EXPECT_EQ(ArchivesStored(categories[5]), archivesOf[categories[5]]);
    EXPECT_EQ(cat.Count("TOPIC"), 3); // the topic stays
}

} // namespace

namespace {

// Categories holding about as many archives as the engine reads with its master's first records, and
// far more: every archive is read right, in key order, after every move of the master.
TEST(MasterDetailSizes, DetailsOfEverySizeAroundTheFirstBlockReadEveryRecord) {
    TempCatalogue cat;
    // Covers an empty category, a single archive, counts just below, at and just above 128, and
    // one far beyond.
    const int counts[] = {0, 1, 127, 128, 129, 300};
    const qint64 topic = cat.AddTopic("T");
    std::vector<qint64> categories;
    for (size_t c = 0; c < std::size(counts); ++c)
        categories.push_back(cat.AddCategory(topic, QStringLiteral("C%1").arg(c)));
    {
        // Writes the 685 rows past the tables, in one transaction. The enclosing block closes this
        // connection before any table is opened.
        testsupport::RawDb db(cat.File());
        db.Exec("BEGIN");
        // Round robin, so that the keys of one category are spread among the others'.
        for (int j = 0; j < 300; ++j)
            for (size_t c = 0; c < std::size(counts); ++c)
                if (j < counts[c])
                    db.Insert("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\") VALUES (?, ?)",
                              {categories[c], QStringLiteral("c%1-%2").arg(c).arg(j)});
        db.Exec("COMMIT");
    }
    // Reads the names by SQL, apart from the tables under test. Sorting by File ID sets the order
    // the tables must show among archives with the same Catagory ID.
    auto expected = [&cat](qint64 category) {
        QStringList names;
        for (const auto& row : cat.Rows("SELECT \"Archive Name\" FROM \"FILE\" WHERE \"Catagory ID\" = ? "
                                        "ORDER BY \"File ID\"",
                                        {category}))
            names << row[0].toString();
        return names;
    };
    TTable cats, files;
    TDataSource catSource{&cats};
    for (TTable* t : {&cats, &files})
        t->SetDatabaseName(TempCatalogue::DatabaseName());
    cats.SetTableName("CATAGORY.DB");
    files.SetTableName("FILE.DB");
    files.SetIndexFieldNames("Catagory ID");
    files.SetMasterSource(&catSource);
    files.SetMasterFields("Catagory ID");
    cats.Open();
    files.Open();
    // Forwards, then backwards, then forwards again: each category is read again after the others.
    std::vector<size_t> order;
    for (size_t c = 0; c < std::size(counts); ++c)
        order.push_back(c);
    // The test compares before it decrements, so the body sees 5 down to 0 and the unsigned index
    // never wraps inside it.
    for (size_t c = std::size(counts); c-- > 0;)
        order.push_back(c);
    for (size_t c = 0; c < std::size(counts); ++c)
        order.push_back(c);
    for (const size_t c : order) {
        SCOPED_TRACE(counts[c]);
        ASSERT_TRUE(cats.FindKey(categories[c]));
        const QStringList want = expected(categories[c]);
        // Checks the stored rows first, so a failure after this line points to the tables and not
        // to the data.
        ASSERT_EQ(counts[c], want.size());
        EXPECT_EQ(counts[c], files.RecordCount());
        // Reading in place comes before Walk, while the cursor is still where the master's move
        // put it; Walk then leaves it at the end.
        EXPECT_EQ(want, Chain::Names(files, "Archive Name")) << "rows read in place, as a grid draws them";
        EXPECT_EQ(want, Walk(files, "Archive Name")) << "rows read by moving";
    }
    // Deleting the first archive of the categories around the block's size leaves the others right.
    for (const size_t c : {size_t(3), size_t(4)}) {
        ASSERT_TRUE(cats.FindKey(categories[c]));
        // Taken before the delete, so that mid(1) gives the names that must remain: 127 of 128,
        // then 128 of 129.
        const QStringList before = expected(categories[c]);
        files.First();
        files.Delete();
        EXPECT_EQ(counts[c] - 1, files.RecordCount());
        EXPECT_EQ(before.mid(1), Chain::Names(files, "Archive Name"));
        // Names has not moved the cursor, so this is the record that became current after the
        // delete. With c3-0 gone it is c3-1.
        EXPECT_EQ(QStringLiteral("c%1-1").arg(c), files.FieldByName("Archive Name").AsString());
    }
    testsupport::EndCommand();
    EXPECT_EQ(0 + 1 + 127 + 128 + 129 + 300 - 2, cat.Count("FILE")) << "two archives deleted, read apart";
    for (const size_t c : {size_t(3), size_t(4)}) {
        // Coming back through the master makes files read the category anew, which must agree with
        // what is stored.
        ASSERT_TRUE(cats.FindKey(categories[c]));
        EXPECT_EQ(expected(categories[c]), Chain::Names(files, "Archive Name"));
    }
}

} // namespace
