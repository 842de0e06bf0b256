#pragma once
// Texts of dates in the short date format, as DateToStr writes them, made from the format compiled
// once instead of parsing it for every date. Follows changes of ShortDateFormat and DateSeparator. And
// the buffer that texts read record after record are written over (TextBuffer).

#include <QChar>
#include <QString>
#include <vector>

namespace dbengine {

class DateTextCache {
public:
    QString Text(int year, int month, int day);
    // The same text, put in `out`: written over in place when nothing else shares its buffer and it is
    // large enough, so that a date read record after record allocates nothing.
    void Write(int year, int month, int day, QString& out);

private:
    void Compile();
    void CheckFormat();
    // The text into buf (room for 64 units); its length, or -1 where the fast way does not cover it.
    int Format(int year, int month, int day, char16_t* buf) const;
    struct Token {
        char16_t kind; // 'd', 'M', 'y', or 0 for literal characters
        int count;
        char16_t ch;
    };
    std::vector<Token> tokens_;
    bool compiled_ = false;
    QString format_;
    QChar separator_;
};

// 'YYYY-MM-DD' of n bytes read without the cost of a general parser: year, month and day of a valid date.
bool IsoParts(const char* t, quint32 n, int v[3]);

// `out` made n units long to be written over: in its own buffer when nothing else shares it and it is
// large enough, so that a text read record after record allocates nothing; else in a new buffer, used
// again next time. Gives where to write the n units.
inline char16_t* TextBuffer(QString& out, qsizetype n) {
    if (out.isDetached() && out.capacity() >= n)
        out.resize(n);
    else
        out = QString(n, Qt::Uninitialized);
    return reinterpret_cast<char16_t*>(out.data());
}

} // namespace dbengine
