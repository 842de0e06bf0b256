#pragma once
// The clipboard, and the cut, copy and paste commands. The commands go to the focused widget's own cut,
// copy and paste (edits, memos, spin edits, editable combo boxes); nothing happens when nothing has the
// focus or the focused widget has no such command.

#include <QString>

class TClipboard {
public:
    QString AsText() const;
    void SetAsText(const QString& text);
};

TClipboard* Clipboard();

void SendCut();
void SendCopy();
void SendPaste();
