#pragma once

// The one declaration base/uuid.h needs from the Windows SDK, for a syntax check
// of its MSVC branch without the SDK.
typedef struct _GUID {
    unsigned long Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
} GUID;
