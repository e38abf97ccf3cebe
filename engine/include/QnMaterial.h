// QnMaterial: how a surface looks (colours, power, texture, two-sidedness and the Direct3D
// texture, filter, addressing, blend, shade and fill modes). It keeps its Direct3D material
// description current with its colours and one Direct3D material per display driver, and
// SetAsCurrent makes it the device's material with the render states it implies.
#pragma once

#include <cstdint>

#include "QnObject.h"
#include "QuonTypes.h"
#include "d3d.h"

// Direct3D's numberings, passed to Direct3D unchanged.
typedef D3DTEXTUREBLEND _QNTEXTURE_BLENDMODE;
typedef D3DTEXTUREFILTER _QNTEXTURE_FILTERMODE;
typedef D3DTEXTUREADDRESS _QNTEXTUREADRESS_MODE;
typedef D3DBLEND _QNBLEND_MODE;
typedef D3DSHADEMODE _QNSHADE_MODE;
typedef D3DFILLMODE _QNFILL_MODE;

template <typename T>
struct QnPerDriver;

class QUON_API QnMaterial : public QnObject {
 public:
  explicit QnMaterial(const char *name);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;

  void GetAmbient(QnColor *c) const { if (c != nullptr) *c = m_Ambient; }
  void GetDiffuse(QnColor *c) const { if (c != nullptr) *c = m_Diffuse; }
  void GetSpecular(QnColor *c) const { if (c != nullptr) *c = m_Specular; }
  void GetEmissive(QnColor *c) const { if (c != nullptr) *c = m_Emissive; }
  // Every setter refreshes the Direct3D description. Word forms are 0xAARRGGBB; int forms take
  // 0..255; the three-component forms set alpha 1.0. Values are stored unclamped.
  void SetAmbient(const QnColor *c);
  void SetAmbient(uint32_t argb);
  void SetAmbient(float r, float g, float b);
  void SetAmbient(int r, int g, int b);
  void SetDiffuse(const QnColor *c);
  void SetDiffuse(uint32_t argb);
  void SetDiffuse(float r, float g, float b, float a);
  void SetDiffuse(int r, int g, int b, int a);
  void SetSpecular(const QnColor *c);
  void SetSpecular(uint32_t argb);
  void SetSpecular(float r, float g, float b);
  void SetSpecular(int r, int g, int b);
  void SetEmissive(const QnColor *c);
  void SetEmissive(uint32_t argb);
  void SetEmissive(float r, float g, float b);
  void SetEmissive(int r, int g, int b);
  float GetPower() const { return m_Power; }
  void SetPower(float power);

  // Takes a reference on the new texture and drops the old one; NULL leaves none. Returns 0.
  long SetTexture(QnTexture *texture);
  QnTexture *GetTexture() const { return m_Texture; }
  void SetTextureBorderColor(uint32_t argb) { m_TextureBorderColor = argb; }
  uint32_t GetTextureBorderColor() const { return m_TextureBorderColor; }

  // Modes reach Direct3D at the next SetAsCurrent.
  void SetTextureBlendMode(_QNTEXTURE_BLENDMODE m) { m_TextureBlendMode = m; }
  _QNTEXTURE_BLENDMODE GetTextureBlendMode() const { return m_TextureBlendMode; }
  void SetTextureMinMode(_QNTEXTURE_FILTERMODE m) { m_TextureMinMode = m; }
  _QNTEXTURE_FILTERMODE GetTextureMinMode() const { return m_TextureMinMode; }
  void SetTextureMagMode(_QNTEXTURE_FILTERMODE m) { m_TextureMagMode = m; }
  _QNTEXTURE_FILTERMODE GetTextureMagMode() const { return m_TextureMagMode; }
  void SetTextureAddressMode(_QNTEXTUREADRESS_MODE m) { m_TextureAddressMode = m; }
  _QNTEXTUREADRESS_MODE GetTextureAddressMode() const { return m_TextureAddressMode; }
  void SetSourceBlend(_QNBLEND_MODE m) { m_SourceBlend = m; }
  void SetDestBlend(_QNBLEND_MODE m) { m_DestBlend = m; }
  _QNBLEND_MODE GetSourceBlend() const { return m_SourceBlend; }
  _QNBLEND_MODE GetDestBlend() const { return m_DestBlend; }
  int GetTwoSided() const { return m_TwoSided; }
  void SetTwoSided(int twoSided) { m_TwoSided = twoSided; }
  // Stored, copied and saved; the triangle mesh's drawing reads it.
  void SetFillMode(_QNFILL_MODE m) { m_FillMode = m; }
  _QNFILL_MODE GetFillMode() const { return m_FillMode; }
  void SetShadeMode(_QNSHADE_MODE m) { m_ShadeMode = m; }
  _QNSHADE_MODE GetShadeMode() const { return m_ShadeMode; }

  // Refreshes the Direct3D description from the colours and the power.
  void Set();
  const D3DMATERIAL &GetD3DMaterialDesc() const { return m_D3DMaterialDesc; }
  // 1 with an alpha texture or a diffuse alpha below 1.0.
  int IsAlphaTransparent();
  // Replaces the Direct3D material of the device's driver.
  long Rebuild(QnDevice *device);
  // Makes this the device's material and sets its render states; *handle (when given) gets the
  // Direct3D material handle. QNERR_NODEVICE, QNERR_DEVICE_NOTCREATED.
  long SetAsCurrent(QnDevice *device, D3DMATERIALHANDLE *handle);
  IDirect3DMaterial2 *GetD3DMaterial(int driver) const;

  // Scene-file record: 116 + N bytes (N the name's length with its terminator, 0 unnamed).
  // SaveToBuffer returns a malloc'ed buffer the caller frees, *size set when size is not NULL.
  unsigned char *SaveToBuffer(unsigned *size = nullptr);
  // size is the number of bytes readable at record; a short or inconsistent record is refused.
  long LoadFromBuffer(const unsigned char *record, unsigned size);

 protected:
  ~QnMaterial() override;
  void Init();

  QnPerDriver<IDirect3DMaterial2> *m_D3DMaterials;
  D3DMATERIAL m_D3DMaterialDesc;
  QnColor m_Ambient;
  QnColor m_Diffuse;
  QnColor m_Specular;
  QnColor m_Emissive;
  int m_TwoSided;
  float m_Power;
  QnTexture *m_Texture;  // one reference held
  _QNTEXTURE_BLENDMODE m_TextureBlendMode;
  _QNTEXTURE_FILTERMODE m_TextureMinMode;
  _QNTEXTURE_FILTERMODE m_TextureMagMode;
  _QNBLEND_MODE m_SourceBlend;
  _QNBLEND_MODE m_DestBlend;
  _QNSHADE_MODE m_ShadeMode;
  _QNFILL_MODE m_FillMode;
  _QNTEXTUREADRESS_MODE m_TextureAddressMode;
  uint32_t m_TextureBorderColor;
};
