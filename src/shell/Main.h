#pragma once
// The main window: the MDI frame that holds the menu, the speed bar and the status bar and runs every
// command of the program. Commands that open a window run the topics guard first (all but
// Setup > Topic > Add), close the open child windows and then create their window; the importance tools
// set or shift the level of every archive.

#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Glyphs.h"
#include "platform/Menus.h"
#include "shell/Statbaru.h"
#include "store/DB.h"
#include "store/DBCtrls.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

// The LMD pack's about dialog: shown modally with its title, version and application name.
enum TLanguage { lgEnglish };

class TLMDAboutDlg {
public:
    QString Version;
    QString CaptionTitle;
    QString Appname;
    TLanguage Language = lgEnglish;
    void Execute() const;
};

// The windows that the commands open.
enum TChildWindow {
    cwAddArchive,
    cwArchiveView,
    cwSearch,
    cwAddTopic,
    cwEditTopic,
    cwDeleteTopic,
    cwAddCatagory,
    cwEditCatagory,
    cwDeleteCatagory,
    // Beyond the original windows.
    cwSearchInside,
    cwImportFolder,
    cwFindMissing,
    cwExportCatalogue,
};

class TMainForm : public TForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TPanel* SpeedPanel;
    TSpeedButton* CutBtn;
    TSpeedButton* CopyBtn;
    TSpeedButton* PasteBtn;
    TSpeedButton* SpeedButton1;
    TSpeedButton* SpeedButton2;
    TSpeedButton* SpeedButton3;
    TSpeedButton* SpeedButton4;
    TSpeedButton* SpeedButton5;
    TSpeedButton* SpeedButton6;
    TSpeedButton* SpeedButton7;
    TSpeedButton* SpeedButton8;
    TSpeedButton* ExitBtn;
    TDBEdit* DBEdit1;
    TDBEdit* TopicID;
    TEStatusBar* EStatusBar1;

    TMainMenu* MainMenu1;
    TMenuItem* File1;
    TMenuItem* FileExitItem;
    TMenuItem* Edit1;
    TMenuItem* CutItem;
    TMenuItem* CopyItem;
    TMenuItem* PasteItem;
    TMenuItem* Archive1;
    TMenuItem* Add3;
    TMenuItem* N1;
    TMenuItem* View1;
    TMenuItem* N4;
    TMenuItem* ImportFolder1;
    TMenuItem* ExportCatalogue1;
    TMenuItem* Tools1;
    TMenuItem* Search1;
    TMenuItem* N2;
    TMenuItem* Importance1;
    TMenuItem* PurgeAll1;
    TMenuItem* Level11;
    TMenuItem* Level21;
    TMenuItem* Level31;
    TMenuItem* N3;
    TMenuItem* ShiftUP1;
    TMenuItem* ShiftDOWN1;
    // Beyond the original items of Tools, behind one separator.
    TMenuItem* N5;
    TMenuItem* SearchInside1;
    TMenuItem* FindMissing1;
    TMenuItem* Setup1;
    TMenuItem* Topic2;
    TMenuItem* Add1;
    TMenuItem* Edit2;
    TMenuItem* Delete1;
    TMenuItem* Catagory2;
    TMenuItem* Add2;
    TMenuItem* Edit3;
    TMenuItem* Delete2;
    TMenuItem* Help1;
    TMenuItem* HelpAboutItem;

    std::unique_ptr<TTable> Table1; // TOPIC: the topics guard
    std::unique_ptr<TTable> Table3; // FILE: the importance tools
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TDataSource> DataSource2;
    TLMDAboutDlg LMDAboutDlg1;

    // How each window that a command opens is created: a new MDI child of this frame that shows itself.
    // A window that the program does not have yet has no entry; its command then runs the guard and
    // closes the open children as usual, and opens nothing.
    std::map<TChildWindow, std::function<void()>> WindowFactories;

    // Window events.
    void FormCreate();
    void FormActivate();
    void FormClose(TCloseAction& Action);
    // The application's hint-change handler: the hint text goes to the status bar's main section.
    void ShowStatusHint();

    // Commands.
    void FileExitItemClick();
    void CutItemClick();
    void CopyItemClick();
    void PasteItemClick();
    void Add3Click();
    void View1Click();
    void Search1Click();
    void Level11Click();
    void Level21Click();
    void Level31Click();
    void ShiftUP1Click();
    void ShiftDOWN1Click();
    void Add1Click();
    void Edit2Click();
    void Delete1Click();
    void Add2Click();
    void Edit3Click();
    void Delete2Click();
    void HelpAboutItemClick();
    // Beyond the original commands: Search Inside Archives, and the catalogue jobs, each in a window of
    // its own.
    void SearchInside1Click();
    void ImportFolder1Click();
    void ExportCatalogue1Click();
    void FindMissing1Click();

    // The topics guard: True when TOPIC holds a record; otherwise the no-topics message and False.
    bool CheckTopics();
    // The importance tools: Mode "purge" sets every archive to Level; "shiftup" and "shiftdown" move
    // every archive one level towards 1 or towards 3.
    void UpdateImportance(const QString& Mode, int Level);
    // Opens a window: the guard (unless it is the Add Topic window), then every child closed, then the
    // window created.
    void OpenChildWindow(TChildWindow window);

private:
    void CloseChildWindows();
    void CreateChildWindow(TChildWindow window);
    TSpeedButton* NewSpeedButton(const QString& name, int left, const QString& hint, TGlyph glyph,
                                 void (TMainForm::*handler)());
    TMenuItem* NewItem(TMenuItem* parent, const QString& name, const QString& caption, const QString& hint = {},
                       void (TMainForm::*handler)() = nullptr);

    bool activated_ = false;
    bool hintInstalled_ = false;
};
