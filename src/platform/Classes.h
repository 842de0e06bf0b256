#pragma once
// Small shared types: string lists and notify events.

#include <QString>
#include <QStringList>
#include <functional>

// A handler that takes the object that raised the event (or nothing, where the sender is not used).
using TNotifyEvent = std::function<void()>;

// An ordered list of lines, as the query text is given.
class TStrings {
public:
    void Clear() { lines_.clear(); }
    void Add(const QString& line) { lines_.append(line); }
    int Count() const { return int(lines_.size()); }
    const QString& operator[](int i) const { return lines_[i]; }
    // The lines joined by line breaks.
    QString Text() const { return lines_.join(QLatin1Char('\n')); }
    const QStringList& Lines() const { return lines_; }

private:
    QStringList lines_;
};
