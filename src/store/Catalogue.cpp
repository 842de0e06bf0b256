#include "store/Catalogue.h"

#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {
QString& DriveRootSetting() {
    static QString root;
    return root;
}
} // namespace

void SetDriveRoot(const QString& root) { DriveRootSetting() = root; }

QString DriveRoot() {
    if (!DriveRootSetting().isEmpty())
        return DriveRootSetting();
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(home);
}

QString ResolveDatabaseDirectory(const QString& databaseName) {
    QString name = databaseName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.size() >= 2 && name[1] == u':' && name[0].toLower() == u'c') {
        QString rest = name.mid(2);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return QDir::cleanPath(DriveRoot() + QLatin1Char('/') + rest);
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

QString DatabaseFilePath(const QString& databaseName) {
    return ResolveDatabaseDirectory(databaseName) + QLatin1Char('/') + QLatin1String(CatalogueFileName);
}

const QStringList& CatalogueSchema() {
    static const QStringList schema = {
        QStringLiteral("CREATE TABLE \"TOPIC\" (\"Topic ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "\"Topic Name\" VARCHAR(255))"),
        QStringLiteral("CREATE TABLE \"CATAGORY\" (\"Catagory ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "\"Topic ID\" INTEGER, \"Catagory Name\" VARCHAR(255))"),
        QStringLiteral("CREATE INDEX \"CATAGORY_Topic ID\" ON \"CATAGORY\" (\"Topic ID\")"),
        QStringLiteral("CREATE TABLE \"FILE\" (\"File ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "\"Catagory ID\" INTEGER, \"Archive Name\" VARCHAR(255), \"Archive Storage\" VARCHAR(255), "
                       "\"Size\" BIGINT, \"Date\" DATE, \"Description\" TEXT, \"Importance\" SMALLINT)"),
        QStringLiteral("CREATE INDEX \"FILE_Catagory ID\" ON \"FILE\" (\"Catagory ID\")"),
    };
    return schema;
}

void CreateCatalogue(const QString& directory) {
    const QString file = QDir(directory).filePath(QLatin1String(CatalogueFileName));
    if (QFileInfo::exists(file))
        throw Exception(QStringLiteral("A catalogue exists already at %1; it was left unchanged.").arg(file));
    if (!QDir().mkpath(directory))
        throw Exception(QStringLiteral("Could not create the directory %1.").arg(directory));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                        nullptr) != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw Exception(QStringLiteral("Could not create %1: %2").arg(file, msg));
    }
    QString script = QStringLiteral("PRAGMA journal_mode=WAL; BEGIN; ");
    for (const QString& statement : CatalogueSchema())
        script += statement + QStringLiteral("; ");
    script += QStringLiteral("COMMIT;");
    char* err = nullptr;
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &err);
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        QFile::remove(file);
        throw Exception(QStringLiteral("Could not create the tables in %1: %2").arg(file, msg));
    }
}
