// QnLight: fields, the Direct3D light of each driver, copies and scene-file records.
#include "QnLight.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QnDevice.h"
#include "QnDriver.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonInternal.h"
#include "QuonFunctions.h"
#include "QuonRecord.h"

namespace {
// Keeps a light's settings as plain fields and turns them into a Direct3D light for each driver
// when a device asks for it. Changing a field does not touch Direct3D: UpdateD3DLight creates the
// driver's light if needed and sends a fresh description built from the fields and the world
// matrix. Copying, saving and loading let QnMoveable do its part first and then add the light's
// own fields. Save and load must keep the same field order and length.
const unsigned kLightFields = 52;
const float kByte = 0.003921569f;  // 1/255

// Alpha is always 255 and only the low 8 bits of each part count: 255, 128, 0 gives 0xFFFF8000,
// and 256 wraps to 0.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
}  // namespace

QnLight::QnLight(_QNLIGHT_TYPE type) : QnMoveable() { InitLight(type); }

QnLight::QnLight(const char *name, _QNLIGHT_TYPE type) : QnMoveable(name) { InitLight(type); }

void QnLight::InitLight(_QNLIGHT_TYPE type) {
  SetClassID(QNCID_LIGHT);
  m_EnableObject = nullptr;
  m_Active = 1;
  m_SpecularFlag = 0;
  m_Color = 0xFFFFFFFFu;
  m_Type = type;
  m_ConstantAttenuation = 1.0f;
  m_LinearAttenuation = 0.0f;
  m_QuadraticAttenuation = 0.0f;
  m_Range = D3DLIGHT_RANGE_MAX;
  // Radians: 0.7853982 is 45 degrees for the outer cone, and the hot spot's 0.6981317 is 40
  // degrees for the inner one.
  m_FallOff = 0.7853982f;
  m_FallOffShape = 1.0f;
  m_HotSpot = 0.6981317f;
  // A failed allocation leaves null, which the other methods test for; the light then keeps its
  // fields but gets no Direct3D light.
  m_D3DLights = new (std::nothrow) QnPerDriver<IDirect3DLight>();
  if (m_D3DLights != nullptr) m_D3DLights->Init(QuonGetDriverCount());
}

QnLight::~QnLight() {
  if (m_D3DLights != nullptr) {
    m_D3DLights->ReleaseAll();
    delete m_D3DLights;
    m_D3DLights = nullptr;
  }
}

int QnLight::GetObjectSize() {
  int size = QnMoveable::GetObjectSize() + (int)(sizeof(QnLight) - sizeof(QnMoveable));
  if (m_D3DLights != nullptr)
    size += (m_D3DLights->count + m_D3DLights->Existing()) * (int)sizeof(void *);
  return size;
}

// Components are truncated after the multiplication (0.5 gives 127).
void QnLight::SetColor(int r, int g, int b) { m_Color = Pack((uint32_t)r, (uint32_t)g, (uint32_t)b); }

// Values outside 0 to 1 wrap instead of being clamped: 2.0 becomes 510, of which the low byte,
// 254, is kept.
void QnLight::SetColor(float r, float g, float b) {
  m_Color = Pack((uint32_t)(int)(r * 255.0f), (uint32_t)(int)(g * 255.0f), (uint32_t)(int)(b * 255.0f));
}

IDirect3DLight *QnLight::GetD3DLight(int driver) const {
  return m_D3DLights != nullptr ? m_D3DLights->Get(driver) : nullptr;
}

void QnLight::BuildD3DLight(D3DLIGHT2 *desc) {
  memset(desc, 0, sizeof(*desc));
  desc->dwSize = (DWORD)sizeof(D3DLIGHT2);
  desc->dltType = m_Type;
  desc->dcvColor.r = (float)((m_Color >> 16) & 0xFF) * kByte;
  desc->dcvColor.g = (float)((m_Color >> 8) & 0xFF) * kByte;
  desc->dcvColor.b = (float)(m_Color & 0xFF) * kByte;
  desc->dcvColor.a = (float)((m_Color >> 24) & 0xFF) * kByte;
  // The fourth row of the world matrix is the position and the third its forward axis, so the
  // light shines where the object faces.
  desc->dvPosition = D3DVECTOR{m_WorldMatrix.m[3][0], m_WorldMatrix.m[3][1], m_WorldMatrix.m[3][2]};
  desc->dvDirection = D3DVECTOR{m_WorldMatrix.m[2][0], m_WorldMatrix.m[2][1], m_WorldMatrix.m[2][2]};
  desc->dvRange = m_Range;
  desc->dvFalloff = m_FallOffShape;
  desc->dvAttenuation0 = m_ConstantAttenuation;
  desc->dvAttenuation1 = m_LinearAttenuation;
  desc->dvAttenuation2 = m_QuadraticAttenuation;
  desc->dvTheta = m_HotSpot;
  desc->dvPhi = m_FallOff;
  // The specular flag is inverted, as Direct3D has a bit for no highlights. A new light, active
  // and with flag 0, gets both bits.
  desc->dwFlags = (m_Active != 0 ? D3DLIGHT_ACTIVE : 0u) | (m_SpecularFlag == 0 ? D3DLIGHT_NO_SPECULAR : 0u);
}

// Replaces the driver's light with a new one that has no settings yet; UpdateD3DLight sends them.
// The slot is null whenever creation was not possible.
void QnLight::Rebuild(QnDevice *device) {
  if (device == nullptr || m_D3DLights == nullptr) return;
  IDirect3DLight **slot = m_D3DLights->Slot(device->GetDriverIndex());
  if (slot == nullptr) return;
  if (*slot != nullptr) (*slot)->Release();
  *slot = nullptr;
  QnDriverDesc *driver = device->GetDriver();
  if (driver != nullptr && driver->pDirect3D != nullptr &&
      driver->pDirect3D->CreateLight(slot, nullptr) != D3D_OK)
    *slot = nullptr;
}

void QnLight::UpdateD3DLight(QnDevice *device) {
  if (device == nullptr || !device->IsCreated()) return;
  if (GetD3DLight(device->GetDriverIndex()) == nullptr) Rebuild(device);
  D3DLIGHT2 desc;
  BuildD3DLight(&desc);
  // Looked up again because Rebuild may just have filled the slot, or failed and left it null.
  IDirect3DLight *light = GetD3DLight(device->GetDriverIndex());
  if (light != nullptr) light->SetLight(&desc);
}

long QnLight::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result = QuonOpenCopy(this, QNCID_LIGHT, QuonCopyOf<QuonCreateLight>, place, name, scene,
                             [&] { return QnMoveable::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  QnLight *copy = static_cast<QnLight *>(*place);
  // The copy points to the same enabling object, not to a duplicate of it.
  copy->m_EnableObject = m_EnableObject;
  copy->m_Active = m_Active;
  copy->m_SpecularFlag = m_SpecularFlag;
  copy->m_Color = m_Color;
  copy->m_Type = m_Type;
  copy->m_ConstantAttenuation = m_ConstantAttenuation;
  copy->m_LinearAttenuation = m_LinearAttenuation;
  copy->m_QuadraticAttenuation = m_QuadraticAttenuation;
  copy->m_Range = m_Range;
  copy->m_FallOff = m_FallOff;
  copy->m_HotSpot = m_HotSpot;
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

// Clears the pointer to an object that is going away so it cannot dangle, and leaves a scene that
// is being removed.
long QnLight::NotifyRemoval(QnObject *removed) {
  long result = QnMoveable::NotifyRemoval(removed);
  if (removed == nullptr) return result;
  if (removed == m_EnableObject) m_EnableObject = nullptr;
  if (removed->GetClassID() == QNCID_SCENEMANAGER) {
    QnSceneManager *scene = static_cast<QnSceneManager *>(removed);
    if (scene->IsObjectAttached(this)) scene->DetachObject(this);
  }
  return result;
}

// Writes the total length, the moveable record and then twelve 4-byte fields. The caller frees the
// buffer with free; on failure the size is 0.
unsigned char *QnLight::SaveToBuffer(unsigned *size) {
  if (size != nullptr) *size = 0;
  unsigned inner = 0;
  unsigned char *moveable = QnMoveable::SaveToBuffer(&inner);
  if (moveable == nullptr) return nullptr;
  // The 52 bytes are the length word plus twelve fields, 13 times 4; a moveable record of 100
  // bytes gives 152.
  unsigned total = inner + kLightFields;
  unsigned char *buffer = static_cast<unsigned char *>(malloc(total));
  if (buffer == nullptr) {
    free(moveable);
    return nullptr;
  }
  QnRecordWriter w{buffer, total, 0};
  w.U32(total);
  w.Bytes(moveable, inner);
  free(moveable);
  w.U32((uint32_t)GetID());
  w.U32(m_EnableObject != nullptr ? (uint32_t)m_EnableObject->GetID() : 0u);
  w.U32((uint32_t)m_Active);
  w.U32((uint32_t)m_SpecularFlag);
  w.U32(m_Color);
  w.U32((uint32_t)m_Type);
  w.F32(m_ConstantAttenuation);
  w.F32(m_LinearAttenuation);
  w.F32(m_QuadraticAttenuation);
  w.F32(m_Range);
  w.F32(m_FallOff);
  w.F32(m_HotSpot);
  if (size != nullptr) *size = total;
  return buffer;
}

long QnLight::LoadFromBuffer(const unsigned char *record, unsigned size) {
  if (record == nullptr) return E_INVALIDARG;
  QnRecordReader r{record, size, 0, false};
  uint32_t total = r.U32();
  // The moveable record begins with its own length, so the second word of the light's record is
  // the inner size.
  uint32_t inner = r.U32();
  // Testing inner against total comes before the subtraction because it is unsigned: total 48 and
  // inner 0xFFFFFFFC would otherwise wrap to 52 and pass.
  if (r.failed || total > size || inner > total || total - inner != kLightFields)
    return QNERR_FILE_LOAD_FAILED;
  long result = QnMoveable::LoadFromBuffer(record + 4, inner);
  if (result != 0) return result;
  // Skips the length word and the moveable record: with 100 inner bytes, reading resumes at 104
  // and the twelve fields end at 152.
  r.pos = 4 + inner;
  r.size = total;
  uint32_t savedID = r.U32();
  uint32_t enableID = r.U32();
  m_Active = (int)r.U32();
  m_SpecularFlag = (int)r.U32();
  m_Color = r.U32();
  m_Type = (_QNLIGHT_TYPE)r.U32();
  m_ConstantAttenuation = r.F32();
  m_LinearAttenuation = r.F32();
  m_QuadraticAttenuation = r.F32();
  m_Range = r.F32();
  m_FallOff = r.F32();
  m_HotSpot = r.F32();
  g_ObjectRegistry.SetRemappedID(this, (int)savedID);
  QnObject *enable = enableID != 0 ? g_ObjectRegistry.GetRemappedObject((int)enableID) : nullptr;
  // The saved ID may lead to an object of another class, so the class is checked before the cast;
  // a mismatch or a failed lookup leaves no enabling object.
  m_EnableObject = enable != nullptr && QuonIsChildClassOf(enable, QNCID_MOVEABLE)
                       ? static_cast<QnMoveable *>(enable)
                       : nullptr;
  return 0;
}
