#include "store/DateTexts.h"

#include "platform/SysUtils.h"

#include <QDate>
#include <algorithm>

namespace dbengine {

bool IsoParts(const char* t, quint32 n, int v[3]) {
    if (n != 10 || t[4] != '-' || t[7] != '-')
        return false;
    // Each digit's value; any other character gives a value above 9 (unsigned).
    const auto digit = [t](int i) { return unsigned(static_cast<unsigned char>(t[i])) - unsigned('0'); };
    const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3);
    const unsigned m0 = digit(5), m1 = digit(6), d0 = digit(8), d1 = digit(9);
    if (y0 > 9 || y1 > 9 || y2 > 9 || y3 > 9 || m0 > 9 || m1 > 9 || d0 > 9 || d1 > 9)
        return false;
    v[0] = int(y0 * 1000 + y1 * 100 + y2 * 10 + y3);
    v[1] = int(m0 * 10 + m1);
    v[2] = int(d0 * 10 + d1);
    // A valid day of the Gregorian calendar (year 0 and below are no ISO texts here).
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (v[0] < 1 || v[1] < 1 || v[1] > 12 || v[2] < 1)
        return false;
    const bool leap = (v[0] % 4 == 0 && v[0] % 100 != 0) || v[0] % 400 == 0;
    return v[2] <= days[v[1] - 1] + (v[1] == 2 && leap ? 1 : 0);
}

void DateTextCache::Compile() {
    compiled_ = true;
    tokens_.clear();
    format_ = ShortDateFormat;
    separator_ = DateSeparator;
    const QString& f = format_;
    for (qsizetype i = 0; i < f.size();) {
        const char16_t c = f[i].unicode();
        int n = 1;
        while (i + n < f.size() && f[i + n].unicode() == c)
            ++n;
        if (c == u'd' || c == u'M' || c == u'y')
            tokens_.push_back({c, n, 0});
        else
            tokens_.push_back({0, n, c == u'/' ? separator_.unicode() : c});
        i += n;
    }
}

void DateTextCache::CheckFormat() {
    // The format kept shares its text with ShortDateFormat until that is set again: cheap to check.
    if (!compiled_ || separator_ != DateSeparator ||
        (!format_.isSharedWith(ShortDateFormat) && format_ != ShortDateFormat))
        Compile();
}

int DateTextCache::Format(int year, int month, int day, char16_t* buf) const {
    // The same text DateToStr gives: d and M in one or two digits (two from "dd", "MM" on), y in two
    // digits up to "yy", else the whole year; '/' is the date separator; other characters as they are.
    int len = 0;
    auto digits = [&](int v, bool two) {
        if (v >= 0 && v < 100 && len + 2 <= 64) {
            if (v >= 10 || two)
                buf[len++] = char16_t(u'0' + v / 10);
            buf[len++] = char16_t(u'0' + v % 10);
            return;
        }
        char16_t tmp[12];
        int t = 0;
        do {
            tmp[t++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v > 0 && t < 12);
        while (t > 0 && len < 64)
            buf[len++] = tmp[--t];
    };
    for (const Token& k : tokens_) {
        if (k.kind == u'd')
            digits(day, k.count >= 2);
        else if (k.kind == u'M')
            digits(month, k.count >= 2);
        else if (k.kind == u'y')
            k.count <= 2 ? digits(year % 100, true) : digits(year, false);
        else
            for (int i = 0; i < k.count && len < 64; ++i)
                buf[len++] = k.ch;
    }
    return year < 0 || len >= 64 ? -1 : len;
}

QString DateTextCache::Text(int year, int month, int day) {
    QString text;
    Write(year, month, day, text);
    return text;
}

void DateTextCache::Write(int year, int month, int day, QString& out) {
    CheckFormat();
    char16_t buf[64];
    const int len = Format(year, month, day, buf);
    if (len < 0) {
        out = DateToStr(QDate(year, month, day)); // outside what the fast way covers
        return;
    }
    std::copy(buf, buf + len, TextBuffer(out, len));
}

} // namespace dbengine
