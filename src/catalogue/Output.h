#pragma once
// Where rows of the catalogue are written: standard output or a new file, through a buffer, in one of
// three forms (text, CSV, JSON lines), one row at a time so that memory does not grow with the
// catalogue. Shared by coffervale-cli and the windows' export; touches nothing but the file it writes,
// so it may run on any thread.

#include "platform/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <span>
#include <sqlite3.h>
#include <vector>

namespace catalogue {

// A file that could not be made or written.
class OutputError : public Exception {
public:
    using Exception::Exception;
};

// Buffered output on a file descriptor. Every error of writing is thrown as OutputError; nothing is
// written past one.
class OutputStream {
public:
    // Standard output.
    OutputStream();
    // A new file: refused when the path exists already (nothing is ever written over). The rows go to a
    // temporary file beside it, which takes the name only when Finish succeeds, so a run that fails or is
    // killed never leaves a half-written file under that name.
    explicit OutputStream(const QString& path);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    void Append(const char* p, size_t n) {
        if (used_ + n > buffer_.size())
            Spill(p, n);
        else {
            std::copy(p, p + n, buffer_.data() + used_);
            used_ += n;
        }
    }
    void Append(char c) {
        if (used_ == buffer_.size())
            Flush();
        buffer_[used_++] = c;
    }
    void Append(const QByteArray& bytes) { Append(bytes.constData(), size_t(bytes.size())); }
    void Append(const QString& text) { Append(text.toUtf8()); }
    void AppendInt(qint64 v);
    void Flush();
    // Writes what is left and, for a file, gives it its name. Throws OutputError.
    void Finish();

private:
    void Spill(const char* p, size_t n);
    void WriteAll(const char* p, size_t n);

    int fd_ = 1;
    QString path_;    // the file's name, when writing to a file
    QString partial_; // the temporary file while it is being written
    bool finished_ = false;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

enum class Format { Text, Csv, Json };
Format ParseFormat(const QString& name);

// Rows of named columns in one of the formats:
//   text: a header line of the column names, then one line per row, values separated by tabs; a tab,
//         line break or backslash inside a value is written \t, \n, \r or \\, so a row is one line;
//   CSV:  RFC 4180: a header row, values in double quotes where they hold a comma, a quote or a line
//         break, quotes doubled, lines ended by CRLF;
//   JSON: one object per line, the column names as keys; numbers as numbers, no value as null.
// Texts are written as UTF-8; bytes that are not valid UTF-8 (written by another program) are replaced
// by U+FFFD and counted.
class RowWriter {
public:
    RowWriter(OutputStream& out, Format format, std::vector<QByteArray> columns);
    RowWriter(OutputStream& out, Format format, std::span<const char* const> columns);
    void Header();
    void BeginRow();
    void Null();
    void Integer(qint64 v);
    void Text(const char* p, size_t n);
    // The value of a column of a stepped statement, by its type.
    void Value(sqlite3_stmt* st, int column);
    // A row of the values of a stepped statement, its columns in the order of the writer's.
    void Row(sqlite3_stmt* st);
    void EndRow();
    // How many texts held bytes that were not valid UTF-8.
    qint64 Repaired() const { return repaired_; }

private:
    void Separator();
    void Key();
    void AppendValid(const char* p, size_t n); // p..n is valid UTF-8
    void Escaped(const char* p, size_t n);

    OutputStream& out_;
    Format format_;
    std::vector<QByteArray> columns_;
    std::vector<QByteArray> keys_; // JSON: "name": for each column
    size_t column_ = 0;
    qint64 repaired_ = 0;
    QByteArray scratch_;
};

} // namespace catalogue
