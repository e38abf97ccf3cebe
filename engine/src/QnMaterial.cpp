// QnMaterial: colours, modes, the Direct3D description and the states of SetAsCurrent.
#include "QnMaterial.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QnClassPlugs.h"
#include "QnDevice.h"
#include "QnDriver.h"
#include "QnMesh.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QnTriMesh.h"
#include "QuonErrors.h"
#include "QuonInternal.h"
#include "QuonFunctions.h"
#include "QuonRecord.h"

namespace {
const float kByte = 0.003921569f;  // 1/255

// Red sits in bits 16 to 23 and alpha in the top byte: 0x80FF0000 is full red with alpha 128/255,
// about 0.5.
QnColor FromWord(uint32_t argb) {
  return QnColor{(float)((argb >> 16) & 0xFF) * kByte, (float)((argb >> 8) & 0xFF) * kByte,
                 (float)(argb & 0xFF) * kByte, (float)((argb >> 24) & 0xFF) * kByte};
}
// Nothing is clamped: 510 becomes about 2.0 and negative values stay negative.
QnColor FromInts(int r, int g, int b, int a) {
  return QnColor{(float)r * kByte, (float)g * kByte, (float)b * kByte, (float)a * kByte};
}
// Replaces the alpha with 1; in the Direct3D description the diffuse colour alone carries
// transparency.
D3DCOLORVALUE Opaque(const QnColor &c) { return D3DCOLORVALUE{c.r, c.g, c.b, 1.0f}; }

// 29 values of 4 bytes: 11 before the colours, 16 for the four colours, then the ID and the name
// size. Adding a field to the record means raising this.
const unsigned kRecordFixed = 116;
// Includes the closing zero, so 411 characters of a loaded name remain.
const unsigned kMaxLoadedName = 412;
}  // namespace

QnMaterial::QnMaterial(const char *name) : QnObject(name) {
  m_D3DMaterials = nullptr;
  m_Ambient = m_Diffuse = m_Specular = m_Emissive = QnColor{0.0f, 0.0f, 0.0f, 0.0f};
  Init();
  // Must follow Init, which clears the description that this fills.
  Set();
}

void QnMaterial::Init() {
  SetClassID(QNCID_MATERIAL);
  memset(&m_D3DMaterialDesc, 0, sizeof(m_D3DMaterialDesc));
  m_Ambient = QnColor{0.3f, 0.3f, 0.3f, 1.0f};
  m_Diffuse = QnColor{0.7f, 0.7f, 0.7f, 1.0f};
  m_Specular = QnColor{0.5f, 0.5f, 0.5f, 1.0f};
  m_Emissive = QnColor{0.0f, 0.0f, 0.0f, 1.0f};
  m_TwoSided = 0;
  m_Power = 0.0f;
  // Set without releasing anything, so Init is meant for a new object; SetTexture is the way to
  // change it later.
  m_Texture = nullptr;
  m_TextureBlendMode = D3DTBLEND_MODULATE;
  m_TextureMinMode = D3DFILTER_LINEAR;
  m_TextureMagMode = D3DFILTER_LINEAR;
  // One and zero let the source replace what is on the screen, so blending has no visible effect
  // until these are changed.
  m_SourceBlend = D3DBLEND_ONE;
  m_DestBlend = D3DBLEND_ZERO;
  m_ShadeMode = D3DSHADE_GOURAUD;
  m_FillMode = D3DFILL_SOLID;
  m_TextureAddressMode = D3DTADDRESS_WRAP;
  m_TextureBorderColor = 0;
  // Holds a Direct3D material per driver, created on first use. If this allocation fails the
  // object still works as a store of colours, but SetAsCurrent cannot select it.
  m_D3DMaterials = new (std::nothrow) QnPerDriver<IDirect3DMaterial2>();
  if (m_D3DMaterials != nullptr) m_D3DMaterials->Init(QuonGetDriverCount());
}

QnMaterial::~QnMaterial() {
  // Gives back the reference held on the texture.
  SetTexture(nullptr);
  if (m_D3DMaterials != nullptr) {
    m_D3DMaterials->ReleaseAll();
    delete m_D3DMaterials;
    m_D3DMaterials = nullptr;
  }
}

int QnMaterial::GetObjectSize() {
  int size = QnObject::GetObjectSize() + (int)(sizeof(QnMaterial) - sizeof(QnObject));
  if (m_D3DMaterials != nullptr)
    size += (m_D3DMaterials->count + m_D3DMaterials->Existing()) * (int)sizeof(void *);
  return size;
}

// Like the other setters here, ends with Set so the description follows the member. A null pointer
// leaves the colour as it was.
void QnMaterial::SetAmbient(const QnColor *c) { if (c != nullptr) m_Ambient = *c; Set(); }
// The alpha of the word is kept in the member, but Set sends 1 to Direct3D for this colour.
void QnMaterial::SetAmbient(uint32_t argb) { m_Ambient = FromWord(argb); Set(); }
void QnMaterial::SetAmbient(float r, float g, float b) { m_Ambient = QnColor{r, g, b, 1.0f}; Set(); }
void QnMaterial::SetAmbient(int r, int g, int b) { m_Ambient = FromInts(r, g, b, 255); m_Ambient.a = 1.0f; Set(); }
void QnMaterial::SetDiffuse(const QnColor *c) { if (c != nullptr) m_Diffuse = *c; Set(); }
void QnMaterial::SetDiffuse(uint32_t argb) { m_Diffuse = FromWord(argb); Set(); }
void QnMaterial::SetDiffuse(float r, float g, float b, float a) { m_Diffuse = QnColor{r, g, b, a}; Set(); }
// An alpha below 255 makes the material transparent: 128 gives about 0.5, and SetAsCurrent then
// turns on blending.
void QnMaterial::SetDiffuse(int r, int g, int b, int a) { m_Diffuse = FromInts(r, g, b, a); Set(); }
void QnMaterial::SetSpecular(const QnColor *c) { if (c != nullptr) m_Specular = *c; Set(); }
void QnMaterial::SetSpecular(uint32_t argb) { m_Specular = FromWord(argb); Set(); }
void QnMaterial::SetSpecular(float r, float g, float b) { m_Specular = QnColor{r, g, b, 1.0f}; Set(); }
void QnMaterial::SetSpecular(int r, int g, int b) { m_Specular = FromInts(r, g, b, 255); m_Specular.a = 1.0f; Set(); }
void QnMaterial::SetEmissive(const QnColor *c) { if (c != nullptr) m_Emissive = *c; Set(); }
void QnMaterial::SetEmissive(uint32_t argb) { m_Emissive = FromWord(argb); Set(); }
void QnMaterial::SetEmissive(float r, float g, float b) { m_Emissive = QnColor{r, g, b, 1.0f}; Set(); }
void QnMaterial::SetEmissive(int r, int g, int b) { m_Emissive = FromInts(r, g, b, 255); m_Emissive.a = 1.0f; Set(); }
void QnMaterial::SetPower(float power) { m_Power = power; Set(); }

// Copies the members into the description, and must be called after they are written directly.
// Direct3D sees the result at the next SetAsCurrent, which also fills in the texture handle left
// alone here.
void QnMaterial::Set() {
  m_D3DMaterialDesc.dwSize = (DWORD)sizeof(D3DMATERIAL);
  m_D3DMaterialDesc.diffuse = D3DCOLORVALUE{m_Diffuse.r, m_Diffuse.g, m_Diffuse.b, m_Diffuse.a};
  m_D3DMaterialDesc.ambient = Opaque(m_Ambient);
  m_D3DMaterialDesc.specular = Opaque(m_Specular);
  m_D3DMaterialDesc.emissive = Opaque(m_Emissive);
  m_D3DMaterialDesc.power = m_Power;
  m_D3DMaterialDesc.dwRampSize = 1;
}

long QnMaterial::SetTexture(QnTexture *texture) {
  // Setting the same texture again changes no reference count.
  if (texture == m_Texture) return 0;
  if (texture != nullptr) {
    // References are counted on the engine object behind the texture, not on the texture pointer
    // itself.
    QnObject *object = QnPlugTextureObject(texture);
    if (object != nullptr) object->AddRef();
  }
  QnTexture *previous = m_Texture;
  // The member already names the new texture when the old one is released, so nothing reached from
  // that release sees the old pointer here.
  m_Texture = texture;
  if (previous != nullptr) {
    QnObject *object = QnPlugTextureObject(previous);
    if (object != nullptr) object->Release();
  }
  return 0;
}

// True if either source of transparency applies: a texture with alpha, or a diffuse alpha below 1.
int QnMaterial::IsAlphaTransparent() {
  if (m_Texture != nullptr && QnPlugTextureIsAlpha(m_Texture)) return 1;
  return m_Diffuse.a < 1.0f ? 1 : 0;
}

IDirect3DMaterial2 *QnMaterial::GetD3DMaterial(int driver) const {
  return m_D3DMaterials != nullptr ? m_D3DMaterials->Get(driver) : nullptr;
}

// Replaces the Direct3D material for this device's driver; those of other drivers stay.
long QnMaterial::Rebuild(QnDevice *device) {
  if (device == nullptr || m_D3DMaterials == nullptr) return 0;
  IDirect3DMaterial2 **slot = m_D3DMaterials->Slot(device->GetDriverIndex());
  if (slot == nullptr) return E_OUTOFMEMORY;
  if (*slot != nullptr) (*slot)->Release();
  *slot = nullptr;
  QnDriverDesc *driver = device->GetDriver();
  // A failed creation still returns 0 and leaves the slot empty, so callers must ask
  // GetD3DMaterial again, as SetAsCurrent does.
  if (driver != nullptr && driver->pDirect3D != nullptr &&
      driver->pDirect3D->CreateMaterial(slot, nullptr) != D3D_OK)
    *slot = nullptr;
  return 0;
}

long QnMaterial::SetAsCurrent(QnDevice *device, D3DMATERIALHANDLE *handle) {
  // The texture handle is asked of a device only once one is known to exist.
  m_D3DMaterialDesc.hTexture = 0;
  if (device == nullptr) return QNERR_NODEVICE;
  if (m_Texture != nullptr) m_D3DMaterialDesc.hTexture = QnPlugTextureHandle(m_Texture, device);
  if (!device->IsCreated()) return QNERR_DEVICE_NOTCREATED;
  IDirect3DMaterial2 *material = GetD3DMaterial(device->GetDriverIndex());
  // The first use on a driver creates the material here; it is kept for later calls.
  if (material == nullptr) {
    Rebuild(device);
    material = GetD3DMaterial(device->GetDriverIndex());
    if (material == nullptr) return QNERR_NODEVICE;
  }
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  // The whole description is sent at each call, so a changed colour needs no new Direct3D
  // material.
  material->SetMaterial(&m_D3DMaterialDesc);
  D3DMATERIALHANDLE materialHandle = 0;
  material->GetHandle(d3d, &materialHandle);
  if (d3d != nullptr) d3d->SetLightState(D3DLIGHTSTATE_MATERIAL, materialHandle);

  // A two-sided material turns culling off so that back faces are drawn as well.
  device->SetState(D3DRENDERSTATE_CULLMODE, m_TwoSided != 0 ? D3DCULL_NONE : D3DCULL_CCW);
  device->SetState(D3DRENDERSTATE_TEXTUREMAPBLEND, (DWORD)m_TextureBlendMode);
  device->SetState(D3DRENDERSTATE_SHADEMODE, (DWORD)m_ShadeMode);
  device->SetState(D3DRENDERSTATE_TEXTUREMAG, (DWORD)m_TextureMagMode);
  device->SetState(D3DRENDERSTATE_TEXTUREMIN, (DWORD)m_TextureMinMode);
  device->SetState(D3DRENDERSTATE_BORDERCOLOR, m_TextureBorderColor);
  device->SetState(D3DRENDERSTATE_TEXTUREADDRESS, (DWORD)m_TextureAddressMode);
  // Diffuse transparency takes precedence: the material's own blend factors are ignored and the
  // usual alpha mix is used. With alpha 0.25, a quarter of the new colour is added to three
  // quarters of the old.
  if (m_Diffuse.a < 1.0f) {
    device->SetState(D3DRENDERSTATE_BLENDENABLE, 1);
    device->SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Depth is not written, so things drawn later behind this surface still show through it.
    device->SetState(D3DRENDERSTATE_ZWRITEENABLE, 0);
  } else {
    bool alphaTexture = m_Texture != nullptr && QnPlugTextureIsAlpha(m_Texture);
    // An opaque diffuse colour blends only for a texture with alpha, and then with the material's
    // own factors.
    device->SetState(D3DRENDERSTATE_BLENDENABLE, alphaTexture ? 1u : 0u);
    device->SetState(D3DRENDERSTATE_SRCBLEND, (DWORD)m_SourceBlend);
    device->SetState(D3DRENDERSTATE_DESTBLEND, (DWORD)m_DestBlend);
    // Device states last from one material to the next, so depth writing must be turned on again
    // after a transparent one.
    device->SetState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  }
  if (m_Texture != nullptr)
    QnPlugTextureSetAsCurrent(m_Texture, device);
  else
    device->SetState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
  // Written only on success; the early returns leave the caller's handle untouched.
  if (handle != nullptr) *handle = materialHandle;
  return 0;
}

long QnMaterial::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result = QuonOpenCopy(this, QNCID_MATERIAL, QuonCopyOf<QuonCreateMaterial>, place, name,
                             scene, [&] { return QnObject::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  QnMaterial *copy = static_cast<QnMaterial *>(*place);
  copy->m_Ambient = m_Ambient;
  copy->m_Diffuse = m_Diffuse;
  copy->m_Specular = m_Specular;
  copy->m_Emissive = m_Emissive;
  copy->m_TwoSided = m_TwoSided;
  copy->m_Power = m_Power;
  // Goes through SetTexture so that the copy holds its own reference.
  copy->SetTexture(m_Texture);
  copy->m_TextureBlendMode = m_TextureBlendMode;
  copy->m_TextureMinMode = m_TextureMinMode;
  copy->m_TextureMagMode = m_TextureMagMode;
  copy->m_SourceBlend = m_SourceBlend;
  copy->m_DestBlend = m_DestBlend;
  copy->m_ShadeMode = m_ShadeMode;
  copy->m_FillMode = m_FillMode;
  copy->m_TextureAddressMode = m_TextureAddressMode;
  copy->m_TextureBorderColor = m_TextureBorderColor;
  // The members above were written directly, so the copy's description is brought up to date here.
  // Its Direct3D materials are its own and are created when it is first used.
  copy->Set();
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnMaterial::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  int cid = removed->GetClassID();
  // When a mesh is removed, it is told to let go of this material.
  if (cid == QNCID_LINEMESH || cid == QNCID_TRIMESH || cid == QNCID_QUADMESH) {
    QnMesh *mesh = static_cast<QnMesh *>(removed);
    mesh->DropMaterial(this);
    // Triangle meshes can also hold the material in their groups, which need a separate call.
    if (cid == QNCID_TRIMESH) static_cast<QnTriMesh *>(mesh)->RemoveGroupsMaterial(this);
  }
  if (cid == QNCID_SCENEMANAGER) {
    QnSceneManager *scene = static_cast<QnSceneManager *>(removed);
    if (scene->IsObjectAttached(this)) scene->DetachObject(this);
  }
  // The notice names the engine object, so the texture is compared through that object; SetTexture
  // then gives the reference back.
  if (m_Texture != nullptr && QnPlugTextureObject(m_Texture) == removed) SetTexture(nullptr);
  QnPlugDropMaterial(removed, this);
  return 0;
}

unsigned char *QnMaterial::SaveToBuffer(unsigned *size) {
  // A name size of 6 makes a record of 116 + 6 = 122 bytes. The buffer comes from malloc and
  // passes to the caller, who must free it.
  unsigned nameSize = (unsigned)NameSize();
  unsigned total = kRecordFixed + nameSize;
  unsigned char *buffer = static_cast<unsigned char *>(malloc(total));
  if (buffer == nullptr) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  QnRecordWriter w{buffer, total, 0};
  QnObject *texture = m_Texture != nullptr ? QnPlugTextureObject(m_Texture) : nullptr;
  // The order of the writes is the file format: LoadFromBuffer reads the same fields in the same
  // sequence, so both must change together.
  w.U32(total);
  w.U32((uint32_t)m_TwoSided);
  w.F32(m_Power);
  // The texture is saved as its ID, with 0 standing for none, and is looked up again when loading.
  w.U32(texture != nullptr ? (uint32_t)texture->GetID() : 0u);
  w.U32(m_TextureBorderColor);
  w.U32((uint32_t)m_TextureBlendMode);
  w.U32((uint32_t)m_TextureMinMode);
  w.U32((uint32_t)m_TextureMagMode);
  w.U32((uint32_t)m_ShadeMode);
  w.U32((uint32_t)m_FillMode);
  w.U32((uint32_t)m_TextureAddressMode);
  // Ambient, diffuse, specular, emissive: the loader assigns its four colours by this order.
  for (const QnColor *c : {&m_Ambient, &m_Diffuse, &m_Specular, &m_Emissive}) {
    w.F32(c->r);
    w.F32(c->g);
    w.F32(c->b);
    w.F32(c->a);
  }
  w.U32((uint32_t)GetID());
  w.U32(nameSize);
  if (nameSize != 0) w.Bytes(GetName(), nameSize);
  if (size != nullptr) *size = total;
  return buffer;
}

long QnMaterial::LoadFromBuffer(const unsigned char *record, unsigned size) {
  if (record == nullptr) return E_INVALIDARG;
  QnRecordReader r{record, size, 0, false};
  uint32_t total = r.U32();
  // The record states its own length, which must cover the fixed part and fit in what was passed
  // in.
  if (r.failed || total < kRecordFixed || total > size) return QNERR_FILE_LOAD_FAILED;
  // Reading is now limited to this record, so a false name size fails instead of running into the
  // data behind it.
  r.size = total;
  // Values go into locals first, and members change only after the whole record has been read.
  int twoSided = (int)r.U32();
  float power = r.F32();
  uint32_t textureID = r.U32();
  uint32_t border = r.U32();
  uint32_t modes[6];
  for (uint32_t &m : modes) m = r.U32();
  QnColor colors[4];
  for (QnColor &c : colors) {
    c.r = r.F32();
    c.g = r.F32();
    c.b = r.F32();
    c.a = r.F32();
  }
  uint32_t savedID = r.U32();
  uint32_t nameSize = r.U32();
  const unsigned char *name = nameSize != 0 ? r.Bytes(nameSize) : nullptr;
  // A record that ends early is refused here with the material still unchanged.
  if (r.failed) return QNERR_FILE_LOAD_FAILED;
  m_TwoSided = twoSided;
  m_Power = power;
  // The saved ID is translated to the object it stands for in this session, so the texture has to
  // be registered before its materials are loaded.
  QnObject *texture = g_ObjectRegistry.GetRemappedObject((int)textureID);
  SetTexture(QnPlugObjectTexture(texture));
  m_TextureBorderColor = border;
  m_TextureBlendMode = (_QNTEXTURE_BLENDMODE)modes[0];
  m_TextureMinMode = (_QNTEXTURE_FILTERMODE)modes[1];
  m_TextureMagMode = (_QNTEXTURE_FILTERMODE)modes[2];
  m_ShadeMode = (_QNSHADE_MODE)modes[3];
  m_FillMode = (_QNFILL_MODE)modes[4];
  m_TextureAddressMode = (_QNTEXTUREADRESS_MODE)modes[5];
  m_Ambient = colors[0];
  m_Diffuse = colors[1];
  m_Specular = colors[2];
  m_Emissive = colors[3];
  // Lets records loaded later find this material by the ID it had when saved.
  g_ObjectRegistry.SetRemappedID(this, (int)savedID);
  if (name != nullptr) {
    // The name is cut to what fits, and always ends, whatever the record holds.
    char text[kMaxLoadedName];
    // A name of 500 bytes is cut to 411, leaving the last place for the closing zero.
    size_t n = std::min<size_t>(nameSize, kMaxLoadedName - 1);
    memcpy(text, name, n);
    text[n] = '\0';
    SetName(text);
  }
  // The members were assigned directly, so the description must be filled again.
  Set();
  return 0;
}
