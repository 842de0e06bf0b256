// What the archives hold goes with them: deleting an archive in the Archive View, a category or a topic
// in their Delete windows leaves no entry and no listing without its archive, and keeps every other
// archive's (read back with independent SQLite).
#include "archives/Arcview.h"
#include "setup/Dcat.h"
#include "setup/Dtopic.h"
#include "setup/SetupFixture.h"
#include "support/ArchiveViewHost.h"

#include <gtest/gtest.h>

namespace {

using namespace setuptest;

// Three entries and a listing for every archive of the catalogue.
void ListEveryArchive(TempCatalogue& cat) {
    for (const Row& r : cat.Rows(QStringLiteral("SELECT \"File ID\" FROM \"FILE\""))) {
        const qint64 id = r[0].toLongLong();
        for (const char* path : {"setup.exe", "docs/", "docs/readme.1st"})
            cat.Open().Insert(
                QStringLiteral("INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", \"Folder\") "
                               "VALUES (?, ?, 10, 0)"),
                {id, QString::fromLatin1(path)});
        cat.Open().Insert(QStringLiteral("INSERT INTO \"LISTING\" (\"File ID\", \"Outcome\", \"Entries\") VALUES (?, "
                                         "'listed', 3)"),
                          {id});
    }
}

// Every entry and listing belongs to an archive there is, and every archive there is keeps its three.
void ExpectContentsOfTheArchivesLeft(const TempCatalogue& cat) {
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"CONTENT\" c WHERE NOT EXISTS (SELECT 1 FROM \"FILE\" f "
                                        "WHERE f.\"File ID\" = c.\"File ID\")"))
                  .toLongLong(),
              0);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"LISTING\" l WHERE NOT EXISTS (SELECT 1 FROM \"FILE\" f "
                                        "WHERE f.\"File ID\" = l.\"File ID\")"))
                  .toLongLong(),
              0);
    EXPECT_EQ(cat.Count(QStringLiteral("CONTENT")), 3 * cat.Count(QStringLiteral("FILE")));
    EXPECT_EQ(cat.Count(QStringLiteral("LISTING")), cat.Count(QStringLiteral("FILE")));
}

class DeleteTopicContents : public SetupTest<TDeleteTopic> {};

TEST_F(DeleteTopicContents, TheTopicsArchivesTakeTheirEntriesWithThem) {
    AddNeighbourCatalogue(cat);
    ListEveryArchive(cat);
    ASSERT_EQ(cat.Count(QStringLiteral("CONTENT")), 3 * 21);
    Open();
    ClickRow(window->RxDBGrid1, 0); // Games
    Press({mrYes, mrYes});
    EXPECT_EQ(Topics(cat).size(), 2u);
    EXPECT_EQ(Archives(cat).size(), 12u) << "the archives of Tools stay";
    ExpectContentsOfTheArchivesLeft(cat);
}

class DeleteCatagoryContents : public SetupTest<TDeleteCatagory> {};

TEST_F(DeleteCatagoryContents, TheCategorysArchivesTakeTheirEntriesWithThem) {
    AddNeighbourCatalogue(cat);
    ListEveryArchive(cat);
    Open();
    ClickRow(window->RxDBGrid2, 1); // Puzzle
    Press({mrYes, mrYes});
    EXPECT_EQ(Archives(cat).size(), 18u);
    ExpectContentsOfTheArchivesLeft(cat);
}

TEST(ArchiveViewContents, DeletingAnArchiveTakesItsEntriesWithIt) {
    ScopedScriptedServices services;
    TempCatalogue cat;
    AddSmallCatalogue(cat);
    ListEveryArchive(cat);
    testsupport::ArchiveViewHost host;
    host.Select(2); // Games > Arcade: doom.zip, quake.zip
    ASSERT_EQ(host.View()->DBEdit1->Text(), QStringLiteral("doom.zip"));
    services->Answers = {mrYes};
    Application->Dispatch([&] { host.View()->DelArchClick(); });
    EXPECT_EQ(
        cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Archive Name\" = 'doom.zip'")).toLongLong(),
        0);
    EXPECT_EQ(Archives(cat).size(), 4u);
    ExpectContentsOfTheArchivesLeft(cat);
}

} // namespace
