// The message box behind MessageBoxA. Internal to platform/: the dialog layer installs its own
// (GTK) message box here, and tests install one that answers for the user.
#pragma once

#include <windows.h>

// Returns the button the user chose (IDOK, IDCANCEL, IDYES, IDNO). NULL handler: the default
// (the text to standard error, the first button's answer).
typedef int (*MessageBoxHandler)(void *user, HWND owner, const char *text, const char *caption,
                                 UINT type);
void SetMessageBoxHandler(MessageBoxHandler handler, void *user);
