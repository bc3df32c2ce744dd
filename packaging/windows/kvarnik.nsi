; The Windows installer of Kvarnik. scripts/windows.sh --package builds it with makensis from the
; staged install tree and passes:
;   VERSION          the program's version
;   STAGE            the tree to install: bin\ (programs, DLLs, Qt's plugins and catalogues) and
;                    share\kvarnik (the demo folder and the icon)
;   UNINSTALL_FILES  the Delete and RMDir lines of every file and folder of STAGE, deepest first
;   SIZE_KB          the installed size, for the list of installed programs
;   OUTFILE          the installer to write
;
; It installs for the whole machine (Program Files) when the user may, else or on request for
; the user alone (their own programs folder); /AllUsers and /CurrentUser choose on the command
; line, /S installs without questions. The program keeps its work in %LOCALAPPDATA%\Kvarnik\work,
; which it makes itself on its first start; the uninstaller never touches it.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define NAME "Кварник"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kvarnik"

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Kvarnik"
!define MULTIUSER_USE_PROGRAMFILES64
; A new version goes where the last one went, for the machine or for the user as before.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh

!define MUI_ABORTWARNING
!define MUI_ICON "${STAGE}/share/kvarnik/kvarnik.ico"
!define MUI_UNICON "${STAGE}/share/kvarnik/kvarnik.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\kvarnik.exe"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка программы ${NAME}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" ""

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "${NAME}"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The Start-menu entry starts the program in its own folder.
  SetOutPath "$INSTDIR\bin"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\bin\kvarnik.exe"

  ; The entry in the list of installed programs, for the machine or for the user.
  WriteRegStr SHCTX "${KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${KEY}" "DisplayIcon" "$INSTDIR\bin\kvarnik.exe"
  WriteRegStr SHCTX "${KEY}" "Publisher" "Kvarnik"
  WriteRegStr SHCTX "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD SHCTX "${KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what was installed: the user's work folder lives elsewhere, and files the user put
  ; beside the program stay with the folders that hold them.
  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  DeleteRegKey SHCTX "${KEY}"
SectionEnd
