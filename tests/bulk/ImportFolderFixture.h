#pragma once
// The Import Folder window opened in the frame on a catalogue with a topic and a category, for the tests
// that drive it as a user does: the folder typed, Import pressed, the end waited for.

#include "bulk/ImportFolder.h"
#include "bulk/JobWindowFixture.h"
#include "support/Typing.h"

#include <QPointer>

namespace testsupport {

class ImportFolderFixture : public JobWindowFixture {
protected:
    void SetUp() override {
        JobWindowFixture::SetUp();
        OpenWindow();
    }

    // Opens the window (again, closing the one open): it looks at the catalogue as it is now.
    void OpenWindow() {
        if (form) {
            form->Close();
            FreeReleased();
        }
        form = CreateForm<TImportFolder>();
        ASSERT_TRUE(form);
        QApplication::processEvents();
    }
    // Types the folder into the window's folder edit.
    void TypeFolder(const QString& folder) { TypeOver(form->EFolder, folder); }
    // Presses Import and waits for the end of the import; the end message is answered by itself.
    void ImportAndWait() {
        Click(form->BitBtn2);
        ASSERT_TRUE(WaitForEnd(*form->Progress));
    }
    QString LastDialog() const { return services->Dialogs.empty() ? QString() : services->Dialogs.back().Text; }
    qint64 Archives() const { return cat.Count(QStringLiteral("FILE")); }

    QPointer<TImportFolder> form;
};

} // namespace testsupport
