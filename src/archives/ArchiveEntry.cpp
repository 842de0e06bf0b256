#include "archives/ArchiveEntry.h"

#include "platform/Controls.h"

TEdit* LowerCaseEdit(QWidget* owner, const char* name, int left, int top, int width) {
    auto* edit = Place(new TEdit(owner), name, left, top, width, 24);
    edit->SetCharCase(ecLowerCase);
    return edit;
}

TMaskEdit* DateBox(QWidget* owner, int left, int top) {
    auto* date = Place(new TMaskEdit(owner), "EDate", left, top, 121, 24);
    date->SetEditMask(QStringLiteral("!90/90/00;1;_"));
    date->SetMaxLength(8);
    return date;
}

TSpinEdit* LevelBox(QWidget* owner, int left, int top) {
    auto* level = Place(new TSpinEdit(owner), "ELevel", left, top, 41, 26);
    level->SetMinValue(1);
    level->SetMaxValue(3);
    level->SetValue(3);
    level->SetColor(clBtnFace);
    return level;
}

int LevelOf(const TSpinEdit& level) {
    return level.CheckValue(level.Value());
}

void AddArchiveFields(TTable& file) {
    file.AddField<TStringField>(QStringLiteral("Archive Name"));
    file.AddField<TStringField>(QStringLiteral("Archive Storage"));
    file.AddField<TLargeintField>(QStringLiteral("Size"));
    file.AddField<TDateField>(QStringLiteral("Date"));
    file.AddField<TMemoField>(QStringLiteral("Description"));
    file.AddField<TSmallintField>(QStringLiteral("Importance"));
}
