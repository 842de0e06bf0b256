#include "catalogue/KnownArchives.h"

#include "catalogue/SqlStatement.h"
#include "store/Catalogue.h"

namespace catalogue {

namespace {

bool HasWideByte(const QByteArray& utf8) {
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// The ASCII beginning of a text (up to its first byte outside ASCII), its letters in lower case.
QByteArray AsciiBeginning(const QByteArray& utf8) {
    QByteArray out;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80)
            break;
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return out;
}

} // namespace

QString Folded(const QByteArray& utf8) {
    return QString::fromUtf8(utf8).toCaseFolded();
}

bool HasWideCasedLetter(const QByteArray& utf8) {
    if (!HasWideByte(utf8))
        return false;
    const QString text = QString::fromUtf8(utf8);
    for (const char32_t c : text.toUcs4())
        if (c >= 0x80 && (QChar::toLower(c) != c || QChar::toUpper(c) != c || QChar::toCaseFolded(c) != c))
            return true;
    return false;
}

// The statements on one table that holds keys of archives ("File ID", "Archive Storage", "Archive Name"),
// and what the transaction in hand has read of it.
struct KnownArchives::Table {
    Table(sqlite3* db, const QByteArray& name)
        : equal(db, "SELECT \"File ID\", \"Archive Storage\", \"Archive Name\" FROM " + name +
                        " WHERE \"Archive Storage\" = ?1 COLLATE NOCASE AND \"Archive Name\" = ?2 COLLATE NOCASE "
                        "LIMIT 1"),
          firstStorage(db, "SELECT \"Archive Storage\" FROM " + name +
                               " WHERE \"Archive Storage\" COLLATE NOCASE >= ?1 AND \"Archive Storage\" COLLATE "
                               "NOCASE < ?2 ORDER BY \"Archive Storage\" COLLATE NOCASE LIMIT 1"),
          nextStorage(db, "SELECT \"Archive Storage\" FROM " + name +
                              " WHERE \"Archive Storage\" COLLATE NOCASE > ?1 AND \"Archive Storage\" COLLATE "
                              "NOCASE < ?2 ORDER BY \"Archive Storage\" COLLATE NOCASE LIMIT 1"),
          wideNames(db, "SELECT \"File ID\", \"Archive Storage\", \"Archive Name\" FROM " + name +
                            " WHERE \"Archive Storage\" = ?1 COLLATE NOCASE AND \"Archive Name\" GLOB '*[^ -~]*'"),
          anyOf(db, "SELECT 1 FROM " + name + " WHERE \"Archive Storage\" = ?1 COLLATE NOCASE LIMIT 1") {}

    // True when the table holds a record of the storage (ignoring ASCII case): one search a folder and
    // transaction, and none a file of a folder the catalogue does not hold yet.
    bool HoldsAny(const QByteArray& storage) {
        if (const auto it = held.constFind(storage); it != held.constEnd())
            return *it;
        anyOf.Bind(1, storage);
        const bool any = anyOf.Step();
        anyOf.Reset();
        held.insert(storage, any);
        return any;
    }

    SqlStatement equal;
    SqlStatement firstStorage;
    SqlStatement nextStorage;
    SqlStatement wideNames;
    SqlStatement anyOf;
    QHash<QByteArray, bool> held; // HoldsAny's answers in this transaction
    // The stored spellings of a storage (by its folded text) and, by spelling, the records whose names
    // hold letters outside ASCII (by their folded names).
    QHash<QString, std::vector<QByteArray>> spellings;
    QHash<QByteArray, QHash<QString, Found>> wide;
};

namespace {

constexpr const char* CopyName = "temp.\"catalogued archives\"";

KnownArchives::Found Row(const SqlStatement& s) {
    return {s.Int(0), s.Utf8(1), s.Utf8(2)};
}

} // namespace

KnownArchives::KnownArchives(sqlite3* db, Source source) : db_(db), source_(source) {
    if (source != Source::Catalogue) {
        const QString what = QStringLiteral("Cannot read the catalogue");
        Execute(db,
                "CREATE TEMP TABLE IF NOT EXISTS \"catalogued archives\" (\"File ID\" INTEGER, "
                "\"Archive Storage\" TEXT, \"Archive Name\" TEXT)",
                what);
        Execute(db,
                "CREATE INDEX IF NOT EXISTS temp.\"catalogued archives path\" ON \"catalogued archives\" "
                "(\"Archive Storage\" COLLATE NOCASE, \"Archive Name\" COLLATE NOCASE)",
                what);
    }
    if (source != Source::Copy)
        tables_.push_back(std::make_unique<Table>(db, QByteArray("main.\"FILE\"")));
    if (source != Source::Catalogue)
        tables_.push_back(std::make_unique<Table>(db, QByteArray(CopyName)));
}

KnownArchives::~KnownArchives() = default;

bool KnownArchives::IndexPresent(sqlite3* db) {
    SqlStatement s(db, "SELECT count(*) FROM main.sqlite_master WHERE type = 'index' AND name = ?1 AND "
                       "tbl_name = 'FILE'");
    const QByteArray name(ArchivePathIndexName);
    s.Bind(1, name);
    s.Step();
    return s.Int(0) > 0;
}

void KnownArchives::BeginTransaction() {
    for (auto& t : tables_) {
        t->spellings.clear();
        t->wide.clear();
        t->held.clear();
    }
    if (source_ != Source::Copy)
        return;
    // Records are only ever added with greater keys (AUTOINCREMENT), so the new ones are those past the
    // last key copied.
    SqlStatement copy(db_, "INSERT INTO temp.\"catalogued archives\" SELECT \"File ID\", \"Archive Storage\", "
                           "\"Archive Name\" FROM main.\"FILE\" WHERE \"File ID\" > ?1");
    copy.Bind(1, copiedUpTo_);
    copy.Step();
    SqlStatement last(db_, "SELECT coalesce(max(\"File ID\"), 0) FROM main.\"FILE\"");
    last.Step();
    copiedUpTo_ = std::max(copiedUpTo_, last.Int(0));
}

std::optional<KnownArchives::Found> KnownArchives::Find(const QByteArray& storage, const QByteArray& name) {
    const bool wideStorage = HasWideCasedLetter(storage);
    const bool wideName = HasWideCasedLetter(name);
    const QString foldedStorage = wideStorage || wideName ? Folded(storage) : QString();
    const QString foldedName = wideName ? Folded(name) : QString();
    for (auto& table : tables_) {
        if (!wideStorage) {
            if (auto found = FindIn(*table, storage, name, foldedStorage, foldedName, wideName))
                return found;
            continue;
        }
        for (const QByteArray& spelling : SpellingsOf(*table, storage, foldedStorage))
            if (auto found = FindIn(*table, spelling, name, foldedStorage, foldedName, wideName))
                return found;
    }
    return std::nullopt;
}

std::optional<KnownArchives::Found> KnownArchives::FindIn(Table& table, const QByteArray& storage,
                                                          const QByteArray& name, const QString& foldedStorage,
                                                          const QString& foldedName, bool wideName) {
    if (!table.HoldsAny(storage))
        return std::nullopt;
    if (!wideName) {
        table.equal.Bind(1, storage);
        table.equal.Bind(2, name);
        std::optional<Found> found;
        if (table.equal.Step())
            found = Row(table.equal);
        table.equal.Reset();
        return found;
    }
    auto it = table.wide.find(storage);
    if (it == table.wide.end()) {
        QHash<QString, Found> names;
        table.wideNames.Bind(1, storage);
        while (table.wideNames.Step()) {
            Found f = Row(table.wideNames);
            // Another spelling of the storage in ASCII letters only is the same folder; one that differs
            // in other letters is looked at under its own spelling.
            if (Folded(f.storage) == foldedStorage)
                names.insert(Folded(f.name), std::move(f));
        }
        table.wideNames.Reset();
        it = table.wide.insert(storage, std::move(names));
    }
    const auto found = it->constFind(foldedName);
    return found == it->constEnd() ? std::nullopt : std::optional<Found>(*found);
}

const std::vector<QByteArray>& KnownArchives::SpellingsOf(Table& table, const QByteArray& storage,
                                                          const QString& folded) {
    if (const auto it = table.spellings.constFind(folded); it != table.spellings.constEnd())
        return *it;
    // Every stored storage that begins with the same ASCII text, one search each: the next one past all
    // those equal to the last found ignoring ASCII case.
    const QByteArray from = AsciiBeginning(storage);
    QByteArray to = from;
    if (to.isEmpty())
        to = QByteArray(1, '\xff');
    else
        to.back() = char(to.back() + 1);
    std::vector<QByteArray> spellings;
    QByteArray last = from;
    SqlStatement* search = &table.firstStorage;
    for (;;) {
        search->Bind(1, last);
        search->Bind(2, to);
        const bool more = search->Step();
        const QByteArray found = more ? search->Utf8(0) : QByteArray();
        search->Reset();
        if (!more)
            break;
        if (Folded(found) == folded)
            spellings.push_back(found);
        last = found;
        search = &table.nextStorage;
    }
    return *table.spellings.insert(folded, std::move(spellings));
}

void KnownArchives::Added(qint64 fileId, const QByteArray& storage, const QByteArray& name) {
    for (auto& t : tables_) {
        t->spellings.clear();
        t->wide.clear();
        t->held.clear();
    }
    if (source_ == Source::Catalogue)
        return;
    SqlStatement insert(db_, "INSERT INTO temp.\"catalogued archives\" VALUES (?1, ?2, ?3)");
    insert.Bind(1, fileId);
    insert.Bind(2, storage);
    insert.Bind(3, name);
    insert.Step();
    copiedUpTo_ = std::max(copiedUpTo_, fileId);
}

} // namespace catalogue
