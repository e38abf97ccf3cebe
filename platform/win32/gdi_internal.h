// GDI over memory the layer does not own. Internal to platform/: a DirectDraw surface hands out
// its GetDC through these.
#pragma once

#include <windows.h>

// A DC drawing straight into surface memory: `bits` is the top row, rows `pitch` bytes apart.
// bitsPerPixel 8 (palette: 256 entries, NULL for the system palette of
// GetSystemPaletteEntries), 16 (masks 0xF800/0x07E0/0x001F for 5-6-5 or 0x7C00/0x03E0/0x001F
// for 5-5-5; zero masks mean 5-5-5), 24 or 32 (masks ignored: 0x00RRGGBB). The palette is read
// at each use, so later changes of the caller's entries are seen. NULL for other formats.
// The DC answers BitBlt both ways, TextOutA, FrameRect, FillRect and GetDeviceCaps (the
// surface's size and depth); it holds no bitmap to select out.
HDC GdiCreateSurfaceDC(void *bits, int width, int height, int pitch, int bitsPerPixel,
                       DWORD redMask, DWORD greenMask, DWORD blueMask,
                       const PALETTEENTRY *palette);
// Ends a DC of GdiCreateSurfaceDC; after it the memory is no longer touched.
void GdiDeleteSurfaceDC(HDC dc);
// Whether the handle is a DC made by GdiCreateSurfaceDC (for a surface's ReleaseDC check).
bool GdiIsSurfaceDC(HDC dc);
