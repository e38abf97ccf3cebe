// The run-time library's low-level file handles and buffered streams, over the platform's one
// path resolver: every name given here may use backslashes, a drive prefix and any letter case.
// Text mode does no line-end translation: readers of text files accept CR LF and LF alike.
#pragma once

#include <cstdio>
#include <string>

// Open flags (oflag of _open). _O_TEXT and _O_BINARY are accepted and mean the same.
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

// Permission of a file made by _O_CREAT (pmode of _O_CREAT): without _S_IWRITE it is read-only.
#define _S_IWRITE 0x0080
#define _S_IREAD 0x0100

// Resolves a name the way every file call of the platform does:
// - `\` becomes `/`; a drive prefix "X:" is dropped and the rest is then taken from `/`
//   ("C:\Data\a.bmp" and "C:Data\a.bmp" both give "/Data/a.bmp" before matching);
// - a name without a leading `/` is relative to the current directory;
// - "." components are skipped; ".." removes the component resolved before it (lexically, so a
//   symbolic link is not followed back), stays at `/` on an absolute path and is kept as "../"
//   at the start of a relative one;
// - each component is matched against the entries of its directory: an exact match first; else
//   the entries that differ only in ASCII letter case, and of two or more of those the one that
//   comes first in byte order ("DATA" before "Data" before "data") is taken;
// - forCreate: the last component need not exist; when nothing matches it, it keeps the given
//   case (a new file "New.INI" in an existing "data" directory gives "data/New.INI").
// Returns true and the resolved name in *out when every component that must exist was found;
// otherwise false, and *out holds the best guess (the found prefix followed by the rest as
// given), useful for messages. Never fails on long or odd names other than by returning false.
bool PlatformResolvePath(const char *name, bool forCreate, std::string *out);

// Opens a file; returns a handle >= 0, or -1 (errno set) when the name does not resolve, names a
// directory or the file cannot be opened. pmode is used only with _O_CREAT.
int _open(const char *name, int oflag, int pmode = 0);
// Reads at most count bytes; returns the number read (0 at the end of the file) or -1.
int _read(int fd, void *buffer, unsigned int count);
// Writes count bytes; returns the number written or -1.
int _write(int fd, const void *buffer, unsigned int count);
// Moves the position; origin is SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position or -1.
long _lseek(int fd, long offset, int origin);
// The current position, or -1.
long _tell(int fd);
// The length of the open file in bytes, or -1.
long _filelength(int fd);
// Closes the handle; returns 0 or -1.
int _close(int fd);

// fopen over the resolver. The mode is fopen's ("rb", "r", "wb", "a+", ...; 't' is accepted and
// ignored); modes that write ('w', 'a') may name a new file in an existing directory.
// Returns NULL when the name does not resolve, names a directory or cannot be opened.
FILE *_fopen(const char *name, const char *mode);
