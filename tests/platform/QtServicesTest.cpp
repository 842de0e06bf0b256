// The real message boxes and about box: their buttons, and what closing them answers.
#include "platform/QtServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Seen {
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

TEST(QtMessageDialogs, FiveKindsWithTheirButtonsAndClosingIsNoOrCancel) {
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QMessageBox::StandardButtons shown;
        QMessageBox::Icon icon;
        int closedAnswer;
    } cases[] = {
        {mtInformation, mbOK, QMessageBox::Ok, QMessageBox::Information, mrOk},
        {mtError, mbOK, QMessageBox::Ok, QMessageBox::Critical, mrOk},
        {mtConfirmation, mbYesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, mrNo},
        {mtConfirmation, mbYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
         mrCancel},
        {mtConfirmation, mbOK, QMessageBox::Ok, QMessageBox::Question, mrOk},
    };
    TQtServices services;
    for (const Case& c : cases) {
        auto seen = std::make_shared<Seen>();
        QTimer::singleShot(0, [seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            *seen = {box->windowTitle(), box->text(), box->standardButtons(), box->icon()};
            box->close();
        });
        const int answer =
            services.MessageDlg(QStringLiteral("Add <b>x</b> as a New Topic ?\rSecond line"), c.type, c.buttons);
        EXPECT_EQ(answer, c.closedAnswer) << int(c.type) << " " << c.buttons;
        EXPECT_EQ(seen->buttons, c.shown);
        EXPECT_EQ(seen->icon, c.icon);
        EXPECT_EQ(seen->text, QStringLiteral("Add <b>x</b> as a New Topic ?\nSecond line")); // plain text
    }
}

TEST(QtMessageDialogs, YesIsAnsweredAsYes) {
    TQtServices services;
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(services.MessageDlg(QStringLiteral("Delete a.zip ?."), mtConfirmation, mbYesNo), mrYes);
}

TEST(QtAboutBox, ShowsTitleVersionAndName) {
    TQtServices services;
    auto seen = std::make_shared<Seen>();
    QTimer::singleShot(0, [seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *seen = {box->windowTitle(), box->text(), box->standardButtons(), box->icon()};
        box->close();
    });
    services.ShowAbout({QStringLiteral("Coffervale"), QStringLiteral("Version 1.0"), QStringLiteral("CFVL")});
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("Coffervale\nVersion 1.0\nCFVL")));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("Free memory:")));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("Free system resources:")));
}

} // namespace
