/*
 * Looks the catalogue up ignoring case and asks when either the directory or the file is not
 * found, so both cases lead to one question and one creation call.
 */
#include "shell/StartUp.h"

#include "platform/Dialogs.h"
#include "store/Catalogue.h"

void OfferToCreateCatalogue() {
    const QString directory = ResolveDatabaseDirectory(CatalogueDatabase());
    if (LocateCatalogueFile(directory).step == CatalogueLocation::Found)
        return;
    const QString question = QStringLiteral("There is no catalogue in %1 yet.\rCreate an empty catalogue there now ?")
                                 .arg(QDir::toNativeSeparators(directory));
    if (MessageDlg(question, mtConfirmation, mbYesNo) != mrYes)
        return;
    CreateCatalogue(directory);
}
