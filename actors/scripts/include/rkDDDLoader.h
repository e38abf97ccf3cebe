// The DDD model loader: reads a whole DDD file into memory and builds its textures, materials,
// meshes, moveables, 3D sprites, lights and hierarchy in an engine scene. The loader owns its
// buffer and its tables; the objects belong to the scene (the loader drops the reference each
// factory call gives it once the object is set up). Table entries are valid while the scene
// keeps the objects.
#pragma once

#include <cstdint>

#include "rkContainer.h"

class QnSceneManager;
class QnMoveable;
class QnObject;
class QnObjectArray;
class QnTexture;
class QnMaterial;
class QnMesh;
class QnTriMesh;
class QnQuadMesh;
class QnLineMesh;
class QnSprite3D;
class QnLight;

#define DDD_HEADER_WORDS 18
#define DDD_HEADER_SIZE 72  // bytes
#define DDD_RECORD_TAIL 8   // bytes skipped at the end of every record

// Section numbers, in file and build order; header word 4 + 2 s is the record count of section
// s and word 5 + 2 s its offset from byte 4 of the file.
enum rkDDDSection {
  DDD_TEXTURES = 0,
  DDD_MATERIALS = 1,
  DDD_MESHES = 2,
  DDD_MOVEABLES = 3,
  DDD_SPRITES3D = 4,
  DDD_LIGHTS = 5,
  DDD_HIERARCHY = 6,
  DDD_SECTION_COUNT = 7,
};

// Material flags.
#define DDD_MATERIAL_TWOSIDED 0x10
#define DDD_MATERIAL_COLORKEY 0x20
// Mesh flags.
#define DDD_MESH_TRIANGLES 0x1
#define DDD_MESH_LIT 0x10000
// Hierarchy kind words: the kind is the word shifted right by 25 bits.
#define DDD_KIND_SHIFT 25
#define DDD_KIND_MOVEABLE 0
#define DDD_KIND_SPRITE3D 1
#define DDD_KIND_LIGHT 2
#define DDD_KINDWORD_SPRITE3D 0x2000000u  // exactly this word: a plain 3D sprite, sized by scale

class rkDDDLoader : public rkContainer {
 public:
  // Loads the file (as Open does); a failure leaves the loader without a buffer.
  rkDDDLoader(const char *name, const char *path);
  ~rkDDDLoader() override;

  // 1 when the file was loaded, else 0 (reported: "Can't find file %s", "Not a DDD file !!",
  // "Corrupted DDD file %s" for a file whose header, counts or records run past its end; a
  // short read is not reported). The buffer and tables of the previous file are freed first.
  int32_t Open(const char *path);
  // Builds the loaded file's objects in the scene. parent (may be NULL) receives the roots of
  // the file's hierarchy records; list (may be NULL) receives every object a record stands
  // for. 1, or 0 without a loaded file or a scene, when a table cannot be allocated, or when
  // an index or kind in the file names nothing (those references are taken as none, the rest
  // is built; reported as "Corrupted DDD file %s").
  int32_t Build(QnSceneManager *scene, QnMoveable *parent, QnObjectArray *list);

  // Objects of the current scene by exact name; NULL without a scene or for an empty name.
  QnTexture *FindTexture(const char *name);
  QnMaterial *FindMaterial(const char *name);
  QnTriMesh *FindTriMesh(const char *name);
  QnQuadMesh *FindQuadMesh(const char *name);
  QnLineMesh *FindLineMesh(const char *name);
  // Triangle meshes, then quad meshes, then line meshes.
  QnMesh *FindMesh(const char *name);
  // Walks the list from its start (the list's cursor moves); unnamed and deleted objects are
  // skipped.
  static QnObject *FindByName(QnObjectArray *array, const char *name);

  // Counts of the last build's tables.
  uint32_t GetTextureCount() const { return m_TextureCount; }
  uint32_t GetMaterialCount() const { return m_MaterialCount; }
  uint32_t GetMeshCount() const { return m_MeshCount; }
  uint32_t GetMoveableCount() const { return m_MoveableCount; }
  uint32_t GetSprite3DCount() const { return m_Sprite3DCount; }
  uint32_t GetLightCount() const { return m_LightCount; }
  // Entries of the last build by record number; NULL out of range or for no object.
  QnTexture *GetTexture(uint32_t i) const { return i < m_TextureCount ? m_Textures[i] : nullptr; }
  QnMaterial *GetMaterial(uint32_t i) const { return i < m_MaterialCount ? m_Materials[i] : nullptr; }
  QnMesh *GetMesh(uint32_t i) const { return i < m_MeshCount ? m_Meshes[i] : nullptr; }
  QnMoveable *GetMoveable(uint32_t i) const { return i < m_MoveableCount ? m_Moveables[i] : nullptr; }
  QnSprite3D *GetSprite3D(uint32_t i) const { return i < m_Sprite3DCount ? m_Sprites3D[i] : nullptr; }
  QnLight *GetLight(uint32_t i) const { return i < m_LightCount ? m_Lights[i] : nullptr; }
  bool IsLoaded() const { return m_Buffer != nullptr; }

  uint32_t m_Header[DDD_HEADER_WORDS];  // copy of the file's header, magic included
  const uint8_t *m_Cursor;              // read position in m_Buffer while building
  uint32_t m_Size;                      // file size in bytes
  uint8_t *m_Buffer;                    // owned: the file and 1024 zero bytes; NULL when none
  char m_Path[256];                     // path of the loaded file (cut to fit)
  QnTexture **m_Textures;               // owned tables, one entry per record, in file order
  QnMaterial **m_Materials;
  QnMesh **m_Meshes;
  QnMoveable **m_Moveables;
  QnSprite3D **m_Sprites3D;
  QnLight **m_Lights;
  uint32_t m_TextureCount;              // entries filled in each table
  uint32_t m_MaterialCount;
  uint32_t m_MeshCount;
  uint32_t m_MoveableCount;
  uint32_t m_Sprite3DCount;
  uint32_t m_LightCount;
  QnSceneManager *m_Scene;              // scene of the current build; not owned
  QnMoveable *m_Parent;                 // not owned; NULL: none
  QnObjectArray *m_ObjectArray;         // not owned; NULL: none

 private:
  void ReadHeader();
  void FreeTables();
  void FreeBuffer();
  // Every section's records lie within the file.
  bool CheckRecords() const;
  // The record count of a section, and the first byte of its records (NULL when the offset
  // lies outside the file).
  uint32_t SectionCount(int section) const;
  const uint8_t *SectionStart(int section) const;
  void Keep(QnObject *object);
  void BuildTextures();
  void BuildMaterials();
  void BuildMeshes();
  void BuildMoveables();
  void BuildSprites3D();
  void BuildLights();
  void BuildHierarchy();
  QnMoveable *Entry(uint32_t kindWord, int32_t index);
  QnMaterial *MaterialEntry(int32_t index);

  bool m_Damaged;  // the current build met an index or a kind that names nothing

  rkDDDLoader(const rkDDDLoader &) = delete;
  rkDDDLoader &operator=(const rkDDDLoader &) = delete;
};
