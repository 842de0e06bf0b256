// The real message boxes and about box: their buttons, and what closing them answers.
#include "platform/QtServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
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

TEST(QtOpenDialog, FiltersMakeStarDotStarEveryFileAndDefaultExtsWithWildcardsAddNothing) {
    EXPECT_EQ(QtNameFilters(QStringLiteral("All Files *.*|*.*")), QStringList{QStringLiteral("All Files *.* (*)")});
    EXPECT_EQ(QtNameFilters(QStringLiteral("Archives (*.zip)|*.zip;*.arj|All|*.*")),
              (QStringList{QStringLiteral("Archives (*.zip) (*.zip *.arj)"), QStringLiteral("All (*)")}));
    EXPECT_TRUE(QtNameFilters(QString()).isEmpty());
    EXPECT_EQ(QtDefaultSuffix(QStringLiteral("*.*")), QString());
    EXPECT_EQ(QtDefaultSuffix(QStringLiteral("zip")), QStringLiteral("zip"));
    EXPECT_EQ(QtDefaultSuffix(QStringLiteral(".zip")), QStringLiteral("zip"));
    EXPECT_EQ(QtDefaultSuffix(QString()), QString());
}

// What the real dialog was set to, and the name it returned for a typed file name.
struct DialogSeen {
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList filters;
    QString suffix;
    bool hidden = false;
    bool detailsHidden = false;
};

QString RunDialog(const TOpenFileRequest& request, const QString& typed, DialogSeen& seen) {
    TQtServices services;
    QTimer::singleShot(0, [&seen, typed] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = {dialog->fileMode(), dialog->nameFilters(), dialog->defaultSuffix(),
                (dialog->filter() & QDir::Hidden) != 0, dialog->testOption(QFileDialog::HideNameFilterDetails)};
        if (typed.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(typed);
            static_cast<QDialog*>(dialog)->accept(); // as the Open button does
        }
    });
    return services.OpenFile(request);
}

TEST(QtOpenDialog, WithoutOptionsATypedNameOfAMissingOrHiddenFileIsReturned) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile hidden(dir.path() + QStringLiteral("/.hidden.arj"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    const TOpenFileRequest request{
        QString(), QStringLiteral("All Files *.*|*.*"), dir.path(), QStringLiteral("*.*"), false, false};
    DialogSeen seen;
    EXPECT_EQ(RunDialog(request, dir.path() + QStringLiteral("/Missing"), seen),
              dir.path() + QStringLiteral("/Missing"))
        << "a missing file's name, without an extension added";
    EXPECT_EQ(seen.mode, QFileDialog::AnyFile);
    EXPECT_EQ(seen.filters, QStringList{QStringLiteral("All Files *.* (*)")});
    EXPECT_TRUE(seen.suffix.isEmpty());
    EXPECT_FALSE(seen.hidden) << "hidden files are not listed at first";
    EXPECT_TRUE(seen.detailsHidden) << "the filter shows as \"All Files *.*\"";
    EXPECT_EQ(RunDialog(request, dir.path() + QStringLiteral("/.hidden.arj"), seen),
              dir.path() + QStringLiteral("/.hidden.arj"));
    EXPECT_EQ(RunDialog(request, QString(), seen), QString()) << "cancelled";
}

TEST(QtOpenDialog, OptionsAskForAnExistingFileAndListHiddenFiles) {
    const TOpenFileRequest request{
        QString(), QStringLiteral("All Files *.*|*.*"), QString(), QStringLiteral("zip"), true, true};
    DialogSeen seen;
    EXPECT_EQ(RunDialog(request, QString(), seen), QString());
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_TRUE(seen.hidden);
    EXPECT_EQ(seen.suffix, QStringLiteral("zip"));
}

} // namespace
