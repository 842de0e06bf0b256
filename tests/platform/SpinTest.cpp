// The spin edit: a change report on every change of its text, the range brought to bear on setting
// the value, on stepping and on losing the focus, and the value of a text that is no number.
#include "platform/Spin.h"

#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Each test starts with a spin edit of range 1 to 3 showing 3, an empty list of reports, and a
// second edit that can take the focus away.
class SpinTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 100);
        spin = new TSpinEdit(&window);
        spin->SetBounds(10, 10, 41, 26);
        spin->SetMinValue(1);
        spin->SetMaxValue(3);
        spin->SetValue(3);
        other = new TEdit(&window);
        other->SetBounds(10, 50, 100, 24);
        // Connected after the value is set, so that the preparation leaves no report in the list.
        spin->OnChange = [this] { texts.push_back(spin->Text()); };
        window.show();
        window.activateWindow();
        // The tests type keys and move the focus, which needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void Focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    // What the spin edit's change report writes to outlives the window: the report may still come while
    // the window and its controls are destroyed (this used to write into the destroyed list).
    ScopedScriptedServices services;
    std::vector<QString> texts; // the text at each change report
    QWidget window;
    TSpinEdit* spin = nullptr;
    TEdit* other = nullptr;
};

// A value outside the range moves to its nearer end, 7 to 3 and -5 to 1, and the text follows at
// once, without any change of focus.
TEST_F(SpinTest, SettingValue_BringsItIntoTheRange) {
    struct Case {
        int set;
        int shown;
    };
    const Case cases[] = {{2, 2}, {1, 1}, {0, 1}, {-5, 1}, {7, 3}, {4, 3}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        spin->SetValue(c.set);
        EXPECT_EQ(c.shown, spin->Value());
        EXPECT_EQ(QString::number(c.shown), spin->Text());
    }
}

TEST_F(SpinTest, ChangeReportedOnEveryChangeOfTheText) {
    // SetUp has already set 3.
    spin->SetValue(3); // no change: no report
    EXPECT_TRUE(texts.empty());
    spin->SetValue(1);
    EXPECT_EQ(std::vector<QString>{"1"}, texts);
    texts.clear();
    Focus(spin);
    // With everything selected, one Backspace empties the box in a single change and so gives a
    // single report.
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Backspace);
    EXPECT_EQ(std::vector<QString>{""}, texts) << "emptying the box is a change";
    EXPECT_EQ(1, spin->Value()) << "a text that is no number reads as MinValue";
    // The list was not cleared, so the report of the emptied box still stands first. 25 lies above
    // the maximum of 3, but typing does not apply the range.
    QTest::keyClicks(spin, "25");
    EXPECT_EQ((std::vector<QString>{"", "2", "25"}), texts) << "every typed character is reported";
    EXPECT_EQ(25, spin->Value()) << "a typed number reads as typed while the box has the focus";
}

TEST_F(SpinTest, OnlyDigitsAndALeadingMinusCanBeTyped) {
    Focus(spin);
    spin->selectAll();
    // The letters are dropped and "-2" remains. It reads as -2 although the minimum is 1, because
    // the box still has the focus.
    QTest::keyClicks(spin, "a-2x");
    EXPECT_EQ(QStringLiteral("-2"), spin->Text());
    EXPECT_EQ(-2, spin->Value());
    spin->selectAll();
    // A lone minus may stand as the start of a number. It is no number yet, so the value reads as
    // the minimum, 1.
    QTest::keyClicks(spin, "-");
    EXPECT_EQ(QStringLiteral("-"), spin->Text());
    EXPECT_EQ(1, spin->Value());
}

// Leaving the box turns "7" into "3" and "-4" into "1", while an empty box stays empty and is not
// filled with the minimum.
TEST_F(SpinTest, LeavingTheBox_BringsATypedValueIntoTheRange) {
    struct Case {
        const char* typed;
        const char* after;
    };
    const Case cases[] = {{"7", "3"}, {"0", "1"}, {"-4", "1"}, {"2", "2"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every round starts from the same valid value, whatever the last one left behind.
        spin->SetValue(2);
        Focus(spin);
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Backspace);
        QTest::keyClicks(spin, c.typed);
        EXPECT_EQ(QString::fromLatin1(c.typed), spin->Text());
        Focus(other);
        // The range is applied on losing the focus, so the next check means nothing unless the
        // focus has really moved.
        ASSERT_FALSE(spin->hasFocus());
        EXPECT_EQ(QString::fromLatin1(c.after), spin->Text());
    }
}

TEST_F(SpinTest, ArrowsStepWithinTheRange) {
    spin->SetValue(1);
    // Drops the report of going from 3 to 1, so the list holds the steps alone.
    texts.clear();
    Focus(spin);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(2, spin->Value());
    QTest::keyClick(spin, Qt::Key_Up);
    // The value is already 3, so this key changes nothing and reports nothing: four keys give
    // three reports.
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(3, spin->Value()) << "stepping stops at MaxValue";
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(2, spin->Value());
    EXPECT_EQ((std::vector<QString>{"2", "3", "2"}), texts) << "each step is a change";
}

TEST_F(SpinTest, ColourIsTheBackground) {
    spin->SetColor(clRed);
    EXPECT_EQ(clRed, spin->Color());
    // The colour has to reach the line edit inside the spin edit, whose Base role paints the
    // background behind the text.
    EXPECT_EQ(QColor(255, 0, 0), spin->findChild<QLineEdit*>()->palette().color(QPalette::Base));
}

// An exception from the handler does not come out of SetValue. It ends up as one error dialog, and
// the new value stays in the box.
TEST_F(SpinTest, HandlerExceptionGoesToTheDefaultErrorHandler) {
    spin->OnChange = [] { throw Exception("change failed"); };
    // The error is announced before the change that causes it.
    services->ExpectError(QStringLiteral("change failed"));
    spin->SetValue(1);
    ASSERT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("change failed"), services->Dialogs[0].Text);
    EXPECT_EQ(QStringLiteral("1"), spin->Text());
}

} // namespace
