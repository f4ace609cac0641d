; The Windows installer: makensis -DVERSION=1.3 -DSTAGE=DIR -DOUTFILE=FILE installer.nsi
; STAGE holds tolvane.exe, tolvane-convert.exe, LICENSE.txt and the manuals as text.
; For all users into Program Files when it may (an administrator), else for the user alone; /S
; installs and uninstalls without a question. It writes only what the uninstaller takes back.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

!define APP "Tolvane"
!define PUBLISHER "The Tolvane developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane"
!define APP_KEY "Software\Tolvane"
!define PROGID "Tolvane.TextFile"
; The kinds of file the "Open with" list offers Tolvane for; none of them is taken over.
!define EXTENSIONS ".txt .log .cfg .ini .md .csv .sh .py .c .h"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP}"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${APP_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include WordFunc.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey ProductName "${APP}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "${APP} ${VERSION} setup"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "GPL-3.0-or-later"

!define MUI_ICON "${STAGE}\tolvane.ico"
!define MUI_UNICON "${STAGE}\tolvane.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The environment's key for the mode chosen: the machine's, or the user's own.
!macro EnvironmentKey root key
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy ${root} "HKLM"
    StrCpy ${key} "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
  ${Else}
    StrCpy ${root} "HKCU"
    StrCpy ${key} "Environment"
  ${EndIf}
!macroend

Section "${APP}" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\tolvane.exe"
  File "${STAGE}\tolvane-convert.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\tolvane.txt"
  File "${STAGE}\tolvane-convert.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tolvane.exe" "" "$INSTDIR\tolvane.exe" 0

  ; "Open with": the application's own entry and a ProgID listed beside each extension's own,
  ; so that a default the user chose stays the default.
  WriteRegStr SHCTX "Software\Classes\Applications\tolvane.exe" "FriendlyAppName" "${APP}"
  WriteRegStr SHCTX "Software\Classes\Applications\tolvane.exe\shell\open\command" "" \
    '"$INSTDIR\tolvane.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "Text file (${APP})"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\tolvane.exe,0"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" \
    '"$INSTDIR\tolvane.exe" "%1"'
  StrCpy $0 1
  ${Do}
    ${WordFind} "${EXTENSIONS}" " " "E+$0" $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    WriteRegStr SHCTX "Software\Classes\Applications\tolvane.exe\SupportedTypes" "$1" ""
    WriteRegNone SHCTX "Software\Classes\$1\OpenWithProgids" "${PROGID}"
    IntOp $0 $0 + 1
  ${Loop}

  WriteRegStr SHCTX "${APP_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP} ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tolvane.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecMain} $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Off unless ticked. PATH is read and written whole; one longer than this installer's strings
; could hold is left as it is rather than cut.
Section /o "Add tolvane-convert to PATH" SecPath
  !insertmacro EnvironmentKey $R0 $R1
  ${If} $R0 == "HKLM"
    ReadRegStr $0 HKLM $R1 "Path"
  ${Else}
    ReadRegStr $0 HKCU $R1 "Path"
  ${EndIf}
  StrLen $1 $0
  IntOp $2 ${NSIS_MAX_STRLEN} - 1
  ${If} $1 >= $2
    DetailPrint "PATH is too long to change safely; add $INSTDIR to it by hand."
    MessageBox MB_ICONEXCLAMATION "PATH is too long for the installer to change safely.$\r$\nAdd $INSTDIR to it by hand." /SD IDOK
    Return
  ${EndIf}
  ${WordFind} "$0" ";" "E/$INSTDIR" $3
  ${IfNot} ${Errors}
    Return  ; already there: not ours to take away later
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  ${If} $R0 == "HKLM"
    WriteRegExpandStr HKLM $R1 "Path" $0
  ${Else}
    WriteRegExpandStr HKCU $R1 "Path" $0
  ${EndIf}
  WriteRegDWORD SHCTX "${APP_KEY}" "AddedToPath" 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
SectionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${APP} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  !insertmacro MULTIUSER_INIT
  ; A silent install ticks the PATH option with /PATH.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

LangString DESC_SecMain ${LANG_ENGLISH} "The editor, the converter and their manuals."
LangString DESC_SecPath ${LANG_ENGLISH} "Lets tolvane-convert be run from any command prompt."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_SecMain)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(DESC_SecPath)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  ReadRegDWORD $0 SHCTX "${APP_KEY}" "AddedToPath"
  ${If} $0 == 1
    !insertmacro EnvironmentKey $R0 $R1
    ${If} $R0 == "HKLM"
      ReadRegStr $0 HKLM $R1 "Path"
    ${Else}
      ReadRegStr $0 HKCU $R1 "Path"
    ${EndIf}
    StrLen $1 $0
    IntOp $2 ${NSIS_MAX_STRLEN} - 1
    ${If} $1 < $2
      ${un.WordReplace} "$0" ";$INSTDIR" "" "+" $0
      ${un.WordReplace} "$0" "$INSTDIR" "" "+" $0
      ${If} $R0 == "HKLM"
        WriteRegExpandStr HKLM $R1 "Path" $0
      ${Else}
        WriteRegExpandStr HKCU $R1 "Path" $0
      ${EndIf}
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
    ${EndIf}
  ${EndIf}

  StrCpy $0 1
  ${Do}
    ${un.WordFind} "${EXTENSIONS}" " " "E+$0" $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    DeleteRegValue SHCTX "Software\Classes\$1\OpenWithProgids" "${PROGID}"
    ; The keys go only where nothing at all is left in them: an extension's own default, or
    ; another program's entry, keeps its key.
    DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes\$1\OpenWithProgids"
    DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes\$1"
    IntOp $0 $0 + 1
  ${Loop}
  DeleteRegKey SHCTX "Software\Classes\Applications\tolvane.exe"
  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${APP_KEY}"

  Delete "$SMPROGRAMS\${APP}.lnk"
  ; Only the files this installer put there: anything the user left beside them stays, and so
  ; does the folder then.
  Delete "$INSTDIR\tolvane.exe"
  Delete "$INSTDIR\tolvane-convert.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\tolvane.txt"
  Delete "$INSTDIR\tolvane-convert.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
SectionEnd

!insertmacro WordFind
!insertmacro un.WordFind
!insertmacro un.WordReplace
