// Scene files: loading 3DS, DirectX X and Q3D files into a scene, and the single object
// records of Q3D files. Every reader makes its objects through the Quon... factory, attaches
// new moveables under the parent moveable (NULL: the top of the scene) and appends what it
// made to the list when one is given. Readers never crash, hang or read past a damaged file.
#pragma once

#include <cstdio>

#include "QnObject.h"

class QnObjectArray;

// Chooses the reader by the extension of the file name (".3ds", ".x", ".Q3D", any case).
// Non-zero on success; 0 on failure or for any other extension.
QUON_API int QuonLoadSceneFile(const char *file, QnSceneManager *scene, QnMoveable *parent,
                               QnObjectArray *list);
// 1 after building, 0 when the file cannot be read.
QUON_API int QuonLoad3dsFile(const char *file, QnSceneManager *scene, QnMoveable *parent,
                             QnObjectArray *list);
// 1 after conversion, 0 when the file cannot be loaded (missing, damaged, compressed).
QUON_API int QuonLoadXFile(const char *file, QnSceneManager *scene, QnMoveable *parent,
                           QnObjectArray *list);
// 1 when the file was read, 0 when it cannot be opened or is not a Q3D scene file. The parent
// is not used: the file's moveables keep the hierarchy their records describe.
QUON_API int QuonLoadQ3DFile(const char *file, QnSceneManager *scene, QnMoveable *parent,
                             QnObjectArray *list);

// One object (class identifier and record) from a stream; NULL without a scene, for an
// unknown class identifier or a damaged record (the stream is then left where it failed).
QUON_API QnObject *QuonReadObject(FILE *stream, QnSceneManager *scene, QnObjectArray *list);
// One length-prefixed record, the length field included, in a malloc'ed buffer the caller
// frees; NULL for a length below 4 or beyond the stream's end. *size (when given) gets it.
QUON_API unsigned char *QuonReadRecord(FILE *stream, unsigned *size = nullptr);
// Writes the object's class identifier and its record. Classes without a record of their own
// (line and quad meshes) are written with an empty record (the length word 4 alone), which the
// reader reads and drops. NULL: nothing is written.
QUON_API void QuonWriteObject(FILE *stream, QnObject *object);
