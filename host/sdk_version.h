#pragma once

#include "platform/win_types.h"

// The host SDK version word a plug-in must answer from LibVersion: release 9000 in the high 16
// bits, interface number 21 in bits 8 to 15, revision 0 in the low 8 bits.
inline constexpr DWORD kHostSdkRelease = 9000;
inline constexpr DWORD kHostSdkInterface = 21;
inline constexpr DWORD HOST_SDK_VERSION = (kHostSdkRelease << 16) | (kHostSdkInterface << 8);
static_assert(HOST_SDK_VERSION == 0x23281500);
