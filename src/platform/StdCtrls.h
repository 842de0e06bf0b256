#pragma once
// Edits and memos.

#include "platform/Controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>

class TEdit : public TControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
};

class TMemo : public TControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
};
