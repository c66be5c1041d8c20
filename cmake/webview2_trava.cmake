# The WebView2 SDK package in the build's dependency folder must be the one that
# tools/webview2/packages.lock.json pins: the version and the content hash that the locked restore checked.
# NuGet records the content hash of the package it unpacked in .nupkg.metadata at the package's root; a
# package that is not the pinned one, or one with no record, stops the configuration.
function(orvel_conferir_trava_webview2 trava metadados versao)
  file(READ ${trava} conteudo)
  string(JSON alvo MEMBER "${conteudo}" dependencies 0)
  string(JSON versao_fixada GET "${conteudo}" dependencies ${alvo} Microsoft.Web.WebView2 resolved)
  string(JSON hash_fixado GET "${conteudo}" dependencies ${alvo} Microsoft.Web.WebView2 contentHash)
  set(hash "none (no ${metadados})")
  if(EXISTS ${metadados})
    file(READ ${metadados} registro)
    string(JSON hash ERROR_VARIABLE erro GET "${registro}" contentHash)
  endif()
  if(NOT versao STREQUAL versao_fixada OR NOT hash STREQUAL hash_fixado)
    message(FATAL_ERROR "The WebView2 SDK ${versao} in the build's dependency folder is not the package that "
                        "${trava} pins (version ${versao_fixada}, content hash ${hash_fixado}; found content "
                        "hash ${hash}): remove it and run scripts/install-dependencies")
  endif()
endfunction()
