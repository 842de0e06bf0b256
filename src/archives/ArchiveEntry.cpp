/*
 * Makes the entry controls for archive windows and the pair of linked tables behind their topic
 * and category grids. Controls are created on the owner widget passed in, while tables and data
 * sources are stored in the calling window's own unique_ptr members. Opening and closing the
 * tables is left to that window.
 */
#include "archives/ArchiveEntry.h"

#include "platform/Controls.h"
#include "store/Catalogue.h"

TEdit* LowerCaseEdit(QWidget* owner, const char* name, int left, int top, int width) {
    auto* edit = Place(new TEdit(owner), name, left, top, width, 24);
    edit->SetCharCase(ecLowerCase);
    return edit;
}

TMaskEdit* DateBox(QWidget* owner, int left, int top) {
    auto* date = Place(new TMaskEdit(owner), "EDate", left, top, 121, 24);
    // In the mask 9 is an optional digit and 0 a required one, the 1 keeps the slashes in the
    // text, and the underscore shows a blank. A filled mask is eight characters long, the maximum
    // length set below.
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

// Works in order of dependence: topics, their source, the categories that follow it, then the
// grids. parts is const, but its members are references, so the assignments reach the window's
// fields.
void BuildTopicPickers(QWidget* owner, const TopicPickerParts& parts, bool showCatagoryID) {
    parts.Table1 = std::make_unique<TTable>();
    TTable& topics = *parts.Table1;
    topics.SetDatabaseName(CatalogueDatabase());
    topics.SetTableName(QStringLiteral("TOPIC"));
    topics.SetIndexFieldNames(QStringLiteral("Topic ID"));
    topics.SetReadOnly(true);
    topics.AddField<TStringField>(QStringLiteral("Topic Name"));
    topics.AddField<TIntegerField>(QStringLiteral("Topic ID")).SetVisible(false);
    parts.DataSource1 = std::make_unique<TDataSource>(&topics);

    parts.Table2 = std::make_unique<TTable>();
    TTable& categories = *parts.Table2;
    categories.SetDatabaseName(CatalogueDatabase());
    categories.SetTableName(QStringLiteral("CATAGORY"));
    // With topic 4 current, just the CATAGORY records whose Topic ID is 4 are listed.
    categories.SetIndexFieldNames(QStringLiteral("Topic ID"));
    categories.SetMasterSource(parts.DataSource1.get());
    categories.SetMasterFields(QStringLiteral("Topic ID"));
    categories.SetReadOnly(true);
    categories.AddField<TStringField>(QStringLiteral("Catagory Name"));
    // Hiding a field keeps its column out of the grid; the link and bound edits can still use it.
    categories.AddField<TIntegerField>(QStringLiteral("Topic ID")).SetVisible(false);
    categories.AddField<TIntegerField>(QStringLiteral("Catagory ID")).SetVisible(showCatagoryID);
    parts.DataSource2 = std::make_unique<TDataSource>(&categories);

    parts.Label1 = new TLabel(owner, "Label1", 8, 13, "Current Topics");
    parts.RxDBGrid1 = PickerGrid(owner, "RxDBGrid1", 8, 32, 185, 145, parts.DataSource1.get(), clBlue);
    parts.Label2 = new TLabel(owner, "Label2", 8, 181, "Topic Catagories");
    parts.RxDBGrid2 = PickerGrid(owner, "RxDBGrid2", 8, 200, 185, 153, parts.DataSource2.get(), clFuchsia);
}
