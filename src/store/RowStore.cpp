#include "store/RowStore.h"

#include "platform/SysUtils.h"
#include "store/DateTexts.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbengine {

quint32 Utf8Prefix(const char* text, quint32 n, int characters) {
    // Each character starts with a byte that is no continuation byte (10xxxxxx).
    int seen = 0;
    for (quint32 i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == characters)
            return i;
    return n;
}

void RowStore::Clear() {
    rows_.clear();
    // One small chunk is kept for the next rows (blocks are read again and again); more is given back.
    if (chunks_.size() > 1 || chunkSize_ > 16384) {
        chunks_.clear();
        chunkSize_ = 0;
    }
    chunkUsed_ = 0;
}

void RowStore::FreeChunk::operator()(char* p) const noexcept {
    std::free(p);
}

namespace {

constexpr size_t LargePage = size_t(2) << 20;

// A chunk of memory for rows. One of whole large pages is placed on them and asked to get the system's
// large pages: filling it then costs a fault per 2 MiB instead of one per 4 KiB.
char* NewChunk(size_t size) {
    void* p = nullptr;
    if (size % LargePage == 0) {
        p = std::aligned_alloc(LargePage, size);
        if (p)
            ::madvise(p, size, MADV_HUGEPAGE);
    } else {
        p = std::malloc(size);
    }
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

} // namespace

char* RowStore::Allocate(size_t n) {
    if (chunks_.empty() || chunkUsed_ + n > chunkSize_) {
        // Chunks grow from 16 KiB fourfold to 256 KiB, then from 2 MiB, in large pages, twofold to 8 MiB; a
        // larger row gets a chunk of its own size.
        const size_t grown = chunkSize_ < (size_t(256) << 10) ? chunkSize_ * 4 : std::max(chunkSize_ * 2, LargePage);
        const size_t size = std::max(n, chunks_.empty() ? size_t(16384) : std::min(grown, size_t(8) << 20));
        chunks_.emplace_back(NewChunk(size));
        chunkSize_ = size;
        chunkUsed_ = 0;
    }
    char* p = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += n;
    return p;
}

void RowStore::AppendRow(sqlite3_stmt* s, int from, int count) {
    sqlite3_value* local[16];
    std::vector<sqlite3_value*> many;
    sqlite3_value** values = local;
    if (count > 16) {
        many.resize(size_t(count));
        values = many.data();
    }
    for (int i = 0; i < count; ++i)
        values[i] = sqlite3_column_value(s, from + i);
    AppendValues(values, count);
}

void RowStore::AppendValues(sqlite3_value** values, int count) {
    // First the sizes (the values are read right away, on this thread), then the row in one piece.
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
        c.value = values[i];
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
            c.text = sqlite3_value_text(c.value);
            c.bytes = quint32(sqlite3_value_bytes(c.value));
            // A text of no more bytes than the limit has no more characters either.
            if (c.bytes > quint32(TextReadLimit))
                c.bytes = Utf8Prefix(reinterpret_cast<const char*>(c.text), c.bytes, TextReadLimit);
            size += 1 + sizeof(quint32) + c.bytes;
            break;
        }
    }
    char* row = Allocate(size);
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
            if (c.bytes)
                std::memcpy(p + 1 + sizeof c.bytes, c.text, c.bytes);
            at += 1 + sizeof(quint32) + c.bytes;
            break;
        }
    }
    rows_.push_back(row);
}

namespace {

// A stored text as a field shows it: at most TextShowLimit characters.
QString ShownText(const char* t, quint32 n, bool* cut) {
    QString text = QString::fromUtf8(t, qsizetype(n));
    if (text.size() > TextShowLimit) {
        QString shown = CutText(text, TextShowLimit); // walks only as far as it keeps
        if (cut)
            *cut = shown.size() < text.size();
        text = std::move(shown);
    }
    return text;
}

QString RealText(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Widens the n bytes to UTF-16 units in d while they are ASCII; false at the first that is not (d is
// then partly written).
bool WidenAscii(char16_t* d, const char* t, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        if (_mm_movemask_epi8(bytes) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (i + 8 <= n) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + i));
        if (_mm_movemask_epi8(bytes) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(bytes, zero));
        i += 8;
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c & 0x80)
            return false;
        d[i] = c;
    }
    return true;
}

// A UTF-8 text of n bytes into `out`, as QString::fromUtf8 gives it. A text of ASCII alone (most are)
// is widened over the buffer of `out` (TextBuffer); any other is decoded by Qt.
void AssignUtf8(QString& out, const char* t, qsizetype n) {
    if (!WidenAscii(TextBuffer(out, n), t, n))
        out = QString::fromUtf8(t, n);
}

void AssignNumber(QString& out, qint64 v) {
    out = TDecimalText(v).Text();
}

} // namespace

QVariant RowStore::Decode(const char* p, TFieldType kind, bool* cut) {
    if (cut)
        *cut = false;
    switch (*p) {
    case Null:
        return {};
    case Int: {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        if (IsTextKind(kind))
            return QString::number(v);
        return v;
    }
    case Real: {
        double v;
        std::memcpy(&v, p + 1, sizeof v);
        if (IsTextKind(kind))
            return RealText(v);
        return v;
    }
    default: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        const char* t = p + 1 + sizeof n;
        if (kind == ftDate) {
            int v[3];
            if (IsoParts(t, n, v))
                return QDate(v[0], v[1], v[2]);
        }
        return ShownText(t, n, cut);
    }
    }
}

void RowStore::DecodeTextInto(const char* p, TFieldType kind, DateTextCache* dates, QString& out) {
    switch (*p) {
    case Int: {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        AssignNumber(out, v);
        return;
    }
    case Text: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        const char* t = p + 1 + sizeof n;
        int v[3];
        if (kind == ftDate && IsoParts(t, n, v)) {
            if (dates)
                dates->Write(v[0], v[1], v[2], out);
            else
                out = DateToStr(QDate(v[0], v[1], v[2]));
            return;
        }
        AssignUtf8(out, t, qsizetype(n));
        if (out.size() > TextShowLimit)
            out = CutText(out, TextShowLimit);
        return;
    }
    default:
        break;
    }
    out = DecodeText(p, kind, dates);
}

QString RowStore::DecodeText(const char* p, TFieldType kind, DateTextCache* dates, bool* cut) {
    if (cut)
        *cut = false;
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
        return RealText(v);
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
        return ShownText(t, n, cut);
    }
    }
}

} // namespace dbengine
