/*
 * Runs one import behind a modal options dialog. The dialog procedure stores the level-of-detail
 * check box in gIncludeLods, and RunImport passes that flag to CSceneBuilder::Load once the dialog
 * has ended. The scene is then built with each record released after use, the views are redrawn,
 * and a message box shows the object count and the summed triangle counts.
 */
#include "import/mesh_import_command.h"

#include <cstdio>

#include "host/center_window.h"
#include "host/import_interface.h"
#include "import/scene_builder.h"
#include "platform/dialogs.h"
#include "resources/resource_ids.h"

bool gIncludeLods = false;

// Returns TRUE for messages it handles and FALSE for the rest.
INT_PTR ImportOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case zarnok::platform::kMsgInitDialog:
            CenterWindow(dialog, zarnok::platform::ParentWindow(dialog));
            return TRUE;
        case zarnok::platform::kMsgClose:
            zarnok::platform::EndDialog(dialog, 0);
            return TRUE;
        case zarnok::platform::kMsgCommand:
            // The low word is the control; the notification code does not matter.
            switch (wParam & 0xFFFF) {
                case IDC_INCLUDE_LODS:
                    // Reads the box's state after the click instead of toggling the flag, so the
                    // flag always matches what the box shows.
                    gIncludeLods = zarnok::platform::IsDialogButtonChecked(
                                       dialog, IDC_INCLUDE_LODS) == zarnok::platform::kChecked;
                    return FALSE;
                case IDC_LETS_GO:
                    // End code 1 lets RunImport go on to load; closing the dialog ends it with 0,
                    // which RunImport treats as a cancel.
                    zarnok::platform::EndDialog(dialog, 1);
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

int RunImport(HINSTANCE module, const char* fileName, ImpInterface* importInterface,
              void* importer) {
    const INT_PTR choice = zarnok::platform::ShowModalDialog(
        module, IDD_IMPORT_OPTIONS, zarnok::platform::ActiveWindow(), ImportOptionsProc,
        reinterpret_cast<LPARAM>(importer));
    // Closed through its close command: nothing is loaded. A dialog that could not be shown
    // (-1) imports with the option as it stands.
    if (choice == 0)
        return 1;

    CSceneBuilder builder;
    if (!builder.Load(fileName, gIncludeLods))
        return 0;
    // Records are released as they are built, so this builder cannot build the scene a second
    // time.
    builder.BuildScene(importInterface, CSceneBuilder::Records::Released);
    importInterface->RedrawViews();

    const int objects = builder.ObjectCount();
    int polygons = 0;
    // Counts indexCount / 3 per record, which includes triangles that BuildMesh leaves out.
    for (int i = 0; i < objects; ++i)
        polygons += builder.PolygonCount(i);

    char text[512] = {};
    // snprintf cuts the text at 511 characters plus the terminator.
    std::snprintf(text, sizeof text,
                  "Imported OK!\nImported objects : %02d\nTotal polygons count : %d\n"
                  "===============================\nThanks to Halvid, Omberly",
                  objects, polygons);
    zarnok::platform::ShowMessageBox(
        nullptr, text, "Zarnok Model Importer (by Pelmor)",
        zarnok::platform::kMessageBoxOk | zarnok::platform::kMessageBoxIconInformation);
    return 1;
}
