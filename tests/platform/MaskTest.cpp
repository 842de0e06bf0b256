// The masked edit with the date mask "!90/90/00;1;_": blank, partial and complete texts, dates fitted
// into the mask, typing that skips the separators, and the refusal to give up the focus while a
// changed date misses a required digit.
#include "platform/Mask.h"

#include "platform/Buttons.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const QString DateMask = QStringLiteral("!90/90/00;1;_");

class MaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 100);
        date = new TMaskEdit(&window);
        date->SetBounds(72, 8, 121, 24);
        date->SetEditMask(DateMask);
        date->SetMaxLength(8);
        other = new TEdit(&window);
        other->SetBounds(72, 40, 121, 24);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void Focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    // Puts the cursor at the start with nothing selected and types.
    void TypeFromStart(const char* keys) {
        Focus(date);
        date->deselect();
        QTest::keyClick(date, Qt::Key_Home);
        QTest::keyClicks(date, keys);
    }

    ScopedScriptedServices services;
    QWidget window;
    TMaskEdit* date = nullptr;
    TEdit* other = nullptr;
};

TEST_F(MaskTest, BlankBoxShowsSeparatorsAndBlanks) {
    Focus(other);
    EXPECT_EQ(QStringLiteral("  /  /  "), date->Text());
    EXPECT_EQ(QStringLiteral("__/__/__"), date->EditText());
    EXPECT_EQ(QStringLiteral("  /  /  "), date->text()) << "blanks show as blanks while not edited";
    Focus(date);
    EXPECT_EQ(QStringLiteral("__/__/__"), date->text()) << "and as _ while edited";
    EXPECT_FALSE(date->IsComplete());
    EXPECT_EQ(8, date->MaxLength());
}

TEST_F(MaskTest, SettingText_FitsADateIntoTheMask) {
    struct Case {
        const char* set;
        const char* text;
        bool complete;
    };
    const Case cases[] = {
        {"5/17/98", " 5/17/98", true},  {"12/1/03", "12/ 1/03", true},    {"1/2/99", " 1/ 2/99", true},
        {" 5/17/98", " 5/17/98", true}, {"05/17/1998", "05/17/98", true}, {"051798", "05/17/98", true},
        {"", "  /  /  ", false},        {"  /  /  ", "  /  /  ", false},  {"ab/cd/ef", "  /  /  ", false},
        {"5/17", " 5/17/  ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        date->SetText(QString::fromLatin1(c.set));
        EXPECT_EQ(QString::fromLatin1(c.text), date->Text());
        EXPECT_EQ(c.complete, date->IsComplete());
        EXPECT_FALSE(date->Modified()) << "a text set by the program is no change by the user";
    }
}

TEST_F(MaskTest, TheSeparatorIsTheSystemDateSeparator) {
    const QChar saved = DateSeparator;
    DateSeparator = QLatin1Char('.');
    TMaskEdit dotted;
    dotted.SetEditMask(DateMask);
    dotted.SetText(QStringLiteral("5.17.98"));
    DateSeparator = saved;
    EXPECT_EQ(QStringLiteral(" 5.17.98"), dotted.Text());
}

TEST_F(MaskTest, TypingOverwritesAndSkipsTheSeparators) {
    struct Case {
        const char* start;
        const char* typed;
        const char* text;
        bool complete;
    };
    const Case cases[] = {
        {"", "051798", "05/17/98", true},   // separators skipped
        {"", "05/17/98", "05/17/98", true}, // typed separators are passed over
        {"", " 5/ 1/03", " 5/ 1/03", true}, // a space blanks an optional digit
        {"", "051", "05/1 /  ", false},     // partial
        {"", "5/1/03", " 5/ 1/03", true},   // a typed separator ends the pair (see below)
        {"12/1/03", "0", "02/ 1/03", true}, // overwriting, not inserting
        {"12/1/03", "x", "12/ 1/03", true}, // a letter does not fit a digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        date->SetText(QString::fromLatin1(c.start));
        TypeFromStart(c.typed);
        EXPECT_EQ(QString::fromLatin1(c.text), date->Text());
        EXPECT_EQ(c.complete, date->IsComplete());
    }
}

// Typing the separator after one digit of a pair moves that digit to the end of the pair, the first
// position left blank, as people type dates. Typing "3/5/24" used to give "33/54/24" over " 3/14/94" and
// "3_/5_/24" in a blank box, both refused.
TEST_F(MaskTest, TypingTheSeparatorMovesWhatWasTypedInThePairToItsEnd) {
    struct Case {
        const char* start;
        const char* typed;
        const char* text;
        bool complete;
    };
    const Case cases[] = {
        {" 3/14/94", "3/5/24", " 3/ 5/24", true}, // over a date
        {"", "3/5/24", " 3/ 5/24", true},         // into a blank box
        {"", "12/5/98", "12/ 5/98", true},        // only the pair with one digit moves
        {"", "3/12/98", " 3/12/98", true},
        {"12/31/98", "1/", " 1/31/98", true}, // the digit left of the typed one goes too
        {"", "3/", " 3/  /  ", false},
        {"", "3/5/4", " 3/ 5/4 ", false},      // the year ends with no separator: it stays as typed
        {"", "3/5/24/", " 3/ 5/24", true},     // a separator past the last pair is refused
        {" 3/14/94", "/5/", " 3/ 5/94", true}, // a separator with nothing typed passes over the pair
        {"", "/5/24", "  / 5/24", false},
        {"", " 3/ 5/24", " 3/ 5/24", true}, // blanks typed count as typed
        {"", "3x/5/24", " 3/ 5/24", true},  // a refused character ends nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.typed);
        date->SetText(QString::fromLatin1(c.start));
        TypeFromStart(c.typed);
        EXPECT_EQ(QString::fromLatin1(c.text), date->Text());
        EXPECT_EQ(c.complete, date->IsComplete());
        EXPECT_TRUE(date->Modified());
    }
}

TEST_F(MaskTest, OnlyWhatWasTypedWithoutMovingTheCursorMoves) {
    date->SetText(QStringLiteral("12/31/98"));
    Focus(date);
    date->deselect();
    date->setCursorPosition(3); // a click at the start of the day
    QTest::keyClicks(date, "5/");
    EXPECT_EQ(QStringLiteral("12/ 5/98"), date->Text());
    EXPECT_EQ(6, date->cursorPosition()) << "the cursor goes on to the year";

    // A digit typed, the cursor moved away and back: the separator then only passes over.
    date->SetText(QStringLiteral("12/31/98"));
    Focus(date);
    date->deselect();
    QTest::keyClick(date, Qt::Key_Home);
    QTest::keyClicks(date, "4");
    QTest::keyClick(date, Qt::Key_Left);
    QTest::keyClick(date, Qt::Key_End);
    date->setCursorPosition(1);
    QTest::keyClick(date, Qt::Key_Backspace);
    QTest::keyClicks(date, "7/");
    EXPECT_EQ(QStringLiteral(" 7/31/98"), date->Text()) << "typed again after the backspace: 7 is what moves";

    date->SetText(QStringLiteral("12/31/98"));
    Focus(date);
    date->deselect();
    QTest::keyClick(date, Qt::Key_Home);
    QTest::keyClicks(date, "4");
    QTest::keyClick(date, Qt::Key_Right);
    QTest::keyClick(date, Qt::Key_Left);
    QTest::keyClicks(date, "/");
    EXPECT_EQ(QStringLiteral("42/31/98"), date->Text()) << "the cursor moved after the 4: nothing moves";
}

TEST_F(MaskTest, TheSeparatorThatEndsAPairIsTheSystemDateSeparator) {
    const QChar saved = DateSeparator;
    DateSeparator = QLatin1Char('.');
    TMaskEdit dotted(&window);
    dotted.SetEditMask(DateMask);
    DateSeparator = saved;
    dotted.show();
    Focus(&dotted);
    QTest::keyClicks(&dotted, "3.5.24");
    EXPECT_EQ(QStringLiteral(" 3. 5.24"), dotted.Text());
    dotted.SetText(QString());
    QTest::keyClick(&dotted, Qt::Key_Home);
    QTest::keyClicks(&dotted, "3/5/24");
    EXPECT_EQ(QStringLiteral("35.24.  "), dotted.Text()) << "a slash is no separator here: it is refused";
}

TEST_F(MaskTest, BackspaceAndDeleteBlankPositions) {
    date->SetText(QStringLiteral("12/31/03"));
    Focus(date);
    date->deselect();
    date->setCursorPosition(3);
    QTest::keyClick(date, Qt::Key_Backspace);
    EXPECT_EQ(QStringLiteral("1 /31/03"), date->Text()) << "backspace passes back over the separator";
    EXPECT_EQ(1, date->cursorPosition());
    date->setCursorPosition(6);
    QTest::keyClick(date, Qt::Key_Delete);
    EXPECT_EQ(QStringLiteral("1 /31/ 3"), date->Text());
    EXPECT_EQ(QStringLiteral("1_/31/_3"), date->text());
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Backspace);
    EXPECT_EQ(QStringLiteral("  /  /  "), date->Text()) << "a selection is blanked, the separators stay";
    EXPECT_TRUE(date->Modified());
}

TEST_F(MaskTest, ChangeIsReportedForEveryChangeOfTheText) {
    std::vector<QString> seen;
    date->OnChange = [&] { seen.push_back(date->Text()); };
    date->SetText(QStringLiteral("5/17/98"));
    TypeFromStart("1");
    EXPECT_EQ((std::vector<QString>{" 5/17/98", "15/17/98"}), seen);
}

TEST_F(MaskTest, LeavingAChangedIncompleteDate_IsRefusedUntilEscape) {
    date->SetText(QStringLiteral("5/17/98"));
    Focus(date);
    date->deselect();
    date->setCursorPosition(4);
    QTest::keyClick(date, Qt::Key_Delete); // " 5/1 /98": the required digit of the day is blank
    EXPECT_EQ(QStringLiteral(" 5/1 /98"), date->Text());
    ASSERT_FALSE(date->IsComplete());

    services->ExpectError(TMaskEdit::InvalidInputMessage());
    services->ExpectError(TMaskEdit::InvalidInputMessage());
    Focus(other);
    EXPECT_TRUE(date->hasFocus()) << "the box keeps the focus";
    ASSERT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(TMaskEdit::InvalidInputMessage(), services->Dialogs[0].Text);
    EXPECT_EQ(mtError, services->Dialogs[0].Type);
    EXPECT_EQ(mbOK, services->Dialogs[0].Buttons);
    EXPECT_EQ(4, date->cursorPosition()) << "the cursor goes to the missing digit";

    // Trying again is refused again: the change is still pending.
    Focus(other);
    EXPECT_TRUE(date->hasFocus());
    EXPECT_EQ(2u, services->Dialogs.size());

    QTest::keyClick(date, Qt::Key_Escape);
    EXPECT_EQ(QStringLiteral(" 5/17/98"), date->Text()) << "Escape restores the text before the change";
    EXPECT_FALSE(date->Modified());
    Focus(other);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(2u, services->Dialogs.size()) << "no message once the change is abandoned";
}

TEST_F(MaskTest, LeavingAfterCompletingTheDate_IsAllowed) {
    date->SetText(QStringLiteral("5/17/98"));
    Focus(date);
    date->deselect();
    date->setCursorPosition(4);
    QTest::keyClick(date, Qt::Key_Delete);
    services->ExpectError(TMaskEdit::InvalidInputMessage());
    Focus(other);
    ASSERT_TRUE(date->hasFocus());
    QTest::keyClicks(date, "2"); // the cursor stands on the missing digit
    EXPECT_EQ(QStringLiteral(" 5/12/98"), date->Text());
    Focus(other);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral(" 5/12/98"), date->Text());
}

TEST_F(MaskTest, ClickingAButtonWhileRefused_DoesNotClickIt) {
    int clicks = 0;
    auto* button = new TBitBtn(&window);
    button->SetBounds(200, 8, 80, 30);
    button->OnClick = [&] { ++clicks; };
    button->show();
    date->SetText(QStringLiteral("5/17/98"));
    Focus(date);
    date->deselect();
    date->setCursorPosition(7);
    QTest::keyClick(date, Qt::Key_Backspace);
    services->ExpectError(TMaskEdit::InvalidInputMessage());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(date->hasFocus());
    EXPECT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(0, clicks) << "the press that tried to take the focus is dropped";
    QTest::keyClick(date, Qt::Key_Escape);
    QApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(1, clicks) << "once the change is abandoned the button works";
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(MaskTest, LeavingAnUnchangedBlankDate_IsAllowed) {
    Focus(date);
    Focus(other);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_TRUE(services->Dialogs.empty());
    EXPECT_EQ(QStringLiteral("  /  /  "), date->Text());
}

TEST_F(MaskTest, EscapeAfterFurtherEdits_RestoresTheTextBeforeTheFirstChange) {
    date->SetText(QStringLiteral("12/1/03"));
    TypeFromStart("0");
    QTest::keyClicks(date, "9");
    EXPECT_EQ(QStringLiteral("09/ 1/03"), date->Text());
    QTest::keyClick(date, Qt::Key_Escape);
    EXPECT_EQ(QStringLiteral("12/ 1/03"), date->Text());
}

TEST(MaskPlain, WithoutAMaskTheBoxIsAnOrdinaryEdit) {
    TMaskEdit plain;
    plain.SetMaxLength(4);
    plain.SetText(QStringLiteral("abcdef"));
    EXPECT_EQ(QStringLiteral("abcd"), plain.Text());
}

} // namespace
