/*
 * Builds the progress controls on a form and drives one background job behind them. Start hands
 * the caller's handlers to the runner, resets the controls and sets a timer whose ticks refresh
 * the time and poll the job; Show puts a report's figures on the controls. The job's end passes
 * through Ended, which settles the controls before the caller's own handler runs. A running job is
 * stopped before the object goes, because its handlers and the timer point back here.
 */
#include "bulk/JobWindow.h"

#include "platform/Services.h"
#include "platform/Windows.h"

namespace {

// The timer that shows the time elapsed while a job runs.
constexpr uintptr_t ElapsedTimer = 1;
constexpr int ElapsedEveryMs = 250;

} // namespace

TBitBtn* JobButton(QWidget* owner, const char* name, int left, int top, const char* caption) {
    auto* button = Place(new TBitBtn(owner), name, left, top, 89, 41);
    button->SetCaption(QString::fromUtf8(caption));
    return button;
}

TBitBtn* JobButton(QWidget* owner, const char* name, int left, int top, const char* caption, TButtonGlyph glyph) {
    TBitBtn* button = JobButton(owner, name, left, top, caption);
    button->SetGlyph(ButtonGlyphPixmap(glyph));
    return button;
}

// Part seconds are dropped, and hours appear only once there is one: 3,723,900 ms is 3723 s, so h
// is 1, m is 62 % 60 = 2 and s is 3, giving "1:02:03".
QString ElapsedText(std::chrono::milliseconds elapsed) {
    const qint64 seconds = elapsed.count() / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

TJobProgress::TJobProgress(TForm& form, int left, int top, int width)
    : form_(form), job_(std::make_unique<TBulkJob>()) {
    // The 97 pixels kept free are the button's 89 and a gap of 8.
    ProgressBar1 = Place(new TProgressBar(&form), "ProgressBar1", left, top + 10, width - 97, 20);
    CancelBtn = JobButton(&form, "CancelBtn", left + width - 89, top, "&Cancel");
    CancelBtn->SetEnabled(false);
    CountsLabel = new TLabel(&form, "CountsLabel", left, top + 44, "");
    PathLabel = Place(new TLabel(&form), "PathLabel", left, top + 62, width, 17);
    PathLabel->SetAutoSize(false);
    // A folder name may look like markup; plain text shows it as written.
    PathLabel->setTextFormat(Qt::PlainText);
    ElapsedLabel = new TLabel(&form, "ElapsedLabel", left, top + 80, "");
    CancelBtn->OnClick = [this] { job_->Cancel(); };
}

TJobProgress::~TJobProgress() {
    StopAndWait();
}

// Start makes no such check itself, so callers ask here first.
bool TJobProgress::MayStart(const char* what) {
    if (TBulkJob::RunningJobs() == 0)
        return true;
    MessageDlg(QStringLiteral("%1 cannot start while another job runs.\rWait for it to end, or cancel it.")
                   .arg(QString::fromUtf8(what)),
               mtInformation, mbOK);
    return false;
}

void TJobProgress::Start(const QString& file, TBulkJob::TAccess access, std::function<void(TJobContext&)> work,
                         std::function<void(const TJobReport&)> onReport, std::function<void(const TJobEnd&)> onEnd) {
    job_->OnReport = std::move(onReport);
    job_->OnEnd = [this, onEnd = std::move(onEnd)](const TJobEnd& end) {
        Ended();
        onEnd(end);
    };
    // An empty range shows activity without a measure until a report brings a total.
    ProgressBar1->SetRange(0, 0);
    ProgressBar1->SetPosition(0);
    CountsLabel->SetCaption(QString());
    PathLabel->SetCaption(QString());
    ElapsedLabel->SetCaption(QStringLiteral("Elapsed ") + ElapsedText(std::chrono::milliseconds(0)));
    // Cancel and the timer come after this, so a start that throws leaves both off.
    job_->Start(file, access, std::move(work));
    CancelBtn->SetEnabled(true);
    SetTimer(&form_, ElapsedTimer, ElapsedEveryMs, [this] {
        ElapsedLabel->SetCaption(QStringLiteral("Elapsed ") + ElapsedText(job_->Elapsed()));
        job_->Poll();
    });
}

void TJobProgress::Show(const TJobReport& report, const QString& counts) {
    // A negative total means nothing is counted yet, and the bar is left alone. With Total 100 and
    // Done 120 the range becomes 0 to 120.
    if (report.Total >= 0) {
        // A tree may have grown since it was counted: the bar then stands at its end.
        ProgressBar1->SetRange(0, std::max(report.Total, report.Done));
        ProgressBar1->SetPosition(report.Done);
    }
    CountsLabel->SetCaption(counts);
    if (PathLabel->Caption() != report.Path)
        PathLabel->SetCaption(report.Path);
    ElapsedLabel->SetCaption(QStringLiteral("Elapsed ") + ElapsedText(report.Elapsed));
}

void TJobProgress::Ended() {
    KillTimer(&form_, ElapsedTimer);
    if (ProgressBar1->Max() <= ProgressBar1->Min())
        ProgressBar1->SetRange(0, 1); // nothing was counted: the bar no longer shows a job running
    CancelBtn->SetEnabled(false);
    ElapsedLabel->SetCaption(QStringLiteral("Elapsed ") + ElapsedText(job_->Elapsed()));
}

void TJobProgress::StopAndWait() {
    // With no job running this does nothing, so the destructor may repeat an earlier call.
    if (!job_->Running())
        return;
    job_->StopAndWait();
    KillTimer(&form_, ElapsedTimer);
}
