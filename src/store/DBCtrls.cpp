/*
 * Binds text controls to a dataset field: a link finds the field by name, and a shared text holder
 * carries its value between field and widget. While the widget is hidden, a field change only
 * marks the text stale and the widget behind; the reading waits until the text is asked for or the
 * control is shown. Typed or assigned text is marked modified, and WriteField passes it on only in
 * edit or insert state. A later FieldChanged drops that mark and the unwritten text.
 */
#include "store/DBCtrls.h"

namespace {

// Throws the dataset's own "not found" error when it has no field of the name.
void CheckFieldOf(const TDataSet& dataSet, const QString& name) {
    if (!name.isEmpty())
        dataSet.FieldByName(name);
}

} // namespace

void TFieldDataLink::CheckDataSet(const TDataSet& dataSet) const {
    CheckFieldOf(dataSet, fieldName_);
}

// The check comes before any assignment, so when it throws the link keeps its old name and field.
// With a closed or absent dataset the name is taken unchecked.
void TFieldDataLink::SetFieldName(const QString& name) {
    if (const TDataSet* ds = DataSet(); ds && ds->Active())
        CheckFieldOf(*ds, name);
    fieldName_ = name;
    field_ = nullptr;
    fieldDataSet_ = nullptr;
}

TField* TFieldDataLink::Field() const {
    const TDataSet* ds = DataSet();
    if (!ds || fieldName_.isEmpty())
        return nullptr;
    // The cached pointer holds only for the same dataset and field list serial. A failed lookup
    // leaves field_ null, so a missing field is searched for again at the next call.
    if (field_ && fieldDataSet_ == ds && fieldSerial_ == ds->FieldListSerial())
        return field_;
    field_ = ds->FindField(fieldName_);
    fieldDataSet_ = ds;
    fieldSerial_ = ds->FieldListSerial();
    return field_;
}

bool TFieldDataLink::Editing() const {
    const TDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

// No dataset counts as dsInactive. Going from dsEdit straight to dsInsert does not notify the
// owner, since both count as editing.
void TFieldDataLink::StateChanged() {
    const TDataSet* ds = DataSet();
    const TDataSetState now = ds ? ds->State() : dsInactive;
    const bool wasEditing = lastState_ == dsEdit || lastState_ == dsInsert;
    lastState_ = now;
    // Entering edit mode starts from the record's values: a text set before is not written.
    if (!wasEditing && (now == dsEdit || now == dsInsert))
        owner_.FieldChanged();
}

// ---------------------------------------------------------------------------------------------------

void TBoundText::BindSource(TDataSource* source) {
    link_.SetDataSource(source);
    FieldChanged();
}

void TBoundText::BindField(const QString& name) {
    link_.SetFieldName(name);
    FieldChanged();
}

void TBoundText::Reload() const {
    const TField* f = link_.Field();
    // Let go of the text first: the field then decodes the next one over the buffer it shared with it.
    text_.clear();
    if (f)
        text_ = f->AsString();
    stale_ = false;
}

const QString& TBoundText::CurrentText() const {
    if (stale_)
        Reload();
    return text_;
}

void TBoundText::SetCurrentText(const QString& text) {
    text_ = text;
    // Otherwise the next CurrentText would reload from the field and lose this text.
    stale_ = false;
    modified_ = true;
    if (WidgetVisible()) {
        PushToWidget(text_);
        widgetBehind_ = false;
    } else {
        widgetBehind_ = true;
    }
}

// The widget already shows this text, so nothing is pushed back, which would move the cursor.
void TBoundText::TypedText(const QString& text) {
    text_ = text;
    stale_ = false;
    modified_ = true;
    widgetBehind_ = false;
}

// Reloading must come first, or the previous record's text would be pushed.
void TBoundText::SyncWidget() {
    if (stale_)
        Reload();
    if (widgetBehind_) {
        PushToWidget(text_);
        widgetBehind_ = false;
    }
}

void TBoundText::FieldChanged() {
    modified_ = false;
    if (WidgetVisible()) {
        Reload();
        PushToWidget(text_);
        widgetBehind_ = false;
    } else {
        // Read when the text is asked for or the control is shown.
        stale_ = true;
        widgetBehind_ = true;
    }
}

void TBoundText::WriteField() {
    if (!modified_ || !link_.Editing())
        return;
    TField* f = link_.Field();
    if (f && !f->ReadOnly())
        f->SetAsString(text_);
}

// Reads the field now but leaves widgetBehind_ set, so SyncWidget still pushes the text later.
void TBoundText::FlushDisplay() {
    if (stale_)
        Reload();
}

// ---------------------------------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget* parent) : TEdit(parent) {
    // Qt emits textEdited for user input only, so PushToWidget needs no guard here, unlike the
    // memo's textChanged.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { TypedText(text); });
}

void TDBEdit::setVisible(bool visible) {
    TEdit::setVisible(visible);
    // Under a hidden parent this is already true before any show event; the later SyncWidget then
    // finds nothing left to do.
    if (!isHidden())
        SyncWidget();
}

void TDBEdit::showEvent(QShowEvent* event) {
    SyncWidget();
    TEdit::showEvent(event);
}

void TDBEdit::SetText(const QString& text) {
    const QString t = CharCase() == ecLowerCase ? text.toLower() : CharCase() == ecUpperCase ? text.toUpper() : text;
    SetCurrentText(t);
}

void TDBEdit::PushToWidget(const QString& text) {
    TEdit::SetText(text);
}

TDBMemo::TDBMemo(QWidget* parent) : TMemo(parent) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Without this test, text pushed from the field would count as typed and be marked
        // modified.
        if (!pushing_)
            TypedText(toPlainText());
    });
}

void TDBMemo::setVisible(bool visible) {
    TMemo::setVisible(visible);
    if (!isHidden())
        SyncWidget();
}

void TDBMemo::showEvent(QShowEvent* event) {
    SyncWidget();
    TMemo::showEvent(event);
}

void TDBMemo::PushToWidget(const QString& text) {
    if (toPlainText() == text)
        return;
    pushing_ = true;
    TMemo::SetText(text);
    pushing_ = false;
}

// ---------------------------------------------------------------------------------------------------

TDBText::TDBText(QWidget* parent) : TControl<QLabel>(parent), link_(*this) {
    setTextFormat(Qt::PlainText); // a name is shown as it is written, never read as markup
}

void TDBText::SetDataSource(TDataSource* source) {
    link_.SetDataSource(source);
    FieldChanged();
}

void TDBText::SetDataField(const QString& name) {
    link_.SetFieldName(name);
    FieldChanged();
}

// Keeps no stale state: the field is read at each change, even while hidden, and no field gives an
// empty label.
void TDBText::FieldChanged() {
    const TField* f = link_.Field();
    const QString text = f ? f->AsString() : QString();
    if (text != QLabel::text())
        setText(text);
}
