// The Export Catalogue window driven as a user drives it: the format, the file from the save dialog,
// Export; the file parsed back equal to the catalogue (read with an independent SQLite connection); a file
// that exists left alone; Cancel leaving no file.
#include "bulk/ExportCatalogue.h"

#include "bulk/JobWindowFixture.h"
#include "catalogue/Export.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

using testsupport::Row;

// The rows of a CSV text (RFC 4180: quoted fields, doubled quotes, CRLF).
std::vector<std::vector<QString>> ParseCsv(const QString& text) {
    // Parsing starts with one open row, and each CRLF closes a row and opens the next. The text
    // a,b CRLF thus gives the row {a, b} and an empty one, which is removed at the end; a last row
    // without its CRLF would go with it.
    std::vector<std::vector<QString>> rows(1);
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one, so this must be tried before the
            // closing quote: "a""b" reads as a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                // The closing quote only leaves quoted mode; the field ends at the next comma or
                // CRLF.
                quoted = false;
            } else {
                // Commas and line breaks inside quotes land here and stay part of the field.
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    rows.pop_back(); // after the last line break
    return rows;
}

// CSV cannot tell null from an empty string, so both are compared as empty text.
QString Text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// Fills the catalogue with three archives, opens the window on it and leaves the file name without
// an extension for each test to complete. ExportTo does the user's part and waits; the tests then
// compare the file with Expected.
class ExportCatalogueTest : public testsupport::JobWindowFixture {
protected:
    void SetUp() override {
        JobWindowFixture::SetUp();
        cat.AddArchive(dos, QStringLiteral("plain.zip"));
        // The quote, comma, line break and non-ASCII letters are what a careless writer would
        // garble or split.
        cat.AddArchive(dos, QStringLiteral("quote\"comma,.zip"), QStringLiteral("/data/"), 5, QDate(2001, 2, 3),
                       QStringLiteral("two\nlines and ünïcode"), 1);
        // This one has no date and a category id that this set-up makes no category for; the end
        // message still has to count it.
        cat.AddArchive(dos + 100, QStringLiteral("nowhere.zip"), QStringLiteral("/x/"), 0, QDate());
        form = CreateForm<TExportCatalogue>();
        ASSERT_TRUE(form);
        QApplication::processEvents();
        target = files.path() + QStringLiteral("/out");
    }
    // The catalogue's rows as the export's query gives them, read independently.
    std::vector<Row> Expected() const { return cat.Rows(QString::fromLatin1(catalogue::ExportSql)); }
    void ExportTo(const QString& file) {
        // The answer is queued before the click, as the save dialog asks for it during the
        // export's start.
        services->SaveAnswers.push_back(file);
        Click(form->BitBtn2);
        ASSERT_TRUE(WaitForEnd(*form->Progress));
    }
    QString ReadAll(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return QString::fromUtf8(f.readAll());
    }

    QPointer<TExportCatalogue> form;
    QString target;
};

TEST_F(ExportCatalogueTest, CsvParsesBackEqualToTheCatalogue) {
    const QString file = target + QStringLiteral(".csv");
    ExportTo(file);
    ASSERT_EQ(services->SaveRequests.size(), 1u);
    // No format was chosen here, so CSV is the one the window opens with.
    EXPECT_EQ(services->SaveRequests[0].DefaultExt, QStringLiteral("csv"));
    EXPECT_EQ(form->EFile->Text(), file);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("3 archives exported to ") + file);

    const auto rows = ParseCsv(ReadAll(file));
    const auto expected = Expected();
    // One row more than the catalogue gives: the header.
    ASSERT_EQ(rows.size(), expected.size() + 1);
    std::vector<QString> header;
    for (const char* c : catalogue::ExportColumns)
        header.push_back(QString::fromLatin1(c));
    EXPECT_EQ(rows[0], header);
    for (size_t r = 0; r < expected.size(); ++r) {
        // Stops the test before the loop below could index past a short row.
        ASSERT_EQ(rows[r + 1].size(), expected[r].size()) << r;
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(rows[r + 1][c], Text(expected[r][c])) << r << "," << c;
    }
}

TEST_F(ExportCatalogueTest, JsonLinesParseBackEqualToTheCatalogue) {
    form->ComboBox1->setFocus();
    QTest::keyClick(form->ComboBox1, Qt::Key_Down);
    ASSERT_EQ(form->ComboBox1->Text(), QStringLiteral("JSON lines"));
    const QString file = target + QStringLiteral(".jsonl");
    ExportTo(file);
    EXPECT_EQ(services->SaveRequests[0].DefaultExt, QStringLiteral("jsonl"));
    // The split leaves an empty piece after the last line break, which is skipped. It also shows
    // that the line break inside an archive's text was escaped: a raw one would give a line too
    // many.
    const QStringList lines = ReadAll(file).split(u'\n', Qt::SkipEmptyParts);
    const auto expected = Expected();
    ASSERT_EQ(size_t(lines.size()), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        QJsonParseError error;
        // A line that does not parse gives an empty object, so the error is checked before the
        // values.
        const QJsonObject object = QJsonDocument::fromJson(lines[qsizetype(r)].toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[qsizetype(r)].toStdString();
        // A column missing or added shows here by the count.
        ASSERT_EQ(size_t(object.size()), expected[r].size());
        for (size_t c = 0; c < expected[r].size(); ++c) {
            const QJsonValue v = object.value(QString::fromLatin1(catalogue::ExportColumns[c]));
            const QVariant& want = expected[r][c];
            // Unlike CSV, JSON keeps null apart from an empty string. Integers are read with
            // toInteger, since a double would round values above 2^53.
            if (want.isNull())
                EXPECT_TRUE(v.isNull()) << r << "," << c;
            else if (want.typeId() == QMetaType::LongLong)
                EXPECT_EQ(v.toInteger(), want.toLongLong()) << r << "," << c;
            else
                EXPECT_EQ(v.toString(), want.toString()) << r << "," << c;
        }
    }
}

TEST_F(ExportCatalogueTest, AFileThatExistsIsLeftAsItIs) {
    const QString file = target + QStringLiteral(".csv");
    {
        // The inner block closes the file, so its text is on disk before the export looks.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    services->ExpectError(QStringLiteral("exists already"));
    ExportTo(file);
    EXPECT_EQ(ReadAll(file), QStringLiteral("mine"));
    // An export written beside it under another visible name would show as a second entry.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.csv")});
}

// Cancel pressed as the export starts (its 200,000 rows take far longer than the press): the rows
// written so far go with the temporary file, and no file appears under the name.
TEST_F(ExportCatalogueTest, CancelLeavesNoFile) {
    cat.AddManyArchives(200000, 3);
    const QString file = target + QStringLiteral(".csv");
    services->SaveAnswers.push_back(file);
    // ExportTo is not used here, as it would wait for the end before Cancel could be pressed.
    Click(form->BitBtn2);
    Click(form->Progress->CancelBtn);
    ASSERT_TRUE(WaitForEnd(*form->Progress));
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("Export cancelled; no file was written."));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QDir(files.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
