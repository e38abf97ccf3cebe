// The files the game opens, each with the reader that loads it: one row per file, paths as
// the game opens them relative to its working directory (the demo world's IniDir is ".\ini\",
// its SharedDir ".\shared\"). Every concern adds the rows of the files it reads; the file
// table's test checks that each one exists in the generated world and loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum rkFileReader {
  RKFILE_INI,           // a profile file: its sections are read key by key
  RKFILE_DDD,           // rkDDDLoader
  RKFILE_LANE,          // rkPathSet::AddPath
  RKFILE_ROADVERTICES,  // rkMeshInfo::ReadVertices
  RKFILE_ROADQUADS,     // rkMeshInfo::ReadQuads
  RKFILE_ROADSTRIP,     // rkMeshInfo::ReadStrip
  RKFILE_NEARFACES,     // rkMeshInfo::ReadNearFaces, on the mesh "Route"
  RKFILE_ROUTE,         // the automatic driver's route
  RKFILE_PICTURE,       // the image loader (BMP, TGA)
  RKFILE_CLIP,          // rkVmd
  RKFILE_SOUND,         // rkSoundMixer::LoadS8B
};

struct rkGameFile {
  const char *m_Path;
  rkFileReader m_Reader;
};

extern const rkGameFile g_GameFiles[];
extern const size_t g_GameFileCount;

// The world model file of row `order` (0 to 11) of the world loading table at a detail level.
std::string rkWorldModelFile(int32_t order, int32_t detail);
#define RKGAME_WORLDMODELS 12
