// QnLight: a moveable that lights the scene, placed by its world matrix and shining along its
// world Z axis. It keeps one Direct3D light per display driver; every scene draw brings the
// light of the device's driver up to date and adds it to the viewport.
#pragma once

#include <cstdint>

#include "QnMoveable.h"
#include "d3d.h"

// Direct3D's light-type numbering: 1 point, 2 spot, 3 directional, 4 parallel point.
typedef D3DLIGHTTYPE _QNLIGHT_TYPE;

template <typename T>
struct QnPerDriver;

class QUON_API QnLight : public QnMoveable {
 public:
  explicit QnLight(_QNLIGHT_TYPE type);
  QnLight(const char *name, _QNLIGHT_TYPE type);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;

  // The word as given (alpha included); ints 0..255 and floats 0..1 with alpha 255, unclamped.
  void SetColor(uint32_t argb) { m_Color = argb; }
  void SetColor(int r, int g, int b);
  void SetColor(float r, float g, float b);
  uint32_t GetColor() const { return m_Color; }
  void SetConstantAttenuation(float a) { m_ConstantAttenuation = a; }
  void SetLinearAttenuation(float a) { m_LinearAttenuation = a; }
  void SetQuadraticAttenuation(float a) { m_QuadraticAttenuation = a; }
  float GetConstantAttenuation() const { return m_ConstantAttenuation; }
  float GetLinearAttenuation() const { return m_LinearAttenuation; }
  float GetQuadraticAttenuation() const { return m_QuadraticAttenuation; }
  // No reference is taken; the object is stored, copied and saved only.
  void SetEnableObject(QnMoveable *object) { m_EnableObject = object; }
  QnMoveable *GetEnableObject() const { return m_EnableObject; }
  void SetType(_QNLIGHT_TYPE type) { m_Type = type; }
  _QNLIGHT_TYPE GetType() const { return m_Type; }
  void SetRange(float range) { m_Range = range; }
  float GetRange() const { return m_Range; }
  // Cone angles in radians.
  void SetHotSpot(float angle) { m_HotSpot = angle; }
  float GetHotSpot() const { return m_HotSpot; }
  void SetFallOff(float angle) { m_FallOff = angle; }
  float GetFallOff() const { return m_FallOff; }
  float GetFallOffShape() const { return m_FallOffShape; }
  void SetFallOffShape(float shape) { m_FallOffShape = shape; }
  void Active(int active) { m_Active = active; }
  int GetActivity() const { return m_Active; }
  void SetSpecularFlag(int specular) { m_SpecularFlag = specular; }
  int GetSpecularFlag() const { return m_SpecularFlag; }

  // The Direct3D description the next draw hands over, from the fields and the world matrix.
  void BuildD3DLight(D3DLIGHT2 *desc);
  // Brings the Direct3D light of the device's driver up to date, making it when missing.
  void UpdateD3DLight(QnDevice *device);
  // Replaces the Direct3D light of the device's driver.
  void Rebuild(QnDevice *device);
  IDirect3DLight *GetD3DLight(int driver) const;

  // Scene-file record: the moveable's record wrapped with the light's fields (L + 52 bytes).
  unsigned char *SaveToBuffer(unsigned *size = nullptr);
  long LoadFromBuffer(const unsigned char *record, unsigned size);

 protected:
  ~QnLight() override;
  void InitLight(_QNLIGHT_TYPE type);

  QnPerDriver<IDirect3DLight> *m_D3DLights;
  QnMoveable *m_EnableObject;
  int m_Active;
  int m_SpecularFlag;
  uint32_t m_Color;
  _QNLIGHT_TYPE m_Type;
  float m_ConstantAttenuation;
  float m_LinearAttenuation;
  float m_QuadraticAttenuation;
  float m_Range;
  float m_FallOff;
  float m_FallOffShape;
  float m_HotSpot;
};
