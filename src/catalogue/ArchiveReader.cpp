#include "catalogue/ArchiveReader.h"

#include "catalogue/LibArchive.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace contents {

namespace {

// libarchive's functions, the library loaded at the first call (catalogue/LibArchive.h).
const libarchive::Api& La() {
    return libarchive::Lib();
}

const char* const OutcomeWords[OutcomeCount] = {"listed", "not an archive", "encrypted", "damaged", "too large"};

QString SystemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file being read, handed to libarchive through callbacks: block by block, with the stop flag
// looked at and progress told after every block.
struct Source {
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t position = 0;
    const ReadControl* control = nullptr;
    bool stopped = false;
    int readError = 0;
    std::vector<char> block = std::vector<char>(64 * 1024);

    ~Source() {
        if (fd >= 0)
            ::close(fd);
    }
};

la_ssize_t ReadBlock(struct archive* a, void* data, const void** buffer) {
    auto* s = static_cast<Source*>(data);
    if (s->control->stop && s->control->stop->load(std::memory_order_relaxed)) {
        s->stopped = true;
        La().archive_set_error(a, ECANCELED, "The listing was stopped");
        return -1;
    }
    ssize_t n;
    do
        n = ::read(s->fd, s->block.data(), s->block.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        s->readError = errno;
        La().archive_set_error(a, errno, "%s", std::strerror(errno));
        return -1;
    }
    s->position += n;
    if (s->control->progress)
        s->control->progress(s->position, s->size);
    *buffer = s->block.data();
    return n;
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(data);
    const off_t at = ::lseek(s->fd, off_t(offset), whence);
    if (at < 0)
        return ARCHIVE_FATAL;
    s->position = at;
    return at;
}

la_int64_t SkipAhead(struct archive*, void* data, la_int64_t request) {
    auto* s = static_cast<Source*>(data);
    const std::int64_t left = std::max<std::int64_t>(0, s->size - s->position);
    const std::int64_t by = std::min<std::int64_t>(request, left);
    if (by <= 0)
        return 0;
    if (::lseek(s->fd, off_t(by), SEEK_CUR) < 0)
        return 0; // libarchive reads through instead
    s->position += by;
    return by;
}

// Filters that libarchive runs in the process itself (others would start a program of the same name).
struct Filter {
    decltype(libarchive::Api::archive_read_support_filter_gzip) libarchive::Api::*support;
};
const std::array<Filter, 7> Filters = {{{&libarchive::Api::archive_read_support_filter_gzip},
                                        {&libarchive::Api::archive_read_support_filter_bzip2},
                                        {&libarchive::Api::archive_read_support_filter_xz},
                                        {&libarchive::Api::archive_read_support_filter_lzma},
                                        {&libarchive::Api::archive_read_support_filter_lzip},
                                        {&libarchive::Api::archive_read_support_filter_zstd},
                                        {&libarchive::Api::archive_read_support_filter_compress}}};

const std::array<bool, Filters.size()>& BuiltInFilters() {
    static const std::array<bool, Filters.size()> builtIn = [] {
        std::array<bool, Filters.size()> result{};
        for (size_t i = 0; i < Filters.size(); ++i) {
            struct archive* probe = La().archive_read_new();
            // ARCHIVE_WARN means the filter would run an outside program: not used.
            result[i] = probe && (La().*Filters[i].support)(probe) == ARCHIVE_OK;
            La().archive_read_free(probe);
        }
        return result;
    }();
    return builtIn;
}

// The libarchive reader and the thread's character set while it lives: libarchive converts names to
// and from the character set of the thread's locale, which is UTF-8 here whatever the program's is.
class Reader {
public:
    Reader() {
        a_ = La().archive_read_new();
        if (!a_)
            throw Exception(QStringLiteral("Out of memory"));
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (utf8)
            previous_ = uselocale(utf8);
        const auto& builtIn = BuiltInFilters();
        for (size_t i = 0; i < Filters.size(); ++i)
            if (builtIn[i])
                (La().*Filters[i].support)(a_);
        const libarchive::Api& la = La();
        for (auto support : {la.archive_read_support_format_zip, la.archive_read_support_format_7zip,
                             la.archive_read_support_format_rar, la.archive_read_support_format_rar5,
                             la.archive_read_support_format_tar, la.archive_read_support_format_iso9660,
                             la.archive_read_support_format_cab, la.archive_read_support_format_lha,
                             la.archive_read_support_format_cpio, la.archive_read_support_format_ar,
                             la.archive_read_support_format_raw})
            support(a_);
    }
    ~Reader() {
        La().archive_read_free(a_);
        if (previous_)
            uselocale(previous_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    struct archive* get() const {
        return a_;
    }

    // Opens the file and gives libarchive its callbacks; false when libarchive refused it (its message
    // tells why). Throws EInOutError when the file cannot be opened.
    bool Open(const QString& path, const ReadControl& control) {
        const QByteArray name = QFile::encodeName(path);
        // Never waits: a pipe without a writer opens at once, and is then refused as no regular file.
        source_.fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (source_.fd < 0)
            throw EInOutError(QStringLiteral("Cannot open %1: %2").arg(path, SystemMessage(errno)));
        struct stat st {};
        if (::fstat(source_.fd, &st) != 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(path, SystemMessage(errno)));
        if (!S_ISREG(st.st_mode))
            throw EInOutError(QStringLiteral("%1 is no regular file").arg(path));
        ::fcntl(source_.fd, F_SETFL, ::fcntl(source_.fd, F_GETFL) & ~O_NONBLOCK);
        source_.size = st.st_size;
        source_.control = &control;
        La().archive_read_set_callback_data(a_, &source_);
        La().archive_read_set_read_callback(a_, ReadBlock);
        La().archive_read_set_seek_callback(a_, SeekTo);
        La().archive_read_set_skip_callback(a_, SkipAhead);
        return La().archive_read_open1(a_) == ARCHIVE_OK;
    }

    // What went wrong when libarchive reported a failure: the file's own read failure or a stop is
    // thrown; the archive's fault is for the caller.
    void ThrowIfNotTheArchive(const QString& path) const {
        if (source_.stopped)
            throw EListingStopped();
        if (source_.readError != 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(path, SystemMessage(source_.readError)));
    }

    QString Message() const {
        const char* text = La().archive_error_string(a_);
        return text && *text ? QString::fromUtf8(text) : QStringLiteral("the archive cannot be read");
    }
    // True when libarchive found no format it reads in the file (it then says so with the error number
    // its own code gives a file of the wrong format, EILSEQ on Linux; any other failure is damage).
    bool Unrecognised() const { return La().archive_format(a_) == 0 && La().archive_errno(a_) == EILSEQ; }
    bool Raw() const { return La().archive_format(a_) == ARCHIVE_FORMAT_RAW; }
    bool Compressed() const { return La().archive_filter_count(a_) > 1; }
    bool Zip() const { return (La().archive_format(a_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP; }
    // Only asked once a format has been chosen (libarchive has no answer before).
    bool HeadersEncrypted() const {
        return La().archive_format(a_) != 0 && La().archive_read_has_encrypted_entries(a_) > 0;
    }

private:
    struct archive* a_ = nullptr;
    locale_t previous_ = locale_t(nullptr);
    Source source_;
};

// Bytes in CP437 as UTF-8, as iconv converts them (every byte has a character there).
QByteArray FromCp437(const char* bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == iconv_t(-1))
        return {};
    QByteArray in(bytes);
    QByteArray out(in.size() * 4 + 4, Qt::Uninitialized);
    char* inp = in.data();
    size_t inLeft = size_t(in.size());
    char* outp = out.data();
    size_t outLeft = size_t(out.size());
    const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (done == size_t(-1))
        return {};
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// The entry's path as UTF-8; counts a name kept with U+FFFD.
QByteArray PathOf(struct archive_entry* e, bool zip, std::int64_t& unconverted) {
    if (const char* utf8 = La().archive_entry_pathname_utf8(e))
        return QByteArray(utf8);
    const char* raw = La().archive_entry_pathname(e);
    if (!raw)
        return {};
    if (zip) {
        QByteArray converted = FromCp437(raw);
        if (!converted.isEmpty())
            return converted;
    }
    ++unconverted;
    return QString::fromUtf8(raw).toUtf8(); // each bad byte becomes U+FFFD
}

int LocalDate(struct archive_entry* e) {
    if (!La().archive_entry_mtime_is_set(e))
        return 0;
    const time_t t = La().archive_entry_mtime(e);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return 0;
    const long year = long(local.tm_year) + 1900;
    if (year < 1 || year > 9999)
        return 0;
    return int(year * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}

// A single compressed file's entry is named after the archive, less its suffix.
QByteArray RawEntryName(const QString& displayName) {
    static const char* const suffixes[] = {".gz", ".bz2", ".xz", ".lzma", ".lz", ".zst", ".z"};
    for (const char* suffix : suffixes) {
        const QLatin1String s(suffix);
        if (displayName.size() > s.size() && displayName.endsWith(s, Qt::CaseInsensitive))
            return displayName.left(displayName.size() - s.size()).toUtf8();
    }
    return displayName.toUtf8();
}

ArchiveEntry EntryOf(struct archive_entry* e, const Reader& reader, const QString& displayName,
                     std::int64_t& unconverted) {
    ArchiveEntry entry;
    if (reader.Raw()) {
        entry.path = RawEntryName(displayName);
    } else {
        entry.path = PathOf(e, reader.Zip(), unconverted);
        entry.folder = La().archive_entry_filetype(e) == AE_IFDIR || entry.path.endsWith('/');
        if (!entry.folder && La().archive_entry_size_is_set(e))
            entry.size = La().archive_entry_size(e);
    }
    entry.date = LocalDate(e);
    return entry;
}

} // namespace

const char* OutcomeWord(Outcome outcome) {
    return OutcomeWords[int(outcome)];
}

bool OutcomeOfWord(const QString& word, Outcome& outcome) {
    for (int i = 0; i < OutcomeCount; ++i) {
        if (word == QLatin1String(OutcomeWords[i])) {
            outcome = Outcome(i);
            return true;
        }
    }
    return false;
}

ReadSummary ReadArchive(const QString& path, const QString& displayName,
                        const std::function<void(const ArchiveEntry&)>& onEntry, const ReadControl& control,
                        const ReadLimits& limits) {
    Reader reader;
    ReadSummary summary;
    if (!reader.Open(path, control)) {
        reader.ThrowIfNotTheArchive(path);
        if (reader.Unrecognised()) {
            summary.outcome = Outcome::NotAnArchive;
        } else {
            summary.outcome = Outcome::Damaged; // a compressed stream that ends or breaks before its archive
            summary.message = reader.Message();
        }
        return summary;
    }
    for (;;) {
        struct archive_entry* e = nullptr;
        const int r = La().archive_read_next_header(reader.get(), &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            reader.ThrowIfNotTheArchive(path);
            if (summary.entries == 0 && reader.HeadersEncrypted()) {
                summary.outcome = Outcome::Encrypted;
                summary.message = reader.Message();
            } else if (reader.Unrecognised()) {
                summary.outcome = Outcome::NotAnArchive;
            } else {
                summary.outcome = Outcome::Damaged;
                summary.message = reader.Message();
            }
            return summary;
        }
        if (reader.Raw() && !reader.Compressed()) {
            summary.outcome = Outcome::NotAnArchive;
            return summary;
        }
        if (summary.entries >= limits.maxEntries) {
            summary.outcome = Outcome::TooLarge;
            summary.message = QStringLiteral("more than %1 entries").arg(limits.maxEntries);
            return summary;
        }
        std::int64_t unconverted = 0;
        const ArchiveEntry entry = EntryOf(e, reader, displayName, unconverted);
        if (entry.path.size() > limits.maxPathBytes) {
            summary.outcome = Outcome::TooLarge;
            summary.message = QStringLiteral("an entry's path is longer than %1 bytes").arg(limits.maxPathBytes);
            return summary;
        }
        onEntry(entry);
        ++summary.entries;
        summary.unconverted += unconverted;
        if (reader.Raw())
            break; // one file, whose data is never read
    }
    return summary;
}

std::int64_t ExtractEntry(const QString& path, const QString& displayName, std::int64_t ordinal,
                          const QByteArray& expectedPath, int out, const ReadControl& control) {
    Reader reader;
    if (!reader.Open(path, control)) {
        reader.ThrowIfNotTheArchive(path);
        throw Exception(QStringLiteral("%1 cannot be read: %2").arg(path, reader.Message()));
    }
    const QString changed = QStringLiteral("%1 has changed since it was listed: list it again first").arg(displayName);
    for (std::int64_t i = 0;; ++i) {
        struct archive_entry* e = nullptr;
        const int r = La().archive_read_next_header(reader.get(), &e);
        if (r == ARCHIVE_EOF)
            throw Exception(changed);
        if (r < ARCHIVE_WARN) {
            reader.ThrowIfNotTheArchive(path);
            throw Exception(QStringLiteral("%1 cannot be read: %2").arg(displayName, reader.Message()));
        }
        if (i < ordinal)
            continue;
        std::int64_t unconverted = 0;
        if (EntryOf(e, reader, displayName, unconverted).path != expectedPath)
            throw Exception(changed);
        break;
    }
    std::int64_t written = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = La().archive_read_data_block(reader.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            reader.ThrowIfNotTheArchive(path);
            throw Exception(QStringLiteral("The entry cannot be read from %1: %2").arg(displayName, reader.Message()));
        }
        // A sparse entry's holes are written as zeros by seeking past them.
        if (offset > written && ::lseek(out, off_t(offset), SEEK_SET) < 0)
            throw EInOutError(QStringLiteral("Cannot write the entry: %1").arg(SystemMessage(errno)));
        const char* p = static_cast<const char*>(block);
        while (size > 0) {
            const ssize_t n = ::write(out, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw EInOutError(QStringLiteral("Cannot write the entry: %1").arg(SystemMessage(errno)));
            p += n;
            size -= size_t(n);
        }
        written = std::max<std::int64_t>(written, offset) + std::int64_t(p - static_cast<const char*>(block));
    }
    if (::ftruncate(out, off_t(written)) != 0 && errno != EINVAL)
        throw EInOutError(QStringLiteral("Cannot write the entry: %1").arg(SystemMessage(errno)));
    return written;
}

} // namespace contents
