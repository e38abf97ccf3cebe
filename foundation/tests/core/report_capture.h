// Captures the texts that reach rkErrorBox while a test runs.
#pragma once

#include <string>
#include <vector>

#include "rkContainer.h"

struct CapturedReport {
  std::string text;
  std::string caption;
  uint32_t style;
};

class ReportCapture {
 public:
  // The hook is a static function without an object, so the reports live in one list shared by all
  // captures; a new capture empties it, and the destructor puts the earlier hook back.
  ReportCapture() { s_Reports.clear(); m_Previous = rkSetReportHook(&ReportCapture::Hook); }
  ~ReportCapture() { rkSetReportHook(m_Previous); }
  const std::vector<CapturedReport> &Reports() const { return s_Reports; }

 private:
  static void Hook(const char *text, const char *caption, uint32_t style) {
    s_Reports.push_back({text, caption, style});
  }
  static inline std::vector<CapturedReport> s_Reports;
  rkReportHook m_Previous;
};
