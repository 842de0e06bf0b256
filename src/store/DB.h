#pragma once
// The table engine the windows are written against: table objects, the query, fields, data sources
// and the links through which bound controls and detail tables follow a dataset. It runs on SQLite.
// Each piece has its own module: Field, DataSource, DataSet, Table, Query, Database; this header brings
// them together.
//
// Words and their meaning:
//  - Open makes the first record current; opening an open dataset does nothing.
//  - First, Next, Eof walk the records in index order; Eof is true past the last record and when empty.
//  - Append starts the insert state with a blank record; under a master link the link field takes the
//    master's value. Edit puts the current record in edit mode; on an empty table it starts an insert.
//  - Post writes the pending record (a new one gets its ID) and it stays current. Cancel drops it.
//  - Delete runs BeforeDelete first (the record still current), removes it, and makes the next record
//    current, else the last. An empty dataset refuses: "Cannot perform this operation on an empty dataset".
//  - FindKey goes to the first record whose current-index field equals the value (a number or its
//    text) and returns true; otherwise it returns false and stays.
//  - A master link holds only the records whose index field equals the master's current value and
//    follows every move of the master; it holds none when the master has no record.
//  - DisableControls/EnableControls suspend and resume the bound controls (detail tables still follow).
//  - Refresh re-reads the records, keeping the current one.
//  - FieldByName throws for a missing name; Fields(i) counts from 0 in the object's own field list.
//
// Opening names the database (DatabaseName, "c:\download") and creates nothing: a missing directory,
// database file, table, declared field or index fails with an EDatabaseError that names it, and so does
// a bound control whose field the dataset lacks. A window's declared fields are checked against the
// table: an integer field may sit on any integer column (its range is the column's: "Size" is 64-bit
// whatever the window declares), a string or memo field on a VARCHAR or TEXT column, a date field on a
// DATE column. A database that the user may not write opens for reading; every write is then refused.
//
// Writes. What a table object posts is seen at once by every other table object on the same file (they
// share one connection) and by every query opened after it; a query's result shows the records as they
// were when it opened (Query.h). A Post or Delete that the database refuses fails there, with the
// database's message. What was written reaches the file itself at the next command boundary (the end
// of the dispatched handler, or a modal dialog or window), when a dataset of the file closes, or when
// control returns to the event loop; a commit that fails there throws, and nothing of it is kept. Tests
// that read the file independently first end the command: run the code through the dispatch
// (RunHandler, platform/Commands.h), or call RunCommandBoundary() (or CommitDatabases()).

#include "store/DBTypes.h"
#include "store/DataSet.h"
#include "store/DataSource.h"
#include "store/Database.h"
#include "store/Field.h"
#include "store/Query.h"
#include "store/Table.h"
