#pragma once
// What every part of the table engine shares: its error, the states of a dataset and the kinds of field.

#include "platform/SysUtils.h"

// A failure of the table engine; its message is what the default error handler shows.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TFieldType { ftUnknown, ftSmallint, ftInteger, ftLargeint, ftString, ftDate, ftMemo };

inline bool IsIntegerKind(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftLargeint;
}
inline bool IsTextKind(TFieldType t) {
    return t == ftString || t == ftMemo;
}
