// Cut, copy and paste go to the focused widget.
#include "platform/Clipbrd.h"

#include "platform/Forms.h"
#include "platform/StdCtrls.h"

#include <QApplication>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Both controls are created with the form as parent, so they go when the form goes. The raw
// pointers are good only while the form lives.
class EditForm : public TForm {
public:
    EditForm() {
        SetWidth(300);
        SetHeight(200);
        EName = new TEdit(this);
        EName->SetName(QStringLiteral("EName"));
        EName->SetBounds(8, 8, 200, 24);
        EDescription = new TMemo(this);
        EDescription->SetBounds(8, 40, 200, 80);
    }
    TEdit* EName;
    TMemo* EDescription;
};

class ClipboardTest : public ::testing::Test {
protected:
    // The window has to be active, not just shown, because QApplication::focusWidget() reports a
    // widget only in the active window. "before" gives the clipboard a known content, so a test
    // can tell that nothing was written.
    void SetUp() override {
        form = CreateForm<EditForm>();
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
        Clipboard()->SetAsText(QStringLiteral("before"));
    }
    void TearDown() override { delete form.data(); }
    QPointer<EditForm> form;
};

// The selection covers characters 0 to 4, "hello", so the space after it stays behind in the edit.
TEST_F(ClipboardTest, CutMovesTheFocusedEditsSelectionToTheClipboard) {
    form->EName->SetText(QStringLiteral("hello world"));
    form->EName->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form->EName);
    form->EName->setSelection(0, 5);
    SendCut();
    EXPECT_EQ(form->EName->Text(), QStringLiteral(" world"));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("hello"));
}

TEST_F(ClipboardTest, CopyAndPasteGoToTheFocusedMemo) {
    form->EDescription->SetText(QStringLiteral("abc"));
    form->EDescription->setFocus();
    form->EDescription->selectAll();
    SendCopy();
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("abc"));
    // Moving the cursor also drops the selection. Without this the paste would replace the
    // selected "abc" and the text would stay "abc" instead of becoming "abcabc".
    form->EDescription->moveCursor(QTextCursor::End);
    SendPaste();
    EXPECT_EQ(form->EDescription->Text(), QStringLiteral("abcabc"));
}

TEST_F(ClipboardTest, CopyReachesTheEditInsideASpinBox) {
    auto* spin = new QSpinBox(form);
    spin->setGeometry(8, 130, 60, 24);
    spin->setValue(42);
    spin->show();
    spin->setFocus();
    // The focus widget is the spin box itself, not the line edit within it, so the copy has to
    // find its way from one to the other.
    ASSERT_EQ(QApplication::focusWidget(), spin);
    spin->selectAll();
    SendCopy();
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("42"));
}

TEST_F(ClipboardTest, NothingHappensWhenNothingHasTheFocus) {
    form->EName->SetText(QStringLiteral("hello"));
    form->EName->setFocus();
    form->EName->selectAll();
    // The edit loses the focus but still holds "hello". A cut that reached it anyway would change
    // both the text and the clipboard.
    form->EName->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    SendCut();
    SendPaste();
    EXPECT_EQ(form->EName->Text(), QStringLiteral("hello"));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("before"));
}

} // namespace
