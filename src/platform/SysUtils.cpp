#include "platform/SysUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

qsizetype CharacterCount(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

QString CutText(const QString& text, qsizetype characters) {
    if (text.size() <= characters)
        return text; // fewer units than allowed characters: nothing to cut
    qsizetype i = 0;
    for (qsizetype n = 0; n < characters && i < text.size(); ++n)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return i >= text.size() ? text : text.left(i);
}

QString Str255(const QString& text) {
    return CutText(text, MaxTextLength);
}

QString Join255(std::initializer_list<QString> parts) {
    QString result;
    for (const QString& p : parts)
        result += p;
    return Str255(result);
}

QString ShortDateFormat = QStringLiteral("M/d/yy");
QChar DateSeparator = QLatin1Char('/');
QString LongTimeFormat = QStringLiteral("h:mm:ss AP");

namespace {

// True when the format holds only day, month and year numbers and one kind of separator.
bool NumericDateFormat(const QString& format, QChar& separator) {
    QChar sep;
    for (QChar c : format) {
        if (c == u'd' || c == u'M' || c == u'y')
            continue;
        if (c.isLetter() || c == u'\'')
            return false;
        if (sep.isNull())
            sep = c;
        else if (c != sep)
            return false;
    }
    if (sep.isNull() || format.count(QStringLiteral("MMM")) || format.count(QStringLiteral("ddd")))
        return false;
    separator = sep;
    return true;
}

int TwoDigitYear(int yy) {
    return yy <= 68 ? 2000 + yy : 1900 + yy;
}

} // namespace

void InitLocaleFormats() {
    const QLocale locale = QLocale::system();
    QString date = locale.dateFormat(QLocale::ShortFormat);
    QChar sep;
    if (NumericDateFormat(date, sep)) {
        date.replace(sep, QLatin1Char('/'));
        ShortDateFormat = date;
        DateSeparator = sep;
    } else {
        ShortDateFormat = QStringLiteral("M/d/yy");
        DateSeparator = QLatin1Char('/');
    }
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    LongTimeFormat = time.trimmed().isEmpty() ? QStringLiteral("HH:mm:ss") : time.trimmed();
}

void InitTimeZone() {
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

QString DateToStr(const QDate& date) {
    if (!date.isValid())
        return {};
    QString out;
    const QString& f = ShortDateFormat;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        qsizetype n = 1;
        while (i + n < f.size() && f[i + n] == c)
            ++n;
        if (c == u'd')
            out += n >= 2 ? QString::asprintf("%02d", date.day()) : QString::number(date.day());
        else if (c == u'M')
            out += n >= 2 ? QString::asprintf("%02d", date.month()) : QString::number(date.month());
        else if (c == u'y')
            out += n <= 2 ? QString::asprintf("%02d", date.year() % 100) : QString::number(date.year());
        else if (c == u'/')
            out += QString(n, DateSeparator);
        else
            out += QString(n, c);
        i += n;
    }
    return out;
}

bool TryStrToDate(const QString& text, QDate& date) {
    // The order of day, month and year comes from the short date format.
    QString order;
    for (QChar c : ShortDateFormat)
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    if (order.size() != 3)
        order = QStringLiteral("Mdy");
    const QStringList parts = text.split(DateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (p.isEmpty() || p.size() > 4)
            return false;
        for (QChar c : p)
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        values[i] = p.toInt();
        digits[i] = int(p.size());
    }
    int day = 0, month = 0, year = QDate::currentDate().year();
    if (parts.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            if (order[i] == u'd')
                day = values[i];
            else if (order[i] == u'M')
                month = values[i];
            else
                year = digits[i] <= 2 ? TwoDigitYear(values[i]) : values[i];
        }
    } else {
        // Day and month only, in the order the format gives them.
        const QString dm = QString(order).remove(u'y');
        day = dm[0] == u'd' ? values[0] : values[1];
        month = dm[0] == u'd' ? values[1] : values[0];
    }
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    date = d;
    return true;
}

QDate StrToDate(const QString& text) {
    QDate d;
    if (!TryStrToDate(text, d))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return d;
}

QString TimeToStr(const QTime& time) {
    return time.toString(LongTimeFormat);
}

namespace {

// The smallest step in which a time in the format (Qt's notation) changes its text, in milliseconds: 0
// for fractions of a second, a day for a format that shows no time at all. Quoted text is literal.
qint64 TimeFormatStepMs(const QString& format) {
    qint64 step = 24 * 3600 * 1000;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A quoted text up to the next quote ('' is a quote itself).
            ++i;
            while (i < format.size() && format[i] != u'\'')
                ++i;
            continue;
        }
        if (c == u'z')
            return 0;
        if (c == u's')
            step = std::min<qint64>(step, 1000);
        else if (c == u'm')
            step = std::min<qint64>(step, 60 * 1000);
        else if (c == u'h' || c == u'H' || c == u'a' || c == u'A' || c == u't')
            step = std::min<qint64>(step, 3600 * 1000);
    }
    return step;
}

} // namespace

qint64 ClockTextsStayMs(const QDateTime& now) {
    const qint64 step = TimeFormatStepMs(LongTimeFormat);
    if (step == 0)
        return 0;
    const qint64 intoDay = now.time().msecsSinceStartOfDay();
    qint64 stay = step - intoDay % step;
    // A midnight that local time skips (a change to summer time at midnight) leaves the step alone.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0), now.timeSpec());
    if (const qint64 toMidnight = now.msecsTo(midnight); midnight.isValid() && toMidnight > 0)
        stay = std::min(stay, toMidnight);
    return stay;
}

TDecimalText::TDecimalText(qint64 value) {
    // The digits from the last one back, the magnitude taken unsigned so that the lowest number has one.
    char* p = digits_ + sizeof digits_;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    begin_ = p;
}

QString IntToStr(qint64 value) {
    return TDecimalText(value).Text();
}

bool TryStrToInt(const QString& text, qint64& value) {
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    while (p < end && *p == u' ')
        ++p;
    const bool negative = p < end && *p == u'-';
    if (p < end && (*p == u'-' || *p == u'+'))
        ++p;
    if (p == end)
        return false;
    // Gathered below zero, where the lowest whole number has room; read on the spot, since the importance
    // tools convert a level for every archive.
    qint64 v = 0;
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c < u'0' || c > u'9')
            return false;
        if (__builtin_mul_overflow(v, qint64(10), &v) || __builtin_sub_overflow(v, qint64(c - u'0'), &v))
            return false;
    }
    if (!negative) {
        if (v == std::numeric_limits<qint64>::min())
            return false;
        v = -v;
    }
    value = v;
    return true;
}

qint64 StrToInt(const QString& text) {
    qint64 v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}
