// The Win32 subset of the platform layer: windows and messages, keyboard, clock and random
// source, profile (INI) files, directory search, the named mutex, GDI, and a few system queries.
// Names, structures and numbers are Win32's; the inner working is the layer's own and is
// described beside each group. One thread owns the windows and makes every call.
#pragma once

#include "wintypes.h"

typedef intptr_t LONG_PTR;

#define WINAPI
#define CALLBACK
#define APIENTRY

// ---------------------------------------------------------------------------------------------
// Errors (GetLastError)

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_NO_MORE_FILES 18
#define ERROR_INVALID_PARAMETER 87
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILE_TOO_LARGE 223
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411

DWORD GetLastError();
void SetLastError(DWORD error);

// ---------------------------------------------------------------------------------------------
// Handles, the named mutex

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

struct SECURITY_ATTRIBUTES;  // never used: pass NULL
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

// A named mutex is an exclusive lock on a lock file in the user's runtime directory
// ($XDG_RUNTIME_DIR, else /tmp/velmor-<uid>), held until the handle is closed or the process
// ends. When another process (or another handle of this one) already holds the name, the call
// still returns a handle and GetLastError gives ERROR_ALREADY_EXISTS; the handle does not hold
// the lock. A NULL name makes an unnamed mutex. initialOwner is accepted and ignored.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);  // the lock stays until CloseHandle
BOOL CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------------------------
// Clock, random source, sleeping

// Milliseconds since the process first asked, unsigned 32-bit, wrapping; differences are
// unsigned 32-bit. With VELMOR_CLOCK=step:N the clock instead advances N ms at each presented
// frame (VELMOR_CLOCK=step:N,start:T also starts it at T, to try the wrap).
DWORD timeGetTime();
UINT timeBeginPeriod(UINT period);  // accepted; returns 0
UINT timeEndPeriod(UINT period);
DWORD GetTickCount();  // the same clock as timeGetTime
void Sleep(DWORD milliseconds);

// The system's random source, where the system's own code calls the run-time library's rand:
// the classic 15-bit linear congruential generator, state = state * 214013 + 2531011, result
// (state >> 16) & 0x7FFF, so 0..PLATFORM_RAND_MAX. Starts from state 1 unless seeded.
#define PLATFORM_RAND_MAX 0x7FFF
int PlatformRand();
void PlatformSrand(unsigned int seed);

// ---------------------------------------------------------------------------------------------
// Profile (INI) files
//
// Names resolve like every file name (io.h). Section and key names compare case-insensitively;
// blanks around names and values are trimmed; a value in matching single or double quotes loses
// them; lines starting with ';' are ignored; of duplicate sections or keys the first counts.
// Lines may end in CR LF or LF. A read copies at most size-1 characters and always ends the text
// with a NUL; it returns the number of characters copied. A missing file (or one that cannot
// be read), section or key gives the default (NULL default gives ""). A NULL key lists the keys
// of the section and a NULL section lists the sections, each NUL-terminated, the list ending
// with a second NUL.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
// An optional sign and the leading decimal digits of the value ("705318x" gives 705318, "x"
// gives 0); the default when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// Replaces the key's value in place, adds a new key at the end of its section and a new section
// at the end of the file; a NULL value removes the key, a NULL key removes the section. Every
// other line stays as it was, and so do the file's line ends (CR LF for a new file). The file
// is written whole beside the old one ("NAME.PID.tmp"), flushed, then renamed over it, so an
// interruption leaves the old file or the new one. Temporary files of writers that died are
// removed at each write and at a process's first read of the file. A symbolic link stays a
// link: the file it leads to is replaced. The file keeps its mode. A file over 64 MiB is not
// written (FALSE, ERROR_FILE_TOO_LARGE, the file untouched), nor is a file that exists but that
// the process may not read or may not write, or whose folder refuses the temporary or the
// rename (FALSE, ERROR_ACCESS_DENIED, the file untouched and no temporary left, even by a write
// that would change nothing). All three NULL: flushes (nothing is cached) and returns TRUE, or
// FALSE with the error when a write to the file was refused since its last flush (said once).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// The layer's own: several writes to one file (each as WritePrivateProfileStringA would make
// it, in order) made as one replacement of the file, so that an interruption leaves all of them
// or none. Every section must be given.
struct PLATFORM_PROFILE_WRITE {
  LPCSTR section;
  LPCSTR key;    // NULL: the section is removed
  LPCSTR value;  // NULL: the key is removed
};
BOOL PlatformWritePrivateProfileStrings(const PLATFORM_PROFILE_WRITE *writes, int count,
                                        LPCSTR fileName);
// The layer's own: what keeps this process from a profile file that exists (the file a symbolic
// link leads to): the error (an errno value) of opening it for reading, or, when written is set,
// of this user's right to write it; 0 when it may be used so, is missing or is a folder. When
// written is set the folder is judged too, as the write needs it, for a missing file as well:
// the effective user and capabilities must make a file there and rename it over the file (in a
// sticky folder, owning the folder or the file: else EPERM); a missing folder gives ENOENT. A
// write refuses a file with EACCES, EPERM or EROFS there. folderFault, when given, is set to
// TRUE when the error is the file's folder's, FALSE otherwise.
int PlatformProfileAccessError(LPCSTR fileName, BOOL written, BOOL *folderFault = nullptr);

// ---------------------------------------------------------------------------------------------
// Files and directory search (over the resolver of io.h)

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  CHAR cFileName[MAX_PATH];  // the entry's name as it is on disk
};
typedef WIN32_FIND_DATAA *LPWIN32_FIND_DATAA;

// The pattern's directory part resolves like any name; its last component may hold '*' (any
// run of characters) and '?' (one character), matched case-insensitively ("*.*" also matches
// names without a dot). Entries come in byte order of their names, "." and ".." included as
// Windows gives them. INVALID_HANDLE_VALUE (GetLastError ERROR_FILE_NOT_FOUND) when nothing
// matches; FindNextFileA returns FALSE (ERROR_NO_MORE_FILES) after the last one.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES attributes);
BOOL DeleteFileA(LPCSTR name);
DWORD GetFileAttributesA(LPCSTR name);

// ---------------------------------------------------------------------------------------------
// Windows

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_QUERYDRAGICON 0x0037
#define WM_COPYDATA 0x004A
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_USER 0x0400

#define SC_CLOSE 0xF060

// wParam of mouse messages
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_APPWINDOW 0x00040000L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_BYTEALIGNWINDOW 0x2000

#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)

#define GWLP_WNDPROC (-4)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12

// Resource names given by number (LoadIconA, LoadCursorA).
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// lParam of WM_CREATE and WM_NCCREATE.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // timeGetTime when the message was queued
  POINT pt;
};
typedef MSG *LPMSG;

// Class names compare case-insensitively. Registering a name twice fails
// (ERROR_CLASS_ALREADY_EXISTS).
ATOM RegisterClassA(const WNDCLASSA *wndClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// A window without WS_CHILD is top-level: it gets a window of the host (hidden until shown) and
// an entry in the cross-process registry, so FindWindowA of any process of the user finds it.
// Handles of top-level windows are unique across processes (process id and a counter).
// Sizes and positions are of the client area: the host's frame and caption are not counted,
// so GetWindowRect and GetClientRect have the same size. CW_USEDEFAULT gives (0, 0) and
// 640 x 480. WM_NCCREATE and WM_CREATE are sent; -1 from WM_CREATE fails the creation.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param) {
  return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu,
                         instance, param);
}
// Sends WM_DESTROY and WM_NCDESTROY (children first destroyed), removes the registry entry and
// drops the window's queued messages. Only for windows of this process.
BOOL DestroyWindow(HWND window);
// TRUE for a live window of this process, or a registry entry whose process still lives; a
// stale entry of a dead process is removed on the way.
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);  // always FALSE: the layer does not minimise windows
// Returns whether the window was visible before. Sends WM_SHOWWINDOW when the state changes.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);  // sends WM_PAINT
BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);  // posts WM_PAINT once
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Sends WM_MOVE and WM_SIZE when position or size change. insertAfter is ignored.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND window, LPRECT rect);  // (0, 0, width, height)
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int size);
HWND SetParent(HWND window, HWND parent);  // returns the previous parent
HWND GetParent(HWND window);
HWND GetDesktopWindow();
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);  // returns the previous value
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
// Searches the cross-process registry: the class compares case-insensitively, the title
// exactly; a NULL class or title matches any. Only top-level windows are found.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);

// Focus: a window of this process; sends WM_KILLFOCUS to the old and WM_SETFOCUS to the new
// one. A window of another process takes no focus from here: the call returns the previous
// focus and changes nothing (the other process gets its focus from the host).
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();

// The cursor: NULL hides it over the layer's windows; the previous cursor is returned.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);  // the arrow, whatever the name
HICON LoadIconA(HINSTANCE instance, LPCSTR name);      // a token icon; nothing is drawn
// The display counter: the cursor shows while it is >= 0. Returns the new count.
int ShowCursor(BOOL show);
BOOL GetCursorPos(LPPOINT point);  // the last mouse position the host reported
int GetSystemMetrics(int index);   // SM_CXSCREEN, SM_CYSCREEN from the host's desktop; icons 32
HMODULE GetModuleHandleA(LPCSTR name);  // NULL name: the program's own (non-null) handle

// ---------------------------------------------------------------------------------------------
// Messages
//
// One queue per thread. Host events (mouse, keys, focus, close) become messages of the window
// that owns the host window: WM_MOUSEMOVE, WM_LBUTTONDOWN... with lParam = x | y << 16 in the
// logical resolution of the window's last presented frame and wParam the MK_ flags;
// WM_KEYDOWN/WM_KEYUP with the virtual-key number; WM_SETFOCUS/WM_KILLFOCUS; WM_CLOSE.
// Messages from other processes arrive over the process's datagram socket and are queued the
// same way. The quit message of PostQuitMessage matches every window filter and comes once the
// other matching messages are taken.

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Mouse button messages come one per drain of the queue: once one has been taken, the next one
// and all queued behind it wait until the queue has been found empty six times, or the program
// waits for messages. A frame that takes its messages, then reads the buttons, sees every press
// and every release, however quick the click.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits for a matching message; 0 for WM_QUIT, -1 for an invalid window filter, else 1.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Waits until the queue has a message (host events and other processes' messages included).
BOOL WaitMessage();
// Waits until the queue has a message or the time (real milliseconds, INFINITE for none) has
// passed. Only message waits exist: count must be 0 and handles NULL. WAIT_OBJECT_0 (+ count)
// when a message is there, WAIT_TIMEOUT when the time ran out, WAIT_FAILED for handles.
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000
#define WAIT_TIMEOUT 0x00000102
#define WAIT_FAILED 0xFFFFFFFF
#define QS_ALLINPUT 0x04FF
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);
BOOL TranslateMessage(const MSG *msg);  // WM_KEYDOWN of a printable key also queues WM_CHAR
LRESULT DispatchMessageA(const MSG *msg);
// To a window of this process: queued. To a window of another process: sent over its socket;
// FALSE (and the stale entry removed) when that process has died. NULL window: a thread message.
// WM_COPYDATA is never posted (FALSE, ERROR_INVALID_PARAMETER): its data lives for a send only.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// To a window of this process: calls its window procedure at once. To a window of another
// process: delivered to that window's procedure when its process next looks at its queue,
// without waiting for a reply; returns 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// WM_COPYDATA: SendMessageA(window, WM_COPYDATA, sender window, (LPARAM)&COPYDATASTRUCT) hands
// the receiver's window procedure its own copy of the cbData bytes at lpData (lParam pointing to
// a COPYDATASTRUCT that lives for the call), also in another process. To another process the
// bytes (any, NULs too) go in the message itself, at most 64 KiB: more, or no structure, is
// refused (0, ERROR_INVALID_PARAMETER) and nothing is sent; cbData 0 arrives with lpData NULL.
// Its window procedure gets the message before any message the sender posts after it.
typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;
// WM_NCCREATE returns TRUE; WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE sends
// WM_CLOSE; WM_ERASEBKGND returns 1; WM_PAINT validates the window; everything else 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------------------------
// Keyboard

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as the characters.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// Bit 0x8000 while the key is down; bit 1 when the key went down since the previous query of
// that key (the query clears it; the auto-repeat of a held key does not set it again). Left and right Shift, Ctrl and Alt also count as VK_SHIFT,
// VK_CONTROL and VK_MENU. Host events waiting are taken in first.
SHORT GetAsyncKeyState(int vk);
SHORT GetKeyState(int vk);  // 0x8000 while down; no latch

// ---------------------------------------------------------------------------------------------
// Debugger output, message box, system version, libraries

// Nowhere unless VELMOR_DEBUG_OUTPUT=1, then to standard error as it is.
void OutputDebugStringA(LPCSTR text);

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Shown by the dialog layer when one is linked in; without one (and headless) the text goes to
// standard error and the answer is the first button's (IDOK, or IDYES for MB_YESNO...), unless a
// test has set the answer (platform/win32/messagebox_internal.h).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOA)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA *LPOSVERSIONINFOA;
// The layer reports Windows NT 5.0 (build 2195); FALSE when dwOSVersionInfoSize is wrong.
BOOL GetVersionExA(LPOSVERSIONINFOA info);

typedef INT_PTR (*FARPROC)();
// Only the layer's own libraries exist: "DDRAW.DLL" and "DINPUT.DLL" (any case, with or without
// ".DLL" and a directory). GetProcAddress gives the entry points the layer exports under those
// names ("DirectDrawCreate", "DirectDrawEnumerateA", "DirectInputCreateA", ...), else NULL.
HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// ---------------------------------------------------------------------------------------------
// GDI
//
// Device contexts: of a window or the screen (GetDC; drawing on them draws nothing, they answer
// GetDeviceCaps and GetSystemPaletteEntries), memory contexts (CreateCompatibleDC) drawing on
// the bitmap selected into them, and contexts over DirectDraw surface memory handed out by the
// surface's GetDC. Pixel formats of bitmaps and surfaces: 8 bits with a colour table, 16 bits
// 5-5-5 (BI_RGB) or as given by BI_BITFIELDS masks (5-6-5 or 5-5-5), 24 bits stored blue, green,
// red, 32 bits 0x00RRGGBB. BitBlt converts between them: widening repeats the high bits (5-bit
// 31 becomes 255), narrowing drops the low bits, and to 8 bits the nearest colour of the
// destination's table is taken (the lowest index on a tie); between two 8-bit bitmaps the
// indices are copied as they are.

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define SRCCOPY 0x00CC0020
#define TRANSPARENT 1
#define OPAQUE 2
#define OBJ_BITMAP 7

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define SIZEPALETTE 104
#define RC_PALETTE 0x0100

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5

#define CLR_INVALID 0xFFFFFFFF

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // > 0 bottom-up, < 0 top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;  // BI_RGB, or BI_BITFIELDS for 16 and 32 bits
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;  // entries of the colour table; 0 means all 256 for 8 bits
  DWORD biClrImportant;
};

// With BI_BITFIELDS, bmiColors holds the red, green and blue masks as three DWORDs; for 8 bits
// the colour table (biClrUsed entries) follows the header.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO *LPBITMAPINFO;

struct BITMAP {
  LONG bmType;  // 0
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;  // bytes per row, a multiple of 4
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // the pixels of a DIB section (lowest address first), NULL otherwise
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

// The DC of a window, or of the screen for NULL.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// A memory DC with a 1 x 1 bitmap selected until another is.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// A DIB section: the pixels are the layer's memory, zeroed; *bits receives their address
// (rows of (width * bits / 8) rounded up to 4 bytes, bottom-up when biHeight > 0).
// section and offset must be NULL and 0; usage DIB_RGB_COLORS.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                         DWORD offset);
// A bitmap of the DC's format (the screen's depth for a window or screen DC), zeroed.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Bitmaps and brushes; returns the object it replaces (the bitmap first selected for a new
// memory DC), NULL when the object is not one a DC can hold.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// BITMAP (size >= sizeof(BITMAP)) or DIBSECTION (size >= sizeof(DIBSECTION)) of a bitmap;
// returns the bytes written, 0 on failure. A NULL buffer returns the size of the whole record.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
// A bitmap still selected into a DC is not deleted (FALSE). Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// The colour table of the 8-bit bitmap selected into the DC; returns the entries copied.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD *colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD *colors);
// Only SRCCOPY. Clipped to both bitmaps; FALSE when a DC has no pixels.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
// A fixed 256-entry palette: the 20 classic static colours at 0..9 and 246..255, a 6x6x6 colour
// cube and grey levels between; flags 0. Returns the entries copied.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY *entries);
// HORZRES, VERTRES, BITSPIXEL from the host's desktop (for a memory or surface DC: its bitmap's
// size and depth); PLANES 1; RASTERCAPS RC_PALETTE and SIZEPALETTE 256 at 8 bits; NUMCOLORS.
int GetDeviceCaps(HDC dc, int index);
COLORREF SetTextColor(HDC dc, COLORREF color);  // returns the previous colour
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);  // TRANSPARENT or OPAQUE (the default); returns the previous
// Draws with the layer's fixed 8 x 8 font: every character one 8 x 8 cell, (x, y) the top left
// of the first, the background of the cells filled with the background colour in OPAQUE mode.
// Characters outside 32..126 draw as a box.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE *size);
HBRUSH CreateSolidBrush(COLORREF color);
// A one-pixel frame on the inside edge of the rectangle (right and bottom exclusive).
int FrameRect(HDC dc, const RECT *rect, HBRUSH brush);
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
