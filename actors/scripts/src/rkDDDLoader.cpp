// The DDD model loader: the file held whole in memory, its records checked against the file's
// end when it is opened, and the objects built section by section through the engine.
#include "rkDDDLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Quon.h"
#include "io.h"

namespace {

const size_t kSpareBytes = 1024;  // zero bytes kept after the file's own
// The body sizes leave out the name before the body and the tail after it. RecordLength and the
// Build methods both step by them, so a change of layout must reach both.
const size_t kMaterialBody = 56;
const size_t kMeshHead = 12;
const size_t kVertexRecord = 32;
const size_t kFaceRecord = 32;
const size_t kMatrixBytes = 64;
const size_t kLightBody = 84;

// Joins the bytes lowest first, whatever the machine's own order: 01 02 00 00 gives 513. Reading
// by bytes also matters because records follow names of any length and so need not be aligned.
uint32_t Word(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t Int(const uint8_t *p) { return static_cast<int32_t>(Word(p)); }
float Float(const uint8_t *p) {
  const uint32_t w = Word(p);
  float f;
  memcpy(&f, &w, sizeof f);
  return f;
}
// The file holds the matrix row by row: element [3][0] lies at byte 48.
void ReadMatrix(const uint8_t *p, QnMatrix &m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = Float(p + 4 * (4 * r + c));
}

// Length of the record at p (name, body, tail), or 0 when it does not end before `end`.
size_t RecordLength(int section, const uint8_t *p, const uint8_t *end) {
  const size_t room = size_t(end - p);
  const void *zero = memchr(p, 0, room);
  if (zero == nullptr) return 0;
  const size_t name = size_t(static_cast<const uint8_t *>(zero) - p) + 1;
  const uint8_t *body = p + name;
  const size_t left = room - name;
  // The length is kept in 64 bits because the counts come from the file: 0x08000000 vertices of 32
  // bytes would wrap to 0 in 32 bits and pass the check below.
  uint64_t length = 0;  // body length
  switch (section) {
    case DDD_TEXTURES: length = 0; break;
    case DDD_MATERIALS: length = kMaterialBody; break;
    case DDD_MESHES:
      if (left < kMeshHead) return 0;
      // A mesh named "Box" with 4 vertices and 2 faces takes 4 bytes of name, then 12 + 128 + 64 =
      // 204 of body, then the tail.
      length = kMeshHead + uint64_t(Word(body + 4)) * kVertexRecord +
               uint64_t(Word(body + 8)) * kFaceRecord;
      break;
    case DDD_MOVEABLES:
    case DDD_SPRITES3D: length = kMatrixBytes + 4; break;
    case DDD_LIGHTS: length = kLightBody; break;
    case DDD_HIERARCHY:
      if (left < 12) return 0;
      // Each child takes 8 bytes, a kind word and an index, so three children make a body of 36.
      length = 12 + uint64_t(Word(body + 8)) * 8;
      break;
    default: return 0;
  }
  length += DDD_RECORD_TAIL;
  if (length > left) return 0;
  return name + size_t(length);
}

}  // namespace

// The pointers must be null before Open runs, as it starts by freeing them. A failed Open shows
// only as a null buffer, which makes Build return 0.
rkDDDLoader::rkDDDLoader(const char *name, const char *path)
    : rkContainer(name),
      m_Cursor(nullptr),
      m_Size(0),
      m_Buffer(nullptr),
      m_Textures(nullptr),
      m_Materials(nullptr),
      m_Meshes(nullptr),
      m_Moveables(nullptr),
      m_Sprites3D(nullptr),
      m_Lights(nullptr),
      m_TextureCount(0),
      m_MaterialCount(0),
      m_MeshCount(0),
      m_MoveableCount(0),
      m_Sprite3DCount(0),
      m_LightCount(0),
      m_Scene(nullptr),
      m_Parent(nullptr),
      m_ObjectArray(nullptr),
      m_Damaged(false) {
  memset(m_Header, 0, sizeof m_Header);
  m_Path[0] = '\0';
  Open(path);
}

rkDDDLoader::~rkDDDLoader() {
  FreeBuffer();
  FreeTables();
}

void rkDDDLoader::FreeBuffer() {
  delete[] m_Buffer;
  m_Buffer = nullptr;
  m_Size = 0;
  m_Cursor = nullptr;
}

// Frees the arrays of pointers, not the objects they point to. The counts go back to 0 with them
// because the Build methods append at the count and the index checks compare against it.
void rkDDDLoader::FreeTables() {
  delete[] m_Textures;
  delete[] m_Materials;
  delete[] m_Meshes;
  delete[] m_Moveables;
  delete[] m_Sprites3D;
  delete[] m_Lights;
  m_Textures = nullptr;
  m_Materials = nullptr;
  m_Meshes = nullptr;
  m_Moveables = nullptr;
  m_Sprites3D = nullptr;
  m_Lights = nullptr;
  m_TextureCount = m_MaterialCount = m_MeshCount = 0;
  m_MoveableCount = m_Sprite3DCount = m_LightCount = 0;
}

// Returns 1 with a checked buffer, or 0 with none. An earlier file, its tables and its scene are
// dropped first, even if the new file then fails. The file is opened by the full path given;
// m_Path may hold a shortened copy and serves the reports.
int32_t rkDDDLoader::Open(const char *path) {
  FreeBuffer();
  FreeTables();
  m_Scene = nullptr;
  m_Parent = nullptr;
  m_ObjectArray = nullptr;
  const char *given = path != nullptr ? path : "";
  snprintf(m_Path, sizeof m_Path, "%s", given);

  FILE *file = given[0] != '\0' ? _fopen(given, "rb") : nullptr;
  if (file == nullptr) {
    rkReport(this, 0, "Can't find file %s", given);
    return 0;
  }
  long size = -1;
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  // The size must fit the 32 bits of m_Size with the spare bytes added. A failed seek or tell
  // leaves it negative and ends here too.
  if (size < 0 || uint64_t(size) > uint64_t(UINT32_MAX) - kSpareBytes ||
      fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    return 0;
  }
  m_Buffer = new (std::nothrow) uint8_t[size_t(size) + kSpareBytes]();
  if (m_Buffer == nullptr) {
    fclose(file);
    return 0;
  }
  const size_t got = size > 0 ? fread(m_Buffer, 1, size_t(size), file) : 0;
  fclose(file);
  if (got != size_t(size)) {
    FreeBuffer();
    return 0;
  }
  m_Size = uint32_t(size);

  if (m_Size < 4 || memcmp(m_Buffer, "DdD ", 4) != 0) {
    rkReport(this, 0, "Not a DDD file !!");
    FreeBuffer();
    return 0;
  }
  // The header's size is tested first because CheckRecords reads the section table out of the
  // header.
  if (m_Size < DDD_HEADER_SIZE || !CheckRecords()) {
    rkReport(this, 0, "Corrupted DDD file %s", m_Path);
    FreeBuffer();
    return 0;
  }
  return 1;
}

void rkDDDLoader::ReadHeader() {
  for (int i = 0; i < DDD_HEADER_WORDS; ++i) m_Header[i] = Word(m_Buffer + 4 * i);
}

// The section table begins at byte 16 with 8 bytes for each section, the count and then the
// offset. Section 2 has its count at byte 32 and its offset at 36.
uint32_t rkDDDLoader::SectionCount(int section) const {
  return Word(m_Buffer + 16 + 8 * section);
}

// Stored offsets are 4 less than the place in the file: 100 means byte 104. The sum is made in 64
// bits so that an offset near the 32-bit limit cannot wrap to a small one. A start right at the
// end is let through, and the first record then fails for want of room.
const uint8_t *rkDDDLoader::SectionStart(int section) const {
  const uint64_t start = uint64_t(Word(m_Buffer + 20 + 8 * section)) + 4;
  return start <= m_Size ? m_Buffer + start : nullptr;
}

// Walks each section just as the Build methods will. They step through the records without bounds
// tests of their own and rely on this walk. The indices inside the records are not looked at here;
// they are checked as they are used.
bool rkDDDLoader::CheckRecords() const {
  const uint8_t *end = m_Buffer + m_Size;
  for (int s = 0; s < DDD_SECTION_COUNT; ++s) {
    const uint32_t count = SectionCount(s);
    if (count == 0) continue;
    const uint8_t *p = SectionStart(s);
    if (p == nullptr) return false;
    // Every record takes at least one byte, so the walk ends within the file's size.
    for (uint32_t i = 0; i < count; ++i) {
      const size_t length = RecordLength(s, p, end);
      if (length == 0) return false;
      p += length;
    }
  }
  return true;
}

// Returns the first object with exactly that name, case included. The search moves the array's own
// cursor, so it must not be called from inside another walk of the same array. An empty name
// matches nothing.
QnObject *rkDDDLoader::FindByName(QnObjectArray *array, const char *name) {
  if (array == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  for (array->Reset(); array->EndOfList() == 0; array->Next()) {
    QnObject *object = array->GetData();
    if (object == nullptr || object->GetName() == nullptr) continue;
    if (strcmp(object->GetName(), name) == 0) return object;
  }
  return nullptr;
}

QnTexture *rkDDDLoader::FindTexture(const char *name) {
  if (m_Scene == nullptr) return nullptr;
  return static_cast<QnTexture *>(FindByName(m_Scene->GetTextureArray(), name));
}

QnMaterial *rkDDDLoader::FindMaterial(const char *name) {
  if (m_Scene == nullptr) return nullptr;
  return static_cast<QnMaterial *>(FindByName(m_Scene->GetMaterialArray(), name));
}

QnTriMesh *rkDDDLoader::FindTriMesh(const char *name) {
  if (m_Scene == nullptr) return nullptr;
  return static_cast<QnTriMesh *>(FindByName(m_Scene->GetTriMeshArray(), name));
}

QnQuadMesh *rkDDDLoader::FindQuadMesh(const char *name) {
  if (m_Scene == nullptr) return nullptr;
  return static_cast<QnQuadMesh *>(FindByName(m_Scene->GetQuadMeshArray(), name));
}

QnLineMesh *rkDDDLoader::FindLineMesh(const char *name) {
  if (m_Scene == nullptr) return nullptr;
  return static_cast<QnLineMesh *>(FindByName(m_Scene->GetLineMeshArray(), name));
}

// The three kinds are tried in turn, so a triangle mesh wins over a quad or line mesh of the same
// name.
QnMesh *rkDDDLoader::FindMesh(const char *name) {
  QnMesh *mesh = FindTriMesh(name);
  if (mesh == nullptr) mesh = FindQuadMesh(name);
  if (mesh == nullptr) mesh = FindLineMesh(name);
  return mesh;
}

// Textures, materials and meshes already in the scene under the same name are used again, while
// moveables, sprites and lights are made anew on each call. A result of 0 for damaged records does
// not undo the build: the objects made so far stay in the scene and in the list.
int32_t rkDDDLoader::Build(QnSceneManager *scene, QnMoveable *parent, QnObjectArray *list) {
  // Without a scene every object would die at the loader's release.
  if (m_Buffer == nullptr || scene == nullptr) return 0;
  m_Scene = scene;
  m_Parent = parent;
  m_ObjectArray = list;
  m_Damaged = false;
  ReadHeader();

  FreeTables();
  const uint32_t textures = SectionCount(DDD_TEXTURES);
  const uint32_t materials = SectionCount(DDD_MATERIALS);
  const uint32_t meshes = SectionCount(DDD_MESHES);
  const uint32_t moveables = SectionCount(DDD_MOVEABLES);
  const uint32_t sprites = SectionCount(DDD_SPRITES3D);
  const uint32_t lights = SectionCount(DDD_LIGHTS);
  // The counts were checked against the file when it was opened: each is at most its size.
  m_Textures = new (std::nothrow) QnTexture *[textures + 1]();
  // The one extra entry keeps the array from being empty when the count is 0, and the brackets
  // fill it with nulls.
  m_Materials = new (std::nothrow) QnMaterial *[materials + 1]();
  m_Meshes = new (std::nothrow) QnMesh *[meshes + 1]();
  m_Moveables = new (std::nothrow) QnMoveable *[moveables + 1]();
  m_Sprites3D = new (std::nothrow) QnSprite3D *[sprites + 1]();
  m_Lights = new (std::nothrow) QnLight *[lights + 1]();
  if (m_Textures == nullptr || m_Materials == nullptr || m_Meshes == nullptr ||
      m_Moveables == nullptr || m_Sprites3D == nullptr || m_Lights == nullptr) {
    FreeTables();
    return 0;
  }

  // The order follows the indices: materials refer to textures, meshes to materials, moveables to
  // meshes, sprites to materials, and the hierarchy to moveables, sprites and lights. An index is
  // checked against the count filled so far, so a section built too early would find its
  // references out of range.
  BuildTextures();
  BuildMaterials();
  BuildMeshes();
  BuildMoveables();
  BuildSprites3D();
  BuildLights();
  BuildHierarchy();
  m_Cursor = nullptr;
  if (m_Damaged) {
    rkReport(this, 0, "Corrupted DDD file %s", m_Path);
    return 0;
  }
  return 1;
}

// Objects found in the scene are listed as well as new ones, so one that two records name is
// listed twice.
void rkDDDLoader::Keep(QnObject *object) {
  if (object != nullptr && m_ObjectArray != nullptr) m_ObjectArray->InsertRear(object);
}

// The index -1 means no material and is no damage. With 3 materials, 0 to 2 are good and 3 marks
// the file as damaged. A good index can still give null when the material could not be created.
QnMaterial *rkDDDLoader::MaterialEntry(int32_t index) {
  if (index == -1) return nullptr;
  if (index < 0 || uint32_t(index) >= m_MaterialCount) {
    m_Damaged = true;
    return nullptr;
  }
  return m_Materials[index];
}

void rkDDDLoader::BuildTextures() {
  const uint32_t count = SectionCount(DDD_TEXTURES);
  if (count == 0) return;
  m_Cursor = SectionStart(DDD_TEXTURES);
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = reinterpret_cast<const char *>(m_Cursor);
    m_Cursor += strlen(name) + 1 + DDD_RECORD_TAIL;
    QnTexture *texture = FindTexture(name);
    if (texture == nullptr) {
      texture = QuonCreateTexture(m_Scene, name);
      if (texture != nullptr) {
        // Load gives 0 on success. A texture that fails is deleted, so later searches by name do
        // not come upon an empty one.
        if (texture->Load(name, 0) != 0) {
          QuonDeleteObject(texture);
          texture = nullptr;
        } else {
          texture->Release();
        }
      }
    }
    // A failed texture still takes its place as a null; otherwise every later index in the file
    // would point one entry too far.
    m_Textures[m_TextureCount++] = texture;
    Keep(texture);
  }
}

// The body holds the flags at 0, diffuse at 4, emissive at 20, power at 32, specular at 36, the
// colour key at 48 and the texture index at 52. A material found in the scene is taken as it is,
// and the record's values are not applied to it.
void rkDDDLoader::BuildMaterials() {
  const uint32_t count = SectionCount(DDD_MATERIALS);
  if (count == 0) return;
  m_Cursor = SectionStart(DDD_MATERIALS);
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = reinterpret_cast<const char *>(m_Cursor);
    const uint8_t *body = m_Cursor + strlen(name) + 1;
    m_Cursor = body + kMaterialBody + DDD_RECORD_TAIL;
    QnMaterial *material = FindMaterial(name);
    if (material == nullptr) {
      material = QuonCreateMaterial(m_Scene, name);
      if (material != nullptr) {
        const uint32_t flags = Word(body);
        material->SetEmissive(Float(body + 20), Float(body + 24), Float(body + 28));
        material->SetSpecular(Float(body + 36), Float(body + 40), Float(body + 44));
        material->SetDiffuse(Float(body + 4), Float(body + 8), Float(body + 12), Float(body + 16));
        material->SetPower(Float(body + 32));
        // The loader gives up its own reference here but goes on using the pointer, which relies
        // on the scene holding the object.
        material->Release();
        const int32_t index = Int(body + 52);
        if (index != -1) {
          QnTexture *texture = nullptr;
          if (index >= 0 && uint32_t(index) < m_TextureCount)
            texture = m_Textures[index];
          else
            m_Damaged = true;
          material->SetTexture(texture);
          // Transparency is set on the texture, not on the material: when two materials share a
          // texture, the later key applies to both.
          if (texture != nullptr && (flags & DDD_MATERIAL_COLORKEY) != 0) {
            texture->SetTransparency(1);
            texture->SetTransparentColor(Word(body + 48));
          }
        }
        // With a colour key the texels are not blended, since mixing the key colour with its
        // neighbours gives shades that no longer match the key and show as a fringe.
        const _QNTEXTURE_FILTERMODE filter =
            (flags & DDD_MATERIAL_COLORKEY) != 0 ? D3DFILTER_NEAREST : D3DFILTER_LINEAR;
        material->SetTextureMinMode(filter);
        material->SetTextureMagMode(filter);
        if ((flags & DDD_MATERIAL_TWOSIDED) != 0) material->SetTwoSided(1);
      }
    }
    m_Materials[m_MaterialCount++] = material;
    Keep(material);
  }
}

void rkDDDLoader::BuildMeshes() {
  const uint32_t count = SectionCount(DDD_MESHES);
  if (count == 0) return;
  m_Cursor = SectionStart(DDD_MESHES);
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = reinterpret_cast<const char *>(m_Cursor);
    const uint8_t *head = m_Cursor + strlen(name) + 1;
    const uint32_t flags = Word(head);
    const uint32_t vertices = Word(head + 4);
    const uint32_t faces = Word(head + 8);
    const uint8_t *vertexRecords = head + kMeshHead;
    const uint8_t *faceRecords = vertexRecords + size_t(vertices) * kVertexRecord;
    // The cursor is moved on before the search by name, so the record of a mesh that already
    // exists is stepped over whole.
    m_Cursor = faceRecords + size_t(faces) * kFaceRecord + DDD_RECORD_TAIL;

    QnMesh *mesh = FindMesh(name);
    if (mesh == nullptr) {
      if ((flags & DDD_MESH_TRIANGLES) != 0)
        mesh = QuonCreateTriMesh(m_Scene, name);
      else
        mesh = QuonCreateQuadMesh(m_Scene, name);
      // The engine counts vertices and faces in ints.
      if (mesh != nullptr && (vertices > uint32_t(INT32_MAX) || faces > uint32_t(INT32_MAX))) {
        m_Damaged = true;
      } else if (mesh != nullptr) {
        mesh->SetLitMode((flags & DDD_MESH_LIT) != 0 ? QNMESH_LIT : QNMESH_PRELIT, 1);
        // Both setters give 0 on success. The vertex pointer is asked for only after the counts
        // are set.
        const bool haveVertices = mesh->SetVertexCount(int(vertices)) == 0;
        const bool haveFaces = mesh->SetFaceCount(int(faces)) == 0;
        QnVertex *out = mesh->GetVerticesPtr();
        if (haveVertices && out != nullptr) {
          for (uint32_t v = 0; v < vertices; ++v) {
            uint32_t words[8];
            // The eight words are copied bit for bit, floats included, so QnVertex must begin with
            // the same 32 bytes as the record. Word 3 of vertex 2 lies at byte 76.
            for (int w = 0; w < 8; ++w) words[w] = Word(vertexRecords + kVertexRecord * v + 4 * w);
            memcpy(&out[v], words, sizeof words);
          }
        }
        // A face record has the vertex indices at 0, 4 and 8, the normal at 16 and the material
        // index at 28. A face with a bad vertex index marks the file as damaged, yet the loop goes
        // on with its material, its normal and the faces after it.
        for (uint32_t f = 0; haveFaces && f < faces; ++f) {
          const uint8_t *record = faceRecords + kFaceRecord * f;
          const int32_t a = Int(record), b = Int(record + 4), c = Int(record + 8);
          if (!haveVertices || a < 0 || b < 0 || c < 0 || uint32_t(a) >= vertices ||
              uint32_t(b) >= vertices || uint32_t(c) >= vertices)
            m_Damaged = true;
          else
            mesh->SetFaceVertexIndex(int(f), a, b, c);
          QnMaterial *material = MaterialEntry(Int(record + 28));
          if (material != nullptr) mesh->SetFaceMaterial(int(f), material);
          const QnVector normal(Float(record + 16), Float(record + 20), Float(record + 24));
          mesh->SetFaceNormal(int(f), &normal);
        }
        if (!haveVertices || !haveFaces) m_Damaged = true;
      }
      if (mesh != nullptr) mesh->Release();
    }
    m_Meshes[m_MeshCount++] = mesh;
    Keep(mesh);
  }
}

// There is no search by name here: each record makes its own moveable, and many may share one
// mesh. A mesh index of -1 leaves the moveable without one.
void rkDDDLoader::BuildMoveables() {
  const uint32_t count = SectionCount(DDD_MOVEABLES);
  if (count == 0) return;
  m_Cursor = SectionStart(DDD_MOVEABLES);
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = reinterpret_cast<const char *>(m_Cursor);
    const uint8_t *body = m_Cursor + strlen(name) + 1;
    m_Cursor = body + kMatrixBytes + 4 + DDD_RECORD_TAIL;
    QnMoveable *moveable = QuonCreateMoveable(m_Scene, name);
    if (moveable != nullptr) {
      QnMatrix matrix;
      ReadMatrix(body, matrix);
      moveable->SetLocalMatrix(matrix);
      const int32_t index = Int(body + kMatrixBytes);
      QnMesh *mesh = nullptr;
      if (index != -1) {
        if (index >= 0 && uint32_t(index) < m_MeshCount)
          mesh = m_Meshes[index];
        else
          m_Damaged = true;
      }
      moveable->SetMesh(mesh);
      moveable->Release();
    }
    m_Moveables[m_MoveableCount++] = moveable;
    Keep(moveable);
  }
}

void rkDDDLoader::BuildSprites3D() {
  const uint32_t count = SectionCount(DDD_SPRITES3D);
  if (count == 0) return;
  m_Cursor = SectionStart(DDD_SPRITES3D);
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = reinterpret_cast<const char *>(m_Cursor);
    const uint8_t *body = m_Cursor + strlen(name) + 1;
    m_Cursor = body + kMatrixBytes + 4 + DDD_RECORD_TAIL;
    QnSprite3D *sprite = QuonCreateSprite3D(m_Scene, name);
    if (sprite != nullptr) {
      QnMatrix matrix;
      ReadMatrix(body, matrix);
      sprite->SetLocalMatrix(matrix);
      sprite->SetMaterial(MaterialEntry(Int(body + kMatrixBytes)));
      sprite->Release();
      // Update comes last, once the sprite has its matrix and material.
      sprite->Update();
    }
    m_Sprites3D[m_Sprite3DCount++] = sprite;
    Keep(sprite);
  }
}

// Only the position, at bytes 48 to 59 of the body, is used; the other bytes are stepped over.
void rkDDDLoader::BuildLights() {
  const uint32_t count = SectionCount(DDD_LIGHTS);
  if (count == 0) return;
  m_Cursor = SectionStart(DDD_LIGHTS);
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = reinterpret_cast<const char *>(m_Cursor);
    const uint8_t *body = m_Cursor + strlen(name) + 1;
    m_Cursor = body + kLightBody + DDD_RECORD_TAIL;
    QnLight *light = QuonCreateLight(m_Scene, name);
    if (light != nullptr) {
      light->SetPosition(Float(body + 48), Float(body + 52), Float(body + 56), nullptr);
      light->Release();
    }
    m_Lights[m_LightCount++] = light;
    Keep(light);
  }
}

// The kind sits in the high bits of the word and picks the table that the index counts in, so
// index 0 can mean three different objects. An index of -1 gives null before the kind is looked
// at, and is no damage.
QnMoveable *rkDDDLoader::Entry(uint32_t kindWord, int32_t index) {
  if (index == -1) return nullptr;
  const uint32_t kind = kindWord >> DDD_KIND_SHIFT;
  uint32_t count = 0;
  switch (kind) {
    case DDD_KIND_MOVEABLE: count = m_MoveableCount; break;
    case DDD_KIND_SPRITE3D: count = m_Sprite3DCount; break;
    case DDD_KIND_LIGHT: count = m_LightCount; break;
    default: m_Damaged = true; return nullptr;
  }
  if (index < 0 || uint32_t(index) >= count) {
    m_Damaged = true;
    return nullptr;
  }
  // Other kinds have already returned above, so the default here is a light.
  switch (kind) {
    case DDD_KIND_MOVEABLE: return m_Moveables[index];
    case DDD_KIND_SPRITE3D: return m_Sprites3D[index];
    default: return m_Lights[index];
  }
}

// All kind words come first and then all indices: with three children the kinds start at byte 12
// of the body, the indices at 24, and the tail at 36. Records are applied in file order, and each
// one uses the parent's world matrix as the earlier records left it.
void rkDDDLoader::BuildHierarchy() {
  const uint32_t count = SectionCount(DDD_HIERARCHY);
  if (count == 0) return;
  m_Cursor = SectionStart(DDD_HIERARCHY);
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = reinterpret_cast<const char *>(m_Cursor);
    const uint8_t *body = m_Cursor + strlen(name) + 1;
    const uint32_t children = Word(body + 8);
    const uint8_t *kinds = body + 12;
    const uint8_t *indices = kinds + 4 * size_t(children);
    m_Cursor = indices + 4 * size_t(children) + DDD_RECORD_TAIL;

    QnMoveable *parent = Entry(Word(body + 4), Int(body));
    // Without a parent the children stay as they are: their matrices are kept as placed.
    if (parent == nullptr) continue;
    // Only a root joins the given parent: a record's parent already placed under another
    // record's parent stays there.
    if (m_Parent != nullptr && parent->GetParent() == nullptr && parent != m_Parent)
      parent->SetParent(m_Parent, 1);
    QnMatrix world;
    // Read after the parent may have joined m_Parent, so that the matrix takes that step into
    // account.
    parent->GetWorldMatrix(world);
    for (uint32_t k = 0; k < children; ++k) {
      const uint32_t kindWord = Word(kinds + 4 * k);
      QnMoveable *child = Entry(kindWord, Int(indices + 4 * k));
      if (child == nullptr) continue;
      // A child that is the parent or one of its ancestors would close a loop.
      bool loop = false;
      // The walk starts at the parent itself, which also catches a record that lists its parent as
      // a child. If B already hangs under A, a record putting A under B is refused and marks the
      // file as damaged.
      for (QnMoveable *up = parent; up != nullptr; up = up->GetParent()) {
        if (up == child) {
          loop = true;
          break;
        }
      }
      if (loop) {
        m_Damaged = true;
        continue;
      }
      QnMatrix local, product;
      child->GetLocalMatrix(local);
      MultiplyMatrix(product, world, local);  // local x world, for row vectors
      // The child's matrix is relative to its parent until here. Under a parent moved to x = 10, a
      // child at x = 2 gets x = 12, with no rotation or scale. This has to come before SetParent,
      // while the child's stored matrix is still the one from the file.
      child->SetLocalMatrix(product);
      child->SetParent(parent, 1);
      // The whole word is compared, not just the kind bits. The cast holds only as long as this
      // word's high bits are those for which Entry picks the sprite table.
      if (kindWord == DDD_KINDWORD_SPRITE3D) {
        QnSprite3D *sprite = static_cast<QnSprite3D *>(child);
        QnVector scale;
        // The scale is read after the new matrix is set, so it includes the parent's. It counts as
        // half the size: a scale of 1.5 in x and 1 in z makes a sprite of 3 by 2.
        sprite->GetScale(scale);
        sprite->SetSize(2.0f * scale.x, 2.0f * scale.z);
        sprite->Update();
      }
    }
  }
}
