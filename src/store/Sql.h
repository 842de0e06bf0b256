#pragma once
// The engine's SQL helpers: quoting identifiers, binding values, and resetting a statement after use.
// Every name the engine puts into SQL text goes through QuoteName; every value is bound.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace dbengine {

// A text SQLite gives (UTF-8); empty for none.
QString Utf8(const char* text);
inline QString Utf8(const unsigned char* text) {
    return Utf8(reinterpret_cast<const char*>(text));
}

// Opens the file with the flags (and SQLITE_OPEN_NOMUTEX), then runs probe, by default one read of the
// schema, so that a file that is no database, or that cannot be read this way, fails now and not at its
// first use. With busyTimeoutMs above 0, a lock another connection holds is waited for that long, the
// probe's included. Gives null and the message on failure.
sqlite3* OpenAndProbe(const QByteArray& name, int flags, QString& error, int busyTimeoutMs = 0,
                      const char* probe = "SELECT count(*) FROM sqlite_master");

// Reads every page through SQLite's page cache, never through a memory map of the file, whatever the
// library's default. A read of a mapped page costs a page fault where the page cache copies it, and a
// page that is written is copied either way: the windows' loops over every archive and the searches ran
// 5 to 10% faster without the map. And an I/O error of a mapped file (a disk or a network share gone
// while it is read) is a signal that ends the program, where a read gives SQLite an error to report.
// The engine's connections and coffervale-cli's run it when they open.
inline constexpr const char* PageCacheReadsSql = "PRAGMA mmap_size=0";

// SQL text for an identifier: in double quotes, inner quotes doubled.
QByteArray QuoteName(const QString& name);

// Binds a value the engine keeps (null, whole number, real, text, date as ISO text) to parameter i (from 1).
void BindValue(sqlite3_stmt* s, int i, const QVariant& value);
// The same value as what an SQL function gives.
void ResultValue(sqlite3_context* c, const QVariant& value);

// Resets a statement (and its bindings) when the use ends, whatever happens in between.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
    ~StatementUse() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* s_;
};

} // namespace dbengine
