; A silent NSIS program that calls the package's plug-in (orvelrp.dll) as the package does and writes each
; answer, one "name=answer" line in UTF-16LE, to the file given with /RESULTADO=. /PROGRAMA= names an
; unsigned program and /MARCA= the file that program would write if it were ever started. 32-bit like the
; package unless ALVO names another NSIS target (amd64-unicode for the plug-in of the package's twin).
Unicode true
!ifndef ALVO
  !define ALVO x86-unicode
!endif
Target ${ALVO}
RequestExecutionLevel user
SilentInstall silent
OutFile "${SAIDA}"
!addplugindir /${ALVO} "${PLUGINS}"
!include "FileFunc.nsh"

!macro ESCREVER NOME
  Pop $0
  FileWriteUTF16LE $9 "${NOME}=$0$\r$\n"
!macroend

Section
  ${GetParameters} $R0
  ${GetOptions} $R0 "/RESULTADO=" $R1
  ${GetOptions} $R0 "/PROGRAMA=" $R2
  ${GetOptions} $R0 "/MARCA=" $R3
  FileOpen $9 "$R1" w
  FileWriteUTF16LE /BOM $9 ""

  orvelrp::baixar "http://127.0.0.1:9/bootstrapper.exe" "$PLUGINSDIR\http.bin"
  !insertmacro ESCREVER "http"
  orvelrp::baixar "https://127.0.0.1:9/bootstrapper.exe" "$PLUGINSDIR\https.bin"
  !insertmacro ESCREVER "https"
  orvelrp::executar_assinado "$R2" '"$R3" rodou' "Microsoft Corporation"
  !insertmacro ESCREVER "assinado"
  orvelrp::comparar_versoes "0.4.10" "0.4.9"
  !insertmacro ESCREVER "versao"
  orvelrp::comparar_versoes "0.4.8-rc.1" "0.4.8"
  !insertmacro ESCREVER "pre"
  orvelrp::substituir "a/b/c" "/" "\"
  !insertmacro ESCREVER "substituir"
  orvelrp::launcher_em_uso "$PLUGINSDIR\nao-existe.exe"
  !insertmacro ESCREVER "em_uso"
  FileClose $9
SectionEnd
