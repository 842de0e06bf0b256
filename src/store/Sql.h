#pragma once
// The engine's SQL helpers: quoting identifiers, binding values, and resetting a statement after use.
// Every name the engine puts into SQL text goes through QuoteName; every value is bound.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace dbengine {

// SQL text for an identifier: in double quotes, inner quotes doubled.
QByteArray QuoteName(const QString& name);

// Binds a value the engine keeps (null, whole number, real, text, date as ISO text) to parameter i (from 1).
void BindValue(sqlite3_stmt* s, int i, const QVariant& value);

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
