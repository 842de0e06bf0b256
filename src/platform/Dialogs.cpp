/*
 * Both dialogs and the folder function run the command boundary first, then hand the services a
 * request built from the caller's values. An empty path coming back counts as no choice: the
 * function returns false and leaves FileName or Directory as it was.
 */
#include "platform/Dialogs.h"

#include "platform/Commands.h"

bool TOpenDialog::Execute() {
    RunCommandBoundary();
    const QString path = Services().OpenFile(TOpenFileRequest{
        Title, Filter, InitialDir, DefaultExt, (Options & ofFileMustExist) != 0, (Options & ofForceShowHidden) != 0});
    if (path.isEmpty())
        return false;
    FileName = path;
    return true;
}

bool TSaveDialog::Execute() {
    RunCommandBoundary();
    const QString path = Services().SaveFile(TSaveFileRequest{Title, Filter, InitialDir, FileName, DefaultExt});
    if (path.isEmpty())
        return false;
    FileName = path;
    return true;
}

bool SelectDirectory(const QString& Caption, QString& Directory) {
    RunCommandBoundary();
    const QString chosen = Services().SelectDirectory(TSelectDirRequest{Caption, Directory});
    if (chosen.isEmpty())
        return false;
    Directory = chosen;
    return true;
}
