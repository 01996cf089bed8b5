/*
 * Shows the help document of the data directory at the anchor of a help context, in one help form
 * that the caller's slot keeps and reuses, and reports a missing document or a failure to open it.
 */
#include "panel/UPS_Help.h"

#include "base/Paths.h"
#include "panel/UPS_HelpForm.h"
#include "panel/UPS_HelpText.h"

// DataDir must already end with a backslash.
std::string HelpFileName(const std::string& DataDir) { return DataDir + "DOC\\" + "ravek.htm"; }

void ShowHelp(const std::string& DataDir, HWND Owner, THelpForm*& Slot, int HelpContext) {
    const std::string path = HelpFileName(DataDir);
    const DWORD attributes = GetFileAttributes1251(path);
    // A missing path, or one that names a directory, is reported, and no form is made.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        FormMessageBox(Owner,
                       "Отсутствует файл справки \"DOC\\ravek.htm\"\r"
                       "Этот файл доступен на страничке программы в виде отдельного архива.\r"
                       "После загрузки этого архива распакуйте файл \"ravek.htm\" вместе с каталогом \"IMAGES\" "
                       "в подкаталог \"DOC\\\" этой программы.",
                       "Ошибка", MB_OK);
        return;
    }
    try {
        // Made only when the slot is empty; the form gets the slot's address.
        if (!Slot) Slot = new THelpForm(&Slot);
        Slot->OpenPage(path, HelpAnchor(HelpContext));
        Slot->Show();
        SetForegroundWindow(Slot->Handle());
    } catch (const std::exception&) {
        FormMessageBox(Owner,
                       "Не удалось загрузить элемент ActiveX. Возможно Internet Explorer 4.x (или более поздний) "
                       "не установлен.",
                       "Ошибка", MB_OK);
    }
}
