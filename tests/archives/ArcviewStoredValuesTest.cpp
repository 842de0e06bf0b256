// The Archive View over values another program stored: a description of 10 MB is read and shown as
// its first 255 characters (selecting, scrolling and editing that archive read no more), and a level
// that is no number never opens a dialog while the grid paints: its row is drawn without a level
// colour, the other rows keep theirs, and the error, naming the value, comes once after the paint.
#include "archives/Arcview.h"
#include "archives/Earc.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "support/ArchiveViewHost.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"
#include "support/WarningCatcher.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Games (1): Long (2): huge.zip (10 MB description, level 1), small.zip (level 2)
//            Bad (3):  one.zip (level 1), odd.zip (level 'abc'), two.zip (level 2), three.zip (level 3)
class StoredCatalogue : public testsupport::TempCatalogue {
public:
    StoredCatalogue() {
        const qint64 games = AddTopic("Games");
        const qint64 longer = AddCategory(games, "Long");
        const qint64 bad = AddCategory(games, "Bad");
        huge = AddArchive(longer, "huge.zip", "c:\\a\\", 1, QDate(1998, 5, 17), "", 1);
        Exec(QString("UPDATE FILE SET \"Description\" = printf('%.*c', 10000000, 'x') WHERE \"File ID\" = %1")
                 .arg(huge));
        AddArchive(longer, "small.zip", "c:\\a\\", 1, QDate(1998, 5, 17), "short", 2);
        AddArchive(bad, "one.zip", "c:\\a\\", 1, QDate(1998, 5, 17), "", 1);
        odd = AddArchive(bad, "odd.zip", "c:\\a\\", 1, QDate(1998, 5, 17), "", 3);
        Exec(QString("UPDATE FILE SET \"Importance\" = 'abc' WHERE \"File ID\" = %1").arg(odd));
        AddArchive(bad, "two.zip", "c:\\a\\", 1, QDate(1998, 5, 17), "", 2);
        AddArchive(bad, "three.zip", "c:\\a\\", 1, QDate(1998, 5, 17), "", 3);
    }
    qint64 huge = 0, odd = 0;
};

class ArcviewStoredValues : public ::testing::Test {
protected:
    void TearDown() override { delete edit_.data(); }
    void Select(int index) { host_.Select(index); }
    TArchiveView* View() const { return host_.View(); }
    TRxDBGrid& Grid() const { return host_.Grid(); }
    QColor Background(const QImage& image, int row) const {
        const QPoint p = Grid().visualRect(Grid().model()->index(row, 1)).topLeft() + QPoint(1, 1);
        return image.pixelColor(p * image.devicePixelRatio());
    }
    size_t ErrorsShown() const {
        return size_t(std::count_if(services_->Dialogs.begin(), services_->Dialogs.end(),
                                    [](const RecordedDialog& d) { return d.Type == mtError; }));
    }

    ScopedScriptedServices services_;
    StoredCatalogue catalogue_;
    testsupport::ArchiveViewHost host_;
    QPointer<TEditForm> edit_;
};

TEST_F(ArcviewStoredValues, ATenMegabyteDescriptionIsShownAsItsFirst255Characters) {
    // The bound memo used to take the whole text: selecting the category froze the program.
    const QString shown(255, QChar('x'));
    Select(2);
    ASSERT_EQ(Grid().model()->rowCount(), 2);
    EXPECT_EQ(View()->Memo->Text(), shown);
    EXPECT_EQ(View()->Memo->toPlainText(), shown);
    // Scrolling there and back, the memo follows with no more than it shows.
    for (int recNo : {2, 1, 2, 1}) {
        View()->Table3->SetRecNo(recNo);
        Grid().viewport()->grab();
        EXPECT_LE(View()->Memo->toPlainText().size(), 255);
        EXPECT_EQ(Grid().CellText(recNo - 1, 4), TRxDBGrid::MemoPlaceholder());
    }
    EXPECT_EQ(View()->Memo->toPlainText(), shown);
    // The Edit window reads the same 255 characters.
    EditFileID = catalogue_.huge;
    edit_ = CreateForm<TEditForm>();
    ASSERT_TRUE(edit_);
    EXPECT_EQ(edit_->ArchDescription->Text(), shown);
    EXPECT_EQ(edit_->EDescription->Text(), shown);
}

TEST_F(ArcviewStoredValues, ALevelThatIsNoNumberIsReportedOnceAfterThePaint) {
    // The error dialog used to open inside the paint ("endPaint() called with active painter"), and
    // afterwards every row had lost its colour.
    testsupport::WarningCatcher warnings;
    for (int i = 0; i < 3; ++i)
        services_->ExpectError("'abc' is not a valid integer value");
    Select(3);
    ASSERT_EQ(Grid().model()->rowCount(), 4);
    // The grid paints when it shows the category's archives: the error comes once, after that paint.
    ASSERT_TRUE(testsupport::WaitFor([&] { return ErrorsShown() == 1; }));
    QApplication::processEvents();
    ASSERT_EQ(ErrorsShown(), 1u);

    // The records read again (what a new selection does): the next paint may report once more.
    View()->Table3->Refresh();
    QApplication::processEvents();
    const size_t before = ErrorsShown();
    const QImage image = Grid().viewport()->grab().toImage();
    EXPECT_EQ(ErrorsShown(), before) << "no dialog while the grid paints";
    EXPECT_EQ(Background(image, 0), QColor(255, 0, 0));
    EXPECT_EQ(Background(image, 1), Grid().Color().ToQColor()) << "the row whose level cannot be read";
    EXPECT_EQ(Background(image, 2), QColor(255, 255, 0)) << "the rows after it keep their colours";
    EXPECT_EQ(Background(image, 3), Grid().Color().ToQColor());
    ASSERT_TRUE(testsupport::WaitFor([&] { return ErrorsShown() == before + 1; }));
    EXPECT_EQ(services_->Dialogs.back().Text, "'abc' is not a valid integer value");
    // Painting again, the same records: nothing more is shown, and the colours stay.
    const QImage again = Grid().viewport()->grab().toImage();
    QApplication::processEvents();
    EXPECT_EQ(ErrorsShown(), before + 1);
    EXPECT_EQ(Background(again, 2), QColor(255, 255, 0));
    // Another reading of the records may report it once again.
    View()->Table3->Refresh();
    Grid().viewport()->grab();
    ASSERT_TRUE(testsupport::WaitFor([&] { return ErrorsShown() == before + 2; }));
    QApplication::processEvents();
    EXPECT_EQ(ErrorsShown(), before + 2);
    for (const QString& w : testsupport::WarningCatcher::Caught())
        EXPECT_FALSE(w.contains("Painter") || w.contains("paint")) << w.toStdString();
}

} // namespace
