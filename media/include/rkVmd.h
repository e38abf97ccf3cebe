// VMD video clips (old header form only), decoded frame by frame into a frame bitmap of the
// clip's own (8-bit with palette, 15-bit or 24-bit) and copied by its dirty rectangle into a
// destination bitmap. There is no clock and no sound: the caller steps the frames.
// Single-threaded. The game's screens read the public members and the class constants.
// Every size, rectangle, count and offset read from a file is checked: a damaged clip decodes
// what it can or fails to open; it never reads or writes outside its buffers.
#pragma once

#include <cstdint>

#include "rkContainer.h"
#include "rkList.h"

class rkBitmap;
class rkFile;
class rkPalette;
class rkVmd;

// One part of a frame: a rectangle of the frame bitmap and where its data lies in the file.
// Parts belong to their frame's list (reference count) and have no name.
class rkVmdPart : public rkContainer {
 public:
  rkVmdPart(uint32_t offset, uint32_t size, uint32_t x, uint32_t y, uint32_t width,
            uint32_t height, uint32_t flags);
  ~rkVmdPart() override;
  virtual int32_t Decode(rkVmd *vmd) = 0;

  uint32_t m_Offset;  // file offset of the part's data
  uint32_t m_Size;    // bytes of data
  uint32_t m_X, m_Y;  // position in the frame bitmap; (0, 0, 0, 0) for a refused rectangle
  uint32_t m_Width, m_Height;
  uint32_t m_Flags;  // the record's 16-bit flags (RKVMD_PALETTE_CHANGE)
};

// A video part: an optional palette change, then raw, run-coded or LZSS-packed pixels.
class rkVmdVideoPart : public rkVmdPart {
 public:
  using rkVmdPart::rkVmdPart;
  int32_t Decode(rkVmd *vmd) override;  // always 0
};

// Part flag: the data begins with a palette change (first, last, 6-bit colours).
#define RKVMD_PALETTE_CHANGE 0x200

class rkVmd : public rkContainer {
 public:
  // Mode bits.
  static constexpr uint32_t Default = 1;
  static constexpr uint32_t Loop = 2;         // NextFrame and GotoFrame wrap to the start
  static constexpr uint32_t NoVideo = 8;      // no part objects: every frame stays empty
  static constexpr uint32_t InMemory = 0x80000000;  // whole file in memory, else a 32 KiB window
  // States.
  static constexpr int32_t Playing = 1;
  static constexpr int32_t Ended = 2;
  static constexpr int32_t NotFound = 4;
  static constexpr int32_t Opened = 8;
  static constexpr int32_t Failed = 16;

  // Largest frame side accepted; a larger header is refused as damaged.
  static constexpr uint32_t MaxSide = 4096;

  rkVmd(const char *fileName, uint32_t mode);  // opens at once; m_State holds the result
  rkVmd(rkFile *file, uint32_t mode);           // the file stays the caller's; one reference
  ~rkVmd() override;

  // Opens by name; a missing name whose extension is not ".VMD" is tried again with ".VMD"
  // appended. Opened, Failed or NotFound (also left in m_State). Not found: the object keeps
  // whatever clip it had.
  int32_t Open(const char *fileName, uint32_t mode);
  // Header check and dispatch on an open file (NULL: Failed); Opened or Failed.
  int32_t OpenFile(rkFile *file, uint32_t mode);
  // Reads the old header form from just after the signature; Opened or Failed. On failure
  // everything built is released and the header fields are 0 (OpenFile then lets the file go).
  int32_t OpenOld();
  void Close();  // releases frames, buffers, frame bitmap, palette and file

  // "Type de Container : rkVmd\n<message>\n"
  void Error(const char *message, int32_t style) override;

  void NextFrame();
  void DecodeFrame();  // decodes the current frame's parts; the state does not change
  void GotoFrame(uint32_t frame);
  // Copies the frame bitmap's dirty rectangle to dest at (m_PosX, m_PosY) plus its corner,
  // converting to dest's depth, then empties it. NULL dest, no frame bitmap, an empty dirty
  // rectangle or a depth without a copy: nothing, and the dirty rectangle stays.
  void DrawFrame(rkBitmap *dest);

  uint32_t m_CurrentFrame = 0;      // frame decoded last
  uint32_t m_FrameCount = 0;
  uint32_t m_PartsPerFrame = 0;
  uint32_t m_PosX = 0, m_PosY = 0;  // where the frame bitmap's origin goes in a destination
  uint32_t m_Width = 0, m_Height = 0;  // frame bitmap size in pixels
  uint32_t m_FrameTableOffset = 0;
  // Buffer sizes from the header, cut to what a part can need (the file's size; three bytes
  // per byte of the frame bitmap, plus 4 KiB, for unpacked data); 0 = no buffer.
  uint32_t m_UnpackBufferSize = 0;
  uint32_t m_ReadBufferSize = 0;
  int32_t m_State = 0;
  rkBitmap *m_Bitmap = nullptr;     // owned frame bitmap, or NULL
  uint8_t *m_ReadBuffer = nullptr;  // owned; one part's data
  uint8_t *m_UnpackBuffer = nullptr;  // owned; a packed part's unpacked data
  rkFile *m_File = nullptr;         // one reference held, or NULL
  rkList m_Frames;                  // one rkList "Frame %05d" of parts per frame; current = frame
  uint32_t m_Mode = Default;
  rkPalette *m_Palette = nullptr;   // owned; 8-bit clips: the header palette

 private:
  void Drop();  // Close without the file
  void ClearHeader();
  void Rewind();  // clears the frame bitmap and decodes frame 0
  const char *FileName() const;
};
