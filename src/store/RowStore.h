#pragma once
// Rows kept as the bytes SQLite gave them, converted only when a field is read. A row starts with the
// offsets of its columns (4 bytes each); a column is a tag byte, then 8 bytes for a number, or a 4-byte
// length and the UTF-8 text. Rows are placed in chunks that never move, so growing copies nothing.
//
// A text is read at most TextReadLimit characters long: one more than a field shows, so that a reader
// knows whether what it shows is the whole stored text.

#include "store/DBTypes.h"

#include <QString>
#include <QVariant>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace dbengine {

class DateTextCache;

// Characters of a text that a field shows, and that are read of a stored text.
inline constexpr int TextShowLimit = MaxTextLength;
inline constexpr int TextReadLimit = MaxTextLength + 1;

class RowStore {
public:
    enum Tag : char { Null = 0, Int = 1, Real = 2, Text = 3 };
    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    RowStore(RowStore&&) = default;
    RowStore& operator=(RowStore&&) = default;
    // Forgets every row; keeps the first chunk for the next rows.
    void Clear();
    // Appends the current row of a stepped statement, columns [from, from + count). Texts are kept to
    // their first TextReadLimit characters.
    void AppendRow(sqlite3_stmt* s, int from, int count);
    // The same for values an SQL function was given.
    void AppendValues(sqlite3_value** values, int count);
    int RowCount() const { return int(rows_.size()); }
    // Where column c of row r starts (columns counted from the first one appended).
    const char* Column(int r, int c) const {
        const char* row = rows_[size_t(r)];
        quint32 offset;
        std::memcpy(&offset, row + sizeof(quint32) * size_t(c), sizeof offset);
        return row + offset;
    }
    // The value a field of the kind gives: whole numbers as qint64, reals as double, ISO dates as QDate
    // for a date field, texts as QString (at most TextShowLimit characters; *cut tells whether the
    // stored text was longer).
    static QVariant Decode(const char* p, TFieldType kind, bool* cut = nullptr);
    // The value as the text a field shows: numbers in decimal, ISO dates in the short date format,
    // texts as Decode gives them.
    static QString DecodeText(const char* p, TFieldType kind, DateTextCache* dates = nullptr, bool* cut = nullptr);
    // The same text, put in `out`: its buffer is written over when nothing else shares it and it is
    // large enough, so that reading the fields of record after record allocates nothing.
    static void DecodeTextInto(const char* p, TFieldType kind, DateTextCache* dates, QString& out);

private:
    char* Allocate(size_t n);
    struct FreeChunk {
        void operator()(char* p) const noexcept;
    };
    std::vector<std::unique_ptr<char, FreeChunk>> chunks_;
    size_t chunkSize_ = 0;
    size_t chunkUsed_ = 0;
    std::vector<const char*> rows_;
};

// The bytes of the first `characters` UTF-8 characters of a text of n bytes.
quint32 Utf8Prefix(const char* text, quint32 n, int characters);

} // namespace dbengine
