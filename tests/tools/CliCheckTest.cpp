// coffervale-cli check, run as the real program: which archives' files are gone, found as opening an
// archive in the Archive View finds them.
#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"
#include "tools/CliSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

using clitest::RunCli;
using clitest::WithCatalogue;
using clitest::WriteFile;
using testsupport::TempCatalogue;

namespace {

// On disk under <tmp>/Disk: Present/exact.zip, Mixed/Case.ZIP, Long/<a name that passes 255 characters>.
// The catalogue's records, their storage in lower case as the windows keep it:
//   Games/Arcade: exact.zip (there), case.zip in mixed/ (there as Case.ZIP), missing.zip in present/
//                 (not there), x.zip in gone/ (its folder is not there either)
//   Tools/Disk:   present (a folder, not a file), exact.zip with the storage written with backslashes (there),
//                 the long one (there, but past 255 characters, where opening it from the windows fails),
//                 and with the folders spelt as on disk: UPPER.zip (there as Upper.ZIP), nothere.zip (not
//                 there), inside.zip in exact.zip/ (a file, not a folder), y.zip in gone/deeper/
//   no category:  orphan.zip (not there)
class CliCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.isValid());
        root_ = QDir(disk_.path()).absolutePath() + QStringLiteral("/Disk");
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/Present")));
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/Mixed")));
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/Long")));
        WriteFile(root_ + QStringLiteral("/Present/exact.zip"), "1");
        WriteFile(root_ + QStringLiteral("/Mixed/Case.ZIP"), "2");
        longName_ = QString(255 - int(Lower(QStringLiteral("/Long/")).size()) + 5, QLatin1Char('l'));
        WriteFile(root_ + QStringLiteral("/Long/") + longName_, "3");

        const qint64 arcade = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
        const qint64 disk = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Tools")), QStringLiteral("Disk"));
        exact_ = cat_.AddArchive(arcade, QStringLiteral("exact.zip"), Lower(QStringLiteral("/Present/")));
        mixed_ = cat_.AddArchive(arcade, QStringLiteral("case.zip"), Lower(QStringLiteral("/Mixed/")));
        missing_ = cat_.AddArchive(arcade, QStringLiteral("missing.zip"), Lower(QStringLiteral("/Present/")));
        gone_ = cat_.AddArchive(arcade, QStringLiteral("x.zip"), Lower(QStringLiteral("/Gone/")));
        folder_ = cat_.AddArchive(disk, QStringLiteral("present"), Lower(QStringLiteral("/")));
        backslashed_ = cat_.AddArchive(disk, QStringLiteral("exact.zip"),
                                       Lower(QStringLiteral("/Present/")).replace(QLatin1Char('/'), QLatin1Char('\\')));
        long_ = cat_.AddArchive(disk, longName_, Lower(QStringLiteral("/Long/")));
        orphan_ = cat_.AddArchive(disk, QStringLiteral("orphan.zip"), Lower(QStringLiteral("/Present/")));
        cat_.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Catagory ID\" = 999 WHERE \"Archive Name\" = 'orphan.zip'"));
        // Storage written as the folders are spelt on disk.
        WriteFile(root_ + QStringLiteral("/Present/Upper.ZIP"), "4");
        upper_ = cat_.AddArchive(disk, QStringLiteral("UPPER.zip"), root_ + QStringLiteral("/Present/"));
        exactMissing_ = cat_.AddArchive(disk, QStringLiteral("nothere.zip"), root_ + QStringLiteral("/Present/"));
        underFile_ = cat_.AddArchive(disk, QStringLiteral("inside.zip"), root_ + QStringLiteral("/Present/exact.zip/"));
        deeper_ = cat_.AddArchive(disk, QStringLiteral("y.zip"), Lower(QStringLiteral("/Gone/Deeper/")));
    }

    QString Lower(const QString& below) const { return (root_ + below).toLower(); }
    QString PathOf(qint64 id) const {
        const auto rows = cat_.Rows(
            QStringLiteral("SELECT \"Archive Storage\", \"Archive Name\" FROM \"FILE\" WHERE \"File ID\" = ?"), {id});
        return Join255({rows.at(0).at(0).toString(), rows.at(0).at(1).toString()});
    }
    // The File IDs in the JSON lines of a check.
    static std::set<qint64> Ids(const QByteArray& out) {
        std::set<qint64> ids;
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty())
                ids.insert(QJsonDocument::fromJson(line).object().value(QStringLiteral("File ID")).toInteger());
        return ids;
    }

    QTemporaryDir disk_;
    QString root_;
    QString longName_;
    TempCatalogue cat_;
    qint64 exact_ = 0, mixed_ = 0, missing_ = 0, gone_ = 0, folder_ = 0, backslashed_ = 0, long_ = 0, orphan_ = 0;
    qint64 upper_ = 0, exactMissing_ = 0, underFile_ = 0, deeper_ = 0;
};

TEST_F(CliCheck, ListsTheArchivesWhoseFileIsGoneWithTheirTopicCategoryAndPath) {
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("check"), {QStringLiteral("--format"), "json"}));
    EXPECT_EQ(run.exitCode, 1) << "some are missing: " << run.Err();
    EXPECT_TRUE(run.err.isEmpty()) << run.Err();
    std::map<qint64, QJsonObject> found;
    for (const QByteArray& line : run.out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_EQ(o.keys().size(), 4);
        found[o.value(QStringLiteral("File ID")).toInteger()] = o;
    }
    EXPECT_EQ(Ids(run.out),
              (std::set<qint64>{missing_, gone_, folder_, long_, orphan_, exactMissing_, underFile_, deeper_}));
    const QJsonObject gone = found[gone_];
    EXPECT_EQ(gone.value(QStringLiteral("Topic Name")).toString(), QStringLiteral("Games"));
    EXPECT_EQ(gone.value(QStringLiteral("Catagory Name")).toString(), QStringLiteral("Arcade"));
    EXPECT_EQ(gone.value(QStringLiteral("Path")).toString(), Lower(QStringLiteral("/Gone/x.zip")));
    EXPECT_TRUE(found[orphan_].value(QStringLiteral("Topic Name")).isNull());
    EXPECT_TRUE(found[orphan_].value(QStringLiteral("Catagory Name")).isNull());
    EXPECT_EQ(found[long_].value(QStringLiteral("Path")).toString().size(), 255) << "cut as the windows cut it";
}

TEST_F(CliCheck, AgreesWithTheLookupThatOpeningAnArchiveUses) {
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("check"), {QStringLiteral("--format"), "json"}));
    std::set<qint64> notFound;
    for (const auto& row : cat_.Rows(QStringLiteral("SELECT \"File ID\" FROM \"FILE\"")))
        if (!FileExists(PathOf(row[0].toLongLong())))
            notFound.insert(row[0].toLongLong());
    EXPECT_EQ(Ids(run.out), notFound);
    EXPECT_EQ(notFound.count(exact_) + notFound.count(mixed_) + notFound.count(backslashed_) + notFound.count(upper_),
              0u);
}

TEST_F(CliCheck, TextAndCsvListTheSameArchives) {
    const auto text = RunCli(WithCatalogue(cat_, QStringLiteral("check")));
    EXPECT_EQ(text.exitCode, 1);
    const auto lines = clitest::ParseText(text.out);
    ASSERT_EQ(lines.size(), 10u) << text.out.toStdString();
    EXPECT_EQ(lines.front(), (QStringList{"File ID", "Topic Name", "Catagory Name", "Path"}));
    EXPECT_EQ(lines.back(), QStringList{QStringLiteral("8 of 12 archives missing")});
    EXPECT_EQ(lines[2], (QStringList{QString::number(gone_), "Games", "Arcade", Lower(QStringLiteral("/Gone/x.zip"))}));

    const auto csv = RunCli(WithCatalogue(cat_, QStringLiteral("check"), {QStringLiteral("--format"), "csv"}));
    EXPECT_EQ(csv.exitCode, 1);
    const auto records = clitest::ParseCsv(csv.out);
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[0], lines[0]);
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i], lines[i]);
}

TEST_F(CliCheck, TopicAndCategoryChooseTheArchivesChecked) {
    struct Case {
        QStringList args;
        int exitCode;
        std::set<qint64> missing;
    };
    const Case cases[] = {
        {{"--topic", "Games"}, 1, {missing_, gone_}},
        {{"--topic", "tools"}, 1, {folder_, long_, exactMissing_, underFile_, deeper_}},
        {{"--catagory", "Disk"}, 1, {folder_, long_, exactMissing_, underFile_, deeper_}},
        {{"--topic", "Games", "--catagory", "Arcade"}, 1, {missing_, gone_}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("check"), c.args + QStringList{"--format", "json"}));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(Ids(run.out), c.missing);
    }
}

TEST_F(CliCheck, NothingMissingExitsWithZero) {
    for (const qint64 id : {missing_, gone_, folder_, long_, orphan_, exactMissing_, underFile_, deeper_})
        cat_.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" = %1").arg(id));
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("check")));
    EXPECT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_TRUE(run.Out().endsWith(QStringLiteral("0 of 4 archives missing\n"))) << run.out.toStdString();
}

TEST_F(CliCheck, AnUnknownTopicOrCategoryIsWrongUsage) {
    for (const QStringList& args : {QStringList{"--topic", "Music"}, QStringList{"--catagory", "Nothing"},
                                    QStringList{"--topic", "Games", "--catagory", "Disk"}}) {
        const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("check"), args));
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("no ")) << run.Err();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// Many archives of one folder, the folder spelt in other letters, as on disk and through "." and "..":
// each is found or not as the case-insensitive lookup of the windows finds it, the name as written first,
// then the first entry that differs from it only in letter case. On disk under <tmp>/Many: plain.zip,
// Other.ZIP, the folder dup.zip beside the file DUP.zip, and the folder Sub.
TEST(CliCheckOneFolder, FindsEveryFileOfAFolderAsTheCaseInsensitiveLookupDoes) {
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const QString root = QDir(disk.path()).absolutePath() + QStringLiteral("/Many");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/dup.zip")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Sub")));
    WriteFile(root + QStringLiteral("/plain.zip"), "1");
    WriteFile(root + QStringLiteral("/Other.ZIP"), "2");
    WriteFile(root + QStringLiteral("/DUP.zip"), "3");

    struct Case {
        QString name;
        bool found;
    };
    const Case cases[] = {
        {QStringLiteral("plain.zip"), true}, {QStringLiteral("PLAIN.ZIP"), true},  {QStringLiteral("gone1.zip"), false},
        {QStringLiteral("other.zip"), true}, {QStringLiteral("gone2.zip"), false}, {QStringLiteral("dup.zip"), false},
        {QStringLiteral("DUP.zip"), true},   {QStringLiteral("sub"), false},       {QStringLiteral("gone3.zip"), false},
        {QStringLiteral("Other.ZIP"), true},
    };
    TempCatalogue cat;
    const qint64 category = cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
    std::set<qint64> missing;
    std::set<qint64> notFound;
    // The folder in other letters, as on disk, and reached through "..", "." and a doubled slash.
    const QStringList storages = {root.toLower() + u'/', root + u'/', root + QStringLiteral("/../many/"),
                                  root.toLower() + QStringLiteral("//./")};
    for (const QString& storage : storages)
        for (const Case& c : cases) {
            const qint64 id = cat.AddArchive(category, c.name, storage);
            if (!c.found)
                missing.insert(id);
            if (!FileExists(storage + c.name))
                notFound.insert(id);
        }
    const auto run = RunCli(WithCatalogue(cat, QStringLiteral("check"), {QStringLiteral("--format"), "json"}));
    EXPECT_EQ(run.exitCode, 1) << run.Err();
    std::set<qint64> listed;
    for (const QByteArray& line : run.out.split('\n'))
        if (!line.isEmpty())
            listed.insert(QJsonDocument::fromJson(line).object().value(QStringLiteral("File ID")).toInteger());
    EXPECT_EQ(listed, missing);
    EXPECT_EQ(listed, notFound);
}

} // namespace
