#include "platform/Dialogs.h"

#include "platform/Application.h"

bool TOpenDialog::Execute() {
    RunCommandBoundary();
    const QString path = Services().OpenFile(TOpenFileRequest{
        Title, Filter, InitialDir, DefaultExt, (Options & ofFileMustExist) != 0, (Options & ofForceShowHidden) != 0});
    if (path.isEmpty())
        return false;
    FileName = path;
    return true;
}
