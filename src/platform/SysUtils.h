#pragma once
// Exceptions, conversions, dates and texts as the windows use them.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <exception>

// The base of every error the program reports. The message is what the default error handler shows.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text that does not convert to the wanted type.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file system operation that failed (changing directory, opening a file).
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A value outside the range an operation accepts.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// Every text the program builds or reads from a control or a field is at most 255 characters long.
// A character is a whole Unicode character: one outside the Basic Multilingual Plane (two UTF-16 units)
// is kept or cut whole, never split.
inline constexpr int MaxTextLength = 255;
QString Str255(const QString& text);
// The first `characters` characters of a text (whole characters, as above).
QString CutText(const QString& text, qsizetype characters);
// The number of characters of a text (a pair of UTF-16 surrogates counts once).
qsizetype CharacterCount(const QString& text);
// Joins texts the way the program does: the result is cut at 255 characters.
QString Join255(std::initializer_list<QString> parts);

// Locale. ShortDateFormat uses d, M and y for day, month and year and '/' for the date separator
// (which DateSeparator gives), like "M/d/yy". LongTimeFormat is in Qt's notation without a time zone.
extern QString ShortDateFormat;
extern QChar DateSeparator;
extern QString LongTimeFormat;
// Reads the three from the system locale; a locale whose short date is not numeric gets "M/d/yy" and '/'.
void InitLocaleFormats();
// Makes the time zone be read once for the whole run: without TZ the C library looks at /etc/localtime
// again at every local-time conversion, which costs a program that converts the times of many files. A TZ
// that is set is left alone. The windows do not use it: their clock converts once a second, and follows
// a new /etc/localtime only while the C library looks at it.
void InitTimeZone();

QString DateToStr(const QDate& date);
// Reads a date in the short date format; blanks around the numbers are allowed, a missing year is this
// year, and a two-digit year yy is 20yy up to 68 and 19yy from 69 on. Throws EConvertError.
QDate StrToDate(const QString& text);
bool TryStrToDate(const QString& text, QDate& date);
QString TimeToStr(const QTime& time);
// How many milliseconds DateToStr and TimeToStr give the same texts from `now` on (local time): until the
// next whole second where LongTimeFormat shows seconds, else the next minute, else the next hour (an hour
// or a morning or afternoon shown), and at most until midnight, when the date changes. 0 where the time
// shows fractions of a second.
qint64 ClockTextsStayMs(const QDateTime& now);

QString IntToStr(qint64 value);
// A whole number's decimal text, made on the spot (no locale, no formatting): what IntToStr gives, for
// callers that convert a number for every record.
class TDecimalText {
public:
    explicit TDecimalText(qint64 value);
    QLatin1StringView Text() const { return QLatin1StringView(begin_, digits_ + sizeof digits_); }

private:
    char digits_[24];
    const char* begin_;
};
// A whole number with optional leading blanks and sign. Throws EConvertError
// "'abc' is not a valid integer value".
qint64 StrToInt(const QString& text);
bool TryStrToInt(const QString& text, qint64& value);
