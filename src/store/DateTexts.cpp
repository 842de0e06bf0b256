#include "store/DateTexts.h"

#include "platform/SysUtils.h"

#include <QDate>
#include <algorithm>

namespace dbengine {

bool IsoParts(const char* t, quint32 n, int v[3]) {
    if (n != 10 || t[4] != '-' || t[7] != '-')
        return false;
    v[0] = v[1] = v[2] = 0;
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < len[k]; ++i) {
            const char ch = t[from[k] + i];
            if (ch < '0' || ch > '9')
                return false;
            v[k] = v[k] * 10 + (ch - '0');
        }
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
    if (!out.isDetached() || out.capacity() < len) {
        out = QString(reinterpret_cast<const QChar*>(buf), len); // a buffer of its own, used again next time
        return;
    }
    out.resize(len);
    std::copy(buf, buf + len, reinterpret_cast<char16_t*>(out.data()));
}

} // namespace dbengine
