#include "platform/StdCtrls.h"

TEdit::TEdit(QWidget* parent) : TControl<QLineEdit>(parent) {}

TMemo::TMemo(QWidget* parent) : TControl<QPlainTextEdit>(parent) {}
