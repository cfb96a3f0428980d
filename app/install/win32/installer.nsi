; The per-user Windows installer of zarnok, made by scripts/release-windows.sh with NSIS:
;   makensis -DVERSION=0.1.0 -DFILES=files.nsh -DOUTFILE=zarnok-0.1.0-setup-x64.exe installer.nsi
; FILES defines the macros InstallFiles and RemoveFiles, written from the release's folder, so
; that the uninstaller removes exactly what was installed. Nothing needs an administrator: the
; program goes to the user's programs folder, its folder onto the user's PATH (by zarnok-path.exe,
; which reads and writes PATH whole: this build's strings would cut it at 1024 characters), and
; its uninstaller into the user's Apps & features.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zarnok"
!include "${FILES}"

Name "zarnok ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\zarnok"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "zarnok"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ExecWait '"$INSTDIR\zarnok-path.exe" add "$INSTDIR"' $0
  IntCmp $0 0 +3
    DetailPrint "zarnok: could not add $INSTDIR to your PATH; run $INSTDIR\zarnok.exe by its full path"
    SetErrorLevel 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "zarnok"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zarnok.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ExecWait '"$INSTDIR\zarnok-path.exe" remove "$INSTDIR"'
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay, and so does their folder.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
