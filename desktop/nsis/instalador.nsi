; The launcher's installer package: a 32-bit, per-user NSIS 3 installer in Brazilian Portuguese that never
; asks for administrator rights. The build runs makensis with these definitions:
;   VERSAO                the launcher's version ("0.4.8")
;   LAUNCHER              the launcher program to install as orvel-rp-launcher.exe
;   TAMANHO_LAUNCHER_KIB  that program's size in KiB (for EstimatedSize)
;   IDENTIFICADOR         the application identifier (shortcuts' AppUserModelID, jump lists, web-view data)
;   PLUGINS               the folder holding orvelrp.dll, the package's own plug-in
;   SAIDA                 the package file to write
;   ICONE                 the icon of the package and of its uninstaller (desktop/icons/icon.ico)
;   WEBVIEW2_URL          optional: where Microsoft's WebView2 Evergreen bootstrapper is downloaded (https)
;   ALVO                  optional: the NSIS target, x86-unicode unless given (the package the launcher
;                         ships); the Windows tests also make an amd64-unicode twin, which runs where 32-bit
;                         programs cannot
;
; Switches: /S silent, /P passive, /NS no new shortcuts, /UPDATE update mode, /R start the launcher when
; done (silent or passive), /ARGS arguments of that start, /D= install folder (last). The uninstaller also
; takes /UPDATE and /DELETEAPPDATA. Exit codes: 0 installed, 1 cancelled, 2 stopped by the installer.

Unicode true
!ifndef ALVO
  !define ALVO x86-unicode
!endif
Target ${ALVO}
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; The version resource carries only the four texts the package declares.
!pragma warning disable 9100

!ifndef VERSAO | LAUNCHER | TAMANHO_LAUNCHER_KIB | IDENTIFICADOR | PLUGINS | SAIDA | ICONE
  !error "makensis needs VERSAO, LAUNCHER, TAMANHO_LAUNCHER_KIB, IDENTIFICADOR, PLUGINS, SAIDA and ICONE"
!endif
!ifndef WEBVIEW2_URL
  !define WEBVIEW2_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
!endif
; The bootstrapper runs only when Windows accepts its Authenticode signature and this is the signer's name.
!define WEBVIEW2_EDITOR "Microsoft Corporation"
!define WEBVIEW2_CLIENTE "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

!define PRODUTO "Orvel-RP-Launcher"
!define EDITOR "orvelrp"
!define EXE "orvel-rp-launcher.exe"
!define DESINSTALADOR "uninstall.exe"
!define CHAVE_PRODUTO "Software\${EDITOR}\${PRODUTO}"
!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUTO}"
!define CHAVE_ARCANEMP "Software\Classes\arcanemp"
!define DADOS_LAUNCHER "OrvelRP"

!addplugindir /${ALVO} "${PLUGINS}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "x64.nsh"

Name "${PRODUTO}"
OutFile "${SAIDA}"
BrandingText "${PRODUTO} ${VERSAO}"
InstallDir "$LOCALAPPDATA\${PRODUTO}"
; A folder recorded by an earlier installation wins over the default; /D= wins over both.
InstallDirRegKey HKCU "${CHAVE_PRODUTO}" ""

VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=1046 "FileDescription" "${PRODUTO}"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUTO}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSAO}"

Var Passivo        ; 1 with /P
Var SemAtalhos     ; 1 with /NS
Var Atualizacao    ; 1 with /UPDATE
Var Reiniciar      ; 1 with /R
Var ArgsReinicio   ; the text after /ARGS
Var ExcluirDados   ; uninstaller: 1 with /DELETEAPPDATA or the page's box
Var BinarioAntigo  ; "MainBinaryName" of the earlier installation
Var Redirecionados ; shortcuts pointed at the new executable
Var PastaMenu
Var OpcaoDesinstalar
Var CaixaDados

; ---------------------------------------------------------------------------------------------------------
; Pages

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Deseja mesmo cancelar a instalação do ${PRODUTO}?"

!define MUI_PAGE_CUSTOMFUNCTION_PRE PularSePassivo
!insertmacro MUI_PAGE_WELCOME
Page custom PaginaInstalacaoAnterior SairDaInstalacaoAnterior
!define MUI_PAGE_CUSTOMFUNCTION_PRE PularSePassivo
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_STARTMENUPAGE_DEFAULTFOLDER "${PRODUTO}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE Pular
!insertmacro MUI_PAGE_STARTMENU Aplicativo $PastaMenu
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "&Executar o ${PRODUTO}"
!define MUI_FINISHPAGE_RUN_FUNCTION ExecutarAoTerminar
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Criar atalho na área de trabalho"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION AtalhoAreaDeTrabalho
!define MUI_PAGE_CUSTOMFUNCTION_PRE PularSePassivo
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_CUSTOMFUNCTION_PRE un.PularSePassivo
!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.PaginaDados un.SairDaPaginaDados
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

; ---------------------------------------------------------------------------------------------------------
; Shared by the installer and the uninstaller

!macro FUNCOES_COMUNS UN
Function ${UN}LerOpcoes
  ${GetParameters} $R0
  StrCpy $Passivo 0
  StrCpy $SemAtalhos 0
  StrCpy $Atualizacao 0
  StrCpy $Reiniciar 0
  StrCpy $ExcluirDados 0
  StrCpy $ArgsReinicio ""
  ClearErrors
  ${GetOptions} $R0 "/P" $R1
  ${IfNot} ${Errors}
    StrCpy $Passivo 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NS" $R1
  ${IfNot} ${Errors}
    StrCpy $SemAtalhos 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/UPDATE" $R1
  ${IfNot} ${Errors}
    StrCpy $Atualizacao 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/R" $R1
  ${IfNot} ${Errors}
    StrCpy $Reiniciar 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DELETEAPPDATA" $R1
  ${IfNot} ${Errors}
    StrCpy $ExcluirDados 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/ARGS" $R1
  ${IfNot} ${Errors}
    StrCpy $ArgsReinicio $R1
  ${EndIf}
  ClearErrors
FunctionEnd

Function ${UN}PrepararContexto
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  Call ${UN}LerOpcoes
  ${If} $Passivo == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function ${UN}PularSePassivo
  ${If} $Passivo == 1
    Abort
  ${EndIf}
FunctionEnd

; Stops the installer with the message in $R9 (exit code 2). Silent: no dialog; the message goes to the
; parent's console, when there is one, and the installer ends at once.
Function ${UN}Parar
  SetErrorLevel 2
  ${If} ${Silent}
    orvelrp::escrever_console "$R9"
    Quit
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$R9"
  DetailPrint "$R9"
  Abort "$R9"
FunctionEnd

; A running launcher is closed through the Restart Manager before its executable is replaced or removed.
Function ${UN}FecharLauncherAberto
  orvelrp::launcher_em_uso "$INSTDIR\${EXE}"
  Pop $0
  ${If} $0 == "livre"
    Return
  ${EndIf}
  ${If} $0 == "sem_direitos"
    StrCpy $R9 "Permissões insuficientes para fechar ${PRODUTO}, feche-o e tente novamente"
    Call ${UN}Parar
    Return
  ${EndIf}
  ${If} ${Silent}
  ${OrIf} $Passivo == 1
    Goto fechar
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${PRODUTO} está aberto!$\nClique OK para fechar ele." IDOK fechar
  StrCpy $R9 "${PRODUTO} está aberto! Por favor feche a janela dele e tente novamente."
  Call ${UN}Parar
  Return
fechar:
  orvelrp::fechar_launcher "$INSTDIR\${EXE}"
  Pop $0
  ${If} $0 == "ok"
    Return
  ${EndIf}
  ${If} ${Silent}
    StrCpy $R9 "${PRODUTO} está aberto! Por favor feche a janela dele e tente novamente."
  ${Else}
    StrCpy $R9 "Falha ao fechar ${PRODUTO}. Por favor feche a janela dele primeiro e tente novamente"
  ${EndIf}
  Call ${UN}Parar
FunctionEnd
!macroend
!insertmacro FUNCOES_COMUNS ""
!insertmacro FUNCOES_COMUNS "un."

; ---------------------------------------------------------------------------------------------------------
; Installer

Function .onInit
  Call PrepararContexto
FunctionEnd

Function Pular
  Abort
FunctionEnd

; An earlier installation found in the uninstall entry: interactively the player chooses; in passive mode
; an installation of the same version is uninstalled first; in update mode nothing is uninstalled.
Function PaginaInstalacaoAnterior
  ${If} $Atualizacao == 1
    Abort
  ${EndIf}
  ReadRegStr $R1 HKCU "${CHAVE_DESINSTALAR}" "UninstallString"
  ${If} $R1 == ""
    Abort
  ${EndIf}
  ReadRegStr $R2 HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion"
  orvelrp::comparar_versoes "$R2" "${VERSAO}"
  Pop $R3
  ${If} $Passivo == 1
    ${If} $R3 == 0
      Call DesinstalarAnterior
    ${EndIf}
    Abort
  ${EndIf}

  !insertmacro MUI_HEADER_TEXT "Instalação anterior encontrada" "Escolha o que fazer com o ${PRODUTO} já instalado."
  nsDialogs::Create 1018
  Pop $0
  ${If} $R3 == 0
    ${NSD_CreateLabel} 0 0 100% 24u "O ${PRODUTO} ${VERSAO} já está instalado. Escolha o que deseja fazer e clique em Próximo."
    Pop $0
    ${NSD_CreateRadioButton} 10u 40u 100% 12u "Reinstalar o ${PRODUTO}"
    Pop $0
    ${NSD_Check} $0
    ${NSD_CreateRadioButton} 10u 56u 100% 12u "Desinstalar ${PRODUTO}"
    Pop $OpcaoDesinstalar
  ${Else}
    ${If} $R3 < 0
      StrCpy $R4 "mais antiga"
    ${Else}
      StrCpy $R4 "mais nova"
    ${EndIf}
    ${NSD_CreateLabel} 0 0 100% 36u "Uma versão $R4 ($R2) do ${PRODUTO} está instalada. Recomendamos desinstalá-la antes de instalar esta. Escolha o que deseja fazer e clique em Próximo."
    Pop $0
    ${NSD_CreateRadioButton} 10u 44u 100% 12u "Desinstalar antes de instalar"
    Pop $OpcaoDesinstalar
    ${NSD_Check} $OpcaoDesinstalar
    ${NSD_CreateRadioButton} 10u 60u 100% 12u "Não desinstalar"
    Pop $0
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function SairDaInstalacaoAnterior
  ${NSD_GetState} $OpcaoDesinstalar $0
  ${If} $0 != ${BST_CHECKED}
    Return
  ${EndIf}
  Call DesinstalarAnterior
  ${If} $R3 == 0
    Quit ; the player asked only to uninstall
  ${EndIf}
FunctionEnd

; Runs the earlier installation's uninstaller in place and waits for it.
Function DesinstalarAnterior
  ReadRegStr $R1 HKCU "${CHAVE_DESINSTALAR}" "UninstallString"
  ReadRegStr $R5 HKCU "${CHAVE_PRODUTO}" ""
  ${If} $Passivo == 1
    ExecWait '$R1 /P _?=$R5'
  ${Else}
    ExecWait '$R1 _?=$R5'
  ${EndIf}
FunctionEnd

Function GarantirWebView2
  ${If} ${RunningX64}
    ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENTE}" "pv"
  ${Else}
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENTE}" "pv"
  ${EndIf}
  ${If} $0 == ""
    ReadRegStr $0 HKCU "SOFTWARE\${WEBVIEW2_CLIENTE}" "pv"
  ${EndIf}
  ${If} $0 != ""
    Return
  ${EndIf}

  StrCpy $R8 "$TEMP\MicrosoftEdgeWebview2Setup.exe"
  Delete "$R8"
  DetailPrint "Baixando o Bootstrapper do WebView2..."
  orvelrp::baixar "${WEBVIEW2_URL}" "$R8"
  Pop $0
  ${If} $0 != "OK"
    DetailPrint "Erro: Falha ao baixar WebView2 - $0"
    StrCpy $R9 "Falha ao instalar WebView2! O programa não pode executar sem ele. Tente reiniciar o instalador."
    Call Parar
    Return
  ${EndIf}
  DetailPrint "Bootstrapper do WebView2 baixado com sucesso"
  DetailPrint "Instalando WebView2..."
  orvelrp::executar_assinado "$R8" "/silent /install" "${WEBVIEW2_EDITOR}"
  Pop $0
  ${If} $0 != "ok"
    DetailPrint "Erro: $0"
    Delete "$R8"
    StrCpy $R9 "Falha ao instalar WebView2! O programa não pode executar sem ele. Tente reiniciar o instalador."
    Call Parar
    Return
  ${EndIf}
  Pop $1
  ${If} $1 != 0
    DetailPrint "Erro: Instalação do Webview2 falhou com código $1"
    StrCpy $R9 "Falha ao instalar WebView2! O programa não pode executar sem ele. Tente reiniciar o instalador."
    Call Parar
    Return
  ${EndIf}
  DetailPrint "WebView2 instalado com sucesso"
FunctionEnd

; Points the shortcut on the stack at the new executable when it points at the earlier one.
Function RedirecionarAtalho
  Exch $1
  Push $2
  ${If} $BinarioAntigo != ""
  ${AndIf} ${FileExists} "$1"
    orvelrp::alvo_do_atalho "$1"
    Pop $2
    ${If} $2 == "$INSTDIR\$BinarioAntigo"
      orvelrp::redirecionar_atalho "$1" "$INSTDIR\${EXE}"
      Pop $2
      IntOp $Redirecionados $Redirecionados + 1
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

; Creates the shortcut on the stack, pointing at the executable, with the application identifier.
Function CriarAtalho
  Exch $1
  Push $2
  CreateShortcut "$1" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  orvelrp::definir_id_aplicativo "$1" "${IDENTIFICADOR}"
  Pop $2
  Pop $2
  Pop $1
FunctionEnd

Function AtalhoMenuIniciar
  StrCpy $Redirecionados 0
  Push "$SMPROGRAMS\${PRODUTO}\${PRODUTO}.lnk"
  Call RedirecionarAtalho
  Push "$SMPROGRAMS\${PRODUTO}.lnk"
  Call RedirecionarAtalho
  ${If} $Redirecionados > 0
  ${OrIf} $Atualizacao == 1
  ${OrIf} $SemAtalhos == 1
    Return
  ${EndIf}
  Push "$SMPROGRAMS\${PRODUTO}.lnk"
  Call CriarAtalho
FunctionEnd

Function AtalhoAreaDeTrabalho
  StrCpy $Redirecionados 0
  Push "$DESKTOP\${PRODUTO}.lnk"
  Call RedirecionarAtalho
  ${If} $Redirecionados > 0
  ${OrIf} $Atualizacao == 1
  ${OrIf} $SemAtalhos == 1
    Return
  ${EndIf}
  Push "$DESKTOP\${PRODUTO}.lnk"
  Call CriarAtalho
FunctionEnd

Function ExecutarAoTerminar
  orvelrp::iniciar_como_usuario "$INSTDIR\${EXE}" ""
  Pop $0
FunctionEnd

Section "Instalar"
  ${IfNot} $Atualizacao == 1
    Call GarantirWebView2
  ${EndIf}

  CreateDirectory "$INSTDIR"
  SetOutPath "$INSTDIR"
  Call FecharLauncherAberto

  File "/oname=${EXE}" "${LAUNCHER}"
  WriteUninstaller "$INSTDIR\${DESINSTALADOR}"

  WriteRegStr HKCU "${CHAVE_PRODUTO}" "" "$INSTDIR"
  ReadRegStr $BinarioAntigo HKCU "${CHAVE_DESINSTALAR}" "MainBinaryName"
  ${If} $BinarioAntigo != ""
  ${AndIf} $BinarioAntigo != "${EXE}"
    Delete "$INSTDIR\$BinarioAntigo"
  ${EndIf}
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "MainBinaryName" "${EXE}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayName" "${PRODUTO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayIcon" '"$INSTDIR\${EXE}"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "Publisher" "${EDITOR}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "InstallLocation" '"$INSTDIR"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\${DESINSTALADOR}"'
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoRepair" 1

  StrCpy $0 0
  ClearErrors
  FileOpen $1 "$INSTDIR\${DESINSTALADOR}" r
  ${IfNot} ${Errors}
    FileSeek $1 0 END $0
    FileClose $1
  ${EndIf}
  IntOp $0 $0 / 1024
  IntOp $0 $0 + ${TAMANHO_LAUNCHER_KIB}
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "EstimatedSize" $0

  Call AtalhoMenuIniciar
  ${If} ${Silent}
  ${OrIf} $Passivo == 1
    Call AtalhoAreaDeTrabalho
  ${Else}
    WriteRegStr HKCU "${CHAVE_PRODUTO}" "Installer Language" $LANGUAGE
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ${If} $Reiniciar == 1
    ${If} ${Silent}
    ${OrIf} $Passivo == 1
      orvelrp::iniciar_como_usuario "$INSTDIR\${EXE}" "$ArgsReinicio"
      Pop $0
    ${EndIf}
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------------------
; Uninstaller

Function un.onInit
  Call un.PrepararContexto
FunctionEnd

Function un.PaginaDados
  ${If} $Passivo == 1
  ${OrIf} $Atualizacao == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Dados do programa" "Escolha se os dados do ${PRODUTO} também devem ser removidos."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Remover dados do programa"
  Pop $CaixaDados
  nsDialogs::Show
FunctionEnd

Function un.SairDaPaginaDados
  ${NSD_GetState} $CaixaDados $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $ExcluirDados 1
  ${EndIf}
FunctionEnd

; Unpins and deletes the shortcut on the stack when it points at the installed executable.
Function un.RemoverAtalho
  Exch $1
  Push $2
  ${If} ${FileExists} "$1"
    orvelrp::alvo_do_atalho "$1"
    Pop $2
    ${If} $2 == "$INSTDIR\${EXE}"
      orvelrp::desafixar "$1"
      Pop $2
      Delete "$1"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

; The launcher's own data: the arcanemp URL scheme when it points at the client the launcher installed,
; ArcaneMP's desktop shortcut when that client is there, and the data folder with the client in it.
Function un.LimparDadosDoLauncher
  ${If} $LOCALAPPDATA == ""
    Return
  ${EndIf}
  StrCpy $R1 "$LOCALAPPDATA\${DADOS_LAUNCHER}"
  ReadRegStr $0 HKCU "${CHAVE_ARCANEMP}\shell\open\command" ""
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $0 $0 "" 1
  ${EndIf}
  StrCpy $2 "$R1\ArcaneMP\"
  StrLen $3 $2
  StrCpy $1 $0 $3
  ${If} $1 == $2
    DeleteRegKey HKCU "${CHAVE_ARCANEMP}"
  ${EndIf}
  ${If} ${FileExists} "$R1\ArcaneMP\ArcaneMPLauncher.exe"
    Delete "$DESKTOP\ArcaneMP.lnk"
  ${EndIf}
  RMDir /r "$R1"
FunctionEnd

Section "Uninstall"
  ${IfNot} $Atualizacao == 1
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /T /IM ArcaneMPLauncher.exe'
    Pop $0
    Sleep 800
  ${EndIf}

  Call un.FecharLauncherAberto

  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${DESINSTALADOR}"
  RMDir "$INSTDIR"

  ${IfNot} $Atualizacao == 1
    orvelrp::limpar_lista_de_atalhos "${IDENTIFICADOR}"
    Pop $0
    Push "$SMPROGRAMS\${PRODUTO}\${PRODUTO}.lnk"
    Call un.RemoverAtalho
    Push "$SMPROGRAMS\${PRODUTO}.lnk"
    Call un.RemoverAtalho
    Push "$DESKTOP\${PRODUTO}.lnk"
    Call un.RemoverAtalho
    RMDir "$SMPROGRAMS\${PRODUTO}"
  ${EndIf}

  DeleteRegKey HKCU "${CHAVE_DESINSTALAR}"
  ${IfNot} $Atualizacao == 1
    DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "${PRODUTO}"
  ${EndIf}

  ${If} $ExcluirDados == 1
  ${AndIf} $Atualizacao != 1
    DeleteRegKey HKCU "${CHAVE_PRODUTO}"
    DeleteRegKey /ifempty HKCU "Software\${EDITOR}"
    ${If} $APPDATA != ""
      RMDir /r "$APPDATA\${IDENTIFICADOR}"
    ${EndIf}
    ${If} $LOCALAPPDATA != ""
      RMDir /r "$LOCALAPPDATA\${IDENTIFICADOR}"
    ${EndIf}
  ${EndIf}

  ${IfNot} $Atualizacao == 1
    Call un.LimparDadosDoLauncher
  ${EndIf}
SectionEnd
