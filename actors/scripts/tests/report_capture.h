// Collects the texts the containers report while a test runs.
#pragma once

#include <string>
#include <vector>

#include "rkContainer.h"

class ReportCapture {
 public:
  ReportCapture() {
    Texts().clear();
    m_Previous = rkSetReportHook(&ReportCapture::Hook);
  }
  ~ReportCapture() { rkSetReportHook(m_Previous); }

  // How many reports hold the fragment.
  int Count(const std::string &fragment) const {
    int n = 0;
    for (const std::string &text : Texts()) n += text.find(fragment) != std::string::npos;
    return n;
  }
  size_t Total() const { return Texts().size(); }
  // Every report, one a line, for failure messages.
  std::string All() const {
    std::string all;
    for (const std::string &text : Texts()) all += text + "\n";
    return all;
  }

 private:
  static std::vector<std::string> &Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static void Hook(const char *text, const char *, uint32_t) { Texts().push_back(text); }
  rkReportHook m_Previous;
};
