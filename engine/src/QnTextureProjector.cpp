// QnTextureProjector: the projected material, the coordinates written into the meshes'
// channels, copies, removal notices and the scene-file record.
#include "QnTextureProjector.h"

#include <cmath>
#include <cstdlib>

#include "QnDevice.h"
#include "QnMaterial.h"
#include "QnMesh.h"
#include "QnObjectArray.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QnTexture.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QnPickingInternal.h"
#include "QuonInternal.h"
#include "windows.h"

namespace {
// Casts a material's texture onto the meshes of a scene by writing texture coordinates into a mesh
// channel that the projector owns. Project walks the scene's visible moveables, finds or adds the
// channel on each mesh, brings the vertices into the projector's frame and lets Map turn them into
// (u, v). The coordinates are computed on the CPU, so Project has to run again after something
// moves. The projector holds a reference to its material, and the texture size, -1 until known,
// decides whether Project can start.
const unsigned kOwnRecord = 20;  // zoom, field of view, mode, active flag, material
// Together with the subtraction in Map this sends depth 1 to 0 and depth 100 to 100, since 99 *
// 100 / 99 = 100.
const float kNormalisedDepth = 1.0101010f;  // 100 / 99

// The (u, v) of a point in the projector's frame; false for modes that write nothing.
bool Map(_QNTEXTUREPROJECTOR_TYPE mode, float zoom, float fov, const QnVector &p, QnUV *uv) {
  switch (mode) {
    case QNPROJECTOR_PARALLEL:
      // The texture covers a square with sides of length zoom, centred on the projector's axis.
      // With zoom 2, x = -1 gives u = 0, x = 0 gives 0.5 and x = 1 gives 1.
      uv->u = p.x / zoom + 0.5f;
      uv->v = p.y / zoom + 0.5f;
      return true;
    case QNPROJECTOR_PERSPECTIVE: {
      float c = std::cos(fov / 2.0f);
      // Dividing by depth makes the picture grow with distance: a point twice as far away and
      // twice as far off the axis gets the same u.
      uv->u = 0.5f + 0.5f * c * p.x / p.z;
      uv->v = 0.5f + 0.5f * c * p.y / p.z;
      return true;
    }
    case QNPROJECTOR_NORMALISED: {
      float c = std::cos(fov / 2.0f), s = std::sin(fov / 2.0f);
      float x = c * p.x, y = c * p.y, z = s * kNormalisedDepth * (p.z - 1.0f);
      float length = std::sqrt(x * x + y * y + z * z);
      // Neither x nor y can exceed the length of the vector, so u and v stay between 0 and 1.
      uv->u = 0.5f + 0.5f * x / length;
      uv->v = 0.5f + 0.5f * y / length;
      return true;
    }
    default:
      return false;
  }
}
}  // namespace

QnTextureProjector::QnTextureProjector() : QnMoveable() { InitProjector(); }

QnTextureProjector::QnTextureProjector(const char *name) : QnMoveable(name) { InitProjector(); }

// The size of -1 makes the first Project fetch it from the material. The default zoom of 2 maps x
// and y from -1 to 1 onto the whole texture.
void QnTextureProjector::InitProjector() {
  SetClassID(QNCID_TEXTUREPROJECTOR);
  m_Zoom = 2.0f;
  m_Fov = 0.39269876f;
  m_TextureWidth = m_TextureHeight = -1;
  m_Mode = QNPROJECTOR_PARALLEL;
  m_Active = 1;
  m_Material = nullptr;
}

QnTextureProjector::~QnTextureProjector() { RemoveMaterial(); }

int QnTextureProjector::GetObjectSize() {
  return QnMoveable::GetObjectSize() + (int)(sizeof(QnTextureProjector) - sizeof(QnMoveable));
}

// ---- Material ----

long QnTextureProjector::SetMaterial(QnMaterial *material) {
  if (material == nullptr) {
    RemoveMaterial();
    return 0;
  }
  // The new reference is taken before the old one is dropped, because Project passes in the
  // material already held; in the other order it could be destroyed in between.
  material->AddRef();
  if (m_Material != nullptr) m_Material->Release();
  m_Material = material;
  // Points outside the projected picture get coordinates below 0 or above 1, and clamping keeps
  // the texture from repeating there.
  material->SetTextureAddressMode(D3DTADDRESS_CLAMP);
  QnTexture *texture = material->GetTexture();
  // The material is kept even though an error is returned. If the size is still -1, Project asks
  // again, so the texture may be set later.
  if (texture == nullptr) {
    g_ObjectRegistry.RecordError(QNERR_PROJECTOR_NOTEXTURE, this);
    return QNERR_PROJECTOR_NOTEXTURE;
  }
  m_TextureWidth = texture->GetWidth();
  m_TextureHeight = texture->GetHeight();
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnTextureProjector::RemoveMaterial() {
  QnMaterial *material = m_Material;
  // Cleared before the release, so the projector no longer points at the material while it is
  // being let go.
  m_Material = nullptr;
  if (material != nullptr) material->Release();
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

// ---- Projection ----

int QnTextureProjector::ChannelOf(QnMesh *mesh) {
  // Looks for a channel by owner and with no particular material, so a channel made for an earlier
  // material is found again and given the current one. A negative result means that none could be
  // added.
  int channel = mesh->GetChannelByOwner(nullptr, this);
  if (channel < 0) return mesh->AddChannel(m_Material, this, 1);
  mesh->SetChannelMaterial(channel, m_Material);
  return channel;
}

long QnTextureProjector::Project(QnDevice *device) {
  if (m_TextureWidth == -1 || m_TextureHeight == -1) {
    if (m_Material == nullptr) return QNERR_PROJECTOR_NOMATERIAL;
    SetMaterial(m_Material);
    // SetMaterial's result is not needed: if the size is still unknown, there was no texture to
    // read it from.
    if (m_TextureWidth == -1 || m_TextureHeight == -1) return QNERR_PROJECTOR_NOTEXTURE;
  }
  QnSceneManager *scene = device != nullptr ? device->GetCurrentScene() : nullptr;
  if (scene == nullptr) return QNERR_NOSCENEMANAGER;
  QnObjectArray moveables;
  scene->GetObjectList(QNCID_MOVEABLE, &moveables);
  for (int i = 0; i < moveables.GetCount(); ++i) {
    QnObject *object = moveables.Seek(i);
    // The list is filtered by exact class ID, so objects of other classes in it, derived ones
    // included, are skipped.
    if (object == nullptr || object->GetClassID() != QNCID_MOVEABLE) continue;
    QnMoveable *moveable = static_cast<QnMoveable *>(object);
    QnMesh *mesh = moveable->GetMesh();
    if (mesh == nullptr || !moveable->IsVisible() || !mesh->IsInViewFrustrum(device, moveable))
      continue;
    // A mesh whose ten channels are all taken is left without the projection.
    int channel = ChannelOf(mesh);
    if (channel < 0) continue;
    // In parallel mode the mapping is linear, so a box whose eight corners all lie beyond the same
    // edge of the texture cannot have a vertex inside it. The other modes go straight to the
    // vertices.
    if (m_Mode == QNPROJECTOR_PARALLEL) {
      QnBbox box;
      if (mesh->GetBbox(&box) == 0) {
        int below[2] = {0, 0}, above[2] = {0, 0};
        for (int k = 0; k < 8; ++k) {
          // The three low bits of k pick minimum or maximum on x, y and z; k = 5 gives maxX, minY,
          // maxZ.
          QnVector corner((k & 1) ? box.maxX : box.minX, (k & 2) ? box.maxY : box.minY,
                          (k & 4) ? box.maxZ : box.minZ);
          InverseTransform(&corner, &corner, moveable);
          QnUV uv;
          Map(m_Mode, m_Zoom, m_Fov, corner, &uv);
          below[0] += uv.u < 0.0f;
          above[0] += uv.u > 1.0f;
          below[1] += uv.v < 0.0f;
          above[1] += uv.v > 1.0f;
        }
        // Each edge is counted separately. Corners spread over different sides may still enclose
        // the picture, so 4 below and 4 above do not rule the mesh out.
        if (below[0] == 8 || above[0] == 8 || below[1] == 8 || above[1] == 8) {
          // Switched off rather than removed, so a later call can switch the same channel on
          // again.
          mesh->ActivateChannel(channel, 0);
          continue;
        }
      }
    }
    mesh->ActivateChannel(channel, 1);
    QnUV *coordinates = mesh->GetChannelTextureCoordPtr(channel);
    QnVertex *vertices = mesh->GetVerticesPtr();
    if (coordinates == nullptr || vertices == nullptr) continue;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
      QnVector p(vertices[v].x, vertices[v].y, vertices[v].z);
      InverseTransform(&p, &p, moveable);
      // Writes straight into the mesh's channel, one pair for each vertex. In a mode that Map does
      // not handle, the old coordinates stay.
      Map(m_Mode, m_Zoom, m_Fov, p, &coordinates[v]);
    }
  }
  return 0;
}

void QnTextureProjector::RemoveChannels(QnSceneManager *scene) {
  if (scene == nullptr) {
    OutputDebugStringA(
        "QnTextureProjector::Render Error no Scene Manager Associated With Device\n");
    return;
  }
  QnObjectArray meshes;
  scene->GetObjectList(QNCID_TRIMESH, &meshes);
  for (int i = 0; i < meshes.GetCount(); ++i) {
    QnObject *object = meshes.Seek(i);
    if (object == nullptr || object->GetClassID() != QNCID_TRIMESH) continue;
    QnMesh *mesh = static_cast<QnMesh *>(object);
    // Every channel it owns, whatever material each was given.
    for (int channel = mesh->GetChannelByOwner(nullptr, this); channel >= 0;
         channel = mesh->GetChannelByOwner(nullptr, this))
      if (mesh->RemoveChannel(channel) != 0) break;
  }
}

// ---- Copies and removal ----

long QnTextureProjector::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result =
      QuonOpenCopy(this, QNCID_TEXTUREPROJECTOR, QuonCopyOf<QuonCreateTextureProjector>, place,
                   name, scene, [&] { return QnMoveable::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  QnTextureProjector *copy = static_cast<QnTextureProjector *>(*place);
  copy->m_Zoom = m_Zoom;
  copy->m_Fov = m_Fov;
  copy->m_TextureWidth = m_TextureWidth;
  copy->m_TextureHeight = m_TextureHeight;
  copy->m_Mode = m_Mode;
  copy->m_Active = m_Active;
  if (m_Material != nullptr) {
    // The copy shares the material and needs a reference of its own. It is set directly, not
    // through SetMaterial, as the texture size has already been copied.
    m_Material->AddRef();
    if (copy->m_Material != nullptr) copy->m_Material->Release();
    copy->m_Material = m_Material;
  }
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnTextureProjector::NotifyRemoval(QnObject *removed) {
  // The base class handles the removal first, since its result is an argument of the outer call.
  return QuonEndMaterialUserRemoval(this, removed, QnMoveable::NotifyRemoval(removed));
}

// ---- Scene-file record ----

unsigned char *QnTextureProjector::SaveToBuffer(unsigned *size) {
  QnRecordWriter w;
  unsigned char *buffer = QuonBeginDerivedRecord(this, kOwnRecord, size, &w);
  if (buffer == nullptr) return nullptr;
  // Five fields of 4 bytes make up kOwnRecord, in the order in which LoadFromBuffer reads them.
  w.F32(m_Zoom);
  w.F32(m_Fov);
  w.U32((uint32_t)(int32_t)m_Mode);
  w.U32((uint32_t)m_Active);
  w.U32(m_Material != nullptr ? (uint32_t)m_Material->GetID() : 0u);
  return buffer;
}

long QnTextureProjector::LoadFromBuffer(const unsigned char *record, unsigned size) {
  QnRecordReader r;
  long result = QuonReadDerivedRecord(this, record, size, kOwnRecord, &r);
  if (result != 0) return result;
  m_Zoom = r.F32();
  m_Fov = r.F32();
  m_Mode = (_QNTEXTUREPROJECTOR_TYPE)(int32_t)r.U32();
  m_Active = (int)r.U32();
  // The result is ignored, so a record whose material has no texture yet still loads; Project asks
  // for the size again while it is unknown.
  SetMaterial(QuonRemappedMaterial(r.U32()));
  return 0;
}
