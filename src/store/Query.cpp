// The query on SQLite. Its result is read as it is needed: the rows read so far are kept as the bytes
// SQLite gave (each text at most its first characters, see RowStore), converted only when a field is
// read; the statement stays pending for the rest.
//
// Where the statement runs. A pending statement holds a read transaction, so it runs on a reader of its
// own (Connection.h), and reads a snapshot of the file as it was when the query opened: writes made
// meanwhile, by the program's table objects or by another program, neither wait for it nor fail, and
// the result shows the records as they were then, each once. Three cases read the whole result at
// once instead, as the statement starts, and let go of it: a file not in WAL mode (a reader holding its
// lock there would keep every writer from committing); a command that has written and not yet
// committed (only the shared connection sees what it wrote); and, of course, a result shorter than a
// block. While a snapshot is held the file's WAL journal cannot start over (checkpoints copy only what
// the snapshot also sees): it grows by what is written until the result is read to its end or closed.
#include "store/Query.h"

#include "store/DataSetImpl.h"
#include "store/ReadOnlyFile.h"
#include "store/Sql.h"

#include <QStringList>
#include <algorithm>
#include <limits>

using dbengine::RowStore;
using dbengine::StatementUse;

namespace {

struct QueryImpl final : TDataSet::Impl {
    using Impl::Impl;
    ~QueryImpl() override { LetGo(); }
    TStrings sql;
    std::vector<std::unique_ptr<TParam>> params;
    RowStore rows;
    std::vector<int> columnOf; // per field: its column in the result
    int columns = 0;
    // The result being read: its statement while rows are left (null once read to its end or failed),
    // on `reader`, or on the shared connection when `reader` is null.
    std::unique_ptr<dbengine::Reader> reader;
    sqlite3_stmt* pending = nullptr;
    QString failure;  // why the rest of the result could not be read; thrown by every read past the rows
    int counted = -1; // the number of rows, once counted

    int Fetched() const override { return rows.RowCount(); }
    bool AllFetched() const override { return pending == nullptr; }
    bool ShowsAsRead() const override { return true; }

    bool HasRow(int row) override {
        while (row >= rows.RowCount()) {
            if (!pending) {
                CheckFailure();
                return false;
            }
            Fetch(int(std::clamp<qint64>(qint64(row) + 1 - rows.RowCount(), TQuery::FetchBlock,
                                         std::numeric_limits<int>::max())));
        }
        return true;
    }

    int Count() override {
        if (pending && counted < 0)
            counted = CountRows();
        if (!pending) {
            CheckFailure();
            return rows.RowCount();
        }
        return counted;
    }

    void FetchMore(int count) override {
        if (pending)
            Fetch(count);
        CheckFailure();
    }

    void CheckFailure() const {
        if (!failure.isEmpty())
            throw EDatabaseError(failure);
    }

    // Steps up to n rows more. At the end, or at a step that fails, the statement is let go (and with it
    // the snapshot); a failure is kept, to be thrown by whatever reads past the rows read before it.
    void Fetch(int n) {
        if (!reader)
            conn->BeforeReadingAny(); // the shared connection sees what the command wrote, gathered too
        int rc = SQLITE_ROW;
        for (int i = 0; i < n && (rc = sqlite3_step(pending)) == SQLITE_ROW; ++i)
            rows.AppendRow(pending, 0, columns);
        if (rc == SQLITE_ROW)
            return;
        if (rc != SQLITE_DONE)
            failure = reader ? reader->Message() : conn->FailureMessage(QString());
        counted = rc == SQLITE_DONE ? rows.RowCount() : -1;
        LetGo();
    }

    // Resets the statement, which ends its read transaction, and gives the reader back.
    void LetGo() noexcept {
        if (pending) {
            sqlite3_reset(pending);
            sqlite3_clear_bindings(pending);
            pending = nullptr;
        }
        if (reader && conn)
            conn->GiveBack(std::move(reader));
        reader.reset();
    }

    // The rows of the whole result, counted by a second run of the statement in the same snapshot (the
    // pending statement keeps its read transaction open), without keeping them.
    int CountRows() {
        sqlite3* db = sqlite3_db_handle(pending);
        const char* text = sqlite3_sql(pending);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, text, -1, &s, nullptr) != SQLITE_OK || !s) {
            const QString msg = dbengine::ErrorText(db);
            sqlite3_finalize(s);
            throw EDatabaseError(msg);
        }
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } finalize{s};
        Bind(s);
        int n = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            ++n;
        if (rc != SQLITE_DONE)
            throw EDatabaseError(dbengine::ErrorText(db));
        return n;
    }

    void CheckModify() const override { throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset")); }
    void WriteRecord(const std::vector<std::pair<int, QVariant>>&, bool) override { CheckModify(); }
    void DeleteCurrent() override { CheckModify(); }

    TParam* FindParam(const QString& name) const {
        for (const auto& p : params)
            if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
                return p.get();
        return nullptr;
    }

    // The :name parameters of the text, outside quotes and comments.
    static QStringList ParamNames(const QString& text) {
        QStringList names;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
                const QChar close = c == u'[' ? QChar(u']') : c;
                for (++i; i < text.size() && text[i] != close; ++i) {
                }
            } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
                while (i < text.size() && text[i] != u'\n')
                    ++i;
            } else if (c == u':' && i + 1 < text.size() && (text[i + 1].isLetterOrNumber() || text[i + 1] == u'_')) {
                qsizetype j = i + 1;
                while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == u'_'))
                    ++j;
                names.append(text.mid(i + 1, j - i - 1));
                i = j - 1;
            }
        }
        return names;
    }

    TParam& ParamByName(const QString& name) {
        if (!ParamNames(sql.Text()).contains(name, Qt::CaseInsensitive))
            throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
        if (TParam* p = FindParam(name))
            return *p;
        params.push_back(std::make_unique<TParam>(name));
        return *params.back();
    }

    void Bind(sqlite3_stmt* s) const {
        const int paramCount = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= paramCount; ++i) {
            QString name = QString::fromUtf8(sqlite3_bind_parameter_name(s, i));
            name.remove(0, 1); // the ':' (or '@', '$')
            const TParam* p = FindParam(name);
            if (!p || !p->Value().isValid())
                throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
            dbengine::BindValue(s, i, p->Value());
        }
    }

    void OpenCursor() override {
        const QString text = sql.Text();
        if (text.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("The query has no text"));
        conn = dbengine::Connection::Acquire(self.DatabaseName());
        // Whatever fails on the way leaves the query as closed as it was.
        struct Undo {
            QueryImpl& q;
            bool keep = false;
            ~Undo() {
                if (!keep) {
                    q.LetGo();
                    q.rows.Clear();
                    q.failure.clear();
                    q.DropDynamicFields();
                    q.conn.Reset();
                }
            }
        } undo{*this};
        failure.clear();
        counted = -1;
        rows.Clear();
        // A command that wrote and has not committed yet reads on the shared connection, which alone sees
        // what it wrote.
        const QByteArray statement = text.toUtf8();
        sqlite3_stmt* s = nullptr;
        if (conn->InTransaction()) {
            conn->BeforeReadingAny();
            s = conn->Prepare(statement);
        } else {
            reader = conn->TakeReader();
            s = reader->Prepare(statement);
        }
        pending = s;
        if (!sqlite3_stmt_readonly(s))
            throw EDatabaseError(QStringLiteral("A query can only read the tables"));
        Bind(s);
        columns = sqlite3_column_count(s);
        BuildFields(s, columns);
        Fetch(TQuery::FetchBlock);
        // Where a pending statement would hold up writers, the rest is read now.
        if (pending && (!reader || !reader->ReadsWal()))
            Fetch(std::numeric_limits<int>::max());
        SetCurrent(0); // throws when not even the first row can be read
        undo.keep = true;
    }

    void BuildFields(sqlite3_stmt* s, int columns) {
        std::vector<dbengine::ColumnInfo> result;
        for (int c = 0; c < columns; ++c) {
            dbengine::ColumnInfo& col = result.emplace_back();
            col.name = QString::fromUtf8(sqlite3_column_name(s, c));
            int size = 255;
            const char* decl = sqlite3_column_decltype(s, c);
            col.kind = decl ? dbengine::KindOfDeclaredType(QString::fromUtf8(decl), &size) : ftString;
            col.size = decl ? size : 255;
        }
        MatchFields(result, columnOf, [](const TField& f) {
            return QStringLiteral("Field '%1' is not in the query's result").arg(f.FieldName());
        });
    }

    dbengine::ConnectionRef CloseCursor() noexcept override {
        LetGo();
        rows.Clear();
        failure.clear();
        counted = -1;
        return std::move(conn);
    }

    const char* RawCell(int row, const TField& f) override { return rows.Column(row, columnOf[size_t(IndexOf(f))]); }

    void RefreshCursor() override {
        const int old = cur;
        // The connection is held on meanwhile, so that it is not closed and opened again.
        const dbengine::ConnectionRef keep = CloseCursor();
        OpenCursor();
        SetCurrent(old);
        bof = cur <= 0;
        eof = cur < 0;
    }
};

QueryImpl& QueryOf(const std::unique_ptr<TDataSet::Impl>& d) {
    return static_cast<QueryImpl&>(*d);
}

} // namespace

TQuery::TQuery() : TDataSet(std::make_unique<QueryImpl>(*this)) {}

TQuery::~TQuery() = default;

TStrings& TQuery::SQL() {
    return QueryOf(d).sql;
}

TParam& TQuery::ParamByName(const QString& name) {
    return QueryOf(d).ParamByName(name);
}
