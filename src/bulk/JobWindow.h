#pragma once
// What the three job windows (Import Folder, Find Missing Files, Export Catalogue) share: their buttons,
// the progress part (a bar, a line of counts, the path in hand, the time elapsed, and Cancel), and the
// job runner's life in the window: a job refused while another runs, the elapsed time ticking while it
// runs, and the job stopped, its thread ended, before the window goes.

#include "bulk/BulkJob.h"
#include "platform/Buttons.h"
#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/Glyphs.h"
#include "platform/StdCtrls.h"

#include <QString>
#include <chrono>
#include <memory>

// A button of the windows, 89 x 41, with a picture when one is given.
TBitBtn* JobButton(QWidget* owner, const char* name, int left, int top, const char* caption);
TBitBtn* JobButton(QWidget* owner, const char* name, int left, int top, const char* caption, TButtonGlyph glyph);

// "0:07", "12:30", "1:02:03".
QString ElapsedText(std::chrono::milliseconds elapsed);

// The progress part, placed on the form from (left, top), width pixels wide: ProgressBar1, CountsLabel,
// PathLabel, ElapsedLabel on the left, CancelBtn at the right of the bar's line. It owns the job runner.
class TJobProgress {
public:
    TJobProgress(TForm& form, int left, int top, int width);
    ~TJobProgress();
    TJobProgress(const TJobProgress&) = delete;
    TJobProgress& operator=(const TJobProgress&) = delete;

    TProgressBar* ProgressBar1;
    TLabel* CountsLabel;
    TLabel* PathLabel;
    TLabel* ElapsedLabel;
    TBitBtn* CancelBtn;

    TBulkJob& Job() { return *job_; }
    bool Running() const { return job_->Running(); }
    // Refuses (an information message, false) while a job of the program runs: a second one waits for it.
    static bool MayStart(const char* what);
    // Starts the work; the bar, the labels and Cancel show it. The report handler and the end handler
    // run on the main thread.
    void Start(const QString& file, TBulkJob::TAccess access, std::function<void(TJobContext&)> work,
               std::function<void(const TJobReport&)> onReport, std::function<void(const TJobEnd&)> onEnd);
    // Shows how far the job has come: the bar (Done of Total), the counts and the path.
    void Show(const TJobReport& report, const QString& counts);
    // Stops the job, if one runs, and waits for its thread to end. For the window's close.
    void StopAndWait();

private:
    void Ended();
    TForm& form_;
    std::unique_ptr<TBulkJob> job_;
};
