// The query on SQLite: the whole result is read when it opens and kept as the bytes SQLite gave (each
// text at most its first characters, see RowStore), converted only when a field is read.
#include "store/Query.h"

#include "store/DataSetImpl.h"
#include "store/Sql.h"

#include <QStringList>

using dbengine::RowStore;
using dbengine::StatementUse;

namespace {

struct QueryImpl final : TDataSet::Impl {
    using Impl::Impl;
    TStrings sql;
    std::vector<std::unique_ptr<TParam>> params;
    RowStore rows;
    std::vector<int> columnOf; // per field: its column in the result

    int Count() const override { return rows.RowCount(); }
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
        if (TParam* p = FindParam(name))
            if (ParamNames(sql.Text()).contains(name, Qt::CaseInsensitive))
                return *p;
        if (!ParamNames(sql.Text()).contains(name, Qt::CaseInsensitive))
            throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
        params.push_back(std::make_unique<TParam>(name));
        return *params.back();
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
                    q.rows.Clear();
                    q.DropDynamicFields();
                    q.conn.Reset();
                }
            }
        } undo{*this};
        sqlite3_stmt* s = conn->Prepare(text.toUtf8());
        StatementUse use(s);
        if (!sqlite3_stmt_readonly(s))
            throw EDatabaseError(QStringLiteral("A query can only read the tables"));
        const int paramCount = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= paramCount; ++i) {
            QString name = QString::fromUtf8(sqlite3_bind_parameter_name(s, i));
            name.remove(0, 1); // the ':' (or '@', '$')
            const TParam* p = FindParam(name);
            if (!p || !p->Value().isValid())
                throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
            dbengine::BindValue(s, i, p->Value());
        }
        const int columns = sqlite3_column_count(s);
        BuildFields(s, columns);
        rows.Clear();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            rows.AppendRow(s, 0, columns);
        if (rc != SQLITE_DONE)
            conn->Fail(QString());
        undo.keep = true;
        SetCurrent(0);
    }

    void BuildFields(sqlite3_stmt* s, int columns) {
        columnOf.clear();
        std::vector<QString> names;
        std::vector<TFieldType> kinds;
        std::vector<int> sizes;
        for (int c = 0; c < columns; ++c) {
            names.push_back(QString::fromUtf8(sqlite3_column_name(s, c)));
            int size = 255;
            const char* decl = sqlite3_column_decltype(s, c);
            kinds.push_back(decl ? dbengine::KindOfDeclaredType(QString::fromUtf8(decl), &size) : ftString);
            sizes.push_back(decl ? size : 255);
        }
        if (!declared.empty()) {
            for (auto& f : declared) {
                int found = -1;
                for (int c = 0; c < columns && found < 0; ++c)
                    if (names[size_t(c)].compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                        found = c;
                if (found < 0)
                    throw EDatabaseError(QStringLiteral("Field '%1' is not in the query's result").arg(f->FieldName()));
                SetRangeType(*f, IsIntegerKind(kinds[size_t(found)]) ? kinds[size_t(found)] : ftUnknown);
                columnOf.push_back(found);
            }
            return;
        }
        std::vector<std::unique_ptr<TField>> made;
        for (int c = 0; c < columns; ++c) {
            made.push_back(MakeField(self, names[size_t(c)], kinds[size_t(c)], sizes[size_t(c)]));
            columnOf.push_back(c);
        }
        UseDynamicFields(std::move(made));
    }

    dbengine::ConnectionRef CloseCursor() noexcept override {
        rows.Clear();
        return std::move(conn);
    }

    const char* RawCell(int row, const TField& f) override { return rows.Column(row, columnOf[size_t(IndexOf(f))]); }

    void RefreshCursor() override {
        const int old = cur;
        CloseCursor().Reset();
        OpenCursor();
        SetCurrent(old);
        bof = cur <= 0;
        eof = Count() == 0;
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
