/*
 * Keeps one shared SQLite handle per database file, and packs the rows read through it into memory
 * that is decoded to Qt values on demand. Writers call BeginWrite, then Update, which gathers
 * changes of one shape until RunBatch sends them. Commit flushes what is gathered and ends the
 * transaction, whether a command boundary, the zero timer or the destructor asks for it. For
 * reading, RowStore copies the statement's current row, so Decode and DecodeText work after the
 * statement has moved on, with DateTextCache sparing repeated date formatting. None of this state
 * is locked, and the handle is opened without SQLite's own mutex, so a connection must not be used
 * by two threads at once.
 */
#include "store/DBConnection.h"

#include "platform/Application.h"
#include "platform/FileCtrl.h"
#include "store/Catalogue.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace dbengine {

namespace {

// Every connection in use, by the canonical path of its file.
std::map<QString, Connection*>& Connections() {
    // The map holds plain pointers and owns nothing: Acquire adds an entry and the last Release
    // removes it.
    static std::map<QString, Connection*> connections;
    return connections;
}

// SQLite hands back a null pointer for a NULL column or a missing message; that becomes a null
// QString here.
QString Utf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

// Makes a name usable as an SQL identifier even when it holds spaces, keywords or quotes. Inner
// quotes are doubled before the outer ones are added, otherwise the outer ones would be doubled
// too: a"b becomes "a""b".
QByteArray QuoteName(const QString& name) {
    QByteArray out = name.toUtf8();
    out.replace('"', "\"\"");
    out.prepend('"');
    out.append('"');
    return out;
}

// Maps a declared SQL type to a field kind by its beginning, so the order of the tests matters:
// INT8 and INT2 must be tried before the plain INT that would also match them. The size is 0 for
// numbers and dates. Anything unrecognised, an empty declaration included, counts as a string of
// 255.
TFieldType KindOfDeclaredType(const QString& declaredType, int* size) {
    const QString t = declaredType.trimmed().toUpper();
    *size = 0;
    if (t.startsWith(QLatin1String("BIGINT")) || t.startsWith(QLatin1String("INT8")) ||
        t.startsWith(QLatin1String("LARGEINT")))
        return ftLargeint;
    if (t.startsWith(QLatin1String("SMALLINT")) || t.startsWith(QLatin1String("INT2")))
        return ftSmallint;
    if (t.startsWith(QLatin1String("INT")))
        return ftInteger;
    if (t.startsWith(QLatin1String("DATE")))
        return ftDate;
    if (t.startsWith(QLatin1String("VARCHAR")) || t.startsWith(QLatin1String("CHAR")) ||
        t.startsWith(QLatin1String("NVARCHAR"))) {
        *size = 255;
        const qsizetype open = t.indexOf(QLatin1Char('('));
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        // VARCHAR(40) gives 40. Without parentheses, or with something between them that is not
        // one positive number, as in VARCHAR(10,2), the 255 set above stays.
        if (open > 0 && close > open) {
            bool ok = false;
            const int n = t.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
            if (ok && n > 0)
                *size = n;
        }
        return ftString;
    }
    if (t.startsWith(QLatin1String("TEXT")) || t.startsWith(QLatin1String("MEMO")) ||
        t.startsWith(QLatin1String("CLOB"))) {
        *size = 240;
        return ftMemo;
    }
    *size = 255;
    return ftString;
}

// Finds a column without regard to case; null when the table has none of that name. The pointer
// leads into the columns vector, so it is good only while this TableInfo lives and its columns are
// not changed.
const ColumnInfo* TableInfo::Column(const QString& name) const {
    for (const ColumnInfo& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------

Connection::Connection(QString key, QString databaseName, sqlite3* db)
    : key_(std::move(key)), databaseName_(std::move(databaseName)), db_(db), timerContext_(new QObject) {
    // The hook calls Commit itself, not the quiet form, so a failed commit is thrown to whatever
    // runs the boundary.
    boundaryHook_ = AddCommandBoundaryHook([this] { Commit(); });
}

Connection::~Connection() {
    // The hook holds this object's address and has to go before anything is torn down. The last
    // commit comes next, while the cached statements it may need still exist.
    RemoveCommandBoundaryHook(boundaryHook_);
    CommitQuietly();
    // Statements must be finalized before the close, because sqlite3_close refuses a handle that
    // still has some. The batch and single statement tables only borrow from this cache, so each
    // statement is finalized once.
    for (sqlite3_stmt* s : std::as_const(statements_))
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

// Returns the connection with one more reference, which the caller pays back with Release. Each
// missing piece, directory, file or readable database, throws its own message before a connection
// object exists, so a failure leaves nothing in the map.
Connection* Connection::Acquire(const QString& databaseName) {
    const QString written = ResolveDatabaseDirectory(databaseName);
    const QString directory = ExpandFileNameCase(written);
    if (!QFileInfo(directory).isDir())
        throw EDatabaseError(
            QStringLiteral("The database directory %1 does not exist (%2)").arg(databaseName, written));
    const QString file = ExpandFileNameCase(QDir(directory).filePath(QLatin1String(CatalogueFileName)));
    const QFileInfo info(file);
    if (!info.isFile())
        throw EDatabaseError(QStringLiteral("The database file %1 does not exist in %2 (%3)")
                                 .arg(QLatin1String(CatalogueFileName), databaseName, directory));
    // The canonical path resolves links and relative parts, so two database names that lead to the
    // same file share one connection. Its messages keep the name given by whoever opened it first.
    const QString key = info.canonicalFilePath();
    auto& all = Connections();
    if (auto it = all.find(key); it != all.end()) {
        ++it->second->refs_;
        return it->second;
    }
    sqlite3* db = nullptr;
    // Opened for reading and writing only: a file that is not there is never created.
    const int rc = sqlite3_open_v2(key.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually supplies a handle even when opening fails. The message has to be copied from
    // it before the close, and the close is needed all the same; closing a null handle does
    // nothing.
    if (rc != SQLITE_OK) {
        const QString msg = db ? Utf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw EDatabaseError(QStringLiteral("Cannot open the database %1 (%2): %3").arg(databaseName, key, msg));
    }
    sqlite3_extended_result_codes(db, 1);
    // A lock held by another connection is waited for up to five seconds before a statement fails
    // as busy.
    sqlite3_busy_timeout(db, 5000);
    char* err = nullptr;
    // WAL mode is stored in the file; the other settings hold for this handle only. A negative
    // cache size counts KiB, so the page cache is 16 MiB, and 268435456 bytes map up to 256 MiB of
    // the file. With WAL, synchronous NORMAL may lose the latest commits in a power cut but does
    // not damage the database.
    const int prc = sqlite3_exec(db,
                                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384; "
                                 "PRAGMA mmap_size=268435456; PRAGMA temp_store=MEMORY;",
                                 nullptr, nullptr, &err);
    if (prc == SQLITE_OK) {
        // A file that is no database fails only at its first read: find out now.
        sqlite3_free(err);
        err = nullptr;
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
    }
    if (err) {
        const QString msg = Utf8(err);
        sqlite3_free(err);
        sqlite3_close(db);
        throw EDatabaseError(QStringLiteral("Cannot open the database %1 (%2): %3").arg(databaseName, key, msg));
    }
    auto* c = new Connection(key, databaseName, db);
    c->refs_ = 1;
    all.emplace(key, c);
    return c;
}

void Connection::Release() noexcept {
    if (--refs_ > 0)
        return;
    // The entry goes before the object, so Acquire and CommitAll cannot find a connection whose
    // destructor is already committing and closing.
    Connections().erase(key_);
    delete this;
}

// Callers with the same text get the same statement, so two of them must not step it at the same
// time; each has to finish and reset it first. Only the first statement of a text is compiled, as
// the tail is not asked for.
sqlite3_stmt* Connection::Prepare(const QByteArray& sql) {
    if (auto it = statements_.constFind(sql); it != statements_.constEnd())
        return it.value();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(s);
        Fail(QString());
    }
    // SQLite accepts blank text or a mere comment without error but returns no statement, so this
    // case needs its own message.
    if (!s)
        throw EDatabaseError(QStringLiteral("The query text holds no statement"));
    statements_.insert(sql, s);
    return s;
}

// Reads the handle's latest error, so it must be called right after the failing call, before
// another one on the same handle replaces the message.
void Connection::Fail(const QString& what) const {
    const QString msg = Utf8(sqlite3_errmsg(db_));
    throw EDatabaseError(what.isEmpty() ? msg : what + QStringLiteral(": ") + msg);
}

// Reads a table's description from SQLite once and serves it from the cache afterwards, under the
// lower-case name. The entry is stored only when all three queries are through, so an unknown
// table throws and leaves nothing cached.
std::shared_ptr<const TableInfo> Connection::Table(const QString& tableName) {
    const QString lower = tableName.toLower();
    if (auto it = tables_.constFind(lower); it != tables_.constEnd())
        return it.value();
    auto info = std::make_shared<TableInfo>();
    {
        sqlite3_stmt* s = Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?1)");
        StatementUse use(s);
        const QByteArray name = tableName.toUtf8();
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_ROW)
            throw EDatabaseError(QStringLiteral("Table '%1' does not exist in %2").arg(tableName, databaseName_));
        info->name = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    const QByteArray name = info->name.toUtf8();
    {
        sqlite3_stmt* s = Prepare("SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid");
        StatementUse use(s);
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        int keys = 0;
        QString key;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ColumnInfo c;
            c.name = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            c.declaredType = Utf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            c.kind = KindOfDeclaredType(c.declaredType, &c.size);
            // The pk column is 0 outside the primary key, else the column's place in it, counted
            // from 1.
            if (sqlite3_column_int(s, 2) > 0) {
                ++keys;
                if (c.declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    key = c.name;
            }
            info->columns.push_back(std::move(c));
        }
        // A key is named only when the primary key is a single column declared exactly INTEGER,
        // the form SQLite makes an alias of the rowid. With a key over two columns, or a single
        // one declared BIGINT, info->key stays empty.
        if (keys == 1)
            info->key = key;
    }
    {
        // Only the leading column of each index is noted, since an index on (A, B) can find or
        // order records by A but not by B alone.
        sqlite3_stmt* s = Prepare("SELECT ii.name FROM pragma_index_list(?1) AS il, pragma_index_info(il.name) AS ii "
                                  "WHERE ii.seqno = 0");
        StatementUse use(s);
        sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW)
            info->indexed.insert(Utf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).toLower());
    }
    tables_.insert(lower, info);
    return info;
}

// Opens the write transaction unless one is open, so it can be called before every write. BEGIN
// IMMEDIATE takes the write lock now: a file busy elsewhere fails here, after the busy timeout,
// before any record was touched.
void Connection::BeginWrite() {
    if (inTransaction_)
        return;
    char* err = nullptr;
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = Utf8(err);
        sqlite3_free(err);
        throw EDatabaseError(QStringLiteral("Cannot start writing to %1: %2").arg(databaseName_, msg));
    }
    inTransaction_ = true;
    // The backstop: when control returns to the event loop, what was written is committed even if no
    // command boundary came (a write outside any dispatched handler).
    if (!commitScheduled_ && QCoreApplication::instance()) {
        commitScheduled_ = true;
        // At most one timer is pending. If a boundary commits first, the timer finds nothing to do
        // or commits a later transaction early. The commit is the quiet one because an exception
        // must not pass through Qt's event loop, and destroying timerContext_ cancels the call, so
        // it cannot reach a deleted connection.
        QTimer::singleShot(0, timerContext_.get(), [this] {
            commitScheduled_ = false;
            CommitQuietly();
        });
    }
}

// Gathers one record's change; values must point to as many values as the shape has columns.
// BeginWrite has to come first, since Commit does nothing, not even flush, outside a transaction.
// An error of an earlier change may surface here, when this call makes the batch run.
void Connection::Update(const UpdateShape& shape, qint64 key, const QVariant* values) {
    // A batch holds one shape and each key once. With a key listed twice, UPDATE ... FROM would
    // apply just one of its rows, and not necessarily the later one, so the earlier change is
    // written first. Shapes are compared by id alone, so an id must stand for one table, key and
    // column list.
    if (!batchKeys_.empty() &&
        (batchShape_.id != shape.id || std::find(batchKeys_.begin(), batchKeys_.end(), key) != batchKeys_.end()))
        RunBatch();
    if (batchKeys_.empty())
        batchShape_ = shape;
    batchKeys_.push_back(key);
    batchValues_.insert(batchValues_.end(), values, values + shape.columns.size());
    if (int(batchKeys_.size()) >= BatchSize)
        RunBatch();
}

// Writes the gathered changes: a full batch through one statement with all rows, a shorter one
// record by record, so that only two statements per shape are ever prepared. Names enter the SQL
// as they stand in the shape, which therefore has to bring them ready for SQL.
void Connection::RunBatch() {
    const size_t n = batchKeys_.size();
    const size_t columns = batchShape_.columns.size();
    // Taken out first: whatever happens, the batch runs once.
    const std::vector<qint64> keys = std::move(batchKeys_);
    const std::vector<QVariant> values = std::move(batchValues_);
    batchKeys_.clear();
    batchValues_.clear();
    if (n == size_t(BatchSize)) {
        // UPDATE ... FROM (VALUES (key, value, ...), ...): one statement for the whole batch.
        sqlite3_stmt*& s = batchStatements_[batchShape_.id];
        // The slot is a reference into the table of statements and is filled only when Prepare
        // succeeds; after a failure it stays null and the next full batch tries again.
        if (!s) {
            QByteArray sql = "UPDATE " + batchShape_.table + " SET ";
            for (size_t c = 0; c < columns; ++c)
                sql += (c ? ", " : "") + batchShape_.columns[c] + " = v.column" + QByteArray::number(qsizetype(c + 2));
            sql += " FROM (VALUES ";
            int p = 0;
            // Parameters are numbered straight through the rows, key first. With two columns the
            // first row is (?1, ?2, ?3) and the second (?4, ?5, ?6); SQLite names the VALUES
            // columns column1, column2 and so on, so the key is column1 and the first value
            // column2.
            for (size_t r = 0; r < n; ++r) {
                sql += r ? ", (" : "(";
                for (size_t c = 0; c <= columns; ++c)
                    sql += (c ? ", ?" : "?") + QByteArray::number(++p);
                sql += ")";
            }
            sql += ") AS v WHERE " + batchShape_.table + "." + batchShape_.key + " = v.column1";
            s = Prepare(sql);
        }
        StatementUse use(s);
        int p = 0;
        for (size_t r = 0; r < n; ++r) {
            // The binding order must repeat the numbering used when the text was built. Values lie
            // row after row without keys, so column c of row r is at r * columns + c.
            sqlite3_bind_int64(s, ++p, keys[r]);
            for (size_t c = 0; c < columns; ++c)
                BindValue(s, ++p, values[r * columns + c]);
        }
        if (sqlite3_step(s) != SQLITE_DONE)
            Fail(QStringLiteral("Cannot change the records"));
        return;
    }
    sqlite3_stmt*& s = singleStatements_[batchShape_.id];
    if (!s) {
        QByteArray sql = "UPDATE " + batchShape_.table + " SET ";
        for (size_t c = 0; c < columns; ++c)
            sql += (c ? ", " : "") + batchShape_.columns[c] + " = ?" + QByteArray::number(qsizetype(c + 1));
        sql += " WHERE " + batchShape_.key + " = ?" + QByteArray::number(qsizetype(columns + 1));
        s = Prepare(sql);
    }
    // Each record is its own statement here, so when one is refused those before it stay changed
    // in the open transaction and those after it are not tried.
    for (size_t r = 0; r < n; ++r) {
        StatementUse use(s);
        for (size_t c = 0; c < columns; ++c)
            BindValue(s, int(c + 1), values[r * columns + c]);
        sqlite3_bind_int64(s, int(columns + 1), keys[r]);
        if (sqlite3_step(s) != SQLITE_DONE)
            Fail(QStringLiteral("Cannot change a record"));
    }
}

// Ends the write transaction; without one it returns at once, so boundaries may call it freely.
void Connection::Commit() {
    if (!inTransaction_)
        return;
    QString flushError;
    try {
        Flush();
    } catch (const std::exception& e) {
        // What was changed before the failure is committed all the same; the failure is reported.
        flushError = QString::fromUtf8(e.what());
    }
    char* err = nullptr;
    // A failed COMMIT can leave the transaction open, as when the file is busy, or SQLite may have
    // ended it itself. Autocommit reads 0 while a transaction is open, and inTransaction_ is set
    // from that instead of being assumed.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = Utf8(err);
        sqlite3_free(err);
        // A commit that cannot be done leaves the transaction open; the next boundary tries again.
        inTransaction_ = sqlite3_get_autocommit(db_) == 0;
        throw EDatabaseError(QStringLiteral("Cannot save the changes to %1: %2").arg(databaseName_, msg));
    }
    inTransaction_ = false;
    if (!flushError.isEmpty())
        throw EDatabaseError(flushError);
}

// For places that cannot let an exception out, the destructor and the timer: the failure goes to
// the application's handler.
void Connection::CommitQuietly() noexcept {
    try {
        Commit();
    } catch (const std::exception& e) {
        if (Application)
            Application->HandleException(e);
    }
}

void Connection::CommitAll() {
    for (auto& [key, c] : Connections())
        c->Commit();
}

// ---------------------------------------------------------------------------------------------------

void BindValue(sqlite3_stmt* s, int i, const QVariant& value) {
    // Parameter numbers count from 1. Text is bound with SQLITE_TRANSIENT throughout, which makes
    // SQLite copy it, because the byte arrays here are gone before the statement is stepped.
    if (value.isNull() || !value.isValid()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(s, i, value.toLongLong());
        return;
    // Dates are stored as YYYY-MM-DD, which sorts as text in date order and is the form IsoParts
    // reads back.
    case QMetaType::QDate: {
        const QByteArray iso = value.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(s, i, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::Double:
        sqlite3_bind_double(s, i, value.toDouble());
        return;
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// Forgets the rows; pointers to them or their cells must not be used afterwards, even when the
// chunk is kept, because the next rows overwrite it.
void RowStore::Clear() {
    rows_.clear();
    // One small chunk is kept for the next rows (blocks are read again and again); more is given back.
    if (chunks_.size() > 1 || chunkSize_ > 16384) {
        chunks_.clear();
        chunkSize_ = 0;
    }
    chunkUsed_ = 0;
}

// Hands out n bytes from the last chunk, or from a new one when they do not fit; the rest of the
// old chunk stays unused. Chunks are never moved or resized, so rows handed out earlier keep their
// addresses. The result has no particular alignment, which is why numbers go in and out by memcpy.
char* RowStore::Allocate(size_t n) {
    if (chunks_.empty() || chunkUsed_ + n > chunkSize_) {
        // Chunks grow from 16 KiB to 8 MiB (large ones get the system's large pages); a larger row gets a
        // chunk of its own size.
        const size_t size = std::max(n, chunks_.empty() ? size_t(16384) : std::min(chunkSize_ * 2, size_t(8) << 20));
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        chunkSize_ = size;
        chunkUsed_ = 0;
    }
    char* p = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += n;
    return p;
}

// Packs columns from..from+count-1 of the current row: first one 32-bit offset per column, then
// the cells, each a type byte and its data. For 5, 'ab' and NULL the offsets take 12 bytes, the
// integer starts at 12 (9 bytes), the text at 21 (1 + 4 + 2) and the NULL at 28, 29 bytes in all.
void RowStore::AppendRow(sqlite3_stmt* s, int from, int count) {
    // First the sizes (one call into the statement per column; the values are read right away, on this
    // thread), then the row in one piece.
    struct Cell {
        int type;
        quint32 bytes;
        const unsigned char* text;
        sqlite3_value* value;
    };
    Cell local[16];
    std::vector<Cell> many;
    Cell* cells = local;
    if (count > 16) {
        many.resize(size_t(count));
        cells = many.data();
    }
    size_t size = sizeof(quint32) * size_t(count);
    for (int i = 0; i < count; ++i) {
        Cell& c = cells[i];
        c.value = sqlite3_column_value(s, from + i);
        // The type is read before the text is asked for, since that call may convert the value and
        // change what its type reads as.
        c.type = sqlite3_value_type(c.value);
        switch (c.type) {
        case SQLITE_NULL:
            size += 1;
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            size += 1 + 8;
            break;
        default:
            // The text comes before its length: the first call converts to UTF-8, and the second
            // then counts the bytes of that form. Blobs take this path too.
            c.text = sqlite3_value_text(c.value);
            c.bytes = quint32(sqlite3_value_bytes(c.value));
            size += 1 + sizeof(quint32) + c.bytes;
            break;
        }
    }
    char* row = Allocate(size);
    // The steps added to this offset must match the sizes summed in the first pass, or the row
    // would overrun the piece allocated for it.
    quint32 at = quint32(sizeof(quint32) * size_t(count));
    for (int i = 0; i < count; ++i) {
        const Cell& c = cells[i];
        std::memcpy(row + sizeof(quint32) * size_t(i), &at, sizeof at);
        char* p = row + at;
        switch (c.type) {
        case SQLITE_NULL:
            *p = Null;
            at += 1;
            break;
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_value_int64(c.value);
            *p = Int;
            std::memcpy(p + 1, &v, sizeof v);
            at += 9;
            break;
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_value_double(c.value);
            *p = Real;
            std::memcpy(p + 1, &v, sizeof v);
            at += 9;
            break;
        }
        default:
            *p = Text;
            std::memcpy(p + 1, &c.bytes, sizeof c.bytes);
            // An empty value can come with a null pointer, which memcpy may not be given even for
            // zero bytes.
            if (c.bytes)
                std::memcpy(p + 1 + sizeof c.bytes, c.text, c.bytes);
            at += 1 + sizeof(quint32) + c.bytes;
            break;
        }
    }
    rows_.push_back(row);
}

namespace {

// 'YYYY-MM-DD' read without the cost of a general parser.
bool IsoParts(const char* t, quint32 n, int v[3]) {
    // The length is tested first, as the text has no terminator and shorter text would be read
    // past its end. Ten characters of the right form are still refused when no such day exists, as
    // with 2024-02-30.
    if (n != 10 || t[4] != '-' || t[7] != '-')
        return false;
    v[0] = v[1] = v[2] = 0;
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < len[k]; ++i) {
            const char ch = t[from[k] + i];
            if (ch < '0' || ch > '9')
                return false;
            v[k] = v[k] * 10 + (ch - '0');
        }
    return QDate::isValid(v[0], v[1], v[2]);
}

bool IsoDate(const char* t, quint32 n, QDate& date) {
    int v[3];
    if (!IsoParts(t, n, v))
        return false;
    date = QDate(v[0], v[1], v[2]);
    return true;
}

} // namespace

// Turns the cell at p, its type byte first, into a value. The stored type decides, and the field
// kind only adjusts it: numbers become text for string and memo fields, and text becomes a date
// for date fields. Text that is no valid date is returned as it is rather than lost.
QVariant RowStore::Decode(const char* p, TFieldType kind) {
    switch (*p) {
    case Null:
        return {};
    case Int: {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        if (kind == ftString || kind == ftMemo)
            return QString::number(v);
        return v;
    }
    case Real: {
        double v;
        std::memcpy(&v, p + 1, sizeof v);
        if (kind == ftString || kind == ftMemo)
            return QString::number(v);
        return v;
    }
    default: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        const char* t = p + 1 + sizeof n;
        if (kind == ftDate) {
            QDate d;
            if (IsoDate(t, n, d))
                return d;
        }
        return QString::fromUtf8(t, qsizetype(n));
    }
    }
}

// Splits the date format into runs of equal characters and empties the cache, whose texts were
// made with the old format. With '.' as separator, dd/MM/yyyy becomes d twice, '.', M twice, '.',
// y four times. Case counts: only d, M and y stand for date parts.
void DateTextCache::Compile() {
    entries_.assign(Size, Entry{});
    tokens_.clear();
    format_ = ShortDateFormat;
    separator_ = DateSeparator;
    const QString& f = format_;
    for (qsizetype i = 0; i < f.size();) {
        const char16_t c = f[i].unicode();
        int n = 1;
        while (i + n < f.size() && f[i + n].unicode() == c)
            ++n;
        if (c == u'd' || c == u'M' || c == u'y')
            tokens_.push_back({c, n, 0});
        else
            tokens_.push_back({0, n, c == u'/' ? separator_.unicode() : c});
        i += n;
    }
}

QString DateTextCache::Text(int year, int month, int day) {
    // The format kept shares its text with ShortDateFormat until that is set again: cheap to check.
    if (entries_.empty() || separator_ != DateSeparator ||
        (!format_.isSharedWith(ShortDateFormat) && format_ != ShortDateFormat))
        Compile();
    // The key is the date as a number, 20240307 for 7 March 2024. The slot number uses 372 = 12 *
    // 31 per year, so different dates have different numbers before the remainder and neighbouring
    // days fall in neighbouring slots. Dates that share a slot replace each other, which the key
    // comparison detects.
    const int key = year * 10000 + month * 100 + day;
    Entry& e = entries_[size_t((year * 372 + month * 31 + day) % Size)];
    if (e.key == key)
        return e.text;
    // The same text DateToStr gives: d and M in one or two digits (two from "dd", "MM" on), y in two
    // digits up to "yy", else the whole year; '/' is the date separator; other characters as they are.
    char16_t buf[64];
    int len = 0;
    // Digits come out last first and are then copied in reverse. The loop runs at least once, so 0
    // gives a digit; with two set, 5 becomes 05, as for the year 2005 under yy.
    auto digits = [&](int v, bool two) {
        char16_t tmp[12];
        int t = 0;
        do {
            tmp[t++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v > 0 && t < 12);
        if (two && t < 2)
            tmp[t++] = u'0';
        while (t > 0 && len < 64)
            buf[len++] = tmp[--t];
    };
    for (const Token& k : tokens_) {
        if (k.kind == u'd')
            digits(day, k.count >= 2);
        else if (k.kind == u'M')
            digits(month, k.count >= 2);
        else if (k.kind == u'y')
            k.count <= 2 ? digits(year % 100, true) : digits(year, false);
        else
            for (int i = 0; i < k.count && len < 64; ++i)
                buf[len++] = k.ch;
    }
    // A buffer filled to 64 may have been cut short, so even an exact fit is formatted again by
    // DateToStr.
    if (year < 0 || len >= 64) {
        e.text = DateToStr(QDate(year, month, day)); // outside what the fast way covers
    } else {
        e.text = QString(reinterpret_cast<const QChar*>(buf), len);
    }
    e.key = key;
    return e.text;
}

// Gives the text to show for a cell without building a QVariant first. NULL gives a null string,
// and a date field's text that is no valid date is shown unchanged. The cache is optional: with a
// null dates each date is formatted by DateToStr.
QString RowStore::DecodeText(const char* p, TFieldType kind, DateTextCache* dates) {
    switch (*p) {
    case Null:
        return {};
    case Int: {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return QString::number(v);
    }
    case Real: {
        double v;
        std::memcpy(&v, p + 1, sizeof v);
        return QString::number(v);
    }
    default: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        const char* t = p + 1 + sizeof n;
        if (kind == ftDate) {
            int v[3];
            if (IsoParts(t, n, v))
                return dates ? dates->Text(v[0], v[1], v[2]) : DateToStr(QDate(v[0], v[1], v[2]));
        }
        return QString::fromUtf8(t, qsizetype(n));
    }
    }
}

} // namespace dbengine
