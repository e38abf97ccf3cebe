// Resource identifiers of the configuration tool: its dialog template, icon and controls.
#pragma once

#define IDD_CONFIG_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_LABEL_CARDS 1000
#define IDC_LABEL_RESOLUTION 1001
#define IDC_LABEL_DETAIL 1002
#define IDC_MANUAL 1003
#define IDC_CARDS 1004
#define IDC_RESOLUTIONS 1005
#define IDC_DETAILS 1006
#define IDC_SAVE 1007
#define IDC_QUIT 1009
