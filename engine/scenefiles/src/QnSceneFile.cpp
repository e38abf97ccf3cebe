// Scene loading by extension, and the build of the 3DS reader's records (Qn3dsLoader::BuildScene)
// and the X reader's into engine objects.
#include "QuonSceneFile.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Qn3dsLoader.h"
#include "QnMoveable.h"
#include "QnObjectArray.h"
#include "QnSceneFileClasses.h"
#include "QnSceneFileData.h"
#include "QnSceneManager.h"
#include "QnXFile.h"
#include "QuonFunctions.h"

namespace {

// Objects a build made, their creation references dropped together when it ends: the
// registry, the scene and the hierarchy keep them.
class MadeObjects {
 public:
  explicit MadeObjects(QnObjectArray *list) : m_List(list) {}
  ~MadeObjects() {
    for (QnObject *o : m_Made) o->Release();
  }
  // Keeps the object for the final release; listed ones are also appended to the list.
  template <typename T>
  T *Add(T *object, bool listed) {
    if (object == nullptr) return nullptr;
    m_Made.push_back(object);
    if (listed && m_List != nullptr) m_List->InsertRear(object);
    return object;
  }

 private:
  QnObjectArray *m_List;
  std::vector<QnObject *> m_Made;
};

// The extension of the file name: from its last dot, after the last directory separator.
const char *Extension(const char *file) {
  const char *base = file;
  for (const char *p = file; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  const char *dot = strrchr(base, '.');
  return dot != nullptr ? dot : "";
}

QnVector Vec(const Qn3dsVec &v) { return QnVector(v.x, v.y, v.z); }

}  // namespace

void Qn3dsLoader::BuildScene(QnSceneManager *scene, QnMoveable *parent, QnObjectArray *list) {
  const Qn3dsModel &model = m_Model;
  MadeObjects made(list);

  // 1. Materials, with their textures.
  std::vector<QnObject *> materials(model.materials.size(), nullptr);
  for (size_t i = 0; i < model.materials.size(); ++i) {
    const Qn3dsMaterial &r = model.materials[i];
    QnSceneMaterialDesc desc;
    desc.name = r.name;
    for (int k = 0; k < 3; ++k) {
      desc.ambient[k] = r.ambient[k];
      desc.diffuse[k] = r.diffuse[k];
      desc.specular[k] = r.specular[k];
      desc.emissive[k] = 0;
    }
    desc.diffuse[3] = 1 - r.transparency;
    if (r.textured) desc.texture = made.Add(QnSceneMakeTexture(scene, r.texture, r.texture), false);
    materials[i] = made.Add(QnSceneMakeMaterial(scene, desc), true);
    if (desc.texture != nullptr && list != nullptr) list->InsertRear(desc.texture);
  }

  // 2. Moveables, placed by their object frames (y and z exchanged, Y and Z axes exchanged).
  std::vector<QnMoveable *> moveables(model.objects.size(), nullptr);
  for (size_t i = 0; i < model.objects.size(); ++i) {
    const Qn3dsObject &r = model.objects[i];
    QnMoveable *m = made.Add(QuonCreateMoveable(scene, ("x3ds_" + r.name).c_str()), true);
    moveables[i] = m;
    if (m == nullptr) continue;
    m->SetParent(parent, 1);
    const float *f = r.frame;
    QnMatrix world = {{{f[0], f[2], f[1], 0},
                       {f[6], f[8], f[7], 0},
                       {f[3], f[5], f[4], 0},
                       {f[9], f[11], f[10], 1}}};
    m->SetWorldMatrix(world);
    if (r.pivotPresent) m->SetPosition(r.pivot.x, r.pivot.y, r.pivot.z, m);
  }

  // 3. Hierarchy by node ids; AddChild refuses a moveable as its own ancestor, so cycles and
  // self-parents in the file leave those nodes where they are.
  for (size_t i = 0; i < model.objects.size(); ++i) {
    if (model.objects[i].parentNodeId == QN3DS_NO_NODE || moveables[i] == nullptr) continue;
    for (size_t p = 0; p < model.objects.size(); ++p)
      if (model.objects[p].nodeId == model.objects[i].parentNodeId && moveables[p] != nullptr)
        moveables[p]->AddChild(moveables[i], 1);
  }

  // 4. Meshes.
  QnObject *defaultMaterial = nullptr;
  for (size_t i = 0; i < model.objects.size(); ++i) {
    const Qn3dsObject &r = model.objects[i];
    QnMoveable *m = moveables[i];
    if (r.camera || r.vertices.empty() || m == nullptr) continue;
    std::vector<Qn3dsVec> positions = r.vertices;
    for (Qn3dsVec &p : positions) {
      QnVector v = Vec(p);
      if (parent != nullptr) parent->Transform(&v, &v, nullptr);
      m->InverseTransform(&v, &v, nullptr);
      p = {v.x, v.y, v.z};
    }
    Qn3dsMeshData data;
    MakeMesh(r, positions, &data);
    QnSceneMeshDesc desc;
    desc.name = r.name;
    desc.wrapMode = data.wrapMode;
    desc.vertices.resize(data.positions.size());
    for (size_t v = 0; v < data.positions.size(); ++v) {
      QnVertex &out = desc.vertices[v];
      memset(&out, 0, sizeof(out));
      out.x = data.positions[v].x;
      out.y = data.positions[v].y;
      out.z = data.positions[v].z;
      out.nx = data.normals[v].x;
      out.ny = data.normals[v].y;
      out.nz = data.normals[v].z;
      out.u = data.u[v];
      out.v = data.v[v];
    }
    for (const Qn3dsMeshData::Face &f : data.faces) {
      std::string name =
          Qn3dsFieldName(r.faces[(size_t)f.fileFace].material, "_mat3DS", QN3DS_MATERIAL_NAME);
      QnObject *material = nullptr;
      for (size_t k = 0; k < model.materials.size() && material == nullptr; ++k)
        if (model.materials[k].name == name) material = materials[k];
      if (material == nullptr) {
        if (defaultMaterial == nullptr) {
          QnSceneMaterialDesc d;
          d.name = "Default Material";
          d.setDiffuse = d.setAmbient = d.setSpecularEmissive = false;
          defaultMaterial = made.Add(QnSceneMakeMaterial(scene, d), false);
        }
        material = defaultMaterial;
      }
      desc.faces.push_back({{f.vertex[0], f.vertex[1], f.vertex[2]}, material, f.edgeFlags});
    }
    QnObject *mesh = made.Add(QnSceneMakeTriMesh(scene, desc), true);
    if (mesh != nullptr) QnSceneGiveMesh(m, mesh);
  }

  // 5. Lights, placed relative to the parent; not listed.
  for (const Qn3dsLight &light : model.lights)
    made.Add(QnSceneMakeLight(scene, light.name, Vec(light.position), parent), false);
}

namespace {

// Texture requests of X files: the requested name's drive, directory and file name with
// ".bmp"; an image already in the scene under that name is used, else one is loaded.
QnObject *XTexture(QnSceneManager *scene, const std::string &requested, MadeObjects &made) {
  if (requested.empty()) return nullptr;
  std::string name = QnSceneFileCut(requested, QNX_PATH_CAPACITY);
  size_t slash = name.find_last_of("/\\:");
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  name = QnSceneFileCut(name + ".bmp", QNX_PATH_CAPACITY);
  if (scene != nullptr) {
    QnObject *found = scene->GetObjectByName(name.c_str());
    if (found != nullptr && QuonIsChildClassOf(found, QNCID_TEXTURE)) return found;
  }
  return made.Add(QnSceneMakeTexture(scene, name, name), false);
}

// A triangle mesh from a mesh builder's groups: one material per group named like the
// builder, quads split in two (all first halves, then all second halves), other polygons
// made fans. NULL when the builder gives no group or meshes are not available.
QnObject *XMesh(const QnXMeshBuilder &builder, QnSceneManager *scene, MadeObjects &made) {
  std::vector<QnXGroup> groups;
  if (!builder.CreateMesh(&groups)) return nullptr;
  QnSceneMeshDesc desc;
  desc.name = builder.name;
  desc.rebuildNormals = false;
  for (const QnXGroup &g : groups) {
    int base = (int)desc.vertices.size();
    QnSceneMaterialDesc md;
    md.name = builder.name;
    md.setAmbient = false;
    md.setSpecularEmissive = g.material >= 0;
    if (g.material >= 0) {
      const QnXMaterial &xm = builder.materials[(size_t)g.material];
      for (int k = 0; k < 3; ++k) {
        md.emissive[k] = xm.emissive[k];
        md.specular[k] = xm.specular[k];
      }
      md.power = xm.power;
      md.setPower = true;
    }
    md.diffuse[0] = ((g.color >> 16) & 0xFF) * 0.003921569f;
    md.diffuse[1] = ((g.color >> 8) & 0xFF) * 0.003921569f;
    md.diffuse[2] = (g.color & 0xFF) * 0.003921569f;
    md.diffuse[3] = ((g.color >> 24) & 0xFF) * 0.003921569f;
    md.texture = XTexture(scene, g.texture, made);
    QnObject *material = made.Add(QnSceneMakeMaterial(scene, md), false);
    for (const QnXGroupVertex &v : g.vertices) {
      QnVertex out;
      memset(&out, 0, sizeof(out));
      out.x = v.position[0], out.y = v.position[1], out.z = v.position[2];
      out.nx = v.normal[0], out.ny = v.normal[1], out.nz = v.normal[2];
      out.u = v.u, out.v = v.v;
      desc.vertices.push_back(out);
    }
    const std::vector<unsigned> &d = g.faceData;
    auto add = [&](unsigned a, unsigned b, unsigned c) {
      desc.faces.push_back({{base + (int)a, base + (int)b, base + (int)c}, material, 7});
    };
    if (g.vertexPerFace == 0) {
      for (size_t p = 0; p < d.size();) {
        size_t n = d[p];
        for (size_t k = 1; k + 1 < n; ++k) add(d[p + 1], d[p + 1 + k], d[p + 2 + k]);
        p += n + 1;
      }
    } else {
      size_t n = (size_t)g.vertexPerFace;
      for (size_t f = 0; f < (size_t)g.faceCount; ++f) add(d[f * n], d[f * n + 1], d[f * n + 2]);
      if (n == 4)
        for (size_t f = 0; f < (size_t)g.faceCount; ++f)
          add(d[f * n], d[f * n + 2], d[f * n + 3]);
    }
  }
  return made.Add(QnSceneMakeTriMesh(scene, desc), true);
}

void XFrame(const QnXLoader &loader, int index, QnSceneManager *scene, QnMoveable *parent,
            QnMoveable *engineParent, MadeObjects &made) {
  const QnXFrame &frame = loader.frames[(size_t)index];
  QnMoveable *m = nullptr;
  bool hasBuilder = !frame.visuals.empty();
  QnObject *mesh = hasBuilder
                       ? XMesh(loader.meshBuilders[(size_t)frame.visuals[0]], scene, made)
                       : nullptr;
  if (!hasBuilder || mesh != nullptr) {
    m = made.Add(QuonCreateMoveable(scene, frame.name.c_str()), true);
    if (m != nullptr) {
      m->SetParent(engineParent, 1);
      if (mesh != nullptr) QnSceneGiveMesh(m, mesh);
      QnMatrix local;
      memcpy(local.m, frame.transform, sizeof(local.m));
      m->SetLocalMatrix(local);
    }
  }
  for (int child : frame.children) XFrame(loader, child, scene, parent, m ? m : parent, made);
}

}  // namespace

int QuonLoad3dsFile(const char *file, QnSceneManager *scene, QnMoveable *parent,
                    QnObjectArray *list) {
  Qn3dsLoader loader(file);
  return loader.Load(scene, parent, list);
}

int QuonLoadXFile(const char *file, QnSceneManager *scene, QnMoveable *parent,
                  QnObjectArray *list) {
  QnXLoader loader;
  if (loader.LoadFile(file) != 0) return 0;
  loader.SetAnimationTime0();
  MadeObjects made(list);
  if (!loader.topFrames.empty()) {
    for (int f : loader.topFrames) XFrame(loader, f, scene, parent, parent, made);
    return 1;
  }
  for (int b : loader.topMeshBuilders) {
    QnObject *mesh = XMesh(loader.meshBuilders[(size_t)b], scene, made);
    if (mesh == nullptr) continue;
    // The moveable keeps its creation reference, as the mesh's holder.
    QnMoveable *m = QuonCreateMoveable(scene, mesh->GetName());
    if (m == nullptr) continue;
    m->SetParent(parent, 1);
    QnSceneGiveMesh(m, mesh);
  }
  return 1;
}

int QuonLoadSceneFile(const char *file, QnSceneManager *scene, QnMoveable *parent,
                      QnObjectArray *list) {
  if (file == nullptr) return 0;
  const char *ext = Extension(file);
  if (strcasecmp(ext, ".3ds") == 0) return QuonLoad3dsFile(file, scene, parent, list);
  if (strcasecmp(ext, ".x") == 0) return QuonLoadXFile(file, scene, parent, list);
  if (strcasecmp(ext, ".q3d") == 0) return QuonLoadQ3DFile(file, scene, parent, list);
  return 0;
}
