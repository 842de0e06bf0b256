// The main window's commands open the real archive windows: Archive > Add and the "Add Archive" speed
// button the Add Archive window, Tools > Search and the "Search Archives" speed button the Search window,
// each as the only child.
#include "archives/Aarc.h"
#include "archives/Search.h"
#include "shell/Main.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <string>

namespace {

struct CommandCase {
    const char* label;
    bool search; // else Add Archive
    bool speedButton;
};

class ArchiveCommands : public ::testing::TestWithParam<CommandCase> {
protected:
    void TearDown() override {
        delete form.data();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Application)
            Application->OnHint = nullptr;
    }
    ScopedScriptedServices services;
    testsupport::TempCatalogue cat;
    QPointer<TMainForm> form;
};

TEST_P(ArchiveCommands, OpenTheirWindowAsTheOnlyChild) {
    const CommandCase& c = GetParam();
    cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Dos"));
    Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
    ASSERT_TRUE(form);
    form->Show(); // its first showing opens the Archive View
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(1, form->MDIChildCount());
    if (c.speedButton)
        (c.search ? form->SpeedButton3 : form->SpeedButton1)->Click();
    else
        (c.search ? form->Search1 : form->Add3)->Click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(1, form->MDIChildCount());
    TForm* child = form->MDIChildren(0);
    if (c.search) {
        EXPECT_NE(nullptr, qobject_cast<TSearchForm*>(child));
    } else {
        auto* add = qobject_cast<TAddArchive*>(child);
        ASSERT_NE(nullptr, add);
        EXPECT_EQ(QStringLiteral("Dos"), add->DBText2->Caption());
    }
    EXPECT_EQ(child, form->ActiveMDIChild());
    EXPECT_TRUE(services->Dialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveCommands,
    ::testing::Values(CommandCase{"ArchiveAdd", false, false}, CommandCase{"AddArchiveButton", false, true},
                      CommandCase{"ToolsSearch", true, false}, CommandCase{"SearchArchivesButton", true, true}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.label); });

} // namespace
