#pragma once
// Table objects: a table of the database, read in the order of an index, optionally holding only the
// records under a master's current value.

#include "store/DataSet.h"

#include <QString>
#include <QVariant>

class TTable : public TDataSet {
public:
    // Where the records come in key order (the key's own index, or under a master), their keys are read
    // a page at a time as they are needed: the first page holds this many, each further one twice as
    // many as the one before it, up to 65536.
    static constexpr int KeyPage = 256;

    TTable();
    ~TTable() override;

    // "FILE" and "FILE.DB" in any case name table FILE.
    const QString& TableName() const;
    void SetTableName(const QString& name);
    // The index: the one field named, or the key when empty. May change at run time (an open table
    // re-reads its records in the new order, keeping the current one).
    const QString& IndexFieldNames() const;
    void SetIndexFieldNames(const QString& names);
    // The master link: this table's index field matched against the master's field MasterFields.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    const QString& MasterFields() const;
    void SetMasterFields(const QString& fields);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly); // a read-only table refuses every write
    // For a loop that changes record after record, walking on in key order: the changes it posts are
    // gathered and written together (see Connection.h), so a refusal of the database is the error of the
    // Post that wrote them, of a later read of the table, or of the Close that commits them, and the
    // records before the refused one keep their changes. Changes of the key or of the index field, and
    // posts made while a control on screen shows the table, are written at once all the same.
    bool ChangesGathered() const;
    void SetChangesGathered(bool gathered);

    // Goes to the first record whose index field equals the value (a number, or its text); false and
    // no move when there is none. A text that is not a number fails with EConvertError on a numeric index.
    bool FindKey(const QVariant& value);
};
