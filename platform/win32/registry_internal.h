// The cross-process window registry and message transport. Internal to platform/win32/.
//
// The runtime directory is $XDG_RUNTIME_DIR/velmor, else /tmp/velmor-<uid> (made 0700). Each
// top-level window has one entry file "w<handle in hex>" there holding its process id, the
// process's start time (so a reused process id is not taken for the old process), its class and
// its title; entries are written whole (temporary file and rename). Each process that has a
// top-level window binds a Unix datagram socket "s<pid>" in the same directory; a message to a
// window of that process is one datagram to it. An entry whose process is gone is stale: it is
// ignored by every search and removed, with its socket, by whoever meets it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The runtime directory (made on first use); empty when it cannot be made.
const std::string &RuntimeDirectory();

// Entries of this process's top-level windows.
void RegistryAdd(HWND window, const char *className, const char *title);
void RegistrySetTitle(HWND window, const char *title);
void RegistryRemove(HWND window);

// A live window of any process (this one included) with that class (case-insensitive) and
// title (exact); NULL class or title matches any. NULL when none.
HWND RegistryFind(const char *className, const char *title);
// Whether the window's entry exists and its process lives; a stale entry is removed.
bool RegistryAlive(HWND window);

// A datagram is one message: the header, in the machine's byte order, and for WM_COPYDATA (sent
// only) the data header and then cbData bytes, nothing more. Any other datagram is dropped
// unread: a short or long one, another magic, a WM_COPYDATA posted, without its data or whose
// cbData is not the count of bytes that follow or is over the limit.
const uint32_t kDatagramMagic = 0x564D5347;
struct DatagramHeader {
  uint32_t magic;
  uint32_t message;
  uint64_t window;
  uint64_t wParam;
  int64_t lParam;  // 0 for WM_COPYDATA: the sender's pointer means nothing to the receiver
  uint32_t sent;
  uint32_t senderPid;
};
struct DatagramCopyData {
  uint64_t dwData;
  uint32_t cbData;
  uint32_t reserved;  // 0
};
// The most bytes a WM_COPYDATA carries to another process.
const uint32_t kCopyDataLimit = 64u << 10;

struct RemoteMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool sent;  // SendMessageA: to the window procedure, not the queue
  // WM_COPYDATA: dwData and a copy of the bytes (lParam is then 0).
  ULONG_PTR dwData = 0;
  std::vector<unsigned char> data;
};
// Sends a message to a window of another process; false when its process is gone (the stale
// entry is removed) or the datagram cannot be sent.
bool RegistrySend(const RemoteMessage &message);
// The next well-formed datagram received for this process; false when none is waiting. Never
// blocks.
bool RegistryReceive(RemoteMessage *message);
// The socket to wait on for datagrams, or -1 when this process has none yet.
int RegistrySocket();
