// The engine library's one image loader and the directories it finds images in. Both sides of
// the library (the engine's textures and the game's 2D pictures) load through the same object.
#pragma once

#include "QuonApi.h"

class rkImportExport;

// Creates the loader "IMAGELOADER" on first use, then lists the .BMP and .TGA files of the
// directory (not of its subdirectories) in its "ImagesFiles" list as upper-cased full paths.
// The path may be relative, start with "\" or a drive letter, use "\" or "/", and end with a
// file type ("Textures\*.TGA" lists only the .TGA files). A directory already listed, one that
// does not exist or holds no image adds nothing; nothing is reported either way.
QUON_API void QuonAddImageSearchPath(const char *path);
// The loader; NULL before the first QuonAddImageSearchPath. The library never deletes it.
QUON_API rkImportExport *GetImportExport();
