// Engine result codes. Every engine operation that can fail returns a long: 0 on success,
// E_INVALIDARG / E_OUTOFMEMORY / E_FAIL, -1 (another window holds full screen, or a driver index
// out of range), a DirectX result passed back unchanged, or one of the QNERR_ codes below.
#pragma once

#include "QuonApi.h"

#define QNERR_PROJECTOR_NOMATERIAL ((long)(int)0x89460002)
#define QNERR_PROJECTOR_NOTEXTURE ((long)(int)0x89460003)
#define QNERR_NOSCENEMANAGER ((long)(int)0x89460004)
#define QNERR_NODEVICE ((long)(int)0x89460005)
#define QNERR_TEXTURE_NOSURFACE ((long)(int)0x89460006)
#define QNERR_FILE_LOAD_FAILED ((long)(int)0x89460007)
#define QNERR_AVI_NOCODEC ((long)(int)0x89460008)
#define QNERR_MESH_NOVERTICES ((long)(int)0x89460009)
#define QNERR_MESH_NOFACES ((long)(int)0x8946000A)
#define QNERR_NOTIMPLEMENTED ((long)(int)0x8946000B)
#define QNERR_MESH_OUTOFFRUSTUM ((long)(int)0x8946000C)
#define QNERR_MESH_NOMATERIAL ((long)(int)0x8946000D)
#define QNERR_DEVICE_NOZBUFFER ((long)(int)0x8946000E)
#define QNERR_DEVICE_NOBACKBUFFER ((long)(int)0x8946000F)
#define QNERR_SPRITE_OUTOFSCREEN ((long)(int)0x89460010)
#define QNERR_CHANNEL_NOTFOUND ((long)(int)0x89460011)
#define QNERR_CALLBACK_ALREADYSET ((long)(int)0x89460012)
#define QNERR_SPRITE3D_NOMATERIAL ((long)(int)0x89460013)
#define QNERR_FILE_SAVE_FAILED ((long)(int)0x89460014)
#define QNERR_MOVEABLE_NOMESH ((long)(int)0x89460015)
#define QNERR_LINEMESH_NOVERTICES ((long)(int)0x89460016)
#define QNERR_LINEMESH_NOMATERIAL ((long)(int)0x89460017)
#define QNERR_LINEMESH_NOLINES ((long)(int)0x89460018)
#define QNERR_LINEMESH_TOOMANYLINES ((long)(int)0x89460019)
#define QNERR_CALLBACK_NOTFOUND ((long)(int)0x8946001A)
#define QNERR_CALLBACK_FAILED ((long)(int)0x8946001B)
#define QNERR_MESH_NOCHANNELS ((long)(int)0x8946001C)
#define QNERR_OBJECT_ALREADYCREATED ((long)(int)0x8946001D)
#define QNERR_CLASS_NOTCOPYABLE ((long)(int)0x8946001E)
#define QNERR_OBJECT_NOTFOUND ((long)(int)0x8946001F)
#define QNERR_SCENEMANAGER_NOTFOUND ((long)(int)0x89460020)
#define QNERR_OBJECT_NOTATTACHED ((long)(int)0x89460021)
#define QNERR_OBJECT_NOSCENE ((long)(int)0x89460022)
#define QNERR_OBJECT_ALREADYATTACHED ((long)(int)0x89460023)
#define QNERR_OBJECT_NOTSUITABLE ((long)(int)0x89460024)
#define QNERR_UNEXPECTED ((long)(int)0x89460025)
#define QNERR_OBJECTTYPE_NOTUSED ((long)(int)0x89460026)
#define QNERR_OBJECT_INUSE ((long)(int)0x89460027)
#define QNERR_SCENEMANAGER_EMPTY ((long)(int)0x89460028)
#define QNERR_PREVIOUS_FAILED ((long)(int)0x89460029)
#define QNERR_MATERIAL_NOTFOUND ((long)(int)0x8946002A)
#define QNERR_DEVICE_NOTCREATED ((long)(int)0x8946002B)
#define QNERR_ALREADY_FULLSCREEN ((long)(int)0x8946002C)
#define QNERR_MOVEABLE_NOTFOUND ((long)(int)0x8946002D)

// The text of any result, for the debugger output: a constant text (never freed) ending with a
// line break; the empty text for 0.
QUON_API const char *QuonErrorToString(long result);

// The last result handed to the error recorder by an engine operation (0 after a success).
QUON_API long QuonGetLastError();
// The last warning recorded (for example QNERR_OBJECT_INUSE when a referenced object is deleted).
QUON_API long QuonGetLastWarning();
