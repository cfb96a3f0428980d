/*
 * Builds the importer library's resources as constant tables: the options dialog with its
 * controls, and three strings, each keyed by an id from resource_ids.h. They are gathered into
 * kImportResources, which the library's load hook registers under its instance handle before
 * calling the module entry.
 */
#include "resources/import_resources.h"

#include "resources/resource_ids.h"

namespace {

using zarnok::platform::kAutoCheckBox;
using zarnok::platform::kGroupBox;
using zarnok::platform::kPushButton;
using zarnok::platform::kStaticCentre;
// Short names for the platform's style flags, so each control's style below reads as one OR of
// flags.
constexpr DWORD kChild = zarnok::platform::kStyleChild;
constexpr DWORD kVisible = zarnok::platform::kStyleVisible;
constexpr DWORD kGroup = zarnok::platform::kStyleGroup;
constexpr DWORD kTabStop = zarnok::platform::kStyleTabStop;

// Popup, visible, caption, system menu, modal frame, with a font.
constexpr DWORD kDialogStyle = 0x90C800C0;
constexpr DWORD kToolWindow = 0x00000080;

// The static text and the group box carry -1 where the two controls that the code addresses carry
// ids from resource_ids.h.
constexpr zarnok::platform::DialogControl kOptionsControls[] = {
    {-1, "STATIC", kChild | kVisible | kGroup | kStaticCentre, 7, 7, 117, 30,
     "Warning! You may not use this plugin for stealing models, especially for commercial use."},
    {-1, "BUTTON", kChild | kVisible | kGroupBox, 7, 49, 117, 78, "Import settings"},
    {IDC_INCLUDE_LODS, "BUTTON", kChild | kVisible | kTabStop | kAutoCheckBox, 8, 70, 116, 10,
     "Include lods"},
    {IDC_LETS_GO, "BUTTON", kChild | kVisible | kTabStop | kPushButton, 7, 135, 117, 14,
     "Lets GO !"},
};

constexpr zarnok::platform::DialogTemplate kDialogs[] = {
    {IDD_IMPORT_OPTIONS, kDialogStyle, kToolWindow, 0, 0, 131, 156, "Zarnok Models Importer",
     "MS Sans Serif", 8, kOptionsControls},
};

// The `plugins` command lists the description and the class name with its category, which
// import_program_test checks.
constexpr zarnok::platform::StringResource kStrings[] = {
    {IDS_LIBDESCRIPTION, "Zarnok Mesh Import plugin by Pelmor"},
    {IDS_CATEGORY, "import"},
    {IDS_CLASS_NAME, "MeshImport"},
};

}  // namespace

const zarnok::platform::ModuleResources kImportResources = {kDialogs, kStrings};
