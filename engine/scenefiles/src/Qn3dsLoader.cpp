// The 3DS reader: the file read whole, the chunk walk with its table, and the smoothing of
// its meshes (the build into engine objects is in QnSceneFile.cpp).
#include "Qn3dsLoader.h"

#include <cmath>
#include <cstring>

#include "QnSceneFileData.h"

namespace {

// Containers nest a few levels in every known exporter; a file nesting deeper is damaged
// (each level costs only 6 bytes, so depth is bounded here, not by the file size).
const int kMaxDepth = 64;


// The name is kept on the reader because the mesh, camera and light chunks nested in this block
// take it from there. No object record is made yet, so a block holding just a light adds none.
void ObjectBlock(Qn3dsLoader &w, int depth, size_t end) {
  w.m_CurrentName = w.Name(end, QN3DS_CURRENT_NAME);
  w.ReadChunks(depth, end);
}

void TriMesh(Qn3dsLoader &w, int depth, size_t end) {
  w.NewObject(w.m_CurrentName);
  w.ReadChunks(depth, end);
}

// The count is only an upper limit: the loop stops once fewer than 12 bytes are left, so a count
// too large for the chunk gives a shorter list. A second list for the same object replaces the
// first.
void VertexList(Qn3dsLoader &w, int, size_t end) {
  Qn3dsObject *o = w.Object();
  if (o == nullptr) return;
  unsigned count = w.U16(end);
  o->vertices.clear();
  for (unsigned i = 0; i < count && w.Has(12, end); ++i) o->vertices.push_back(w.SwappedVec(end));
}

void FaceList(Qn3dsLoader &w, int depth, size_t end) {
  Qn3dsObject *o = w.Object();
  if (o == nullptr) return;
  unsigned count = w.U16(end);
  o->faces.clear();
  for (unsigned i = 0; i < count && w.Has(8, end); ++i) {
    Qn3dsFace f;
    // Separate declarators are evaluated left to right, so a, b and c follow the file's order.
    // Exchanging y and z in SwappedVec mirrors the geometry and turns the winding round; storing
    // the corners reversed turns it back, so file corners 0, 1, 2 become 2, 1, 0.
    uint16_t a = w.U16(end), b = w.U16(end), c = w.U16(end);
    f.corner[0] = c;
    f.corner[1] = b;
    f.corner[2] = a;
    f.flags = w.U16(end);
    o->faces.push_back(f);
  }
  // Material and smoothing chunks nested behind the face array are walked from here, after the
  // faces exist; both refer to faces by index.
  w.ReadChunks(depth, end);
}

void FaceMaterial(Qn3dsLoader &w, int depth, size_t end) {
  Qn3dsObject *o = w.Object();
  if (o == nullptr) return;
  std::string name = w.Name(end, QN3DS_MATERIAL_NAME);
  unsigned count = w.U16(end);
  for (unsigned i = 0; i < count && w.Has(2, end); ++i) {
    unsigned face = w.U16(end);
    // An index past the face list is read and dropped. A face named by several material chunks
    // keeps the last name.
    if (face < o->faces.size()) o->faces[face].material = name;
  }
  w.ReadChunks(depth, end);
}

// The count is not compared with the vertex list. MakeMesh gives 0 to vertices without a pair and
// does not look at surplus pairs.
void Mappings(Qn3dsLoader &w, int, size_t end) {
  Qn3dsObject *o = w.Object();
  if (o == nullptr) return;
  unsigned count = w.U16(end);
  o->u.clear();
  o->v.clear();
  for (unsigned i = 0; i < count && w.Has(8, end); ++i) {
    o->u.push_back(w.F32(end));
    o->v.push_back(w.F32(end));
  }
}

void Smoothings(Qn3dsLoader &w, int, size_t end) {
  Qn3dsObject *o = w.Object();
  if (o == nullptr) return;
  // This chunk carries no count: masks follow in face order up to its end. Surplus masks are
  // dropped, and faces without one keep 0, which MakeMesh treats as having no group.
  for (size_t i = 0; w.Has(4, end); ++i) {
    uint32_t mask = w.U32(end);
    if (i < o->faces.size()) o->faces[i].smoothing = mask;
  }
}

void Matrix(Qn3dsLoader &w, int, size_t end) {
  Qn3dsObject *o = w.Object();
  // The twelve floats are taken whole or not at all, so a short chunk leaves the identity frame.
  // They stay in file order; y and z are not exchanged here.
  if (o == nullptr || !w.Has(48, end)) return;
  for (float &f : o->frame) f = w.F32(end);
}

void Light(Qn3dsLoader &w, int depth, size_t end) {
  Qn3dsLight light;
  light.position = w.SwappedVec(end);
  light.name = Qn3dsFieldName("x3ds_" + w.m_CurrentName, "", QN3DS_LIGHT_NAME);
  w.m_Model.lights.push_back(light);
  w.ReadChunks(depth, end);
}

void Camera(Qn3dsLoader &w, int, size_t end) {
  w.m_Pos = w.Has(32, end) ? w.m_Pos + 32 : end;
  // A camera gets an object record without geometry, so that TrackObjName can find it by name
  // instead of making a new record.
  w.NewObject(w.m_CurrentName);
  w.Object()->camera = true;
}

void MaterialName(Qn3dsLoader &w, int depth, size_t end) {
  // The new record becomes the target of the colour, transparency and map chunks that follow.
  // Those arriving before the first name find Material() NULL and are dropped.
  w.m_Model.materials.emplace_back();
  w.m_CurrentMaterial = (int)w.m_Model.materials.size() - 1;
  std::string name = w.Name(end, 258);
  // The suffix is added before the cut, so a long name loses part of it: 45 characters plus the 7
  // of "_mat3DS" make 52, cut to 49, which leaves "_mat".
  w.Material()->name = Qn3dsFieldName(name, "_mat3DS", QN3DS_MATERIAL_NAME);
  w.ReadChunks(depth, end);
}

// Up to two colour sub-chunk headers in turn, then the rest of the chunk walked.
void ReadColor(Qn3dsLoader &w, int depth, size_t end, float *out) {
  // The headers are read by hand because the table ignores 0x0010 and 0x0011, so a plain walk
  // would step over the values. When two colours are present, the second overwrites the first. The
  // bytes are consumed even if out is NULL, which keeps the next header in place.
  for (int i = 0; i < 2 && w.Has(6, end); ++i) {
    uint16_t id = w.U16(end);
    w.U32(end);
    if (id == 0x0010) {
      float r = w.F32(end), g = w.F32(end), b = w.F32(end);
      if (out != nullptr) out[0] = r, out[1] = g, out[2] = b;
    } else if (id == 0x0011) {
      // The factor is 1/255, so byte 255 becomes about 1.0 and 0 stays 0.
      float r = w.U8(end) * 0.003921569f, g = w.U8(end) * 0.003921569f,
            b = w.U8(end) * 0.003921569f;
      if (out != nullptr) out[0] = r, out[1] = g, out[2] = b;
    } else if (id == 0x0012) {
      w.m_Pos = w.Has(3, end) ? w.m_Pos + 3 : end;
    }
  }
  w.ReadChunks(depth, end);
}

void Ambient(Qn3dsLoader &w, int depth, size_t end) {
  ReadColor(w, depth, end, w.Material() ? w.Material()->ambient : nullptr);
}
void Diffuse(Qn3dsLoader &w, int depth, size_t end) {
  ReadColor(w, depth, end, w.Material() ? w.Material()->diffuse : nullptr);
}
void Specular(Qn3dsLoader &w, int depth, size_t end) {
  ReadColor(w, depth, end, w.Material() ? w.Material()->specular : nullptr);
}

// Percentage sub-chunk: 0x0030 a signed 16-bit percentage, 0x0031 a float percentage.
void Transparency(Qn3dsLoader &w, int, size_t end) {
  if (!w.Has(6, end)) return;
  uint16_t id = w.U16(end);
  w.U32(end);
  float value;
  // The size tests keep a cut-off value from being stored as 0; the material then keeps what it
  // had. A 16-bit 50 gives 0.5, and nothing is clamped here.
  if (id == 0x0030 && w.Has(2, end))
    value = (float)(int16_t)w.U16(end) * 0.0099999998f;
  else if (id == 0x0031 && w.Has(4, end))
    value = w.F32(end) * 0.0099999998f;
  else
    return;
  if (w.Material() != nullptr) w.Material()->transparency = value;
}

void MapFilename(Qn3dsLoader &w, int, size_t end) {
  std::string name = w.Name(end, QN3DS_TEXTURE_NAME);
  Qn3dsMaterial *m = w.Material();
  if (m == nullptr) return;
  // Texture and bump map containers both lead here, so the material keeps the last file name read.
  m->texture = name;
  m->textured = true;
}

void TrackInfo(Qn3dsLoader &w, int depth, size_t end) {
  // The flag outlives this chunk: names and pivots are accepted until a camera track clears it,
  // then ignored until the next track info.
  w.m_NodeTracks = true;
  w.ReadChunks(depth, end);
}

void CameraTrack(Qn3dsLoader &w, int depth, size_t end) {
  w.m_NodeTracks = false;
  w.ReadChunks(depth, end);
}

// Ties a keyframer node to an object record. It relies on ObjectNumber having run earlier in the
// track, since the node id is taken from the reader and not from this chunk.
void TrackObjName(Qn3dsLoader &w, int, size_t end) {
  if (!w.m_NodeTracks) return;
  std::string name = w.Name(end, QN3DS_OBJECT_NAME);
  w.U16(end);
  w.U16(end);
  uint16_t parent = w.U16(end);
  if (w.m_NodeId == QN3DS_NO_NODE) {
    // Without a node id there is no current object, so a pivot that follows is dropped instead of
    // landing on the previous node's object.
    w.m_CurrentObject = -1;
    return;
  }
  int found = -1;
  std::vector<Qn3dsObject> &objects = w.m_Model.objects;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].name == name) {
      found = (int)i;
      break;
    }
  }
  // Dummies share one name, so a name match is not enough for them. If the first "$$$DUMMY" has
  // node id 3 and the current id is 5, a new record is made.
  if (found < 0 || (name == "$$$DUMMY" && objects[(size_t)found].nodeId != w.m_NodeId)) {
    found = w.NewObject(name);
    objects[(size_t)found].madeByNode = true;
  }
  w.m_CurrentObject = found;
  // This reference is taken after NewObject, which may grow the vector and move its records.
  Qn3dsObject &o = objects[(size_t)found];
  if (!o.camera) {
    o.nodeId = w.m_NodeId;
    o.parentNodeId = parent;
  }
}

void PivotPoint(Qn3dsLoader &w, int, size_t end) {
  Qn3dsObject *o = w.Object();
  // The pivot goes to the object that TrackObjName last made current, so the name must come before
  // it in the track.
  if (!w.m_NodeTracks || o == nullptr || !w.Has(12, end)) return;
  o->pivot = w.SwappedVec(end);
  o->pivotPresent = true;
}

void ObjectNumber(Qn3dsLoader &w, int, size_t end) {
  if (w.Has(2, end)) w.m_NodeId = w.U16(end);
}

// For chunks holding raw values. A NULL handler would make the walk read those values as chunk
// headers.
void Ignored(Qn3dsLoader &, int, size_t) {}

const Qn3dsChunkDesc kChunkTable[] = {
    {0x0010, "RGB float", Ignored},
    {0x0011, "RGB byte", Ignored},
    {0xC23D, "Project", nullptr},
    {0x3DAA, "Material Library", nullptr},
    {0x4D4D, "Main", nullptr},
    {0x3D3D, "Object Mesh", nullptr},
    {0x1200, "Background color", nullptr},
    {0x2100, "Ambient color", nullptr},
    {0x4000, "Object Block", ObjectBlock},
    {0x4100, "Tri-Mesh", TriMesh},
    {0x4110, "Vertex list", VertexList},
    {0x4120, "Face list", FaceList},
    {0x4130, "Face material", FaceMaterial},
    {0x4140, "Mappings list", Mappings},
    {0x4150, "Smoothings", Smoothings},
    {0x4160, "Matrix", Matrix},
    {0x4600, "Light", Light},
    {0x4610, "Spotlight", nullptr},
    {0x4700, "Camera", Camera},
    {0x4F00, "Hierarchy", nullptr},
    {0x7001, "Viewport info", nullptr},
    {0xAFFF, "Material", nullptr},
    {0xA000, "Material name", MaterialName},
    {0xA010, "Ambient color", Ambient},
    {0xA020, "Diffuse color", Diffuse},
    {0xA030, "Specular color", Specular},
    {0xA050, "Transparency", Transparency},
    {0xA200, "Texture map", nullptr},
    {0xA230, "Bump map", nullptr},
    {0xA300, "Map filename", MapFilename},
    {0xB000, "Keyframer data", nullptr},
    {0xB001, "Ambient key", nullptr},
    {0xB002, "Track info", TrackInfo},
    {0xB008, "Frames", Ignored},
    {0xB010, "Track Obj. Name", TrackObjName},
    {0xB013, "Pivot point", PivotPoint},
    {0xB020, "Position keys", Ignored},
    {0xB021, "Rotation keys", Ignored},
    {0xB022, "Scale keys", Ignored},
    {0xB030, "Object number", ObjectNumber},
    {0xB003, "Camera track", CameraTrack},
    {0xB004, "Camera target track", CameraTrack},
    {0xB005, "Pointlight track", nullptr},
    {0xB006, "Pointlight target track", nullptr},
    {0xB007, "Spotlight track", nullptr},
    {0xB023, "FOV track", nullptr},
    {0xB024, "Roll track", nullptr},
};

}  // namespace

const Qn3dsChunkDesc *Qn3dsLoader::FindChunk(uint16_t id) {
  for (const Qn3dsChunkDesc &row : kChunkTable)
    if (row.id == id) return &row;
  return nullptr;
}

void Qn3dsLoader::ReadChunks(int depth, size_t end) {
  // Each level adds 2 to the depth, whether through a handler or a container, hence the doubled
  // limit. The caller still moves past the chunk, so its siblings are read.
  if (depth > 2 * kMaxDepth) return;
  // Every later bound derives from this one, so the handlers' reads stay inside the data even if
  // the caller's end is too large.
  if (end > m_Data.size()) end = m_Data.size();
  while (m_Pos < end) {
    size_t start = m_Pos;
    if (!Has(6, end)) return;
    uint16_t id = U16(end);
    uint32_t length = U32(end);
    if (length < 6) return;  // no forward progress possible
    // The length counts the 6 header bytes. It is compared with the space left, because start +
    // length could wrap in a 32-bit size_t. With start 100, end 150 and length 80, the chunk ends
    // at 150.
    size_t chunkEnd = (uint64_t)length > end - start ? end : start + length;
    if (const Qn3dsChunkDesc *row = FindChunk(id)) {
      if (row->handler != nullptr)
        row->handler(*this, depth + 2, chunkEnd);
      else
        ReadChunks(depth + 2, chunkEnd);
    }
    // The next chunk starts here however much the handler consumed, so handlers may return early
    // or leave bytes unread.
    m_Pos = chunkEnd;
  }
}

namespace {

Qn3dsVec Sub(const Qn3dsVec &a, const Qn3dsVec &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Qn3dsVec Normalised(Qn3dsVec v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector stays zero instead of being divided by 0, so a face without area adds nothing to
  // the vertex sums in MakeMesh.
  if (length != 0) v = {v.x / length, v.y / length, v.z / length};
  return v;
}

}  // namespace

std::string Qn3dsFieldName(const std::string &name, const char *suffix, size_t capacity) {
  return QnSceneFileCut(name + suffix, capacity);
}

Qn3dsLoader::Qn3dsLoader(const char *file) : m_FileName(file != nullptr ? file : "") {
  m_FileName = Qn3dsFieldName(m_FileName, "", QN3DS_FILE_NAME);
  m_HasData = file != nullptr && QnSceneFileRead(file, &m_Data) && !m_Data.empty();
  if (!m_HasData) m_Data.clear();
}

Qn3dsLoader::Qn3dsLoader(const unsigned char *data, size_t size)
    : m_Data(data, data + size), m_HasData(size > 0) {}

int Qn3dsLoader::Load(QnSceneManager *scene, QnMoveable *parent, QnObjectArray *list) {
  if (!m_HasData) return 0;
  m_Pos = 0;
  // A walk cut short by damage is not reported: what was read up to then is built and the result
  // is still 1. The records are not emptied first, so a second call would add to them.
  ReadChunks(0, m_Data.size());
  m_Parent = parent;
  BuildScene(scene, parent, list);
  return 1;
}

std::string Qn3dsLoader::Name(size_t end, size_t capacity) {
  std::string s;
  for (int i = 0; i < 257 && Has(1, end); ++i) {
    unsigned char c = m_Data[m_Pos++];
    if (c == 0 || c == 0xFF) break;
    // Characters beyond the capacity are still consumed, so the field after a long name is read
    // from its right place. The ending byte is consumed but not stored.
    if (s.size() + 1 < capacity) s.push_back((char)c);
  }
  return s;
}

int Qn3dsLoader::NewObject(const std::string &name) {
  // Growing the vector can move the records, so pointers obtained from Object() before this call
  // must not be used after it.
  m_Model.objects.emplace_back();
  m_Model.objects.back().name = Qn3dsFieldName(name, "", QN3DS_OBJECT_NAME);
  m_CurrentObject = (int)m_Model.objects.size() - 1;
  return m_CurrentObject;
}

void Qn3dsLoader::MakeMesh(const Qn3dsObject &object, const std::vector<Qn3dsVec> &positions,
                           Qn3dsMeshData *mesh) {
  const size_t vertexCount = positions.size();
  std::vector<int> valid;  // file faces whose corners all lie in the vertex list
  for (size_t f = 0; f < object.faces.size(); ++f) {
    const uint16_t *c = object.faces[f].corner;
    if (c[0] < vertexCount && c[1] < vertexCount && c[2] < vertexCount) valid.push_back((int)f);
  }
  std::vector<Qn3dsVec> faceNormals(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const uint16_t *c = object.faces[(size_t)valid[i]].corner;
    Qn3dsVec e1 = Sub(positions[c[1]], positions[c[0]]);
    Qn3dsVec e2 = Sub(positions[c[2]], positions[c[0]]);
    // The cross product is brought to length 1, so large and small faces weigh the same in a
    // vertex normal.
    faceNormals[i] = Normalised(
        {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
  }

  mesh->faces.assign(valid.size(), Qn3dsMeshData::Face{{0, 0, 0}, 0, 0});
  std::vector<Qn3dsVec> sum(vertexCount);
  std::vector<char> used(vertexCount);
  std::vector<int> index(vertexCount);
  // Bits 31 down to 0, then the faces without group (pass 32), each group smoothed on its own;
  // engine vertices are numbered in vertex order within each group.
  for (int pass = 31; pass >= -1; --pass) {
    auto inGroup = [&](size_t i) {
      uint32_t mask = object.faces[(size_t)valid[i]].smoothing;
      // The test on pass also avoids a shift by -1, which is undefined.
      return pass >= 0 ? ((mask >> pass) & 1u) != 0 : mask == 0;
    };
    std::fill(sum.begin(), sum.end(), Qn3dsVec{0, 0, 0});
    std::fill(used.begin(), used.end(), 0);
    bool any = false;
    for (size_t i = 0; i < valid.size(); ++i) {
      if (!inGroup(i)) continue;
      any = true;
      const uint16_t *c = object.faces[(size_t)valid[i]].corner;
      for (int k = 0; k < 3; ++k) {
        if (k > 0 && (c[k] == c[0] || (k == 2 && c[2] == c[1]))) continue;  // counted once
        Qn3dsVec &s = sum[c[k]];
        s = {s.x + faceNormals[i].x, s.y + faceNormals[i].y, s.z + faceNormals[i].z};
        used[c[k]] = 1;
      }
    }
    if (!any) continue;
    for (size_t v = 0; v < vertexCount; ++v) {
      if (!used[v]) continue;
      // The index holds for the current pass only. A vertex used by groups 0 and 3 is appended
      // twice, each time with the normal of that group.
      index[v] = (int)mesh->positions.size();
      mesh->positions.push_back(positions[v]);
      mesh->normals.push_back(Normalised(sum[v]));
      mesh->u.push_back(v < object.u.size() ? object.u[v] : 0.0f);
      mesh->v.push_back(v < object.v.size() ? object.v[v] : 0.0f);
    }
    for (size_t i = 0; i < valid.size(); ++i) {
      if (!inGroup(i)) continue;
      const uint16_t *c = object.faces[(size_t)valid[i]].corner;
      // A face in several groups is written once per group, and the last pass wins. With mask 5
      // (bits 2 and 0) it ends up with the vertices of group 0; those made for group 2 stay in the
      // mesh.
      for (int k = 0; k < 3; ++k) mesh->faces[i].vertex[k] = index[c[k]];
    }
  }

  int wrapU = 0, wrapV = 0;
  for (size_t i = 0; i < valid.size(); ++i) {
    unsigned f = object.faces[(size_t)valid[i]].flags;
    // Bits 0 and 2 change places, as corners 0 and 2 did in FaceList, and bit 1 stays: 3 becomes
    // 6.
    mesh->faces[i].edgeFlags = (int)(((f & 1u) << 2) | (f & 2u) | ((f >> 2) & 1u));
    // Mesh and file indices drift apart once a face is left out: without file face 1, mesh face 1
    // has fileFace 2.
    mesh->faces[i].fileFace = valid[i];
    if (f & 0x0008u) ++wrapU;
    if (f & 0x0800u) ++wrapV;
  }
  // One flagged face is enough to set the mode for the whole mesh. With no flagged face, wrapMode
  // is left as it was.
  if (wrapV > 0)
    mesh->wrapMode = wrapU > 0 ? 3 : 2;
  else if (wrapU > 0)
    mesh->wrapMode = 1;
}
