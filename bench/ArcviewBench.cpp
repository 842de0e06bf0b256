// The Archive View on a large catalogue:
//  - arcview-open: creating the window (its tree of every topic and category built, the window drawn)
//    beside the same window opened on a catalogue of one topic with one category, so the ratio is
//    what the catalogue's size costs the opening;
//  - arcview-largest: selecting the largest category until its grid has drawn, beside raw SQLite
//    reading the category's keys and the rows the grid drew;
//  - arcview-peak-rss-mb: the process's peak memory over those runs.
#include "BenchSupport.h"
#include "archives/Arcview.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "store/Catalogue.h"
#include "support/Frame.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <memory>
#include <stdexcept>

namespace bench {
namespace {

// Forgets the peak resident size so far, so that the peak measured afterwards is this benchmark's.
void ResetPeakRss() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A catalogue of one archive, for the opening's baselines: one topic with one category, or (given the
// generated catalogue) its topics and categories, the first category holding the archive.
class TinyCatalogue {
public:
    explicit TinyCatalogue(const QString& treeOf = QString()) {
        if (!dir_.isValid())
            throw std::runtime_error("cannot make a temporary directory");
        const QString directory = dir_.path() + QStringLiteral("/download");
        CreateBenchCatalogue(directory);
        RawDb db(directory + QLatin1Char('/') + QLatin1String(CatalogueFileName));
        if (treeOf.isEmpty()) {
            db.Exec("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES ('Topic')");
            db.Exec("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (1, 'Category')");
        } else {
            RawStatement attach(db, "ATTACH ? AS tree");
            const QByteArray path = treeOf.toUtf8();
            sqlite3_bind_text(attach.Handle(), 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            attach.Step();
            db.Exec("INSERT INTO \"TOPIC\" SELECT * FROM tree.\"TOPIC\"");
            db.Exec("INSERT INTO \"CATAGORY\" SELECT * FROM tree.\"CATAGORY\"");
            db.Exec("DETACH tree");
        }
        db.Exec("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Importance\") "
                "VALUES ((SELECT min(\"Catagory ID\") FROM \"CATAGORY\"), 'a.zip', 3)");
    }
    QString Root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Opens an Archive View and lets it be drawn once, as showing it does (drawn at once when the event
// loop has not drawn it). Gives 1 when its tree holds a topic with a category.
std::uint64_t OpenView(TArchiveView*& view) {
    view = CreateForm<TArchiveView>();
    PaintCounter counter;
    view->Outline1->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    if (counter.paints == 0)
        view->repaint();
    view->Outline1->viewport()->removeEventFilter(&counter);
    return counter.paints > 0 && view->Outline1->ItemCount() >= 2 && view->Outline1->Items(2).Level() == 2 ? 1 : 0;
}

// Frees the view as closing it does, at once.
void CloseView(TArchiveView*& view) {
    view->Release();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    view = nullptr;
}

int ItemOfCategory(const TArchiveView& view, std::int64_t category) {
    const QString id = QString::number(category);
    for (int i = 1; i <= view.Outline2->ItemCount(); ++i)
        if (view.Outline2->Items(i).Level() == 2 && view.Outline2->Items(i).Text() == id)
            return i;
    throw std::runtime_error("the largest category is not in the tree");
}

void SelectItem(TArchiveView& view, int index) {
    view.Outline1->SetSelectedItem(index);
    Application->Dispatch([&view] { view.Outline1Click(); });
}

// What the grid drew: its row count and the File IDs of the rows it read to draw them.
std::uint64_t DrawnRows(TArchiveView& view, int& drawn) {
    TRxDBGrid& grid = *view.RxDBGrid1;
    Checksum sum;
    sum.Add(grid.model()->rowCount());
    drawn = 0;
    TField& fileId = view.Table3->FieldByName(QStringLiteral("File ID"));
    for (const int row : grid.RowsRead()) {
        TDataSet::TActiveRowScope scope(*view.Table3, row);
        sum.Add(fileId.AsInteger());
        ++drawn;
    }
    return sum.Value();
}

// The same work on raw SQLite: the category's keys in index order, then the drawn rows by key.
std::uint64_t RawLargest(const QString& file, std::int64_t category, int drawn) {
    RawDb db(file);
    RawStatement keys(db, "SELECT \"File ID\" FROM \"FILE\" WHERE \"Catagory ID\" = ? ORDER BY \"Catagory ID\"");
    sqlite3_bind_int64(keys.Handle(), 1, category);
    std::vector<std::int64_t> ids;
    while (keys.Step())
        ids.push_back(sqlite3_column_int64(keys.Handle(), 0));
    RawStatement row(db, "SELECT \"Archive Name\", \"Archive Storage\", \"Size\", \"Date\", \"Description\", "
                         "\"Importance\", \"File ID\", \"Catagory ID\" FROM \"FILE\" WHERE \"File ID\" = ?");
    Checksum sum;
    sum.Add(static_cast<std::int64_t>(ids.size()));
    for (int i = 0; i < drawn && i < int(ids.size()); ++i) {
        sqlite3_bind_int64(row.Handle(), 1, ids[size_t(i)]);
        if (row.Step()) {
            for (const int text : {0, 1, 3, 4})
                sqlite3_column_text(row.Handle(), text);
            sum.Add(sqlite3_column_int64(row.Handle(), 6));
        }
        row.Reset();
    }
    return sum.Value();
}

std::vector<Result> Arcview(BenchContext& ctx) {
    ResetPeakRss();
    std::vector<Result> results;
    const TinyCatalogue tiny;
    const std::unique_ptr<TForm> frame = testsupport::MakeMdiFrame();
    TArchiveView* view = nullptr;

    // Opening. Both sides open the same window; only the catalogue differs.
    const Side openEngine{[&ctx] { ctx.UseCachedCatalogue(); }, [&view] { return OpenView(view); },
                          [&view] {
                              CloseView(view);
                              return std::uint64_t(0);
                          }};
    const Side openRaw{[&tiny] { UseDriveRoot(tiny.Root()); }, [&view] { return OpenView(view); },
                       [&view] {
                           CloseView(view);
                           return std::uint64_t(0);
                       }};
    // The targets are set for the catalogue of a million archives.
    const double noTarget = std::numeric_limits<double>::quiet_NaN();
    Result open = Compare(ctx, "arcview-open", noTarget, openEngine, openRaw);
    open.maxRatio = ctx.At100k() ? noTarget : 1.2;
    results.push_back(open);
    // The same beside a catalogue of the same topics and categories with one archive: what the archives
    // alone cost the opening.
    const TinyCatalogue tree(ctx.UseCachedCatalogue());
    const Side treeRaw{[&tree] { UseDriveRoot(tree.Root()); }, openRaw.run, openRaw.verify};
    Result sameTree = Compare(ctx, "arcview-open-same-tree", noTarget, openEngine, treeRaw);
    sameTree.maxRatio = ctx.At100k() ? noTarget : 1.2;
    results.push_back(sameTree);

    // The largest category. A first run tells how many rows the grid draws.
    const std::int64_t category = ctx.Catalogue().largestCategory;
    const QString file = ctx.UseCachedCatalogue();
    OpenView(view);
    const int item = ItemOfCategory(*view, category);
    int drawn = 0;
    SelectItem(*view, item);
    view->RxDBGrid1->viewport()->grab();
    DrawnRows(*view, drawn);
    const Side largestEngine{[&view] {
                                 SelectItem(*view, 1); // a topic: the grid empties and the tables close
                                 view->RxDBGrid1->ResetRowsRead();
                             },
                             [&view, item] {
                                 SelectItem(*view, item);
                                 view->RxDBGrid1->viewport()->grab();
                                 int n = 0;
                                 return DrawnRows(*view, n);
                             },
                             {}};
    const Side largestRaw{{}, [&file, category, &drawn] { return RawLargest(file, category, drawn); }, {}};
    Result largest = Compare(ctx, "arcview-largest", noTarget, largestEngine, largestRaw);
    largest.maxRatio = ctx.At100k() ? noTarget : 2.0;
    results.push_back(largest);
    CloseView(view);

    if (!ctx.At100k())
        results.push_back(ValueResult("arcview-peak-rss-mb", PeakRssMb()));
    return results;
}

const BenchRegistrar arcview("arcview", "the Archive View: opening, the largest category, peak memory", 70, Arcview);

} // namespace
} // namespace bench
