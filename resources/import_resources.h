#pragma once

#include "platform/resources.h"

// The importer library's dialog template and string table (US English).
extern const zarnok::platform::ModuleResources kImportResources;
