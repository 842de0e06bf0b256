// The Archive View's "Date" column is wide enough for the dates of the short date format in use,
// four-digit years included ("14/03/1994" in en_GB), in the grid's own bold font.
#include "archives/Arcview.h"
#include "platform/Forms.h"
#include "support/ArchiveViewHost.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct DateFormat {
    const char* name;
    const char* format;
    char separator;
};

class ArcviewDateColumn : public ::testing::TestWithParam<DateFormat> {
protected:
    void SetUp() override {
        savedFormat_ = ShortDateFormat;
        savedSeparator_ = DateSeparator;
        ShortDateFormat = QString::fromLatin1(GetParam().format);
        DateSeparator = QLatin1Char(GetParam().separator);
        const qint64 c = catalogue_.AddCategory(catalogue_.AddTopic("Games"), "Dos");
        catalogue_.AddArchive(c, "doom.zip", "c:\\a\\", 1, QDate(1994, 3, 14), "", 3);
        catalogue_.AddArchive(c, "keen.zip", "c:\\a\\", 1, QDate(1988, 8, 28), "", 3);
        host_ = std::make_unique<testsupport::ArchiveViewHost>();
        ASSERT_NE(host_->View(), nullptr);
    }
    void TearDown() override {
        host_.reset();
        ShortDateFormat = savedFormat_;
        DateSeparator = savedSeparator_;
    }

    ScopedScriptedServices services_;
    testsupport::TempCatalogue catalogue_;
    std::unique_ptr<testsupport::ArchiveViewHost> host_;
    QString savedFormat_;
    QChar savedSeparator_;
};

TEST_P(ArcviewDateColumn, FitsTheDatesOfTheShortDateFormat) {
    // Used to be 10 average characters wide whatever the format: too narrow for "14/03/1994" in bold.
    host_->Select(2);
    TRxDBGrid& grid = host_->Grid();
    ASSERT_EQ(grid.model()->rowCount(), 2);
    ASSERT_EQ(grid.ColumnTitle(3), "Date");
    const QFontMetrics metrics(grid.Font().ToQFont());
    for (const QDate& date : {QDate(1994, 3, 14), QDate(1988, 8, 28), QDate(2000, 12, 28), QDate(2009, 10, 30)}) {
        const QString text = DateToStr(date);
        EXPECT_GE(grid.ColumnWidth(3), metrics.horizontalAdvance(text) + 4) << text.toStdString();
    }
    EXPECT_EQ(grid.CellText(0, 3), DateToStr(QDate(1994, 3, 14)));
    // The field's own width, in characters, holds the format's dates too.
    EXPECT_GE(host_->View()->Table3->FieldByName("Date").DisplayWidth(), DateToStr(QDate(2000, 12, 28)).size());
}

INSTANTIATE_TEST_SUITE_P(Formats, ArcviewDateColumn,
                         ::testing::Values(DateFormat{"UnitedStates", "M/d/yy", '/'},
                                           DateFormat{"Britain", "dd/MM/yyyy", '/'},
                                           DateFormat{"Germany", "dd/MM/yyyy", '.'},
                                           DateFormat{"Sweden", "yyyy/MM/dd", '-'}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
