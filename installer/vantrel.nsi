; The Kestrova Vantrel setup program, built on Linux by makensis:
;   makensis -DVERSION=1.5.10.0 -DPROGRAM_DIR=$PWD/build/win32/program -DSOURCE_DIR=$PWD \
;            -DOUTFILE=setup.exe installer/vantrel.nsi
; (the build and tools/release.sh do this; the version comes from
; src/resources/version.h).
; It installs the program folder, sets "FirstRun" so that the first start
; offers an update check, starts the program with "-boot" at log-on (the
; program itself decides whether a scheduled check-up is due), adds a
; Start-menu shortcut and an Add/Remove Programs entry, and an uninstaller.
; /S installs silently; the uninstaller takes /S and /KEEPUNDO (keep the
; undo data when silent). It refuses a limited account and an installed
; version newer than its own; the uninstaller also removes the setup
; programs the update check downloaded.

!ifndef VERSION | PROGRAM_DIR | SOURCE_DIR | OUTFILE
  !error "makensis needs -DVERSION=, -DPROGRAM_DIR=, -DSOURCE_DIR= and -DOUTFILE="
!endif

; ANSI, so that the setup program runs on Windows 95, 98 and Me as well.
Unicode false
SetCompressor /SOLID lzma
; No file times in the setup: two builds of the same sources give the same bytes.
SetDateSave off
RequestExecutionLevel admin

!define PRODUCT "Kestrova Vantrel"
!define SETTINGS_KEY "Software\Kestrova\Vantrel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova Vantrel"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Kestrova Vantrel"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Kestrova"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) Kestrova"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

!define MUI_ICON "${SOURCE_DIR}\src\resources\vantrel.ico"
!define MUI_UNICON "${SOURCE_DIR}\src\resources\vantrel.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantrel.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString RunningText ${LANG_ENGLISH} "${PRODUCT} is running. Please close it and press Retry."
LangString RunningText ${LANG_GERMAN} "${PRODUCT} läuft noch. Bitte schließen Sie das Programm und klicken Sie auf Wiederholen."
LangString KeepUndoText ${LANG_ENGLISH} "Keep the undo data, so that the changes ${PRODUCT} made can still be undone after a new installation?"
LangString KeepUndoText ${LANG_GERMAN} "Sollen die Daten zum Rückgängigmachen erhalten bleiben, damit die Änderungen von ${PRODUCT} nach einer neuen Installation noch rückgängig gemacht werden können?"

LangString AdminText ${LANG_ENGLISH} "Setting up ${PRODUCT} needs an administrator account. Please log on as an administrator and start the setup again."
LangString AdminText ${LANG_GERMAN} "Zum Einrichten von ${PRODUCT} ist ein Administratorkonto nötig. Bitte melden Sie sich als Administrator an und starten Sie das Setup erneut."
LangString NewerText ${LANG_ENGLISH} "A newer version of ${PRODUCT} ($0) is installed already. This setup (${VERSION}) does not replace it."
LangString NewerText ${LANG_GERMAN} "Eine neuere Version von ${PRODUCT} ($0) ist bereits installiert. Dieses Setup (${VERSION}) ersetzt sie nicht."

; Windows 2000 and XP start a setup for a limited account too, which could
; then write only part of the installation; and no setup, however it was
; obtained, puts an older program over a newer one. Both end the setup
; before it changes anything (exit code 2).
Function .onInit
  UserInfo::GetAccountType
  Pop $0
  ; Windows 95, 98 and Me have no accounts: the plug-in answers "Admin".
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(AdminText)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_OK|MB_ICONSTOP "$(NewerText)" /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

; The running program holds the named section "Handle_Kestrova_Vantrel";
; its files cannot be replaced or removed while it runs.
!macro WaitUntilClosed
  ${Do}
    System::Call 'kernel32::OpenFileMappingA(i 0x000F001F, i 0, t "Handle_Kestrova_Vantrel") i .r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(i r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningText)" /SD IDCANCEL IDRETRY +2
    Abort
  ${Loop}
!macroend

Section "Program" SecProgram
  SectionIn RO
  !insertmacro WaitUntilClosed
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}\vantrel.exe"
  File "${PROGRAM_DIR}\Updates.ini"
  SetOutPath "$INSTDIR\Languages"
  File "${PROGRAM_DIR}\Languages\*.lng"
  SetOutPath "$INSTDIR"

  ; The first start offers an update check and resets the schedule.
  WriteRegStr HKLM "${SETTINGS_KEY}" "FirstRun" "1"
  ; Started at every log-on; it ends at once unless a scheduled run is due.
  WriteRegStr HKLM "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\vantrel.exe" -boot'

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\vantrel.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kestrova"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !insertmacro WaitUntilClosed
  SetShellVarContext all

  ; The session files are the undo data of earlier check-ups. Asked when
  ; interactive; kept when silent only with /KEEPUNDO.
  StrCpy $1 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/KEEPUNDO" $2
  ${IfNot} ${Errors}
    StrCpy $1 1
  ${ElseIfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONQUESTION "$(KeepUndoText)" IDNO +2
    StrCpy $1 1
  ${EndIf}
  ${If} $1 == 0
    Delete "$INSTDIR\datarbk.dat"
    Delete "$INSTDIR\datares.dat"
    Delete "$INSTDIR\datarbk.bak"
    Delete "$INSTDIR\datares.bak"
  ${EndIf}

  Delete "$INSTDIR\vantrel.exe"
  Delete "$INSTDIR\Updates.ini"
  Delete "$INSTDIR\vantrel_log.txt"
  Delete "$INSTDIR\startup.txt"
  Delete "$INSTDIR\Languages\*.lng"
  RMDir "$INSTDIR\Languages"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; The setup programs the update check downloaded into this user's
  ; temporary folder: KVR\updateN\vtlsetupN.exe, and KVR\vtlsetupN.exe of
  ; earlier versions. Nothing else there is touched.
  Delete "$TEMP\KVR\vtlsetup*.exe"
  FindFirst $3 $4 "$TEMP\KVR\update*"
  ${DoWhile} $4 != ""
    Delete "$TEMP\KVR\$4\vtlsetup*.exe"
    RMDir "$TEMP\KVR\$4"
    FindNext $3 $4
  ${Loop}
  FindClose $3
  RMDir "$TEMP\KVR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Kestrova"
SectionEnd
