// rkSound on its own: set-once setters, play settings, positions and jumps; the S8B and WAV
// readers (accepted and refused headers) and Decompress.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "rkFile.h"
#include "rkSound.h"
#include "rkSoundCodec.h"
#include "sound_support.h"

namespace {

// The first call stores 2 and returns 0 without a report, and the second is refused although the
// value is identical. The rule is therefore "already set", not "different from before". A caller
// that wants other values needs another sound or a load.
TEST(SoundStateTest, SetOnceSettersRefuseEverySecondValueEvenTheSame) {
  struct Case {
    const char *report;
    std::function<int32_t(rkSound &, int32_t)> set;
  };
  // Each entry pairs a setter with the report it gives on refusal. The lambdas give the eight
  // setters one signature, so the loop can treat them alike.
  const Case cases[] = {
      {"rkSound::SetBitsPerSample -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetBitsPerSample(v); }},
      {"rkSound::SetBytesPerSample -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetBytesPerSample(v); }},
      {"rkSound::SetFreqeunce -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetFreqeunce(v); }},
      {"rkSound::SetInterleave -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetInterleave(v); }},
      {"rkSound::SetNumberOfChannels -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetNumberOfChannels(v); }},
      {"rkSound::SetNumberOfSamples -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetNumberOfSamples(v); }},
      {"rkSound::SetLengthOfSound -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetLengthOfSound(v); }},
      {"rkSound::SetTimeOfSound -> Re-sampling non encore code",
       [](rkSound &s, int32_t v) { return s.SetTimeOfSound(v); }},
  };
  // Sound and collector are made anew for each setter: a value stored by one setter cannot affect
  // the next, and constructing Reports empties the shared list, so the count starts at 0.
  for (const Case &c : cases) {
    rkSound sound("s");
    Reports reports;
    EXPECT_EQ(c.set(sound, 2), 0) << c.report;
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(c.set(sound, 2), RKSOUND_ERR_SETONCE) << c.report;
    EXPECT_TRUE(reports.Has(c.report));
  }
}

// Unlike the set-once integers, volume and pitch have a starting value, and volume accepts that
// value again. Panning takes one new value, then answers a change with the pitch error code.
TEST(SoundStateTest, BaseFloatSettingsAndTheMasterBuffer) {
  rkSound sound("s");
  Reports reports;
  EXPECT_EQ(sound.SetVolume(1.0f), 0) << "the same volume";
  EXPECT_EQ(sound.SetVolume(0.5f), RKSOUND_ERR_VOLUME);
  EXPECT_TRUE(reports.Has("rkSound::SetVolume -> Re-sampling non encore code"));
  EXPECT_EQ(sound.SetPitch(2.0f), RKSOUND_ERR_PITCH);
  EXPECT_EQ(sound.SetPanning(0.5f), 0) << "panning starts at 0: the first value is kept";
  EXPECT_EQ(sound.m_Panning, 0.5f);
  EXPECT_EQ(sound.SetPanning(-0.5f), RKSOUND_ERR_PITCH) << "the base answers -973 for panning";

  EXPECT_EQ(sound.SetMasterBuffer(nullptr), -999);
  EXPECT_TRUE(reports.Has("rkSound::SetMasterBuffer -> Le buffer sonore n'existe pas !"));
  // Two separate allocations, because the rule compares addresses: the same pointer is accepted
  // twice and another one is refused. The refused buffer is still the test's, so it is deleted
  // here, while the accepted one is left with the sound.
  uint8_t *first = new uint8_t[4];
  uint8_t *second = new uint8_t[4];
  EXPECT_EQ(sound.SetMasterBuffer(first), 0);
  EXPECT_EQ(sound.SetMasterBuffer(first), 0) << "the same buffer again";
  EXPECT_EQ(sound.SetMasterBuffer(second), RKSOUND_ERR_MASTERCHANGE);
  EXPECT_TRUE(reports.Has("rkSound::SetMasterBuffer -> Changement de buffer non encore code"));
  delete[] second;
}

// The checks run in sequence on one sound, so each expected position depends on the calls before
// it. Bytes and samples are two views of one place and must move together: here one sample is 2
// bytes.
TEST(SoundStateTest, PositionsAreBoundedAndAlignedAndJumpsStopAtTheEnds) {
  rkSound sound("s");
  // 200 bytes of 16-bit mono.
  ASSERT_EQ(sound.LoadS8B(WriteS8B("positions.s8b", RawS8B(100)).c_str()), 0);
  // Created after the load, so that what it collects comes from the position calls alone.
  Reports reports;
  EXPECT_EQ(sound.SetPositionBytes(200), 0) << "the end is a position";
  EXPECT_EQ(sound.SetPositionBytes(201), RKSOUND_ERR_SETPOSITION);
  EXPECT_TRUE(
      reports.Has("rkSound::SetPositionBytes -> La nouvelle position n'est pas dans le son"));
  // An odd byte offset would split a 16-bit sample: 51 goes down to 50, which is sample 25.
  EXPECT_EQ(sound.SetPositionBytes(51), 0);
  EXPECT_EQ(sound.m_PositionBytes, 50) << "rounded down to a whole frame";
  EXPECT_EQ(sound.m_PositionSamples, 25);
  // Sample 101 would be byte 202, past the 200 bytes of data.
  EXPECT_EQ(sound.SetPositionSamples(101), RKSOUND_ERR_SETPOSITION);
  EXPECT_EQ(sound.SetPositionSamples(30), 0);
  EXPECT_EQ(sound.m_PositionBytes, 60);

  // The position is 60 here and the jump of 40 ends at 100, so this Play did not move it back to
  // 0.
  sound.Play(RKSOUND_PLAY_RESTART);
  EXPECT_EQ(sound.ForwardBytes(-40), 0) << "the sign of the count does not matter";
  EXPECT_EQ(sound.m_PositionBytes, 100);
  EXPECT_EQ(sound.m_State, RKSOUND_PLAYING) << "a playing sound goes on from the new place";
  // Ten samples are 20 bytes, which takes the position from 100 to 80.
  EXPECT_EQ(sound.BackwardSamples(10), 0);
  EXPECT_EQ(sound.m_PositionBytes, 80);
  // 80 + 121 = 201, one byte past the end. A jump out of range does more than fail: it also stops
  // the sound and rewinds it, unlike a refused SetPositionBytes, after which the test carries on
  // from a valid position.
  EXPECT_EQ(sound.ForwardBytes(121), RKSOUND_ERR_JUMP);
  EXPECT_EQ(sound.m_State, RKSOUND_STOPPED);
  EXPECT_EQ(sound.m_PositionBytes, 0);
  sound.Pause();
  // From position 0 any step back leaves the data. The paused sound ends up stopped too, not still
  // paused.
  EXPECT_EQ(sound.BackwardBytes(2), RKSOUND_ERR_JUMP);
  EXPECT_EQ(sound.m_State, RKSOUND_STOPPED);
}

// S8B headers, accepted and refused, read by the base class.
TEST(S8BReaderTest, HeadersAcceptedAndRefused) {
  // `change` edits a valid description of 16 mono frames, 32 bytes, so one departure from a good
  // file is tested at a time. `expected` is the result of the overload that takes an open file.
  struct Case {
    const char *what;
    std::function<void(S8BDesc &)> change;
    int32_t expected;
    bool reported;  // the "Type de compression inconnu" report
  };
  // MC spends one byte per 16-bit sample, and `length` counts decoded bytes: 8 codes give 16
  // bytes. The refusals below start from this valid file and break one relation, such as a length
  // of 18 that would need 9 codes.
  auto mc = [](S8BDesc &d) {
    d.compression = RKSOUND_S8B_MC;
    d.subType = 1;
    d.length = 2 * 8;
    d.data = {1, 2, 3, 4, 5, 6, 7, 8};
  };
  // Refusals come in two kinds. A wrong magic, frequency, frame size or negative length gives -994
  // silently; an unsupported compression, or data that does not fit the file or the codec, gives
  // -994 with the report.
  const Case cases[] = {
      {"plain 16-bit mono", [](S8BDesc &) {}, 0, false},
      {"magic in lower case", [](S8BDesc &d) { d.magic = "s8b"; }, 0, false},
      {"another magic", [](S8BDesc &d) { d.magic = "S9B"; }, -994, false},
      {"compression 1", [](S8BDesc &d) { d.compression = 1; }, -994, true},
      {"compression 3", [](S8BDesc &d) { d.compression = 3; }, -994, true},
      {"compression 5", [](S8BDesc &d) { d.compression = 5; }, -994, true},
      {"compression 6", [](S8BDesc &d) { d.compression = 6; }, -994, true},
      {"compression 7", [](S8BDesc &d) { d.compression = 7; }, -994, true},
      {"compression 9", [](S8BDesc &d) { d.compression = 9; }, -994, true},
      {"compression 8 without data", [](S8BDesc &d) { d.compression = 8; }, 0, false},
      {"frequency 0", [](S8BDesc &d) { d.frequency = 0; }, -994, false},
      {"bytes per sample 0", [](S8BDesc &d) { d.bytesPerSample = 0; }, -994, false},
      {"negative length", [](S8BDesc &d) { d.length = -4; }, -994, false},
      {"raw data past the end of the file", [](S8BDesc &d) { d.length = 1000; }, -994, true},
      {"data offset past the end",
       [](S8BDesc &d) { d.dataOffset = 5000; d.data.clear(); d.length = 4; }, -994, true},
      {"MC", mc, 0, false},
      {"MC codes missing", [&](S8BDesc &d) { mc(d); d.length = 2 * 9; }, -994, true},
      {"MC compressed size past the file", [&](S8BDesc &d) { mc(d); d.compressedSize = 9; }, -994,
       true},
      {"MC negative compressed size", [&](S8BDesc &d) { mc(d); d.compressedSize = -1; }, -994,
       true},
      {"MC frame size not 16-bit mono", [&](S8BDesc &d) { mc(d); d.bytesPerSample = 1; }, -994,
       true},
      {"MC four channels", [&](S8BDesc &d) { mc(d); d.channels = 4; d.bytesPerSample = 8; }, -994,
       true},
      {"ADPCM 4-bit", [](S8BDesc &d) {
         // 16 samples of 4 bits are 64 bits, exactly the 8 bytes supplied.
         d.compression = 4; d.subType = 32; d.length = 2 * 16; d.data.assign(8, 0x77); }, 0, false},
      {"ADPCM 5-bit codes missing", [](S8BDesc &d) {
         // 16 samples of 5 bits need 80 bits, or 10 bytes, and the file has 9.
         d.compression = 4; d.subType = 64; d.length = 2 * 16; d.data.assign(9, 0); }, -994, true},
      {"ADPCM two blocks", [](S8BDesc &d) {
         // A frame of 4 bytes holds one 16-bit sample from each of two blocks, so 32 bytes are 8
         // frames. At 3 bits a code each block takes 24 bits, 3 bytes, and both together take 6.
         d.compression = 4; d.subType = 16; d.channels = 3; d.bytesPerSample = 4;
         d.length = 4 * 8; d.data.assign(6, 0); }, 0, false},
      {"ADPCM two blocks, second one short", [](S8BDesc &d) {
         // The first block still has its 3 bytes, but 2 are left for the second. The size check
         // has to cover both blocks.
         d.compression = 4; d.subType = 16; d.channels = 3; d.bytesPerSample = 4;
         d.length = 4 * 8; d.data.assign(5, 0); }, -994, true},
  };
  for (const Case &c : cases) {
    S8BDesc desc = RawS8B(16);
    c.change(desc);
    std::string path = WriteS8B("header.s8b", desc);
    rkSound sound("s");
    Reports reports;
    // The overload taking a name turns a refusal into -996, so the finer code has to be read from
    // the open-file overload below.
    EXPECT_EQ(sound.LoadS8B(path.c_str()), c.expected == 0 ? 0 : -996) << c.what;
    rkFile file;
    ASSERT_EQ(file.Open(path.c_str(), 0x60000001), 1);
    // The load by name may already have sent the report. Without this, a silent second load would
    // pass on the first one's text.
    reports.Clear();
    // This loads into the same sound again. The accepted cases show that a load replaces the
    // fields, although the setters refuse a second value.
    EXPECT_EQ(sound.LoadS8B(&file), c.expected) << c.what;
    EXPECT_EQ(reports.Has("rkSound::LoadS8B -> Type de compression inconnu ou erreur de lecture / "
                          "decompression."),
              c.reported)
        << c.what;
  }
}

TEST(S8BReaderTest, ShortFilesMissingFilesAndTheFieldsOfAGoodOne) {
  rkSound sound("s");
  std::vector<uint8_t> bytes = S8BWrite(RawS8B(16));
  // Cut inside the header, so the reader fails before it has any fields to judge. That gives -996
  // even from the open-file overload, not the -994 of a bad header.
  bytes.resize(30);
  std::string shortPath = TempPath("short.s8b");
  FILE *f = std::fopen(shortPath.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the 30 bytes to disk before the reader opens the file.
  std::fclose(f);
  rkFile file;
  ASSERT_EQ(file.Open(shortPath.c_str(), 0x60000001), 1);
  EXPECT_EQ(sound.LoadS8B(&file), -996) << "a file too short for the header";
  EXPECT_EQ(sound.LoadS8B(TempPath("missing.s8b").c_str()), -998);

  // 11025 stereo frames of 4 bytes make 44100 bytes, and 11025 / 22050 is half a second, hence a
  // time of 500 in milliseconds.
  S8BDesc desc = RawS8B(11025, 2);
  // A value that differs from the channel count proves that the field is read from the file and
  // not derived.
  desc.interleave = 7;
  ASSERT_EQ(sound.LoadS8B(WriteS8B("fields.s8b", desc).c_str()), 0);
  EXPECT_EQ(sound.m_Frequency, 22050);
  EXPECT_EQ(sound.m_BitsPerSample, 16);
  EXPECT_EQ(sound.m_Channels, 2);
  EXPECT_EQ(sound.m_BytesPerSample, 4);
  EXPECT_EQ(sound.m_Interleave, 7);
  EXPECT_EQ(sound.m_Length, 44100);
  EXPECT_EQ(sound.m_Samples, 11025);
  EXPECT_EQ(sound.m_Time, 500);
  ASSERT_NE(sound.m_Header, nullptr);
  EXPECT_EQ(std::memcmp(sound.m_Header, "S8B", 3), 0);
  // Raw data has no sub-header; the MC sounds further down do have one.
  EXPECT_EQ(sound.m_SubHeader, nullptr);
  ASSERT_EQ(sound.Decompress(), 0);
  EXPECT_EQ(std::memcmp(sound.m_PCM, desc.data.data(), desc.data.size()), 0);
}

// Reads the decoded bytes as 16-bit samples, low byte first: 0x00, 0x40 gives 0x4000, or 16384.
// Call it after a successful Decompress, since it does not check m_PCM for null. An odd last byte
// is dropped.
std::vector<int16_t> PCM(const rkSound &sound) {
  std::vector<int16_t> out;
  for (int32_t i = 0; i + 1 < sound.m_Length; i += 2)
    out.push_back(int16_t(sound.m_PCM[i] | sound.m_PCM[i + 1] << 8));
  return out;
}

// Each code byte selects one 16-bit value from the table of the sub-type. The first two cases pin
// literal values, which checks the tables themselves; the third takes its values from the table,
// as it is about order.
TEST(DecompressTest, MCTablesMonoAndTwoBlocks) {
  struct Case {
    const char *what;
    int32_t subType, channels;
    std::vector<uint8_t> data;
    std::vector<int16_t> expected;
  };
  const int16_t *t1 = rkMCTable(1);
  // With two blocks the codes are stored one block after the other and decoded alternately: 0x11,
  // 0x22 form the first block and 0x33, 0x44 the second, so the output order is 0x11, 0x33, 0x22,
  // 0x44.
  const Case cases[] = {
      {"sub-type 1", 1, 1, {0x00, 0x07, 0x80, 0xFF}, {128, 16384, -128, -31744}},
      {"sub-type 2", 2, 1, {0x00, 0x01, 0x10, 0x0F}, {0, 256, 16, -16384}},
      {"two blocks interleaved", 1, 3, {0x11, 0x22, 0x33, 0x44},
       {t1[0x11], t1[0x33], t1[0x22], t1[0x44]}},
  };
  for (const Case &c : cases) {
    S8BDesc d;
    d.compression = RKSOUND_S8B_MC;
    d.subType = c.subType;
    d.channels = c.channels;
    d.bytesPerSample = c.channels == 1 ? 2 : 4;
    // The length is that of the decoded sound: 4 codes become 4 samples, 8 bytes.
    d.length = int64_t(c.expected.size()) * 2;
    d.data = c.data;
    rkSound sound("s");
    ASSERT_EQ(sound.LoadS8B(WriteS8B("mc.s8b", d).c_str()), 0) << c.what;
    ASSERT_NE(sound.m_SubHeader, nullptr);
    ASSERT_EQ(sound.Decompress(), 0) << c.what;
    EXPECT_EQ(PCM(sound), c.expected) << c.what;
  }
}

TEST(DecompressTest, RefusalsLeaveNoPCMAndDecodingIsRepeatable) {
  S8BDesc d;
  d.compression = RKSOUND_S8B_MC;
  // The load accepts this sub-type and Decompress refuses it, so a successful load does not
  // promise that a sound can be decoded.
  d.subType = 5;
  d.length = 8;
  d.data = {1, 2, 3, 4};
  rkSound sound("s");
  ASSERT_EQ(sound.LoadS8B(WriteS8B("subtype.s8b", d).c_str()), 0);
  EXPECT_EQ(sound.Decompress(), -1000) << "an unknown sub-type is a failure, not a success";
  EXPECT_EQ(sound.m_PCM, nullptr);

  // `d` is reused: the sub-type is now a valid one, which leaves the sample width as the reason
  // for the failure.
  d.subType = 1;
  d.bitsPerSample = 8;
  ASSERT_EQ(sound.LoadS8B(WriteS8B("mc8.s8b", d).c_str()), 0);
  EXPECT_EQ(sound.Decompress(), -1000) << "MC decodes only into 16-bit samples";

  d.compression = RKSOUND_S8B_NODATA;
  ASSERT_EQ(sound.LoadS8B(WriteS8B("nodata.s8b", d).c_str()), 0);
  EXPECT_EQ(sound.Decompress(), -999);

  // ADPCM, 5-bit codes: what the decoder gives on its own, twice the same.
  std::vector<int> codes;
  // 7 and 32 share no factor, so the 64 steps go through all 32 possible codes twice. Packed at 5
  // bits they fill 40 bytes.
  for (int i = 0; i < 64; ++i) codes.push_back((i * 7) % 32);
  S8BDesc a;
  a.compression = RKSOUND_S8B_ADPCM;
  a.subType = RKSOUND_ADPCM_40;
  a.length = 2 * 64;
  a.data = S8BPackCodes(codes, 5);
  ASSERT_EQ(sound.LoadS8B(WriteS8B("adpcm.s8b", a).c_str()), 0);
  ASSERT_EQ(sound.Decompress(), 0);
  // Copied out before the second Decompress, which may replace the buffer. Decoder state carried
  // over from the first run would make the two results differ.
  std::vector<int16_t> once = PCM(sound);
  std::vector<uint8_t> direct(2 * 64);
  rkDecodeADPCM(5, a.data.data(), a.data.size(), 64, direct.data(), 1);
  EXPECT_EQ(std::memcmp(sound.m_PCM, direct.data(), direct.size()), 0);
  ASSERT_EQ(sound.Decompress(), 0);
  EXPECT_EQ(PCM(sound), once);
}

// WAV files: the header variants the reader accepts and refuses.
TEST(WAVReaderTest, HeaderVariants) {
  std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
  // `parser` is the detailed result of LoadWAVFile. The LoadWAV overloads reduce any failure to
  // -995 for an open file and -996 for a name. A null `report` means that no text is checked.
  struct Case {
    const char *what;
    std::function<void(WavDesc &)> change;
    int32_t parser;     // LoadWAVFile
    const char *report;
  };
  // The data chunk must directly follow the format chunk, so even harmless extra chunks are
  // refused. A data size that is too large is cut to what the file holds, while a format size that
  // is too large is a read error.
  const Case cases[] = {
      {"canonical 44-byte header", [](WavDesc &) {}, 0, nullptr},
      {"format body of 18 bytes", [](WavDesc &w) { w.formatSize = 18; }, 0, nullptr},
      {"a LIST chunk before the data", [](WavDesc &w) { w.extraChunkId = "LIST"; }, -992,
       "rkSound::LoadWAVFile0x10 -> le header du fichier WAV n'est pas valide"},
      {"a fact chunk before the data", [](WavDesc &w) { w.extraChunkId = "fact"; }, -992,
       "rkSound::LoadWAVFile0x10 -> le header du fichier WAV n'est pas valide"},
      {"compressed format tag 2", [](WavDesc &w) { w.formatTag = 2; }, -991,
       "rkSound::LoadWAVFile0x10 -> Format WAV sonore inconnu"},
      {"riff in lower case", [](WavDesc &w) { w.riff = "riff"; }, -992,
       "rkSound::LoadWAVFile -> le header du fichier WAV n'est pas valide"},
      {"not WAVE", [](WavDesc &w) { w.wave = "AVI "; }, -992,
       "rkSound::LoadWAVFile -> le header du fichier WAV n'est pas valide"},
      {"format body under 16 bytes", [](WavDesc &w) { w.formatSize = 14; }, -992,
       "rkSound::LoadWAVFile -> le header du fichier WAV n'est pas valide"},
      {"block alignment 0", [](WavDesc &w) { w.blockAlign = 0; }, -991,
       "rkSound::LoadWAVFile0x10 -> Format WAV sonore inconnu"},
      {"rate 0", [](WavDesc &w) { w.rate = 0; }, -991,
       "rkSound::LoadWAVFile0x10 -> Format WAV sonore inconnu"},
      // A data chunk running past the end of the file gives the 8 bytes the file holds.
      {"data chunk past the end of the file", [](WavDesc &w) { w.dataSize = 9; }, 0, nullptr},
      {"huge data size", [](WavDesc &w) { w.dataSize = 0xFFFFFFF0u; }, 0, nullptr},
      {"huge format size", [](WavDesc &w) { w.formatSize = 0xFFFFFFF0u; }, -993,
       "rkSound::LoadWAVFile0x10 -> Pb pendant la lecture du fichier"},
  };
  for (const Case &c : cases) {
    WavDesc w;
    w.data = samples;
    c.change(w);
    std::string path = WriteWav("variant.wav", w);
    rkSound sound("s");
    Reports reports;
    rkFile file;
    ASSERT_EQ(file.Open(path.c_str(), 1), 1);
    EXPECT_EQ(sound.LoadWAVFile(&file), c.parser) << c.what;
    if (c.report) {
      EXPECT_TRUE(reports.Has(c.report)) << c.what;
    }
    // The same open file is read a second time, so a load must not depend on where the previous
    // one left the file position.
    EXPECT_EQ(sound.LoadWAV(&file), c.parser == 0 ? 0 : -995) << c.what;
    EXPECT_EQ(sound.LoadWAV(path.c_str()), c.parser == 0 ? 0 : -996) << c.what;
    if (c.parser == 0) {
      // Checked after three loads into one sound: the length is 8 and not 24, and a declared size
      // of 9 or 0xFFFFFFF0 does not show through.
      ASSERT_EQ(sound.m_Length, 8) << c.what;
      EXPECT_EQ(sound.m_Samples, 4) << c.what;
      EXPECT_EQ(std::memcmp(sound.m_MasterBuffer, samples.data(), 8), 0) << c.what;
      EXPECT_EQ(sound.m_Header, nullptr);
      ASSERT_EQ(sound.Decompress(), 0);
      EXPECT_EQ(std::memcmp(sound.m_PCM, samples.data(), 8), 0) << "a copy of the data";
    }
  }
}

// WAV frame fields follow from channels and bits: 8-bit mono has 1 byte per frame, so 11025 bytes
// at 11025 Hz last 1000 ms. 16-bit stereo has 4, so 400 bytes are 100 frames.
TEST(WAVReaderTest, FormatFieldsAndMissingFiles) {
  WavDesc mono8;
  mono8.bitsPerSample = 8;
  mono8.rate = 11025;
  mono8.data.assign(11025, 0x80);
  rkSound sound("s");
  ASSERT_EQ(sound.LoadWAV(WriteWav("mono8.wav", mono8).c_str()), 0);
  EXPECT_EQ(sound.m_Interleave, 1);
  EXPECT_EQ(sound.m_BytesPerSample, 1);
  EXPECT_EQ(sound.m_Channels, 1);
  EXPECT_EQ(sound.m_Time, 1000);

  WavDesc stereo;
  stereo.channels = 2;
  stereo.data.assign(400, 0);
  ASSERT_EQ(sound.LoadWAV(WriteWav("stereo.wav", stereo).c_str()), 0);
  EXPECT_EQ(sound.m_Interleave, 2);
  EXPECT_EQ(sound.m_BytesPerSample, 4);
  EXPECT_EQ(sound.m_Samples, 100);
  EXPECT_EQ(sound.m_Frequency, 22050);

  Reports reports;
  EXPECT_EQ(sound.LoadWAV(TempPath("missing.wav").c_str()), -997);
  EXPECT_TRUE(reports.Has("rkSound::LoadWAV -> le fichier n'existe pas"));
  // An empty name has its own code, -998, apart from -997 for a name that leads to no file.
  EXPECT_EQ(sound.LoadWAV(""), -998);
  EXPECT_EQ(sound.LoadWAV(static_cast<rkFile *>(nullptr)), -997);
  EXPECT_TRUE(reports.Has("rkSound::LoadWAV -> le fichier n'est pas valide"));
  EXPECT_EQ(sound.LoadWAVFile(nullptr), -997);
}

}  // namespace
