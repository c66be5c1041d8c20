// The event registration token of the Windows SDK's EventToken.h, which mingw-w64 lacks and the WebView2
// SDK's header includes: a 64-bit value identifying one registered event handler.
#pragma once

typedef struct EventRegistrationToken {
    __int64 value;
} EventRegistrationToken;
