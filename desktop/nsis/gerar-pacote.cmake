# Runs makensis on the package script: called by the build with MAKENSIS, SCRIPT, LAUNCHER, SAIDA, VERSAO,
# IDENTIFICADOR, PLUGINS, ICONE, WEBVIEW2_URL and optionally ALVO (the NSIS target). The launcher's size in
# KiB becomes the package's constant for "EstimatedSize".
file(SIZE "${LAUNCHER}" tamanho)
math(EXPR kib "${tamanho} / 1024")
set(argumentos -V2 -INPUTCHARSET UTF8 "-DVERSAO=${VERSAO}" "-DLAUNCHER=${LAUNCHER}" "-DTAMANHO_LAUNCHER_KIB=${kib}"
    "-DIDENTIFICADOR=${IDENTIFICADOR}" "-DPLUGINS=${PLUGINS}" "-DSAIDA=${SAIDA}.novo" "-DWEBVIEW2_URL=${WEBVIEW2_URL}"
    "-DICONE=${ICONE}")
if(ALVO)
  list(APPEND argumentos "-DALVO=${ALVO}")
endif()
execute_process(COMMAND "${MAKENSIS}" ${argumentos} "${SCRIPT}" RESULT_VARIABLE resultado)
if(NOT resultado EQUAL 0)
  file(REMOVE "${SAIDA}.novo")
  message(FATAL_ERROR "makensis failed (${resultado})")
endif()
file(RENAME "${SAIDA}.novo" "${SAIDA}")
