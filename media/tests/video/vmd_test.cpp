// rkVmd: opening by name and from a file, header checks, frame stepping, drawing into every
// depth, palette changes, and damaged clips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "report_capture.h"
#include "rkBitmap.h"
#include "rkFile.h"
#include "rkPalette.h"
#include "rkVmd.h"
#include "vmd_test_util.h"
#include "vmd_writer.h"

namespace {

// Writes small clips with known pictures into the test folder, plays them through rkVmd and
// compares its state, current frame, bitmap, dirty rectangle, palettes and reports. The pictures
// serve twice, as the writer's input and as the expected frames. Opening already decodes frame 0,
// which is why loops compare first and call NextFrame afterwards. Where reports matter, the
// ReportCapture is set up before the clip, so that it catches what the constructor reports.
// Damaged clips are made by changing the VmdClip, or cutting its bytes, before it is written.
bool Reported(const ReportCapture &capture, const std::string &text) {
  for (const CapturedReport &r : capture.Reports())
    if (r.text.find(text) != std::string::npos) return true;
  return false;
}

// 6-bit palette with distinct colours (index i: i / 4, 63 - i / 4, (i * 5) % 64).
void FillPalette(VmdClip &clip) {
  // Components stay within 6 bits, since 255 / 4 is 63. Index 1 becomes 0, 63, 5, which
  // PaletteChangesOfAn8BitClip reads back times four as 0, 252, 20.
  for (int i = 0; i < 256; ++i) {
    clip.palette[3 * i] = uint8_t(i / 4);
    clip.palette[3 * i + 1] = uint8_t(63 - i / 4);
    clip.palette[3 * i + 2] = uint8_t((i * 5) % 64);
  }
}

// Two bytes per pixel stand for 15 bits, not 16; a value other than 1 or 2 is taken as 24-bit.
uint16_t DepthFlags(uint32_t bpp) {
  return bpp == 1 ? VMD_FLAG_8BIT : bpp == 2 ? VMD_FLAG_15BIT : VMD_FLAG_24BIT;
}

// The depth is taken from the first picture, so the list must not be empty. A palette is filled in
// whatever the depth, and a folder within the name has to exist beforehand.
std::string SequenceClip(const std::string &name, const std::vector<VmdPicture> &pics,
                         const VmdEncoding &enc, uint16_t x = 0, uint16_t y = 0) {
  VmdClip clip = VmdClipFromPictures(DepthFlags(pics[0].bytesPerPixel), x, y, pics, enc);
  FillPalette(clip);
  return WriteClip(name, clip);
}

// ------------------------------------------------------------------ opening

TEST(VmdOpen, NamesAndTheVmdRetry) {
  // A name that is not found gets a second try with .VMD appended, but only if it has a dot and
  // does not already end in a vmd extension. movie.xyz thus opens movie.xyz.VMD, while Vmd/clip is
  // not found although Vmd/clip.VMD exists.
  const std::vector<VmdPicture> pics = TestSequence(8, 4, 1, 2);
  const VmdEncoding raw{2, false, false};
  mkdir((TestFolder() + "Vmd").c_str(), 0755);
  mkdir((TestFolder() + "run").c_str(), 0755);
  SequenceClip("Vmd/clip.VMD", pics, raw);
  SequenceClip("movie.xyz.VMD", pics, raw);
  struct Case {
    const char *name;
    std::string open;
    int32_t state;
    std::string report;  // empty: none
  };
  // The search for a dot covers the whole path, so the no_dot case relies on a test folder without
  // one in its name.
  const std::string dir = TestFolder();
  const Case cases[] = {
      {"no_dot_no_retry", dir + "Vmd/clip", rkVmd::NotFound,
       "rkVmd::OpenOld -> Le " + dir + "Vmd/clip VMD n'a pu etre trouve"},
      {"vmd_extension_no_retry", dir + "missing.vmd", rkVmd::NotFound,
       "rkVmd::OpenOld -> Le " + dir + "missing.vmd VMD n'a pu etre trouve"},
      {"other_extension_retried", dir + "movie.xyz", rkVmd::Opened, ""},
      {"retry_fails", dir + "other.xyz", rkVmd::NotFound,
       "rkVmd::rkVmd -> Le fichier " + dir + "other.xyz.VMD n'existe pas"},
      // The last '.' of "..\Vmd\clip" is the second of the leading two.
      {"dots_of_the_parent_folder", "..\\Vmd\\clip", rkVmd::Opened, ""},
      {"found_as_given", dir + "Vmd/clip.VMD", rkVmd::Opened, ""},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The parent-folder case is relative: from run, its .. leads back to the test folder, where Vmd
  // lies.
  ASSERT_EQ(chdir((dir + "run").c_str()), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReportCapture capture;
    rkVmd vmd(c.open.c_str(), rkVmd::InMemory);
    EXPECT_EQ(vmd.m_State, c.state);
    // The clip keeps the name it was given, even when the retry opened another.
    EXPECT_STREQ(vmd.m_Name, c.open.c_str());
    if (c.report.empty()) {
      EXPECT_TRUE(capture.Reports().empty());
      EXPECT_NE(vmd.m_Bitmap, nullptr);
    } else {
      ASSERT_EQ(capture.Reports().size(), 1u);
      EXPECT_TRUE(Reported(capture, c.report)) << capture.Reports()[0].text;
      EXPECT_TRUE(Reported(capture, "Type de Container : rkVmd\n"));
      EXPECT_EQ(vmd.m_Bitmap, nullptr);
      EXPECT_EQ(vmd.m_Frames.m_Count, 0u);
      EXPECT_EQ(vmd.m_Mode, rkVmd::Default);
    }
  }
  ASSERT_EQ(chdir(cwd), 0);
}

// A failed Open must leave the old clip untouched, with its frame, mode and pixels; the returned
// state tells of the failure.
TEST(VmdOpen, MissingFileKeepsTheClipLoadedBefore) {
  const std::vector<VmdPicture> pics = TestSequence(8, 4, 1, 3);
  const std::string path = SequenceClip("kept.vmd", pics, VmdEncoding{1, false, false});
  rkVmd vmd(path.c_str(), rkVmd::InMemory | rkVmd::Loop);
  ASSERT_EQ(vmd.m_State, rkVmd::Opened);
  // Frame 1 tells a kept clip from one that was opened again at frame 0.
  vmd.NextFrame();
  ReportCapture capture;
  EXPECT_EQ(vmd.Open((TestFolder() + "absent").c_str(), 0), rkVmd::NotFound);
  EXPECT_EQ(vmd.m_FrameCount, 3u);
  EXPECT_EQ(vmd.m_CurrentFrame, 1u);
  EXPECT_EQ(vmd.m_Mode, rkVmd::InMemory | rkVmd::Loop);
  EXPECT_TRUE(SamePixels(vmd.m_Bitmap, pics[1]));
  // A clip that does open replaces it.
  const std::vector<VmdPicture> other = TestSequence(5, 6, 3, 2);
  const std::string second = SequenceClip("replaced.vmd", other, VmdEncoding{2, false, false});
  EXPECT_EQ(vmd.Open(second.c_str(), 0), rkVmd::Opened);
  EXPECT_EQ(vmd.m_Bitmap->bitsPerPixel, 24);
  EXPECT_TRUE(SamePixels(vmd.m_Bitmap, other[0]));
  EXPECT_EQ(vmd.m_Palette, nullptr);
}

// Only the header's flags vary; the pictures stay at one byte per pixel, so the bitmap's depth is
// checked and its pixels are not.
TEST(VmdOpen, HeaderFormsAndDepths) {
  const std::vector<VmdPicture> pics = TestSequence(6, 3, 1, 1);
  struct Case {
    const char *name;
    uint16_t flags;
    int32_t state;
    int bits;                  // frame bitmap depth when opened
    std::vector<std::string> reports;
  };
  // The order of the flag checks shows here: 0x04 wins over 0x10, 0x10 over 0x01, and 0x08 over
  // 0x01. The refused flags are reported with a capital F, an unknown flag with a small one.
  const Case cases[] = {
      {"8bit", 0x01, rkVmd::Opened, 8, {}},
      {"15bit", 0x08, rkVmd::Opened, 15, {}},
      {"24bit", 0x04, rkVmd::Opened, 24, {}},
      {"15bit_wins_over_8bit", 0x09, rkVmd::Opened, 15, {}},
      {"24bit_wins_over_refused", 0x14, rkVmd::Opened, 24, {}},
      {"0x10_refused", 0x11, rkVmd::Failed, 0,
       {"Format de VMD non encore gere", "Le VMD - ancienne version - n'a pu etre lu normalement"}},
      {"0x02_refused", 0x02, rkVmd::Failed, 0,
       {"Format de VMD non encore gere", "Le VMD - ancienne version - n'a pu etre lu normalement"}},
      {"no_known_flag", 0x40, rkVmd::Failed, 0,
       {"format de VMD non encore gere", "Le VMD - ancienne version - n'a pu etre lu normalement"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VmdClip clip = VmdClipFromPictures(c.flags, 0, 0, pics, VmdEncoding{2, false, false});
    const std::string path = WriteClip(std::string(c.name) + ".vmd", clip);
    ReportCapture capture;
    rkVmd vmd(path.c_str(), rkVmd::InMemory);
    EXPECT_EQ(vmd.m_State, c.state);
    EXPECT_EQ(capture.Reports().size(), c.reports.size());
    for (const std::string &r : c.reports) EXPECT_TRUE(Reported(capture, path + " " + r)) << r;
    if (c.bits) {
      ASSERT_NE(vmd.m_Bitmap, nullptr);
      EXPECT_EQ(vmd.m_Bitmap->bitsPerPixel, c.bits);
      EXPECT_EQ(vmd.m_Palette != nullptr, c.bits == 8);
    } else {
      EXPECT_EQ(vmd.m_Bitmap, nullptr);
      EXPECT_EQ(vmd.m_Palette, nullptr);
      EXPECT_EQ(vmd.m_File, nullptr);
      EXPECT_EQ(vmd.m_Frames.m_Count, 0u);
      EXPECT_EQ(vmd.m_FrameCount, 0u);
    }
  }
}

// The first bytes choose the reader. 0x2E, 0x03 is enough to be taken for the old form, so the
// six-byte file fails later, on a short read, with two reports; a lone 0x2E is not recognised.
TEST(VmdOpen, SignaturesOtherThanTheOldForm) {
  std::vector<uint8_t> newForm = {'2', 'D', 'M', 'V'};
  newForm.resize(0x400, 0);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"new_header", newForm,
       {"OpenNew : Les nouveaux entetes n'existent pas encore !",
        "Le VMD - nouvelle version - n'a pu etre lu normalement"}},
      {"unknown", std::vector<uint8_t>(0x400, 0x41), {"le header du VMD n'a pu etre reconnu"}},
      {"empty_file", {}, {"le header du VMD n'a pu etre reconnu"}},
      {"one_byte", {0x2E}, {"le header du VMD n'a pu etre reconnu"}},
      {"truncated_header", {0x2E, 0x03, 0, 0, 1, 0}, {"mauvaise taille de lecture",
                                                      "ancienne version"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteBytes(std::string(c.name) + ".vmd", c.bytes);
    ReportCapture capture;
    rkVmd vmd(path.c_str(), 0);
    EXPECT_EQ(vmd.m_State, rkVmd::Failed);
    ASSERT_EQ(capture.Reports().size(), c.reports.size());
    for (size_t i = 0; i < c.reports.size(); ++i)
      EXPECT_NE(capture.Reports()[i].text.find(c.reports[i]), std::string::npos)
          << capture.Reports()[i].text;
    EXPECT_EQ(vmd.m_Bitmap, nullptr);
  }
}

TEST(VmdOpen, FromAnOpenFileInMemoryOrStreamed) {
  // Larger than the 32 KiB window, so that the streamed clip moves its window.
  const std::vector<VmdPicture> pics = TestSequence(160, 120, 3, 4);
  // The raw method keeps a whole 160x120 picture at 160 * 120 * 3 = 57600 bytes, well over the
  // window's size.
  const std::string path = SequenceClip("streamed.vmd", pics, VmdEncoding{2, false, false});
  for (uint32_t mode : {0u, rkVmd::InMemory}) {
    SCOPED_TRACE(mode);
    rkFile *file = new rkFile();
    ASSERT_EQ(file->Open(path.c_str(), mode ? 0x60000001 : 0x40000001), 1);
    file->Hold();  // the caller's own reference
    {
      rkVmd vmd(file, mode);
      ASSERT_EQ(vmd.m_State, rkVmd::Opened);
      EXPECT_EQ(vmd.m_Name, nullptr);
      // The clip takes its own reference beside the caller's and gives it back when destroyed,
      // after which the count is 1 again.
      EXPECT_EQ(file->m_RefCount, 2u);
      for (size_t f = 0; f < pics.size(); ++f) {
        EXPECT_TRUE(SamePixels(vmd.m_Bitmap, pics[f])) << "frame " << f;
        vmd.NextFrame();
      }
      // The fourth NextFrame steps past the last picture and ends the clip; going back to frame 1
      // must work from there, which in streamed mode means reading earlier data again.
      EXPECT_EQ(vmd.m_State, rkVmd::Ended);
      vmd.GotoFrame(1);
      EXPECT_TRUE(SamePixels(vmd.m_Bitmap, pics[1]));
    }
    EXPECT_EQ(file->m_RefCount, 1u);
    file->Release();
  }
  ReportCapture capture;
  // The cast picks the constructor that takes a file; a bare nullptr would fit the one taking a
  // name as well.
  rkVmd none(static_cast<rkFile *>(nullptr), 0);
  EXPECT_EQ(none.m_State, rkVmd::Failed);
}

// Frame 1 ends up with three records: the skipped one, its video part and a copy of that part.
// m_PartsPerFrame counts the skipped record, the frame's list does not.
TEST(VmdOpen, FrameListsAndParts) {
  std::vector<VmdPicture> pics = TestSequence(20, 10, 1, 3);
  VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 100, 50, pics, VmdEncoding{1, false, false});
  // A skipped record between the two video parts of frame 1 still takes its size.
  VmdPartRecord other;
  other.type = 5;
  other.data = {1, 2, 3, 4, 5};
  clip.frames[1].insert(clip.frames[1].begin(), other);
  // Index 1 is the video part, since the skipped record now sits at 0.
  clip.frames[1].push_back(clip.frames[1][1]);
  const std::string path = WriteClip("lists.vmd", clip);
  for (uint32_t mode : {rkVmd::InMemory, rkVmd::InMemory | rkVmd::NoVideo}) {
    SCOPED_TRACE(mode);
    rkVmd vmd(path.c_str(), mode);
    ASSERT_EQ(vmd.m_State, rkVmd::Opened);
    EXPECT_EQ(vmd.m_PosX, 100u);
    EXPECT_EQ(vmd.m_PosY, 50u);
    EXPECT_EQ(vmd.m_PartsPerFrame, 3u);
    ASSERT_EQ(vmd.m_Frames.m_Count, 3u);
    EXPECT_EQ(vmd.m_Frames.m_Current, vmd.m_Frames.m_Head);
    rkListNode *node = vmd.m_Frames.m_Head;
    for (int f = 0; f < 3; ++f, node = node->m_Next) {
      rkList *frame = static_cast<rkList *>(node->m_Object);
      char name[16];
      snprintf(name, sizeof name, "Frame %05d", f);
      EXPECT_STREQ(frame->m_Name, name);
      const uint32_t parts = (mode & rkVmd::NoVideo) ? 0 : f == 1 ? 2 : 1;
      EXPECT_EQ(frame->m_Count, parts);
      EXPECT_EQ(frame->m_Current, frame->m_Head);
    }
    if (mode & rkVmd::NoVideo) continue;
    rkList *frame1 = static_cast<rkList *>(vmd.m_Frames.m_Head->m_Next->m_Object);
    const rkVmdPart *a = static_cast<rkVmdPart *>(frame1->m_Head->m_Object);
    const rkVmdPart *b = static_cast<rkVmdPart *>(frame1->m_Tail->m_Object);
    // The copy's data follows directly, so the offsets differ by exactly one part's size.
    EXPECT_EQ(a->m_Offset, b->m_Offset - a->m_Size);
    EXPECT_EQ(a->m_Name, nullptr);
    const VmdPartRecord &rec = clip.frames[1][1];
    // The record's positions include the clip's own 100, 50; the part keeps them relative to it.
    // Right and bottom are inclusive, hence the + 1.
    EXPECT_EQ(a->m_X, rec.left - 100u);
    EXPECT_EQ(a->m_Y, rec.top - 50u);
    EXPECT_EQ(a->m_Width, rec.right - rec.left + 1u);
    EXPECT_EQ(a->m_Height, rec.bottom - rec.top + 1u);
  }
}

// ------------------------------------------------------------------ decoding and stepping

TEST(VmdDecode, EveryCodingAndDepthShowsItsPictures) {
  const VmdEncoding encodings[] = {
      {1, false, false}, {2, false, false}, {3, false, false}, {1, true, false},
      {2, true, true},   {3, true, false},  {3, true, true},   {1, true, true},
  };
  for (uint32_t bpp : {1u, 2u, 3u}) {
    const std::vector<VmdPicture> pics = TestSequence(37, 21, bpp, 6);
    for (const VmdEncoding &enc : encodings) {
      SCOPED_TRACE("bpp " + std::to_string(bpp) + " method " + std::to_string(enc.method) +
                   (enc.packed ? " packed" : "") + (enc.marker ? " marker" : ""));
      // The offset 3, 2 makes a decoder that forgets to subtract the clip's position miss its
      // pixels. The file is rewritten for each coding.
      const std::string path = SequenceClip("coding.vmd", pics, enc, 3, 2);
      rkVmd vmd(path.c_str(), rkVmd::InMemory);
      ASSERT_EQ(vmd.m_State, rkVmd::Opened);
      EXPECT_EQ(vmd.m_Bitmap->bytesPerPixel, int32_t(bpp));
      for (size_t f = 0; f < pics.size(); ++f) {
        EXPECT_EQ(vmd.m_CurrentFrame, f);
        EXPECT_TRUE(SamePixels(vmd.m_Bitmap, pics[f])) << "frame " << f;
        vmd.NextFrame();
      }
    }
  }
}

// Without Loop, stepping past frame 4 sets the number to 5 and ends the clip with picture 4 still
// shown; going past the end by GotoFrame ends it without moving. With Loop the number wraps: 7 % 5
// and 12 % 5 both give frame 2.
TEST(VmdDecode, NextFrameGotoFrameLoopAndEnd) {
  const std::vector<VmdPicture> pics = TestSequence(16, 12, 1, 5);
  const std::string path = SequenceClip("steps.vmd", pics, VmdEncoding{1, false, false});
  struct Step {
    int gotoFrame;  // -1: NextFrame
    uint32_t frame;
    int32_t state;
    int shown;  // picture expected in the bitmap
  };
  struct Case {
    const char *name;
    uint32_t mode;
    std::vector<Step> steps;
  };
  // A GotoFrame backwards replays from frame 0, because a later frame holds changes only; it also
  // brings an ended clip back to Playing.
  const Case cases[] = {
      {"play_to_the_end",
       0,
       {{-1, 1, rkVmd::Playing, 1},
        {-1, 2, rkVmd::Playing, 2},
        {-1, 3, rkVmd::Playing, 3},
        {-1, 4, rkVmd::Playing, 4},
        {-1, 5, rkVmd::Ended, 4},
        {-1, 5, rkVmd::Ended, 4},
        {2, 2, rkVmd::Playing, 2}}},
      {"loop_decodes_frame_0_again",
       rkVmd::Loop,
       {{-1, 1, rkVmd::Playing, 1},
        {4, 4, rkVmd::Playing, 4},
        {-1, 0, rkVmd::Playing, -1},  // frame 0 over frame 4: not cleared first
        {-1, 1, rkVmd::Playing, -1}}},
      {"goto_past_the_end_loops",
       rkVmd::Loop,
       {{7, 2, rkVmd::Playing, 2}, {12, 2, rkVmd::Playing, 2}}},
      {"goto_past_the_end_ends", 0, {{1, 1, rkVmd::Playing, 1}, {7, 1, rkVmd::Ended, 1}}},
      {"goto_back_clears_and_replays",
       0,
       {{4, 4, rkVmd::Playing, 4}, {2, 2, rkVmd::Playing, 2}, {0, 0, rkVmd::Playing, 0},
        {0, 0, rkVmd::Playing, 0}, {3, 3, rkVmd::Playing, 3}, {3, 3, rkVmd::Playing, 3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rkVmd vmd(path.c_str(), rkVmd::InMemory | c.mode);
    ASSERT_EQ(vmd.m_State, rkVmd::Opened);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step &s = c.steps[i];
      if (s.gotoFrame < 0) {
        vmd.NextFrame();
      } else {
        vmd.GotoFrame(uint32_t(s.gotoFrame));
      }
      EXPECT_EQ(vmd.m_CurrentFrame, s.frame);
      EXPECT_EQ(vmd.m_State, s.state);
      if (s.shown >= 0) {
        EXPECT_TRUE(SamePixels(vmd.m_Bitmap, pics[size_t(s.shown)]));
      }
      // At 5, the ended clip's number, there is no frame in the list to compare. Below it, the
      // list's current node has to move along with m_CurrentFrame.
      if (s.frame < 5) {
        EXPECT_EQ(vmd.m_Frames.m_Current->m_Object->m_Name,
                  std::string("Frame 0000") + char('0' + s.frame));
      }
    }
  }
}

// The rectangle is inclusive, so the whole 16x12 frame reads 0, 0, 15, 11.
TEST(VmdDecode, DirtyRectangleOfEachStep) {
  const std::vector<VmdPicture> pics = TestSequence(16, 12, 1, 3);
  const VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 0, 0, pics, VmdEncoding{1});
  const VmdPartRecord &part = clip.frames[1][0];
  rkVmd vmd(WriteClip("dirty.vmd", clip).c_str(), rkVmd::InMemory | rkVmd::Loop);
  auto dirty = [&vmd]() {
    std::vector<int32_t> r(4);
    vmd.m_Bitmap->GetDirtyRect(&r[0], &r[1], &r[2], &r[3]);
    return r;
  };
  EXPECT_EQ(dirty(), (std::vector<int32_t>{0, 0, 15, 11}));
  // Without this reset, the full rectangle left by opening would hide the smaller one of frame 1.
  vmd.m_Bitmap->ResetDirtyRect();
  vmd.NextFrame();
  // A later frame marks its part's rectangle, one past on the right and bottom.
  EXPECT_EQ(dirty(), (std::vector<int32_t>{part.left, part.top, std::min(part.right + 1, 15),
                                           std::min(part.bottom + 1, 11)}));
  vmd.m_Bitmap->ResetDirtyRect();
  vmd.NextFrame();
  vmd.m_Bitmap->ResetDirtyRect();
  vmd.NextFrame();  // loops: frame 0 marks the whole frame
  EXPECT_EQ(vmd.m_CurrentFrame, 0u);
  EXPECT_EQ(dirty(), (std::vector<int32_t>{0, 0, 15, 11}));
}

// Two palettes are at work: m_Palette keeps the header's colours, and the bitmap's own palette
// takes the changes. Decoding frame 0 brings the header's colours back into the second.
TEST(VmdDecode, PaletteChangesOfAn8BitClip) {
  std::vector<VmdPicture> pics = TestSequence(8, 6, 1, 3);
  pics[2] = pics[1];
  std::vector<VmdPaletteChange> changes(3);
  changes[1].first = 0;
  changes[1].last = 3;
  changes[1].rgb6 = {1, 2, 3, 10, 20, 30, 40, 50, 60, 63, 62, 61};
  VmdClip clip =
      VmdClipFromPictures(VMD_FLAG_8BIT, 0, 0, pics, VmdEncoding{1, true, true}, changes);
  FillPalette(clip);
  const std::string path = WriteClip("palette.vmd", clip);
  rkVmd vmd(path.c_str(), rkVmd::InMemory);
  ASSERT_EQ(vmd.m_State, rkVmd::Opened);
  rkPalette *shown = static_cast<rkBitmap08 *>(vmd.m_Bitmap)->palette;
  const uint32_t header1 = vmd.m_Palette->GetRGB(1), header3 = vmd.m_Palette->GetRGB(3);
  EXPECT_EQ(shown->GetRGB(1), header1);
  // FillPalette's 0, 63, 5 for index 1, times four.
  EXPECT_EQ(header1, uint32_t(0 << 16 | 252 << 8 | 20));
  vmd.m_Bitmap->ResetDirtyRect();
  vmd.NextFrame();
  EXPECT_TRUE(SamePixels(vmd.m_Bitmap, pics[1]));
  EXPECT_EQ(shown->GetRGB(0), 0u);  // reserved black stays
  EXPECT_EQ(shown->GetRGB(1), uint32_t(40 << 16 | 80 << 8 | 120));
  EXPECT_EQ(shown->GetRGB(3), uint32_t(252 << 16 | 248 << 8 | 244));
  EXPECT_EQ(vmd.m_Palette->GetRGB(1), header1);
  int32_t x0, y0, x1, y1;
  vmd.m_Bitmap->GetDirtyRect(&x0, &y0, &x1, &y1);
  // A colour change can alter pixels outside the changed part, so the whole frame is marked.
  EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{0, 0, 7, 5}));
  // Frame 2 changes no pixel and no colour: frame 1's palette stays; frame 0 brings the
  // header palette back.
  vmd.NextFrame();
  EXPECT_EQ(shown->GetRGB(3), uint32_t(252 << 16 | 248 << 8 | 244));
  vmd.GotoFrame(0);
  EXPECT_EQ(shown->GetRGB(1), header1);
  EXPECT_EQ(shown->GetRGB(3), header3);
  // The same change in a 15-bit clip touches no palette and draws the same pixels.
  std::vector<VmdPicture> deep = TestSequence(8, 6, 2, 2);
  VmdClip clip15 = VmdClipFromPictures(VMD_FLAG_15BIT, 0, 0, deep, VmdEncoding{2, false, false},
                                       changes);
  rkVmd vmd15(WriteClip("palette15.vmd", clip15).c_str(), rkVmd::InMemory);
  vmd15.NextFrame();
  EXPECT_TRUE(SamePixels(vmd15.m_Bitmap, deep[1]));
}

// ------------------------------------------------------------------ drawing

TEST(VmdDraw, IntoEveryDestinationDepth) {
  const std::vector<VmdPicture> pics = TestSequence(12, 8, 1, 2);
  VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 5, 3, pics, VmdEncoding{1, false, false});
  FillPalette(clip);
  const std::string path8 = WriteClip("draw8.vmd", clip);
  std::vector<VmdPicture> deep = TestSequence(12, 8, 2, 2);
  const std::string path15 =
      WriteClip("draw15.vmd", VmdClipFromPictures(VMD_FLAG_15BIT, 5, 3, deep, VmdEncoding{2}));
  std::vector<VmdPicture> true24 = TestSequence(12, 8, 3, 2);
  const std::string path24 =
      WriteClip("draw24.vmd", VmdClipFromPictures(VMD_FLAG_24BIT, 5, 3, true24, VmdEncoding{3}));

  auto make = [](int bits) -> rkBitmap * {
    switch (bits) {
      case 8: return new rkBitmap08(32, 16);
      case 15: return new rkBitmap15(32, 16);
      case 16: return new rkBitmap16(32, 16);
      case 24: return new rkBitmap24(32, 16);
      default: return new rkBitmap32(32, 16);
    }
  };
  for (const std::string *path : {&path8, &path15, &path24}) {
    for (int bits : {8, 15, 16, 24, 32}) {
      SCOPED_TRACE(*path + " into " + std::to_string(bits));
      rkVmd vmd(path->c_str(), rkVmd::InMemory);
      ASSERT_EQ(vmd.m_State, rkVmd::Opened);
      std::unique_ptr<rkBitmap> dest(make(bits));
      ReportCapture capture;
      if (vmd.m_Bitmap->bitsPerPixel != 8 && bits == 8) {
        // A true-colour clip cannot be remapped onto indices: the copy is refused.
        vmd.DrawFrame(dest.get());
        EXPECT_FALSE(capture.Reports().empty());
        EXPECT_EQ(dest->GetPixel08(5, 3), 0u);
        continue;
      }
      vmd.DrawFrame(dest.get());
      int32_t x0, y0, x1, y1;
      vmd.m_Bitmap->GetDirtyRect(&x0, &y0, &x1, &y1);
      // Drawing empties the dirty rectangle, which is shown by a left edge beyond the right one.
      EXPECT_GT(x0, x1);  // emptied
      // Every frame pixel lands at (m_PosX, m_PosY) plus its place, converted as the bitmap
      // copies convert.
      auto expectFrame = [&](rkBitmap *frame) {
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 12; ++x) {
            // The depth of the comparison follows the destination: indices for 8 bits, 24-bit
            // colour for 24 and 32, and 15-bit colour for 15 and 16, with the top bit masked off
            // because it holds no colour.
            if (bits == 8) {
              ASSERT_EQ(dest->GetPixel08(x + 5, y + 3), frame->GetPixel08(x, y));
            } else if (bits == 24 || bits == 32) {
              ASSERT_EQ(dest->GetPixel24(x + 5, y + 3), frame->GetPixel24(x, y)) << x << "," << y;
            } else {
              ASSERT_EQ(dest->GetPixel15(x + 5, y + 3) & 0x7FFF, frame->GetPixel15(x, y) & 0x7FFF);
            }
          }
      };
      expectFrame(vmd.m_Bitmap);
      vmd.m_Bitmap->ResetDirtyRect();  // reading pixels marked them
      // Nothing more is drawn until a frame is stepped.
      dest->Clear(0);
      // The rectangle is empty after the first draw, so the cleared destination has to stay 0.
      vmd.DrawFrame(dest.get());
      EXPECT_EQ(dest->GetPixel32(5, 3), 0u);
      EXPECT_EQ(dest->GetPixel32(16, 10), 0u);
      vmd.NextFrame();
      vmd.DrawFrame(dest.get());
      // Frame 1 changed columns 5..11 of rows 3..6: only that part is copied.
      EXPECT_NE(dest->GetPixel32(8 + 5, 4 + 3), 0u);
      EXPECT_EQ(dest->GetPixel32(5, 3), 0u);
    }
  }
  // No destination and depths without a copy draw nothing.
  rkVmd vmd(path8.c_str(), rkVmd::InMemory);
  vmd.DrawFrame(nullptr);
  int32_t x0, y0, x1, y1;
  vmd.m_Bitmap->GetDirtyRect(&x0, &y0, &x1, &y1);
  // A call without a destination leaves the rectangle as it was, so the frame is still due for a
  // later draw.
  EXPECT_LE(x0, x1);
}

TEST(VmdDraw, PartOnTheLastColumnReachesTheDestination) {
  // Growing the dirty rectangle one past the part is cut at the frame's edge, which leaves a
  // rectangle one column wide: it is drawn all the same.
  std::vector<VmdPicture> pics(2, FlatPicture(10, 6, 0x11));
  // Column 9 is the last of 10: the part's right edge 9 + 1 is cut back to 9, giving left 9 and
  // right 9.
  for (uint32_t y = 0; y < 6; ++y) pics[1].Row(y)[9] = 0x22;
  const VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 0, 0, pics, VmdEncoding{2});
  // Makes sure the writer cut the part down to the changed column; a wider part would pass without
  // testing the edge.
  ASSERT_EQ(clip.frames[1][0].left, 9);
  rkVmd vmd(WriteClip("last_column.vmd", clip).c_str(), rkVmd::InMemory);
  rkBitmap08 dest(10, 6);
  vmd.DrawFrame(&dest);
  EXPECT_EQ(dest.GetPixel08(9, 5), 0x11u);
  vmd.NextFrame();
  vmd.DrawFrame(&dest);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(dest.GetPixel08(9, y), 0x22u) << y;
  EXPECT_EQ(dest.GetPixel08(8, 0), 0x11u);
}

// ------------------------------------------------------------------ damaged clips

// A clip cut anywhere: without its whole header and frame table it fails and holds nothing;
// with them it opens with every frame (the parts' data is read as far as the file goes) and
// plays, looping, like any clip.
TEST(VmdDamage, EveryTruncationOpensOrFailsCleanly) {
  const std::vector<VmdPicture> pics = TestSequence(10, 6, 2, 3);
  const VmdClip clip = VmdClipFromPictures(VMD_FLAG_15BIT, 0, 0, pics, VmdEncoding{3, true, true});
  const std::vector<uint8_t> bytes = VmdWrite(clip);
  size_t partsPerFrame = 0;
  for (const auto &frame : clip.frames) partsPerFrame = std::max(partsPerFrame, frame.size());
  // The header (0x330 bytes), then the table: a 6-byte entry and 16-byte records per frame.
  const size_t tableEnd = 0x330 + clip.frames.size() * (6 + 16 * partsPerFrame);
  // With one part per frame the table ends at 0x330 + 3 * (6 + 16) = 882. Data has to follow it,
  // or no cut would fall inside the parts' data.
  ASSERT_LT(tableEnd, bytes.size());
  // Cuts advance by 7 up to near the table's end and then by 1. A step of 7 lands at tableEnd - 2
  // at most, so both tableEnd - 1, which fails, and tableEnd, which opens, are tried.
  for (size_t cut = 0; cut <= bytes.size(); cut += (cut + 8 < tableEnd ? 7 : 1)) {
    SCOPED_TRACE(cut);
    const std::string path =
        WriteBytes("cut.vmd", std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    ReportCapture capture;
    rkVmd vmd(path.c_str(), rkVmd::InMemory | rkVmd::Loop);
    if (cut < tableEnd) {
      EXPECT_EQ(vmd.m_State, rkVmd::Failed);
      EXPECT_EQ(vmd.m_FrameCount, 0u);
      EXPECT_EQ(vmd.m_Bitmap, nullptr);
    } else {
      EXPECT_EQ(vmd.m_State, rkVmd::Opened);
      EXPECT_EQ(vmd.m_FrameCount, 3u);
      ASSERT_NE(vmd.m_Bitmap, nullptr);
      EXPECT_EQ(vmd.m_Bitmap->sizeX, 10);
    }
    // Five steps over three frames pass the loop point. They also run on the failed clip, where
    // stepping must do no harm.
    for (int i = 0; i < 5; ++i) vmd.NextFrame();
    vmd.GotoFrame(1);
    if (cut >= tableEnd) {
      EXPECT_EQ(vmd.m_State, rkVmd::Playing);
      EXPECT_EQ(vmd.m_CurrentFrame, 1u);
    }
  }
}

// Header values behind the frame table and the bitmap make the open fail when they cannot hold. A
// bad buffer or part size does not: the clip still opens and can be stepped.
TEST(VmdDamage, HeaderCountsAndSizes) {
  const std::vector<VmdPicture> pics = TestSequence(10, 6, 1, 2);
  struct Case {
    const char *name;
    void (*damage)(VmdClip &);
    int32_t state;
  };
  const Case cases[] = {
      {"frame_count_beyond_the_file", [](VmdClip &c) { c.frameCountOverride = 0xFFFF; },
       rkVmd::Failed},
      {"parts_beyond_the_file", [](VmdClip &c) { c.partsPerFrameOverride = 0xFFFF; },
       rkVmd::Failed},
      {"table_offset_beyond_the_file",
       [](VmdClip &c) { c.frameTableOffsetOverride = 0xFFFFFFF0; }, rkVmd::Failed},
      {"zero_width", [](VmdClip &c) { c.width = 0; }, rkVmd::Failed},
      {"huge_frame", [](VmdClip &c) { c.width = c.height = 0xFFFF; }, rkVmd::Failed},
      {"huge_read_buffer", [](VmdClip &c) { c.readBufferSize = 0xFFFFFFFF; }, rkVmd::Opened},
      {"huge_unpack_buffer", [](VmdClip &c) { c.unpackBufferSize = 0xFFFFFFFF; }, rkVmd::Opened},
      {"no_read_buffer", [](VmdClip &c) { c.readBufferSize = 0; }, rkVmd::Opened},
      {"no_unpack_buffer", [](VmdClip &c) { c.unpackBufferSize = 0; }, rkVmd::Opened},
      {"small_read_buffer", [](VmdClip &c) { c.readBufferSize = 9; }, rkVmd::Opened},
      {"small_unpack_buffer", [](VmdClip &c) { c.unpackBufferSize = 9; }, rkVmd::Opened},
      {"part_size_beyond_the_file", [](VmdClip &c) { c.frames[1][0].sizeOverride = 0x7FFFFFFF; },
       rkVmd::Opened},
      {"part_offset_past_4gb",
       [](VmdClip &c) {
         // A size of 0xFFFFFFFF puts the next part's offset beyond 32 bits. Frame 0 gets a second
         // part so that such an offset also occurs within the frame.
         c.frames[0][0].sizeOverride = 0xFFFFFFFF;
         c.frames[0].push_back(c.frames[1][0]);
       },
       rkVmd::Opened},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 0, 0, pics, VmdEncoding{1, true, false});
    c.damage(clip);
    const std::string path = WriteClip("counts.vmd", clip);
    ReportCapture capture;
    rkVmd vmd(path.c_str(), rkVmd::InMemory | rkVmd::Loop);
    EXPECT_EQ(vmd.m_State, c.state);
    if (vmd.m_State == rkVmd::Failed) {
      EXPECT_EQ(vmd.m_Bitmap, nullptr);
      EXPECT_EQ(vmd.m_FrameCount, 0u);
    } else {
      // A claimed size of 0xFFFFFFFF must not be taken over: the read buffer is bounded by the
      // file's size and the unpack buffer by 3 * 10 * 6 + 4096 = 4276 bytes.
      EXPECT_LE(vmd.m_ReadBufferSize, uint32_t(VmdWrite(clip).size()));
      EXPECT_LE(vmd.m_UnpackBufferSize, 3u * 10 * 6 + 4096);
    }
    for (int i = 0; i < 4; ++i) vmd.NextFrame();
    vmd.GotoFrame(3);
  }
}

// Opens an 8-bit clip, steps to frame 1 and counts the frame bitmap's pixels of one index
// (-1 when the clip does not open).
int PixelsOfFrame1(const VmdClip &clip, uint8_t index) {
  rkVmd vmd(WriteClip("frame1.vmd", clip).c_str(), rkVmd::InMemory);
  if (vmd.m_State != rkVmd::Opened) return -1;
  vmd.NextFrame();
  // Pixels of frame 0 with the same index would be counted too, so callers fill it with another
  // value.
  int count = 0;
  for (int y = 0; y < vmd.m_Bitmap->sizeY; ++y)
    for (int x = 0; x < vmd.m_Bitmap->sizeX; ++x) count += vmd.m_Bitmap->GetPixel08(x, y) == index;
  return count;
}

// A rectangle that leaves the frame on one of its sides drops the part as a whole; it is not
// clipped.
TEST(VmdDamage, PartRectanglesOutsideTheFrame) {
  // A 10x6 clip at (100, 50); each case repaints one part of frame 1 with 0xEE bytes.
  struct Case {
    const char *name;
    uint16_t left, top, right, bottom;
    bool changes;
  };
  const Case cases[] = {
      {"inside", 102, 51, 105, 53, true},
      {"whole_frame", 100, 50, 109, 55, true},
      {"left_of_the_position", 99, 51, 103, 53, false},
      {"above_the_position", 102, 49, 105, 53, false},
      {"past_the_right_edge", 105, 51, 110, 53, false},
      {"past_the_bottom_edge", 102, 52, 105, 56, false},
      {"starts_beyond_the_width", 111, 51, 111, 53, false},
      {"right_before_left", 105, 51, 102, 53, false},
      {"wider_than_the_frame", 100, 50, 200, 55, false},
  };
  const VmdPicture blank = FlatPicture(10, 6, 0x11);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 100, 50, {blank}, VmdEncoding{2});
    VmdPartRecord part;
    part.left = c.left;
    part.top = c.top;
    part.right = c.right;
    part.bottom = c.bottom;
    part.data = {2};
    // One method byte and 2000 pixels, more than the widest case's 101 * 6 = 606, so missing data
    // is not what stops a part.
    part.data.resize(1 + 200 * 10, 0xEE);
    clip.frames.push_back({part});
    const int changed = PixelsOfFrame1(clip, 0xEE);
    // For the inside case, 105 - 102 + 1 = 4 columns by 3 rows make 12 pixels. With right before
    // left the width wraps round, but it is not used then.
    const uint32_t w = c.right - c.left + 1u, h = c.bottom - c.top + 1u;
    EXPECT_EQ(changed, c.changes ? int(w * h) : 0);
  }
}

// Part data is an optional palette change (first, last, three bytes per colour), then the coding
// byte, then the pixels. 0xEE serves as the pixel value, so the count shows how much was decoded.
TEST(VmdDamage, PartDataThatDoesNotFit) {
  const VmdPicture blank = FlatPicture(6, 4, 0x11);
  struct Case {
    const char *name;
    uint16_t flags;
    std::vector<uint8_t> data;
    int changed;  // pixels that become 0xEE
  };
  // Range 0 to 200 needs 201 * 3 = 603 bytes and has five, so the pixels are not reached. The
  // packed case claims 100 bytes but holds two literals, and those two are kept. Four skips longer
  // than a row use up the four rows, leaving the last byte undrawn.
  const Case cases[] = {
      {"palette_range_reversed", VMD_PART_PALETTE, {9, 3, 1, 2, 0xEE, 0xEE}, 0},
      {"palette_colours_missing", VMD_PART_PALETTE, {0, 200, 1, 2, 3, 2, 0xEE}, 0},
      {"palette_then_pixels", VMD_PART_PALETTE, {7, 7, 1, 2, 3, 2, 0xEE, 0xEE, 0xEE}, 3},
      {"unknown_method", 0, {0x05, 0xEE, 0xEE}, 0},
      {"method_0", 0, {0x00, 0xEE, 0xEE}, 0},
      {"empty_data", 0, {}, 0},
      {"raw_rows_cut_short", 0, {0x02, 0xEE, 0xEE, 0xEE, 0xEE}, 4},
      {"packed_without_size", 0, {0x82, 1, 2}, 0},
      {"packed_cut_short", 0, {0x82, 100, 0, 0, 0, 0xFF, 0xEE, 0xEE}, 2},
      {"skips_past_every_row", 0, {0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0xEE}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VmdClip clip = VmdClipFromPictures(VMD_FLAG_8BIT, 0, 0, {blank}, VmdEncoding{2});
    VmdPartRecord part;
    part.right = 5;
    part.bottom = 3;
    part.flags = c.flags;
    part.data = c.data;
    clip.frames.push_back({part});
    clip.unpackBufferSize = 64;
    EXPECT_EQ(PixelsOfFrame1(clip, 0xEE), c.changed);
  }
}

// A clip without frames opens, and its frame number stays 0 whatever is asked of it. Loop decides
// whether stepping leaves it playing or ended.
TEST(VmdDamage, ClipWithoutFrames) {
  VmdClip clip;
  clip.width = 4;
  clip.height = 4;
  const std::string path = WriteClip("empty.vmd", clip);
  for (uint32_t loop : {0u, rkVmd::Loop}) {
    SCOPED_TRACE(loop);
    rkVmd vmd(path.c_str(), rkVmd::InMemory | loop);
    ASSERT_EQ(vmd.m_State, rkVmd::Opened);
    EXPECT_EQ(vmd.m_FrameCount, 0u);
    const int32_t stepped = loop ? rkVmd::Playing : rkVmd::Ended;
    vmd.NextFrame();
    EXPECT_EQ(vmd.m_State, stepped);
    EXPECT_EQ(vmd.m_CurrentFrame, 0u);
    // With Loop, wrapping 7 by a frame count of 0 would be a division by zero, so the empty clip
    // must be caught first.
    vmd.GotoFrame(7);
    EXPECT_EQ(vmd.m_State, stepped);
    EXPECT_EQ(vmd.m_CurrentFrame, 0u);
    vmd.GotoFrame(0);
    EXPECT_EQ(vmd.m_State, stepped);
    // Called with no frame to decode, it has to come back without touching anything; there is no
    // result to check beyond that.
    vmd.DecodeFrame();
  }
}

}  // namespace
