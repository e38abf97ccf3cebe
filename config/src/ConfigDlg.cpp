// The configuration tool's dialog.
#include "ConfigDlg.h"

#include <cstdio>
#include <cstring>

#include "DirectXVersion.h"
#include "QuonFunctions.h"
#include "resource.h"

namespace {

const DialogItemTemplate kConfigItems[] = {
    {IDC_LABEL_CARDS, DLGITEM_STATIC, 7, 7, 185, 10, "Cartes Graphiques :"},
    {IDC_CARDS, DLGITEM_COMBOBOX, 7, 21, 203, 45, nullptr},
    {IDC_MANUAL, DLGITEM_CHECKBOX, 7, 38, 130, 10, "&Configurer manuellement"},
    {IDC_LABEL_RESOLUTION, DLGITEM_STATIC, 7, 53, 185, 10, "R\xe9solution (conseill\xe9" "e) :"},
    {IDC_RESOLUTIONS, DLGITEM_COMBOBOX, 7, 67, 203, 45, nullptr},
    {IDC_LABEL_DETAIL, DLGITEM_STATIC, 7, 84, 185, 10, "Niveau de d\xe9tail (conseill\xe9) :"},
    {IDC_DETAILS, DLGITEM_COMBOBOX, 7, 98, 203, 45, nullptr},
    {IDC_SAVE, DLGITEM_BUTTON, 7, 121, 89, 13, "&Sauvegarder"},
    {IDC_QUIT, DLGITEM_BUTTON, 121, 121, 89, 13, "&Quitter"},
};

// Video memory from which the cards count as usable whatever their devices.
const uint64_t kUsableVideoMemory = 1994753;
// Video memory above which 640 x 480 and the highest detail are recommended.
const uint64_t kAmpleVideoMemory = 2097152;

const int kSoftwareDetail = 2, kAmpleDetail = 0, kMiddleDetail = 1;

struct ResolutionEntry {
  int width, height;
  const char *text;
};
const ResolutionEntry kResolutions[] = {
    {640, 480, "640 * 480 (65535 "},
    {512, 384, "512 * 384 (65535 "},
    {320, 240, "320 * 240 (65535 "},
};

// The index of the driver's first mode of that size at 16 bits per pixel; -1 when it has none.
int FindMode16(const QnDriverDesc *driver, int width, int height) {
  for (int i = 0; driver && driver->pModes && i < driver->nModes; ++i) {
    const QnDisplayMode &mode = driver->pModes[i];
    if (mode.nWidth == width && mode.nHeight == height && mode.nBitsPerPixel == 16) return i;
  }
  return -1;
}

const char *const kSoftwareKeys[] = {"3DHELSizeX", "3DHELSizeY", "3DHELBpp", "3DHELTex"};
// What a read gives back for a key the file does not have.
const char kAbsent[] = "\x01";

}  // namespace

const rkConfigEngine g_QuonConfigEngine = {
    QuonRegisterMainWindow, QuonGetDriverCount, QuonGetDriver, QuonDeleteAllObjects,
    GetDirectXVersion,
};

const DialogTemplate g_ConfigDialogTemplate = {
    IDD_CONFIG_DIALOG, "Configuration Dozurive Tiraso", 217, 141, kConfigItems,
    int(sizeof(kConfigItems) / sizeof(kConfigItems[0])),
};

CConfigDlg::CConfigDlg(const rkConfigEngine *engine, CWnd *parent)
    : CDialog(g_ConfigDialogTemplate, parent), m_pEngine(engine) {
  CWinApp *app = GetApplication();
  m_hIcon = app ? app->LoadIcon(IDR_MAINFRAME)
                : LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

void CConfigDlg::DoDataExchange(CDataExchange *dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LABEL_CARDS, m_CardsLabel);
  DDX_Control(dx, IDC_LABEL_RESOLUTION, m_ResolutionLabel);
  DDX_Control(dx, IDC_LABEL_DETAIL, m_DetailLabel);
  DDX_Control(dx, IDC_MANUAL, m_Manual);
  DDX_Control(dx, IDC_CARDS, m_CardList);
  DDX_Control(dx, IDC_RESOLUTIONS, m_ResolutionList);
  DDX_Control(dx, IDC_DETAILS, m_DetailList);
  DDX_Control(dx, IDC_SAVE, m_Save);
  DDX_Control(dx, IDC_QUIT, m_Quit);
}

BOOL CConfigDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The message map of the dialog's controls.
  static const struct {
    int id;
    int code;
    void (CConfigDlg::*handler)();
  } kMessageMap[] = {
      {IDC_QUIT, BN_CLICKED, &CConfigDlg::OnQuit},
      {IDC_MANUAL, BN_CLICKED, &CConfigDlg::OnManual},
      {IDC_CARDS, CBN_SELCHANGE, &CConfigDlg::OnSelChangeCard},
      {IDC_SAVE, BN_CLICKED, &CConfigDlg::OnSave},
      {IDC_RESOLUTIONS, CBN_SELCHANGE, &CConfigDlg::OnSelChangeResolution},
  };
  for (const auto &entry : kMessageMap) {
    if (LOWORD(wParam) == entry.id && HIWORD(wParam) == entry.code) {
      (this->*entry.handler)();
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CConfigDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  m_Paths = ReadConfigPaths();
  m_Language = LanguageSection(ReadLanguageCode(m_Paths.launcherIni));
  m_Texts = ReadConfigTexts(m_Language);
  SetWindowText(m_Texts.title.c_str());
  SetDlgItemText(IDC_LABEL_CARDS, m_Texts.cards.c_str());
  SetDlgItemText(IDC_MANUAL, m_Texts.manual.c_str());
  SetDlgItemText(IDC_LABEL_RESOLUTION, m_Texts.cResolution.c_str());
  SetDlgItemText(IDC_LABEL_DETAIL, m_Texts.cDetail.c_str());

  // Settings that are there but cannot be read hide the folder where the game reads its display
  // configuration: a save would land where the game never looks. The tool says so and ends
  // before the user has chosen anything, as the launcher will not start the game then either.
  const int settingsError = PlatformProfileAccessError(CONFIG_GAME_INI_FILE, FALSE);
  if (settingsError) {
    const std::string text = SayFileFault(m_Texts.faults[CONFIG_FAULT_SETTINGS_UNREADABLE],
                                          CONFIG_GAME_INI_FILE, strerror(settingsError));
    MessageBox(text.c_str(), m_Texts.title.c_str(), MB_ICONEXCLAMATION);
    EndDialog(0);
    return TRUE;
  }

  DWORD version = 0, platform = 0;
  m_pEngine->GetDirectXVersion(&version, &platform);
  if (version < 0x600) {
    MessageBox(m_Texts.warnDX.c_str(), m_Texts.title.c_str());
    EndDialog(0);
    return TRUE;
  }

  m_CardList.ResetContent();
  m_ResolutionList.ResetContent();
  m_DetailList.ResetContent();
  m_DetailList.AddString(m_Texts.detMaxi.c_str());
  m_DetailList.AddString(m_Texts.detMid.c_str());
  m_DetailList.AddString(m_Texts.detMini.c_str());
  m_Manual.SetCheck(BST_UNCHECKED);
  m_CardList.EnableWindow(TRUE);
  m_ResolutionList.EnableWindow(FALSE);
  m_DetailList.EnableWindow(FALSE);

  char image[260];
  GetPrivateProfileStringA("GUI", "Image", CONFIG_IMAGE_NOT_FOUND, image, sizeof image,
                           m_Paths.displayFile.c_str());
  m_FirstRun = std::string(image) == CONFIG_IMAGE_NOT_FOUND ? 1 : 0;
  if (m_FirstRun) m_Quit.EnableWindow(FALSE);

  FillCardList();
  if (m_pEngine->GetDriverCount() <= 0) {
    EndDialog(0);
    return TRUE;
  }
  m_CardList.SetCurSel(m_CardIndex);
  m_FirstPaint = 1;
  return TRUE;
}

void CConfigDlg::FillCardList() {
  m_pEngine->RegisterMainWindow(m_hWnd);
  int count = m_pEngine->GetDriverCount();
  for (int i = 0; i < count; ++i) {
    const QnDriverDesc *driver = m_pEngine->GetDriver(i);
    std::string entry;
    if (driver) {
      entry = std::string(driver->szDescription, strnlen(driver->szDescription, sizeof driver->szDescription)) + " ( " +
              std::string(driver->szName, strnlen(driver->szName, sizeof driver->szName)) + " )";
    }
    m_CardList.AddString(entry.c_str());
  }
  // A saved index out of the list (negative ones included) chooses the first driver.
  int saved = int(GetPrivateProfileIntA("Config", "3DCard", count - 1, m_Paths.displayFile.c_str()));
  m_CardIndex = saved >= 0 && saved < count ? saved : 0;
  m_Driver = m_pEngine->GetDriver(m_CardIndex);
}

uint64_t CConfigDlg::VideoMemory(const DDCAPS &caps) const {
  uint64_t memory = caps.dwVidMemTotal;
  if (m_CardIndex == 0) {
    HDC screen = GetDC(nullptr);
    if (screen) {
      int width = GetDeviceCaps(screen, HORZRES), height = GetDeviceCaps(screen, VERTRES);
      int bits = GetDeviceCaps(screen, BITSPIXEL);
      if (width > 0 && height > 0 && bits > 0) memory += uint64_t(width) * height * bits / 8;
      ReleaseDC(nullptr, screen);
    }
  }
  return memory;
}

bool CConfigDlg::DeviceUsesSystemTextures() const {
  if (!m_Driver) return false;
  const QnD3DDeviceDesc &device = m_Driver->Devices[m_Driver->bHardware ? QNDEVICEKIND_HAL : QNDEVICEKIND_RGB];
  DWORD caps = device.HWDesc.dwDevCaps | device.HELDesc.dwDevCaps;
  return (caps & D3DDEVCAPS_TEXTURESYSTEMMEMORY) != 0;
}

bool CConfigDlg::IsCardUnusable() const {
  // No record of the driver: nothing is known to run the game on.
  if (!m_Driver) return true;
  uint64_t memory = VideoMemory(m_Driver->bHardware ? m_Driver->ddcapsDriver : m_Driver->ddcapsHEL);
  if (memory >= kUsableVideoMemory) return false;
  return !DeviceUsesSystemTextures();
}

bool CConfigDlg::HasVideoMemory(bool strict) const {
  if (!m_Driver) return false;
  bool ample = VideoMemory(m_Driver->ddcapsDriver) > kAmpleVideoMemory;
  return strict ? ample : ample || DeviceUsesSystemTextures();
}

void CConfigDlg::FillResolutionList() {
  m_ResolutionList.ResetContent();
  m_ModeMap.clear();
  if (!m_Driver) return;
  bool listed[3] = {false, false, false};
  bool roomFor640 = HasVideoMemory(false);
  for (int i = 0; i < m_Driver->nModes && m_Driver->pModes; ++i) {
    const QnDisplayMode &mode = m_Driver->pModes[i];
    if (mode.nBitsPerPixel != 16) continue;
    for (int r = 0; r < 3; ++r) {
      const ResolutionEntry &entry = kResolutions[r];
      if (listed[r] || mode.nWidth != entry.width || mode.nHeight != entry.height) continue;
      if (r == 0 && !roomFor640) continue;
      listed[r] = true;
      m_ResolutionList.AddString((entry.text + m_Texts.colors + ")").c_str());
      m_ModeMap.push_back(uint32_t(i));
    }
  }
  if (!m_Driver->bHardware)
    SelectResolution(320, 240);
  else if (HasVideoMemory(true))
    SelectResolution(640, 480);
  else
    SelectResolution(512, 384);
}

void CConfigDlg::SelectResolution(int width, int height) {
  int found = FindMode16(m_Driver, width, height);
  if (found < 0) {
    m_ResolutionList.SetCurSel(0);
    return;
  }
  for (size_t entry = 0; entry < m_ModeMap.size(); ++entry) {
    if (m_ModeMap[entry] == uint32_t(found)) {
      m_ResolutionList.SetCurSel(int(entry));
      m_Width = width;
      m_Height = height;
      return;
    }
  }
}

void CConfigDlg::SelectRecommendedDetail() {
  if (m_Driver && !m_Driver->bHardware)
    m_DetailList.SetCurSel(kSoftwareDetail);
  else
    m_DetailList.SetCurSel(HasVideoMemory(true) ? kAmpleDetail : kMiddleDetail);
}

void CConfigDlg::OnSelChangeCard() {
  int count = m_pEngine->GetDriverCount();
  int selected = m_CardList.GetCurSel();
  m_CardIndex = selected >= 0 && selected < count ? selected : 0;
  m_Driver = m_pEngine->GetDriver(m_CardIndex);
  if (IsCardUnusable()) {
    m_Manual.EnableWindow(FALSE);
    m_Save.EnableWindow(FALSE);
    m_Quit.EnableWindow(TRUE);
    FillResolutionList();
    SelectRecommendedDetail();
    MessageBox(m_Texts.warning3D.c_str(), m_Texts.title.c_str(), MB_ICONEXCLAMATION);
    OnSelChangeResolution();
    return;
  }
  m_Manual.EnableWindow(TRUE);
  // The first configuration must be saved: Quit stays off while a usable card is chosen.
  if (m_FirstRun) m_Quit.EnableWindow(FALSE);
  FillResolutionList();
  // Without any of the three sizes there is nothing the game could be given to save.
  m_Save.EnableWindow(m_ResolutionList.GetCount() > 0);
  SelectRecommendedDetail();
  OnSelChangeResolution();
}

void CConfigDlg::OnSelChangeResolution() {
  int entry = m_ResolutionList.GetCurSel();
  if (!m_Driver || entry < 0 || size_t(entry) >= m_ModeMap.size()) return;
  uint32_t mode = m_ModeMap[entry];
  if (mode >= uint32_t(m_Driver->nModes)) return;
  m_Width = m_Driver->pModes[mode].nWidth;
  m_Height = m_Driver->pModes[mode].nHeight;
}

void CConfigDlg::OnManual() {
  if (m_Manual.GetCheck() != BST_CHECKED) {
    m_ResolutionList.EnableWindow(FALSE);
    m_DetailList.EnableWindow(FALSE);
    m_ResolutionLabel.SetWindowText(m_Texts.cResolution.c_str());
    m_DetailLabel.SetWindowText(m_Texts.cDetail.c_str());
    FillResolutionList();
    SelectRecommendedDetail();
    // What is saved is what the list shows.
    OnSelChangeResolution();
  } else {
    m_ResolutionList.EnableWindow(TRUE);
    m_DetailList.EnableWindow(TRUE);
    m_ResolutionLabel.SetWindowText(m_Texts.resolution.c_str());
    m_DetailLabel.SetWindowText(m_Texts.detail.c_str());
  }
}

bool CConfigDlg::WindowDriverSize(int *width, int *height) const {
  const QnDriverDesc *window = m_pEngine->GetDriver(0);
  if (!window || window->bHardware) return false;
  // Any of the keys already there, even empty, is someone's choice and stays as it is.
  for (const char *key : kSoftwareKeys) {
    char value[8];
    GetPrivateProfileStringA("Config", key, kAbsent, value, sizeof value,
                             m_Paths.displayFile.c_str());
    if (std::string(value) != kAbsent) return false;
  }
  // The size chosen for the card when the window's driver has it, else the largest it has of
  // the sizes the tool offers.
  if (FindMode16(window, m_Width, m_Height) >= 0) {
    *width = m_Width;
    *height = m_Height;
    return true;
  }
  for (const ResolutionEntry &entry : kResolutions) {
    if (FindMode16(window, entry.width, entry.height) < 0) continue;
    *width = entry.width;
    *height = entry.height;
    return true;
  }
  return false;
}

void CConfigDlg::OnSave() {
  const char *file = m_Paths.displayFile.c_str();
  bool hardware = m_Driver && m_Driver->bHardware;
  // The game in a window always draws on driver 0: a save for a hardware card gives the
  // software driver its keys too when the file has none of them, so that the game starts in a
  // window as well as full screen.
  int windowWidth = 0, windowHeight = 0;
  bool windowKeys = hardware && WindowDriverSize(&windowWidth, &windowHeight);
  // Numbers are written as decimal text.
  std::string card = std::to_string(m_CardList.GetCurSel()), width = std::to_string(m_Width),
              height = std::to_string(m_Height), models = std::to_string(m_DetailList.GetCurSel());
  std::string softwareWidth = std::to_string(windowWidth),
              softwareHeight = std::to_string(windowHeight);
  // The keys in their order, written as one replacement of the file: a save cut short leaves
  // the old configuration or the new one, never a mix the game would refuse.
  std::vector<PLATFORM_PROFILE_WRITE> writes = {
      {"GUI", "Directory", CONFIG_GUI_DIRECTORY},
      {"GUI", "Image", CONFIG_GUI_IMAGE},
      {"GUI", "Exe", CONFIG_GUI_EXE},
      {"GUI", "ProductName", CONFIG_GUI_PRODUCT},
      {"Config", "3DCard", card.c_str()},
      {"Config", hardware ? "3DHALSizeX" : "3DHELSizeX", width.c_str()},
      {"Config", hardware ? "3DHALSizeY" : "3DHELSizeY", height.c_str()},
      {"Config", hardware ? "3DHALBpp" : "3DHELBpp", "16"},
      {"Config", hardware ? "3DHALTex" : "3DHELTex", "1,2,3"},
  };
  if (windowKeys) {
    writes.push_back({"Config", kSoftwareKeys[0], softwareWidth.c_str()});
    writes.push_back({"Config", kSoftwareKeys[1], softwareHeight.c_str()});
    writes.push_back({"Config", kSoftwareKeys[2], "16"});
    writes.push_back({"Config", kSoftwareKeys[3], "1,2,3"});
  }
  writes.push_back({"Config", "Models", models.c_str()});
  bool ok = PlatformWritePrivateProfileStrings(writes.data(), int(writes.size()), file) != FALSE;
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
  if (!ok) {
    // Nothing was saved for sure: say why, and let the user quit. The read is looked at first:
    // a file the user may not read is not written either.
    BOOL folderFault = FALSE;
    const int readError = PlatformProfileAccessError(file, FALSE, &folderFault);
    const int writeError = readError ? 0 : PlatformProfileAccessError(file, TRUE, &folderFault);
    const std::string text =
        SaveFaultText(m_Texts, m_Paths.displayFile, readError, writeError, folderFault != FALSE);
    MessageBox(text.c_str(), m_Texts.title.c_str(), MB_ICONEXCLAMATION);
    m_Quit.EnableWindow(TRUE);
    return;
  }
  MessageBox(m_Texts.saveOK.c_str(), m_Texts.title.c_str());
  EndDialog(0);
}

void CConfigDlg::OnQuit() { EndDialog(0); }

// Enter does nothing: only the buttons close the dialog.
void CConfigDlg::OnOK() {}

void CConfigDlg::OnPaint() {
  // A minimised dialog shows the icon, which the front ends draw themselves.
  if (IsIconic()) return;
  CDialog::OnPaint();
  if (m_FirstPaint) {
    m_FirstPaint = 0;
    OnSelChangeCard();
  }
}

HICON CConfigDlg::OnQueryDragIcon() { return m_hIcon; }

void CConfigDlg::OnDestroy() {
  CDialog::OnDestroy();
  m_pEngine->DeleteAllObjects();
}
