#pragma once
// The entry fields that the Add Archive and Edit Archive windows share, each placed where the window
// puts it: the name and storage edits turn what is typed into lower case, the date box takes the short
// date as "mm/dd/yy" through a mask, and the level control runs from 1 to 3, starting at 3.

#include "platform/Mask.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"

TEdit* LowerCaseEdit(QWidget* owner, const char* name, int left, int top, int width);
TMaskEdit* DateBox(QWidget* owner, int left, int top);
TSpinEdit* LevelBox(QWidget* owner, int left, int top);
// The level a level box stands for, to be stored: its number brought into 1..3, as the box itself
// brings a typed number when it loses the focus (a save by the button's access key comes before that).
int LevelOf(const TSpinEdit& level);

// The fields of an archive record that the windows show and write, in FILE's order, its keys left out.
void AddArchiveFields(TTable& file);
