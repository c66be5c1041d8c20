# Third-party libraries, found once here and used by desktop/, tools/ and tests/.
find_package(Threads REQUIRED)
if(WIN32)
  # Header-only: the mingw build sees Debian's copy through a folder of its own, not all of /usr/include.
  set(ORVEL_NLOHMANN_DIR ${CMAKE_BINARY_DIR}/nlohmann-include)
  file(MAKE_DIRECTORY ${ORVEL_NLOHMANN_DIR})
  file(CREATE_LINK /usr/include/nlohmann ${ORVEL_NLOHMANN_DIR}/nlohmann SYMBOLIC)
  add_library(nlohmann_json INTERFACE)
  target_include_directories(nlohmann_json SYSTEM INTERFACE ${ORVEL_NLOHMANN_DIR})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
else()
  find_package(nlohmann_json 3.10 REQUIRED)
endif()

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED)
  set(ORVEL_TEM_SODIUM ON)
  set(ORVEL_TEM_BROTLI ON)
elseif(ORVEL_BIBLIOTECAS_MINGW)
  # Built for mingw into build/mingw-libs by scripts/bibliotecas-mingw.
  set(ORVEL_MINGW_LIBS "${CMAKE_SOURCE_DIR}/build/mingw-libs" CACHE PATH "mingw builds of libsodium and Brotli")
  add_library(orvel_sodium_mingw STATIC IMPORTED)
  set_target_properties(orvel_sodium_mingw PROPERTIES IMPORTED_LOCATION ${ORVEL_MINGW_LIBS}/lib/libsodium.a
                        INTERFACE_INCLUDE_DIRECTORIES ${ORVEL_MINGW_LIBS}/include
                        INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
  # Brotli's decoder (asset serving) with the common part it needs.
  add_library(orvel_brotlicommon_mingw STATIC IMPORTED)
  set_target_properties(orvel_brotlicommon_mingw PROPERTIES IMPORTED_LOCATION ${ORVEL_MINGW_LIBS}/lib/libbrotlicommon.a)
  add_library(orvel_brotlidec_mingw STATIC IMPORTED)
  set_target_properties(orvel_brotlidec_mingw PROPERTIES IMPORTED_LOCATION ${ORVEL_MINGW_LIBS}/lib/libbrotlidec.a
                        INTERFACE_INCLUDE_DIRECTORIES ${ORVEL_MINGW_LIBS}/include
                        INTERFACE_LINK_LIBRARIES orvel_brotlicommon_mingw)
  # bin/bsdtar.exe: the tests' tar.exe (tests/CMakeLists.txt).
  if(NOT EXISTS ${ORVEL_MINGW_LIBS}/lib/libsodium.a OR NOT EXISTS ${ORVEL_MINGW_LIBS}/lib/libbrotlidec.a
     OR NOT EXISTS ${ORVEL_MINGW_LIBS}/bin/bsdtar.exe)
    message(FATAL_ERROR "ORVEL_BIBLIOTECAS_MINGW is on but ${ORVEL_MINGW_LIBS} lacks the libraries: run scripts/bibliotecas-mingw")
  endif()
  set(ORVEL_TEM_SODIUM ON)
  set(ORVEL_TEM_BROTLI ON)
else()
  set(ORVEL_TEM_SODIUM OFF)
  set(ORVEL_TEM_BROTLI OFF)
endif()

# GoogleTest from Debian's sources, built by each preset with its own compiler.
if(NOT ORVEL_SO_O_LAUNCHER)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

if(WIN32)
  # Static programs: Wine and a bare Windows need no mingw run-time DLLs beside them.
  # Stripped at link time: the programs and the package that carries the launcher stay small.
  add_link_options(-static -static-libgcc -static-libstdc++ -s)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

if(WIN32)
  # Microsoft's WebView2 SDK: the NuGet package Microsoft.Web.WebView2 at the version pinned in
  # tools/webview2/webview2.csproj, restored by scripts/install-dependencies into build/deps/nuget.
  file(READ ${CMAKE_SOURCE_DIR}/tools/webview2/webview2.csproj ORVEL_WEBVIEW2_PROJETO)
  string(REGEX MATCH "Include=\"Microsoft.Web.WebView2\" Version=\"\\[([0-9.]+)\\]\"" _ "${ORVEL_WEBVIEW2_PROJETO}")
  set(ORVEL_WEBVIEW2_VERSAO ${CMAKE_MATCH_1})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/webview2/webview2.csproj)
  set(ORVEL_WEBVIEW2_SDK "${CMAKE_SOURCE_DIR}/build/deps/nuget/microsoft.web.webview2/${ORVEL_WEBVIEW2_VERSAO}/build/native"
      CACHE PATH "The native part of the WebView2 SDK package (include/, x64/)")
  if(NOT EXISTS ${ORVEL_WEBVIEW2_SDK}/include/WebView2.h OR NOT EXISTS ${ORVEL_WEBVIEW2_SDK}/x64/WebView2LoaderStatic.lib)
    message(FATAL_ERROR "The WebView2 SDK ${ORVEL_WEBVIEW2_VERSAO} is not in ${ORVEL_WEBVIEW2_SDK}: run scripts/install-dependencies")
  endif()
  # It must be the package that tools/webview2/packages.lock.json pins (cmake/webview2_trava.cmake).
  include(${CMAKE_CURRENT_LIST_DIR}/webview2_trava.cmake)
  set(ORVEL_WEBVIEW2_TRAVA ${CMAKE_SOURCE_DIR}/tools/webview2/packages.lock.json)
  set(ORVEL_WEBVIEW2_METADADOS ${ORVEL_WEBVIEW2_SDK}/../../.nupkg.metadata)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEL_WEBVIEW2_TRAVA})
  if(EXISTS ${ORVEL_WEBVIEW2_METADADOS})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEL_WEBVIEW2_METADADOS})
  endif()
  orvel_conferir_trava_webview2(${ORVEL_WEBVIEW2_TRAVA} ${ORVEL_WEBVIEW2_METADADOS} ${ORVEL_WEBVIEW2_VERSAO})
  # The SDK's static loader, made linkable by mingw-w64 (cmake/carregador_webview2.cmake); the Visual C++
  # run-time pieces it needs are in desktop/plataforma/casca/win32/carregador_msvc.cpp.
  find_program(ORVEL_OBJCOPY x86_64-w64-mingw32-objcopy REQUIRED)
  set(ORVEL_WEBVIEW2_CARREGADOR ${CMAKE_BINARY_DIR}/webview2/libWebView2LoaderStatic.a)
  add_custom_command(
    OUTPUT ${ORVEL_WEBVIEW2_CARREGADOR}
    COMMAND ${CMAKE_COMMAND} -DENTRADA=${ORVEL_WEBVIEW2_SDK}/x64/WebView2LoaderStatic.lib
            -DSAIDA=${ORVEL_WEBVIEW2_CARREGADOR} -DAR=${CMAKE_AR} -DOBJCOPY=${ORVEL_OBJCOPY} -DNM=${CMAKE_NM}
            -DPASTA=${CMAKE_BINARY_DIR}/webview2/objetos -P ${CMAKE_SOURCE_DIR}/cmake/carregador_webview2.cmake
    DEPENDS ${ORVEL_WEBVIEW2_SDK}/x64/WebView2LoaderStatic.lib ${CMAKE_SOURCE_DIR}/cmake/carregador_webview2.cmake
    COMMENT "Preparing the WebView2 static loader for mingw-w64")
  add_custom_target(orvel_webview2_carregador DEPENDS ${ORVEL_WEBVIEW2_CARREGADOR})
  add_library(orvel_webview2 STATIC IMPORTED GLOBAL)
  set_target_properties(orvel_webview2 PROPERTIES IMPORTED_LOCATION ${ORVEL_WEBVIEW2_CARREGADOR}
                        INTERFACE_LINK_LIBRARIES "ole32;shlwapi;advapi32;version")
  # The SDK's header, and the one Windows SDK header it includes that mingw-w64 lacks (ours).
  target_include_directories(orvel_webview2 SYSTEM INTERFACE ${ORVEL_WEBVIEW2_SDK}/include
                                                             ${CMAKE_SOURCE_DIR}/desktop/plataforma/casca/win32/sdk)
  add_dependencies(orvel_webview2 orvel_webview2_carregador)
endif()
