// The configuration tool's dialog: lists the display drivers, recommends a resolution and a
// detail level from the chosen driver's video memory, lets the user choose them by hand and
// saves the choice in "VELMOR.C3D".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <dialog.h>

#include "ConfigFiles.h"
#include "QnDriver.h"

// What the dialog takes of the engine: its driver list (the engine's own functions unless a
// test gives others).
struct rkConfigEngine {
  long (*RegisterMainWindow)(HWND window);
  int (*GetDriverCount)();
  QnDriverDesc *(*GetDriver)(int index);
  long (*DeleteAllObjects)();
  // The DirectX detection (GetDirectXVersion unless a test gives another).
  void (*GetDirectXVersion)(DWORD *version, DWORD *platform);
};
extern const rkConfigEngine g_QuonConfigEngine;

extern const DialogTemplate g_ConfigDialogTemplate;

class CConfigDlg : public CDialog {
 public:
  explicit CConfigDlg(const rkConfigEngine *engine = &g_QuonConfigEngine, CWnd *parent = nullptr);

  // Video memory of the chosen driver from one of its capability records: the record's total,
  // plus the desktop's size in bytes for the primary display (driver 0).
  uint64_t VideoMemory(const DDCAPS &caps) const;
  bool IsCardUnusable() const;
  bool HasVideoMemory(bool strict) const;

  int m_CardIndex = 0;
  const QnDriverDesc *m_Driver = nullptr;  // engine's record; NULL when the engine gives none
  std::vector<uint32_t> m_ModeMap;         // mode index of each resolution entry
  int m_Width = 0, m_Height = 0;
  int m_FirstRun = 0;
  int m_FirstPaint = 0;
  std::string m_Language;
  rkConfigPaths m_Paths;
  rkConfigTexts m_Texts;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange *dx) override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  HICON OnQueryDragIcon() override;
  void OnDestroy() override;

  void FillCardList();
  void FillResolutionList();
  void SelectResolution(int width, int height);
  void SelectRecommendedDetail();
  void OnSelChangeCard();
  void OnSelChangeResolution();
  void OnManual();
  void OnSave();
  void OnQuit();
  bool DeviceUsesSystemTextures() const;
  // The size to save for the software driver (driver 0), on which the game draws in a window:
  // false when driver 0 is missing or a hardware driver, when the file already has any of that
  // driver's keys, or when it has none of the tool's sizes at 16 bits per pixel.
  bool WindowDriverSize(int *width, int *height) const;

  // The nine controls, bound by their identifiers.
  CWnd m_CardsLabel, m_ResolutionLabel, m_DetailLabel;
  CComboBox m_CardList, m_ResolutionList, m_DetailList;
  CButton m_Manual, m_Save, m_Quit;

 private:
  const rkConfigEngine *m_pEngine;
  HICON m_hIcon = nullptr;
};
