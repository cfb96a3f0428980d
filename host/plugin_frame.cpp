/*
 * Out-of-line virtual destructors of the plug-in base classes.
 */
#include "host/plugin_frame.h"

SceneImport::~SceneImport() = default;
ClassDesc::~ClassDesc() = default;
ClassDesc2::~ClassDesc2() = default;
