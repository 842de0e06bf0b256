#pragma once
// The Archive Contents window: what one archive holds, as its last listing found it. Its entries are a
// list (path, size, date) in the order the archive holds them, sorted by a column when its title is
// pressed (again: the other way round), narrowed as the user types in the filter box (the Search
// window's LIKE rules: "%" any run of characters, "_" any one character); below them the listing's
// outcome and date. List Now lists the archive again (the hourglass while it runs, then the new list);
// a double click on an entry writes that one entry into a private folder and opens it with the program
// associated with it. Both run on a worker thread of their own, show how far they are and can be
// cancelled. A catalogue that keeps no contents, or an archive never listed, says how to list it.
//
// Shown modally by the Archive View ("Show Contents") and by Search Inside Archives (on the entry
// double-clicked there). It reads the catalogue through queries; only List Now writes, through its job,
// and is refused with the read-only message on a catalogue that may not be written.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Threads.h"
#include "store/DB.h"
#include "store/RxDBGrid.h"

#include <memory>

class TContentsForm : public TForm {
    Q_OBJECT
public:
    // The archive with that File ID; with an Entry ID, that entry is the current one.
    explicit TContentsForm(qint64 fileId, qint64 entryId = 0, QWidget* parent = nullptr);
    ~TContentsForm() override;

    TLabel* ArchiveText;
    TLabel* Label1;
    TEdit* FilterEdit;
    TRxDBGrid* EntryGrid;
    TLabel* OutcomeText;
    TButton* ListNowBtn;
    TButton* CancelBtn;
    TButton* CloseBtn;

    std::unique_ptr<TQuery> EntryQuery; // the entries shown
    std::unique_ptr<TDataSource> EntrySource;
    std::unique_ptr<TQuery> ArchiveQuery; // the archive's record and listing
    std::unique_ptr<TQuery> PlaceQuery;   // where an entry stands in the archive's order

    // Handlers.
    void FormCreate();
    void FormClose(TCloseAction& Action);
    void FilterEditChange();
    void EntryGridTitleBtnClick(int ACol, TField* Field);
    void EntryGridDblClick();
    void ListNowBtnClick();
    void CancelBtnClick();

    // Reads the archive's listing and its entries again.
    void ShowListing();
    // True while List Now or the opening of an entry runs.
    bool Busy() const { return Job != nullptr; }
    // The file the last opened entry was written to.
    const QString& OpenedFile() const { return openedFile_; }

    // The filter waits this long after the last key before it narrows the list.
    static constexpr int FilterPauseMs = 200;

private:
    // Runs work on a job of its own; done runs on the main thread when it has ended well.
    void StartJob(std::function<void(TThread&)> work, std::function<void()> done);
    void JobEnded(const std::function<void()>& done);
    void Progress(const QString& text);
    void OpenEntries();

    qint64 fileId_;
    qint64 focusEntry_;
    bool hasTables_ = false;
    QString sortField_; // empty: the archive's order
    bool descending_ = false;
    QString openedFile_;
    std::unique_ptr<TThread> Job;
    std::unique_ptr<TScreenCursor> hourglass_;
};
