// The configuration tool's application object.
#include "ConfigApp.h"

#include "ConfigDlg.h"

BOOL CConfigApp::InitInstance() {
  Enable3dControls();
  CConfigDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // The application ends when the dialog closes.
  return FALSE;
}
