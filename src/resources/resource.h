// Resource numbers shared by the resource script and the code.
#pragma once

#define IDI_PROGRAM 118
#define IDI_SMALL 119

#define IDB_HEADER 111
#define IDB_FOOTER 112

// The wizard's pages, in the order of Next.
#define IDD_INTRO 101
#define IDD_ANALYSIS 102
#define IDD_FILES 114
#define IDD_INTERNET 115
#define IDD_STARTUP 133
#define IDD_REGISTRY 116
#define IDD_PERFORMANCE 117
#define IDD_OPTIMIZE 109
#define IDD_RESULTS 105
#define IDD_ROLLBACK 113

// Dialogs opened from the pages.
#define IDD_ABOUT 120
#define IDD_POINT_TO_POINT 122
#define IDD_REGISTRY_KEYS 123
#define IDD_FILE_LIST 124
#define IDD_REBOOT 125
#define IDD_CONNECTION_FAILED 131
#define IDD_BROKEN_PROGRAMS 132

// Introduction page
#define IDC_RUN 1001
#define IDC_REVIEW 1002
#define IDC_RESTORE 1003
#define IDC_CONNECTION_TYPE 1004
#define IDC_MAX_RATE 1005
#define IDC_TOP 1018
#define IDC_ABOUT 1055
#define IDC_SCHEDULE_INTERVAL 1090
#define IDC_CHECK_VERSION 1091
#define IDC_SCHEDULE 1093

// Analysis page
#define IDC_STEP_LIST 1007
#define IDC_START 1022
#define IDC_ANALYSIS_TOP 1028
#define IDC_ANALYSIS_COMPLETE 1047

// Files page and file-list dialog
#define IDC_FILE_LIST 1021
#define IDC_CACHE_BOX 1030
#define IDC_RECBIN_BOX 1031
#define IDC_TEMP_BOX 1032
#define IDC_CACHE_SELECTED 1033
#define IDC_RECBIN_SELECTED 1034
#define IDC_TEMP_SELECTED 1035
#define IDC_CACHE_FOUND 1036
#define IDC_RECBIN_FOUND 1037
#define IDC_TEMP_FOUND 1038
#define IDC_TEMP_COUNT_SELECTED 1041
#define IDC_TEMP_COUNT_FOUND 1044
#define IDC_RECBIN_CUSTOMIZE 1045
#define IDC_TEMP_CUSTOMIZE 2 // the page's own button, not the frame's Cancel
#define IDC_SELECT_ROWS 1045
#define IDC_DESELECT_ROWS 1046

// Internet page
#define IDC_INET_OPTIMIZE 1046
#define IDC_INET_LIST 1048
#define IDC_NO_PROBLEMS 1051
#define IDC_UPLOAD_SPEED 1097
#define IDC_DOWNLOAD_SPEED 1098
#define IDC_PING_TIME 1099

// Startup page
#define IDC_STARTUP_LIST 1096

// Registry page and its dialogs
#define IDC_HELP_BUTTON 1049
#define IDC_REGISTRY_LIST 1050
#define IDC_DETAILS 1052
#define IDC_KEY_LIST 1065
#define IDC_BROKEN_LIST 1094

// Performance page
#define IDC_PROPOSALS 1052
#define IDC_IMPROVEMENTS_LABEL 1053
#define IDC_SETTINGS_LABEL 1055
#define IDC_SETTINGS_LIST 1066

// Apply page
#define IDC_PROGRESS 1023
#define IDC_APPLY_STEPS 1025
#define IDC_OPTIMIZE 1053
#define IDC_STEP_LABEL 1054
#define IDC_APPLY_COMPLETE 1055

// Results page
#define IDC_REPORT 1020
#define IDC_GO 1059
#define IDC_ADD_FAVORITE 1060

// Rollback page
#define IDC_SESSIONS 1026
#define IDC_RESTORE_TEXT 1027
#define IDC_EMPTY_HISTORY 1063

// About box
#define IDC_ABOUT_TEXT 1071
#define IDC_SUPPORT 1072

// Point-to-point warning
#define IDC_WARNING_ICON 1060
#define IDC_MORE_INFO 1061

// Connection-failed dialog
#define IDC_CONNECTION_MESSAGE 1062

// Restart dialog
#define IDC_REBOOT_TEXT 1067
#define IDC_REBOOT_ICON 1068
