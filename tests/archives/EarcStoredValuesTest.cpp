// The Edit Archive window over values another program stored: pressing Edit without touching a field
// keeps the field's stored value exactly (a date outside the two-digit years, a text that is no valid
// UTF-8, a size stored as a real, a name or description longer than the 255 characters a control
// holds), while what the user changed is written, at most 255 characters of it. An edit whose save
// fails shows the failure and no " edited." message.
#include "archives/Earc.h"
#include "platform/Application.h"
#include "support/CatalogueFixture.h"
#include "support/FailingDisk.h"
#include "support/ScriptedServices.h"
#include "support/Typing.h"

#include <QPointer>
#include <QTest>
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

// A long text in the name or the description: stored by another tool and left alone, edited in place,
// or typed over, each typed with key events. The 255 characters are characters, not bytes ("é" takes
// two bytes in the file).
enum class TextEdit { Untouched, FirstReplaced, TypedOver };

struct LongTextCase {
    const char* label;
    const char* column;  // the field
    const char* control; // the edit that shows it
    int stored;          // characters of the stored text (of `letter`)
    TextEdit edit;
    int typed; // characters typed over it (of "ü")
    char16_t letter;
};

void PrintTo(const LongTextCase& c, std::ostream* os) {
    *os << c.label;
}

QString Repeated(char16_t letter, int n) {
    return QString(n, QChar(letter));
}

class EarcLongText : public EarcStoredValues, public ::testing::WithParamInterface<LongTextCase> {};

TEST_P(EarcLongText, IsKeptWhenLeftAloneAndStoredAsThe255CharactersTheWindowHoldsWhenEdited) {
    const LongTextCase& c = GetParam();
    const QString stored = Repeated(c.letter, c.stored);
    cat.Open().Rows(QString("UPDATE FILE SET \"%1\" = ? WHERE \"File ID\" = ?").arg(c.column), {stored, id});
    Open();
    QWidget* control = form->findChild<QWidget*>(c.control);
    ASSERT_NE(control, nullptr);
    const bool memo = c.column == QStringLiteral("Description");
    const QString shown = memo ? form->EDescription->Text() : form->EName->Text();
    EXPECT_EQ(shown, stored.left(255)) << "the control holds 255 characters";

    QString expected = stored;
    switch (c.edit) {
    case TextEdit::Untouched:
        break;
    case TextEdit::FirstReplaced:
        QTest::keyClick(control, Qt::Key_Home, memo ? Qt::ControlModifier : Qt::NoModifier);
        QTest::keyClick(control, Qt::Key_Delete);
        testsupport::TypeText(control, QStringLiteral("x"));
        expected = QStringLiteral("x") + stored.left(255).mid(1);
        break;
    case TextEdit::TypedOver:
        testsupport::TypeOver(control, Repeated(u'ü', c.typed));
        expected = Repeated(u'ü', std::min(c.typed, 255));
        break;
    }
    // Only the level is changed besides.
    form->ELevel->SetValue(1);
    PressEdit();
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtConfirmation) << services->Dialogs[1].Text.toStdString();
    const auto row = cat.Rows(
        QString("SELECT \"%1\", length(\"%1\"), \"Importance\" FROM FILE WHERE \"File ID\" = ?").arg(c.column), {id});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][1].toLongLong(), expected.size());
    EXPECT_EQ(row[0][0].toString(), expected);
    EXPECT_EQ(row[0][2].toLongLong(), 1);
    // Edit pressed again without a change keeps what the first one stored.
    PressEdit();
    EXPECT_EQ(cat.Scalar(QString("SELECT \"%1\" FROM FILE WHERE \"File ID\" = ?").arg(c.column), {id}).toString(),
              expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EarcLongText,
    ::testing::Values(
        LongTextCase{"DescriptionOf300Untouched", "Description", "EDescription", 300, TextEdit::Untouched, 0, u'é'},
        LongTextCase{"DescriptionOf256Untouched", "Description", "EDescription", 256, TextEdit::Untouched, 0, u'é'},
        LongTextCase{"DescriptionOf255Untouched", "Description", "EDescription", 255, TextEdit::Untouched, 0, u'é'},
        LongTextCase{"DescriptionOf300Edited", "Description", "EDescription", 300, TextEdit::FirstReplaced, 0, u'é'},
        LongTextCase{"DescriptionTyped255", "Description", "EDescription", 10, TextEdit::TypedOver, 255, u'é'},
        LongTextCase{"DescriptionTyped256", "Description", "EDescription", 10, TextEdit::TypedOver, 256, u'é'},
        LongTextCase{"DescriptionTyped300Over300", "Description", "EDescription", 300, TextEdit::TypedOver, 300, u'é'},
        LongTextCase{"NameOf300Untouched", "Archive Name", "EName", 300, TextEdit::Untouched, 0, u'n'},
        LongTextCase{"NameOf300Edited", "Archive Name", "EName", 300, TextEdit::FirstReplaced, 0, u'n'},
        LongTextCase{"NameTyped300", "Archive Name", "EName", 5, TextEdit::TypedOver, 300, u'n'}),
    [](const ::testing::TestParamInfo<LongTextCase>& info) { return std::string(info.param.label); });

} // namespace
