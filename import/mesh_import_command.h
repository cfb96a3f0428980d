#pragma once

#include "platform/win_types.h"

class ImpInterface;

// Whether level-of-detail mesh references are read. Module-wide: false when the library is
// loaded, set only by the options dialog's check box, kept between imports.
extern bool gIncludeLods;

// The options dialog's procedure.
INT_PTR ImportOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// One import as the host asks for it: options dialog (template of `module`), load, scene,
// redraw and summary. 1 for success, including a dialog closed without importing; 0 when the
// file yields no model.
int RunImport(HINSTANCE module, const char* fileName, ImpInterface* importInterface,
              void* importer);
