// Writes profile (INI) files: lines joined with the chosen line end, with or without one after
// the last line, and raw bytes (for the tests' damaged files). Shared by velmor-setup and the
// test fixtures (ini_writer.h there).
#pragma once

#include <string>
#include <vector>

namespace fixtures {

enum class LineEnd { CrLf, Lf };

// Writes the lines to path (created or emptied); true on success.
bool WriteIniFile(const std::string &path, const std::vector<std::string> &lines,
                  LineEnd end = LineEnd::CrLf, bool finalLineEnd = true);
// Writes the bytes as they are (binary junk, NUL bytes, very long lines).
bool WriteRawFile(const std::string &path, const std::string &bytes);
// The whole file as bytes; empty when it cannot be read.
std::string ReadRawFile(const std::string &path);

}  // namespace fixtures
