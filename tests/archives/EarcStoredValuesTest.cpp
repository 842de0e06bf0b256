// The Edit Archive window over values another program stored: pressing Edit without touching a field
// keeps the field's stored value exactly (a date outside the two-digit years, a text that is no valid
// UTF-8, a size stored as a real), while what the user changed is written. An edit whose save fails
// shows the failure and no " edited." message.
#include "archives/Earc.h"
#include "platform/Application.h"
#include "support/CatalogueFixture.h"
#include "support/FailingDisk.h"
#include "support/ScriptedServices.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

using testsupport::TempCatalogue;

class EarcStoredValues : public ::testing::Test {
protected:
    void SetUp() override {
        const qint64 c = cat.AddCategory(cat.AddTopic("Tools"), "Zip");
        id = cat.AddArchive(c, "pkzip.zip", "c:\\tools\\", 1234, QDate(1998, 5, 17), "The zipper", 2);
    }
    void TearDown() override { delete form.data(); }
    void Store(const char* column, const char* sql) {
        cat.Exec(QString("UPDATE FILE SET \"%1\" = %2 WHERE \"File ID\" = %3").arg(column, sql).arg(id));
    }
    // Every column's stored type and bytes.
    QString Stored() const {
        QString sql = "SELECT ''";
        for (const char* column : {"Archive Name", "Archive Storage", "Size", "Date", "Description", "Importance"})
            sql += QString(" || typeof(\"%1\") || ':' || hex(\"%1\") || ' '").arg(column);
        return cat.Scalar(sql + " FROM FILE WHERE \"File ID\" = ?", {id}).toString();
    }
    void Open() {
        EditFileID = id;
        form = CreateForm<TEditForm>();
        ASSERT_TRUE(form);
    }
    void PressEdit() {
        services->Answers.push_back(mrYes);
        form->BitBtn2->Click();
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    qint64 id = 0;
    QPointer<TEditForm> form;
};

struct Stored {
    const char* name;
    const char* column;
    const char* sql;
};

class EarcUntouched : public EarcStoredValues, public ::testing::WithParamInterface<Stored> {};

TEST_P(EarcUntouched, AFieldLeftAsItIsKeepsItsStoredValue) {
    // Used to turn 1850-01-01 into 2050-01-01 (the two-digit year box), 9999-12-31 into 1999-12-31,
    // invalid UTF-8 into U+FFFD, and to fail on a size stored as a real.
    Store(GetParam().column, GetParam().sql);
    const QString before = Stored();
    Open();
    PressEdit();
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Text, form->EName->Text() + " edited.");
    EXPECT_EQ(Stored(), before);
}

INSTANTIATE_TEST_SUITE_P(Values, EarcUntouched,
                         ::testing::Values(Stored{"DateBeforeTheTwoDigitYears", "Date", "'1850-01-01'"},
                                           Stored{"DateAfterTheTwoDigitYears", "Date", "'9999-12-31'"},
                                           Stored{"NameInvalidUtf8", "Archive Name", "CAST(X'706BFF2E7A6970' AS TEXT)"},
                                           Stored{"DescriptionInvalidUtf8", "Description", "CAST(X'61FF62' AS TEXT)"},
                                           Stored{"SizeStoredAsReal", "Size", "1234.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EarcStoredValues, WhatTheUserChangesIsWrittenAndTheRestKept) {
    Store("Date", "'1850-01-01'");
    Open();
    form->EName->SetText("pkzip2.zip");
    form->ESize->SetText("99");
    PressEdit();
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(cat.Scalar("SELECT \"Archive Name\" || '|' || \"Size\" || '|' || \"Date\" FROM FILE").toString(),
              "pkzip2.zip|99|1850-01-01");
}

TEST_F(EarcStoredValues, AnEditThatCannotBeSavedShowsNoEditedMessage) {
    // Used to lose the failure as the table closed, and to say " edited.".
    const QString before = Stored();
    Open();
    form->EName->SetText("other.zip");
    services->ExpectError("Cannot save the changes to c:\\download");
    {
        testsupport::FullDisk full;
        PressEdit();
    }
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtError);
    EXPECT_EQ(Stored(), before);
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->Releasing()) << "the window stays open";
    // Pressed again with room on the disk, the edit is saved.
    PressEdit();
    ASSERT_EQ(services->Dialogs.size(), 4u);
    EXPECT_EQ(services->Dialogs[3].Text, "other.zip edited.");
    EXPECT_EQ(cat.Scalar("SELECT \"Archive Name\" FROM FILE").toString(), "other.zip");
}

} // namespace
