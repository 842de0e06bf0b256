// The Search window on a large catalogue, driven as the user drives it (item chosen, text typed, the
// "Search" button clicked) and timed until its grid has drawn the first screen:
//  - search-window: "Archive Name" containing a text that no archive has, so the whole of FILE is
//    scanned, beside raw SQLite stepping the window's own statement to its end;
//  - search-all (1,000,000 archives): the empty text on "Archive Description", every archive with a
//    description, beside the same search on the catalogue of 100,000 archives: the first screen should
//    not cost more for a bigger result;
//  - search-all-1m-mb: how much the process's anonymous resident memory grows from before that click
//    until the first screen is drawn.
#include "BenchServices.h"
#include "BenchSupport.h"
#include "archives/Search.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Services.h"
#include "store/SearchIndex.h"
#include "support/Frame.h"

#include <QApplication>
#include <QStringList>
#include <limits>
#include <malloc.h>
#include <memory>
#include <stdexcept>

namespace bench {
namespace {

// A text that no archive of a generated catalogue holds in its name.
const char* const MissingText = "no archive is called so";
constexpr int ArchiveName = 0;
constexpr int ArchiveDescription = 2;

// A search shows no dialog; one that does has failed, and the run says so.
class SearchServices : public BenchServices {
public:
    int MessageDlg(const QString& message, TMsgDlgType, TMsgDlgButtons) override {
        Unexpected << message;
        return mrCancel;
    }
};

// The frame with one Search window in it, and the services its searches run with.
class SearchWindow {
public:
    SearchWindow() {
        frame_ = testsupport::MakeMdiFrame();
        form_ = CreateForm<TSearchForm>();
        QApplication::processEvents();
    }
    ~SearchWindow() {
        frame_.reset(); // the window goes with its frame, before the services in force before come back
    }
    SearchWindow(const SearchWindow&) = delete;
    SearchWindow& operator=(const SearchWindow&) = delete;

    TSearchForm& Form() const { return *form_; }

    // Not timed: the last result goes, so that the timed click does not free it.
    void Reset() const {
        form_->Query1->Close();
        form_->RxDBGrid1->ResetRowsRead();
    }

    // The timed part: the click on "Search" until the grid has drawn. Gives the rows the grid drew.
    std::uint64_t SearchAndDraw(int item, const char* text) const {
        form_->SCombo->SetItemIndex(item);
        form_->SFor->SetText(QString::fromUtf8(text));
        form_->BitBtn1->Click();
        form_->RxDBGrid1->viewport()->grab();
        if (!services_->Unexpected.isEmpty())
            throw std::runtime_error("the search showed \"" +
                                     services_->Unexpected.join(QStringLiteral("\", \"")).toStdString() + "\"");
        if (!form_->Query1->Active())
            throw std::runtime_error("the search did not run");
        return form_->RxDBGrid1->RowsRead().size();
    }

private:
    ScopedServices<SearchServices> services_;
    std::unique_ptr<TForm> frame_;
    TSearchForm* form_ = nullptr;
};

// The window's statement stepped to its end on raw SQLite, every column read; gives the rows.
std::uint64_t RawSteps(const QString& file, const QString& sql, const char* text) {
    RawDb db(file);
    // The page cache the engine reads with, so that the ratio is the engine's own cost.
    db.Exec("PRAGMA cache_size=-16384");
    const QByteArray statement = sql.toUtf8();
    RawStatement st(db, statement.constData());
    const std::string pattern = std::string("%") + text + "%";
    sqlite3_bind_text(st.Handle(), sqlite3_bind_parameter_index(st.Handle(), ":sfor"), pattern.c_str(), -1,
                      SQLITE_TRANSIENT);
    // The window's statement through the substring index (on a catalogue that holds it) asks it too.
    const QByteArray indexQuery = searchindex::IndexQueryFor(QByteArray::fromStdString(pattern));
    if (const int at = sqlite3_bind_parameter_index(st.Handle(), ":sindex"); at > 0)
        sqlite3_bind_text(st.Handle(), at, indexQuery.constData(), int(indexQuery.size()), SQLITE_TRANSIENT);
    std::uint64_t rows = 0;
    while (st.Step()) {
        for (int c = 0; c < 8; ++c)
            sqlite3_column_text(st.Handle(), c);
        ++rows;
    }
    return rows;
}

std::vector<Result> SearchWindowBenchmarks(BenchContext& ctx) {
    std::vector<Result> results;
    const SearchWindow window;

    // A text that no archive has: the window until drawn beside the statement stepped to its end.
    QString file = ctx.UseCachedCatalogue();
    window.SearchAndDraw(ArchiveName, MissingText);
    const QString sql = window.Form().Query1->SQL().Text();
    const Side scanEngine{[&ctx, &window] {
                              ctx.UseCachedCatalogue();
                              window.Reset();
                          },
                          [&window] {
                              window.SearchAndDraw(ArchiveName, MissingText);
                              return std::uint64_t(window.Form().Query1->RecordCount());
                          },
                          {}};
    const Side scanRaw{{}, [&file, &sql] { return RawSteps(file, sql, MissingText); }, {}};
    results.push_back(Compare(ctx, "search-window", AtEverySize(1.3), scanEngine, scanRaw));

    if (ctx.At100k())
        return results;

    // Every archive with a description: the first screen on a million beside the same on 100,000.
    CatalogueShape smallShape = ctx.Catalogue().shape;
    smallShape.archives = 100000;
    const CatalogueInfo small = EnsureCatalogue(ctx.DataDir(), smallShape);

    // The memory first, from a heap given back to the system, so that the growth is all new pages.
    ctx.UseCachedCatalogue();
    window.Reset();
    malloc_trim(0);
    const double before = RssAnonMb();
    window.SearchAndDraw(ArchiveDescription, "");
    const double grown = RssAnonMb() - before;
    const int rows = window.Form().Query1->RecordCount();
    std::fprintf(stderr, "  search-all-1m: %d rows in the result\n", rows);

    const Side allLarge{[&ctx, &window] {
                            ctx.UseCachedCatalogue();
                            window.Reset();
                        },
                        [&window] { return window.SearchAndDraw(ArchiveDescription, ""); },
                        {}};
    const Side allSmall{[&small, &window] {
                            UseDriveRoot(small.driveRoot);
                            window.Reset();
                        },
                        [&window] { return window.SearchAndDraw(ArchiveDescription, ""); },
                        {}};
    results.push_back(Compare(ctx, "search-all", AtEverySize(1.5), allLarge, allSmall));
    results.push_back(ValueResult("search-all-1m-mb", grown, 1, 30.0));

    // A name through the substring index, the window until its first screen is drawn: beside the same
    // without the index, and on a million beside 100,000 (both with it).
    if (!WithIndex()) {
        const CatalogueInfo indexed = EnsureIndexedCatalogue(ctx.DataDir(), ctx.Catalogue());
        const CatalogueInfo smallIndexed = EnsureIndexedCatalogue(ctx.DataDir(), small);
        const auto screen = [&window](const CatalogueInfo& c, const char* text) {
            return Side{[&window, c] {
                            UseDriveRoot(c.driveRoot);
                            window.Reset();
                        },
                        [&window, text] { return window.SearchAndDraw(ArchiveName, text); },
                        {}};
        };
        for (const auto& [family, text] : {std::pair{"search-window-name-indexed", "sokoban"},
                                           std::pair{"search-window-rare-indexed", "sokoban-1.41"}}) {
            results.push_back(
                Compare(ctx, family, AtEverySize(0.05), screen(indexed, text), screen(ctx.Catalogue(), text)));
            Result growth = Compare(ctx, std::string(family) + "-growth", AtEverySize(2.0), screen(indexed, text),
                                    screen(smallIndexed, text));
            growth.name = std::string(family) + "-growth";
            growth.problem.clear(); // the two catalogues hold different archives: the screens differ
            results.push_back(growth);
        }
    }
    window.Reset();
    ctx.UseCachedCatalogue();
    return results;
}

const BenchRegistrar searchWindow("search-window",
                                  "the Search window: a text no archive has (whole scan), every archive's first "
                                  "screen on 1m beside 100k, its memory",
                                  31, SearchWindowBenchmarks);

} // namespace
} // namespace bench
