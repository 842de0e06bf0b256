#pragma once
// Controls bound to a field of a data source: TDBEdit, TDBMemo and TDBText. Each shows the current
// record's value of its field as text (empty without a current record) and follows the dataset's moves
// unless its controls are disabled. A text set on a TDBEdit or TDBMemo while the dataset is in edit or
// insert state is written into the field when the record is posted.
//
// The windows read and write values through hidden bound edits, record after record, so a control that
// is hidden (Visible false, or a window of its own not shown) keeps its text itself and reads the field
// only when its text is asked for; the Qt widget gets the text when the control is made visible. A
// control not hidden itself (on a form not shown yet, say) gives its widget every text at once.

#include "platform/Controls.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"

#include <QLabel>

// The link of one bound control to one field.
class TFieldDataLink final : public TDataLink {
public:
    // The owner is told to show the field again (Changed) and to write its text (Write).
    struct Owner {
        virtual ~Owner() = default;
        virtual void FieldChanged() = 0;
        virtual void WriteField() = 0;
        virtual void FlushDisplay() = 0;
        // The control is on screen: it reads the field as soon as the record changes.
        virtual bool ShowsField() const = 0;
    };
    explicit TFieldDataLink(Owner& owner) : owner_(owner) {}

    const QString& FieldName() const { return fieldName_; }
    // Binds the field by name. On an open dataset that lacks it: EDatabaseError "Field 'x' not found",
    // and the link keeps the field it had. A dataset that lacks it fails to open with the same error.
    void SetFieldName(const QString& name);
    // The field, or null when the dataset is closed or has no such field.
    TField* Field() const;
    bool Editing() const; // the dataset is in edit or insert state

    void ActiveChanged() override { owner_.FieldChanged(); }
    void DataSetChanged() override { owner_.FieldChanged(); }
    void RecordChanged() override { owner_.FieldChanged(); }
    void StateChanged() override;
    void UpdateData() override { owner_.WriteField(); }
    void ControlsSuspending() override { owner_.FlushDisplay(); }
    bool ShowsRecord() const override { return owner_.ShowsField(); }
    void CheckDataSet(const TDataSet& dataSet) const override;

private:
    Owner& owner_;
    QString fieldName_;
    mutable TField* field_ = nullptr;
    mutable const TDataSet* fieldDataSet_ = nullptr;
    mutable quint64 fieldSerial_ = 0;
    TDataSetState lastState_ = dsInactive;
};

// What TDBEdit and TDBMemo share: the text kept here, the field read when needed.
class TBoundText : public TFieldDataLink::Owner {
public:
    TBoundText() : link_(*this) {}
    TDataSource* DataSource() const { return link_.DataSource(); }
    const QString& DataField() const { return link_.FieldName(); }
    TField* Field() const { return link_.Field(); }
    // True when the text was set since the record was last shown.
    bool Modified() const { return modified_; }

protected:
    void BindSource(TDataSource* source);
    void BindField(const QString& name);
    const QString& CurrentText() const;
    void SetCurrentText(const QString& text);
    // The text as the user typed it into the visible widget.
    void TypedText(const QString& text);
    // Shows what the widget should show now (when it becomes visible).
    void SyncWidget();
    virtual bool WidgetVisible() const = 0;
    virtual void PushToWidget(const QString& text) = 0;

    void FieldChanged() override;
    void WriteField() override;
    void FlushDisplay() override;
    bool ShowsField() const override { return WidgetVisible(); }

private:
    void Reload() const;
    TFieldDataLink link_;
    mutable QString text_;
    mutable bool stale_ = false;
    bool modified_ = false;
    bool widgetBehind_ = false;
};

class TDBEdit : public TEdit, public TBoundText {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    void SetDataSource(TDataSource* source) { BindSource(source); }
    void SetDataField(const QString& name) { BindField(name); }
    QString Text() const { return CurrentText(); }
    // Keeps the edit's CharCase. OnChange runs only for what the widget itself shows.
    void SetText(const QString& text);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool WidgetVisible() const override { return !isHidden(); }
    void PushToWidget(const QString& text) override;
};

class TDBMemo : public TMemo, public TBoundText {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    void SetDataSource(TDataSource* source) { BindSource(source); }
    void SetDataField(const QString& name) { BindField(name); }
    QString Text() const { return CurrentText(); }
    void SetText(const QString& text) { SetCurrentText(text); }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool WidgetVisible() const override { return !isHidden(); }
    void PushToWidget(const QString& text) override;

private:
    bool pushing_ = false;
};

// A read-only display of a field, like a label.
class TDBText : public TControl<QLabel>, private TFieldDataLink::Owner {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    const QString& DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name);
    TField* Field() const { return link_.Field(); }
    QString Caption() const { return text(); }

private:
    void FieldChanged() override;
    void WriteField() override {}
    void FlushDisplay() override {}
    bool ShowsField() const override { return !isHidden(); }
    TFieldDataLink link_;
};

// A bound control that a window keeps hidden and reads and writes values through: named by the
// window's design, bound to a field of a data source, never shown.
template <class T> T* HiddenBound(QWidget* owner, const char* name, TDataSource* source, const char* field) {
    auto* control = new T(owner);
    control->SetName(QString::fromLatin1(name));
    control->SetDataSource(source);
    control->SetDataField(QString::fromLatin1(field));
    control->SetVisible(false);
    return control;
}
