# Run with cmake -P by ctest: the configuration's check that the WebView2 SDK package in the dependency
# folder is the one the lock file pins (cmake/webview2_trava.cmake), on a lock file and package records
# made here. Each case runs in a cmake of its own, since a refusal stops it.
# Inputs: MODULO (cmake/webview2_trava.cmake), PASTA (scratch folder).
cmake_minimum_required(VERSION 3.25)
if(DEFINED CASO_VERSAO) # one case
  include(${MODULO})
  orvel_conferir_trava_webview2(${PASTA}/packages.lock.json ${CASO_METADADOS} ${CASO_VERSAO})
  return()
endif()

set(hash "THrzYAnJgE3+cNH+9Epr44XjoZoRELdVpXlWGPs6K9C9G6TqyDfVCeVAR/Er8ljLitIUX5gaSkPsy9wRhD1sgQ==")
file(REMOVE_RECURSE ${PASTA})
string(CONFIGURE [=[
{
  "version": 1,
  "dependencies": {
    "net10.0": {
      "Microsoft.Web.WebView2": {
        "type": "Direct",
        "requested": "[1.0.2903.40, 1.0.2903.40]",
        "resolved": "1.0.2903.40",
        "contentHash": "@hash@"
      }
    }
  }
}
]=] trava @ONLY)
file(WRITE ${PASTA}/packages.lock.json "${trava}")
file(WRITE ${PASTA}/fixado.metadata "{\"version\": 2, \"contentHash\": \"${hash}\", \"source\": \"x\"}")
file(WRITE ${PASTA}/outro.metadata
     "{\"version\": 2, \"contentHash\": \"wlkBDZvchsaRGOxSoBNkCpq6h7b/C8Uk/Opt/9MqMdahh73BS4CcASXj/+2Dj5j1QBWV7rDQWXXcLxjfOQAWew==\"}")

# case: metadata file, version, whether the check passes
set(casos "fixado.metadata|1.0.2903.40|sim" "outro.metadata|1.0.2903.40|nao" "ausente.metadata|1.0.2903.40|nao"
          "fixado.metadata|1.0.2849.39|nao")
foreach(caso IN LISTS casos)
  string(REPLACE "|" ";" partes "${caso}")
  list(GET partes 0 metadados)
  list(GET partes 1 versao)
  list(GET partes 2 passa)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODULO=${MODULO} -DPASTA=${PASTA} -DCASO_METADADOS=${PASTA}/${metadados}
                          -DCASO_VERSAO=${versao} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  if(passa STREQUAL "sim" AND NOT codigo EQUAL 0)
    message(SEND_ERROR "${caso}: the pinned package was refused:\n${saida}")
  elseif(passa STREQUAL "nao" AND (codigo EQUAL 0 OR NOT saida MATCHES "is not the[ \n]+package that"))
    message(SEND_ERROR "${caso}: a package that is not the pinned one passed (exit ${codigo}):\n${saida}")
  endif()
endforeach()
