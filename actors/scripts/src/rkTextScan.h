// Formatted reading of the path and ground text files (".pth", ".vrt", ".qad", ".dph"). A blank
// in a format matches any white space, line ends included, so CR LF and LF files read alike.
// Once a read does not match, every later read gives zeros without touching the file: a damaged
// file ends the reading at once instead of rescanning the same bytes for each record left.
#pragma once

#include <cstdint>
#include <cstdio>

class rkContainer;

class rkTextScan {
 public:
  rkTextScan();
  ~rkTextScan();  // closes the file

  // Opens the file and reads its head: two text lines, then the count ("# %d", with a blank
  // after it when blankAfter). False, reported through who's Error, when the file cannot be
  // opened ("Impossible d'ouvrir") or its count is unusable ("illisible").
  bool OpenCounted(rkContainer *who, const char *name, bool blankAfter, int32_t *count);

  // Skips a line as a 100-byte buffer reads it: at most 99 characters, so a longer line counts
  // as two or more.
  void SkipLine();
  // "# %d\n"; 0 when it does not parse.
  int32_t Trailer();
  // "v  %f  %f\n"; the coordinates not read are 0.
  void Point(float *x, float *z);
  // "f  %d  %d  %d  %d\nnf %d nf"; the values not read are 0, and so is a near count larger
  // than half the bytes left (each index takes a blank and a digit at least).
  void Quad(int32_t corners[4], int32_t *nearCount);
  // "  %d"; 0 when it does not parse.
  int32_t Index();
  // The white space that closes a record.
  void SkipBlanks();

  bool Failed() const { return m_Failed; }

 private:
  // "# %d" (blankAfter false) or "# %d " (true). False when the number does not parse, is
  // negative, or is larger than the bytes left in the file (no file holds that many records).
  bool Count(bool blankAfter, int32_t *count);
  long Remaining();

  FILE *m_File;  // owned; NULL until opened
  long m_Size;
  bool m_Failed;  // a read did not match; nothing more is read
};
