/*
 * Turns values into text, CSV or JSON lines and carries the bytes through one buffer to a
 * descriptor. RowWriter puts the separators, keys and escapes around each value and appends the
 * pieces to an OutputStream, which writes when its buffer is full. A row is BeginRow, one call per
 * column in order, then EndRow; the column counter they share decides where separators go and
 * which JSON key is due. Finish has to come last: it writes the rest of the buffer and gives a new
 * file its name, while a stream destroyed before that drops what is still buffered.
 */
#include "catalogue/Output.h"

#include "catalogue/Utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace catalogue {

namespace {

// 262144 bytes (256 KiB), allocated once per stream.
constexpr size_t BufferSize = 1 << 18;

// Reads errno, so it has to be called before another system call can change it.
QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

OutputStream::OutputStream() : buffer_(BufferSize) {}

OutputStream::OutputStream(const QString& path) : path_(path), buffer_(BufferSize) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link whose target is gone counts as existing
    // too.
    if (::lstat(name.constData(), &st) == 0)
        throw OutputError(QStringLiteral("%1 exists already; it was left as it is (give a new name)").arg(path));
    // A new file of its own beside it, made with the mode the user's umask (or the folder's default ACL)
    // gives a new file.
    QByteArray temp;
    for (int attempt = 0;; ++attempt) {
        // For rows.csv this gives rows.csv.part- and up to 13 base-36 digits. O_EXCL makes open
        // fail on a name in use, and only that failure leads to another draw, up to 101 tries in
        // all.
        temp = name + ".part-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd_ = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            break;
        if (errno != EEXIST || attempt == 100)
            throw OutputError(QStringLiteral("Cannot create %1: %2").arg(path, SystemError()));
    }
    partial_ = QFile::decodeName(temp);
}

OutputStream::~OutputStream() {
    if (!partial_.isEmpty() && !finished_) {
        // The run failed after it had started the file: its own temporary file goes again, unless the
        // message named it as the place where the rows are.
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(QFile::encodeName(partial_).constData());
        }
    }
}

void OutputStream::AppendInt(qint64 v) {
    // The longest value, -9223372036854775808, takes 20 characters and the closing zero.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
    Append(digits, size_t(n));
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a call broken
// off by a signal is repeated. It passes the buffer by, so buffered bytes must have gone out
// first.
void OutputStream::WriteAll(const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            throw OutputError(QStringLiteral("Cannot write %1: %2")
                                  .arg(path_.isEmpty() ? QStringLiteral("the output") : path_, SystemError()));
        }
        p += w;
        n -= size_t(w);
    }
}

void OutputStream::Flush() {
    WriteAll(buffer_.data(), used_);
    used_ = 0;
}

// Called when n more bytes do not fit. The buffer goes first to keep the order: with 262000 bytes
// used, 200 more would make 262200, so the 262000 are written and the 200 start the buffer anew. A
// piece as large as the buffer or larger is written directly.
void OutputStream::Spill(const char* p, size_t n) {
    Flush();
    if (n >= buffer_.size())
        WriteAll(p, n);
    else {
        std::copy(p, p + n, buffer_.data());
        used_ = n;
    }
}

void OutputStream::Finish() {
    Flush();
    if (partial_.isEmpty())
        return;
    const int fd = fd_;
    // Cleared before close so that the destructor neither closes the descriptor again nor removes
    // the temporary file, which from here on may be the only place that holds the rows.
    fd_ = -1;
    if (::close(fd) != 0)
        throw OutputError(QStringLiteral("Cannot write %1: %2").arg(path_, SystemError()));
    // The name is taken only if nobody took it meanwhile.
    const QByteArray temp = QFile::encodeName(partial_);
    const QByteArray name = QFile::encodeName(path_);
    int rc = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that kind of rename: a hard link fails on an existing name as well.
        rc = ::link(temp.constData(), name.constData());
        if (rc == 0)
            ::unlink(temp.constData());
    }
    // errno is still that of the failed rename or link, since unlink runs only after a link that
    // succeeded.
    if (rc != 0) {
        const QString why = errno == EEXIST ? QStringLiteral("it appeared while the rows were written") : SystemError();
        throw OutputError(QStringLiteral("Cannot create %1: %2; the rows are in %3").arg(path_, why, partial_));
    }
    finished_ = true;
}

// The match is exact, in lower case; another name gives Text.
Format ParseFormat(const QString& name) {
    if (name == QLatin1String("csv"))
        return Format::Csv;
    if (name == QLatin1String("json"))
        return Format::Json;
    return Format::Text;
}

// ---------------------------------------------------------------------------------------------------

RowWriter::RowWriter(OutputStream& out, Format format, std::vector<QByteArray> columns)
    : out_(out), format_(format), columns_(std::move(columns)) {
    // Built once, since each JSON row repeats them: File ID becomes "File ID": with quotes and
    // colon.
    for (const QByteArray& c : columns_)
        keys_.push_back('"' + c + "\":");
}

RowWriter::RowWriter(OutputStream& out, Format format, std::span<const char* const> columns)
    : RowWriter(out, format, std::vector<QByteArray>(columns.begin(), columns.end())) {}

void RowWriter::Row(sqlite3_stmt* st) {
    BeginRow();
    for (size_t c = 0; c < columns_.size(); ++c)
        Value(st, int(c));
    EndRow();
}

void RowWriter::Header() {
    // JSON rows carry the names as keys, so they have no header.
    if (format_ == Format::Json)
        return;
    BeginRow();
    for (const QByteArray& c : columns_)
        Text(c.constData(), size_t(c.size()));
    EndRow();
}

void RowWriter::BeginRow() {
    column_ = 0;
    if (format_ == Format::Json)
        out_.Append('{');
}

void RowWriter::Separator() {
    if (column_ > 0 && format_ != Format::Json)
        out_.Append(format_ == Format::Csv ? ',' : '\t');
}

void RowWriter::Key() {
    if (format_ != Format::Json)
        return;
    if (column_ > 0)
        out_.Append(',');
    // at() throws std::out_of_range when a JSON row gets more values than there are columns.
    out_.Append(keys_.at(column_));
}

// In text and CSV nothing is written between the separators, so a null looks the same as an empty
// text; JSON tells them apart as null and "".
void RowWriter::Null() {
    Separator();
    Key();
    if (format_ == Format::Json)
        out_.Append("null", 4);
    ++column_;
}

void RowWriter::Integer(qint64 v) {
    Separator();
    Key();
    out_.AppendInt(v);
    ++column_;
}

void RowWriter::Text(const char* p, size_t n) {
    Separator();
    Key();
    if (IsValidUtf8(p, n)) {
        AppendValid(p, n);
    } else {
        // Counts the text once, however many of its bytes are replaced.
        ++repaired_;
        scratch_.clear();
        const char* end = p + n;
        while (p < end) {
            const size_t len = Utf8SequenceLength(p, end);
            if (len == 0) {
                // Each byte that starts no valid sequence becomes one U+FFFD, three bytes long: a,
                // FF, b turns into a, EF BF BD, b.
                scratch_.append("\xEF\xBF\xBD", 3);
                ++p;
            } else {
                scratch_.append(p, qsizetype(len));
                p += len;
            }
        }
        AppendValid(scratch_.constData(), size_t(scratch_.size()));
    }
    ++column_;
}

void RowWriter::AppendValid(const char* p, size_t n) {
    switch (format_) {
    case Format::Csv: {
        bool quote = false;
        for (size_t i = 0; i < n && !quote; ++i)
            quote = p[i] == ',' || p[i] == '"' || p[i] == '\n' || p[i] == '\r';
        if (!quote) {
            out_.Append(p, n);
            return;
        }
        // A value such as a"b is written as "a""b".
        out_.Append('"');
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == '"')
                out_.Append('"');
            out_.Append(p[i]);
        }
        out_.Append('"');
        return;
    }
    case Format::Json:
        out_.Append('"');
        Escaped(p, n);
        out_.Append('"');
        return;
    case Format::Text:
        Escaped(p, n);
        return;
    }
}

void RowWriter::Escaped(const char* p, size_t n) {
    const bool json = format_ == Format::Json;
    size_t run = 0; // characters that need no escape, written in one piece
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, because bytes of UTF-8 letters could be negative as char and would then pass
        // for control characters below 0x20.
        const auto c = static_cast<unsigned char>(p[i]);
        const char* escape = nullptr;
        char control[8];
        if (c == '\t')
            escape = "\\t";
        else if (c == '\n')
            escape = "\\n";
        else if (c == '\r')
            escape = "\\r";
        else if (c == '\\')
            escape = "\\\\";
        else if (json && c == '"')
            escape = "\\\"";
        else if (json && c < 0x20) {
            std::snprintf(control, sizeof control, "\\u%04x", c);
            escape = control;
        }
        if (!escape)
            continue;
        // The plain run before the escape goes out first. For a, tab, b: at i = 1 the a is
        // written, then \t, and run becomes 2, so the last Append writes the b.
        out_.Append(p + run, i - run);
        out_.Append(escape, std::strlen(escape));
        run = i + 1;
    }
    out_.Append(p + run, n - run);
}

void RowWriter::Value(sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
        Null();
        return;
    case SQLITE_INTEGER:
        Integer(sqlite3_column_int64(st, column));
        return;
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, column);
        // JSON has no number for infinity or NaN.
        if (format_ == Format::Json && !std::isfinite(v)) {
            Null();
            return;
        }
        Separator();
        Key();
        char digits[40];
        // 17 significant digits are enough to read the same double back; 0.1 appears as
        // 0.10000000000000001.
        const int n = std::snprintf(digits, sizeof digits, "%.17g", v);
        out_.Append(digits, size_t(n));
        ++column_;
        return;
    }
    default: {
        // Texts and blobs both come here. sqlite3_column_text goes before sqlite3_column_bytes, so
        // that the length is that of the UTF-8 form; an empty blob gives a null pointer, hence the
        // "".
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        Text(p ? p : "", size_t(sqlite3_column_bytes(st, column)));
        return;
    }
    }
}

void RowWriter::EndRow() {
    switch (format_) {
    case Format::Csv:
        out_.Append("\r\n", 2);
        return;
    case Format::Json:
        out_.Append("}\n", 2);
        return;
    case Format::Text:
        out_.Append('\n');
        return;
    }
}

} // namespace catalogue
