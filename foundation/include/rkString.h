// A container holding one heap copy of a string; it never has a container name.
#pragma once

#include "rkContainer.h"

class RK_API rkString : public rkContainer {
 public:
  explicit rkString(const char *text);  // text non-null
  ~rkString() override;

  int32_t SetString(const char *text);  // frees the old text, copies the new one; returns 0
  const char *GetString() const { return m_Text ? m_Text : ""; }

  int32_t m_Length;  // bytes without the terminating zero
  char *m_Text;      // owned heap copy, or NULL
};
