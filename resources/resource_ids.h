#pragma once

// Resource ids of the importer library.
#define IDD_IMPORT_OPTIONS 101
#define IDC_INCLUDE_LODS 1001
#define IDC_LETS_GO 1002

#define IDS_LIBDESCRIPTION 1
#define IDS_CATEGORY 2
#define IDS_CLASS_NAME 3
