#pragma once
// Databases by name. A table object or query names its database (DatabaseName); how a name names a
// database file is told to the engine from outside (the catalogue registers "c:\download", see
// Catalogue.h), so the engine itself knows no name and no file.

#include <QString>
#include <functional>

// Gives the path of the database file that a database name names. Throws EDatabaseError, with a
// message that says what is missing, when there is no such directory or file.
using TDatabaseResolver = std::function<QString(const QString& databaseName)>;

// Sets the resolution of database names (one for the program; the last one set counts).
void SetDatabaseResolver(TDatabaseResolver resolver);
// The database file of a name, through the resolution set. EDatabaseError when none is set.
QString ResolveDatabaseFile(const QString& databaseName);

// Commits what the datasets of every open database wrote so far (what the command boundary does).
// Throws the first failure, after trying every database; a database whose commit fails keeps none of
// the changes of that command.
void CommitDatabases();

// True when the database has a table of that name (letters in any case). Opens the database the way a
// dataset does; EDatabaseError when it cannot be opened.
bool DatabaseHasTable(const QString& databaseName, const QString& tableName);
// Throws the engine's read-only message (the one every refused write gives) when the database may not
// be written.
void CheckDatabaseWritable(const QString& databaseName);
