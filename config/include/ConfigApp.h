// The configuration tool's application: runs its one dialog, then ends.
#pragma once

#include <dialog.h>

class CConfigApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};
