# Run with cmake -P: turns the WebView2 SDK's static loader (built by Visual C++) into a library that
# mingw-w64 links. Its own copies of the interface identifiers become local to it (the programs define
# them from the SDK's header) and its linker directives for Visual C++ are dropped.
# Inputs: ENTRADA (WebView2LoaderStatic.lib), SAIDA (the .a to write), AR, OBJCOPY, NM, PASTA (scratch folder).
cmake_minimum_required(VERSION 3.25)
file(REMOVE ${SAIDA})
file(REMOVE_RECURSE ${PASTA})
file(MAKE_DIRECTORY ${PASTA})
execute_process(COMMAND ${AR} t ${ENTRADA} OUTPUT_VARIABLE membros COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" membros "${membros}")
# ar writes each member under its own relative path, into folders that must exist.
foreach(membro IN LISTS membros)
  get_filename_component(pasta_membro "${membro}" DIRECTORY)
  if(pasta_membro)
    file(MAKE_DIRECTORY ${PASTA}/${pasta_membro})
  endif()
endforeach()
execute_process(COMMAND ${AR} x ${ENTRADA} WORKING_DIRECTORY ${PASTA} COMMAND_ERROR_IS_FATAL ANY)
set(objetos)
foreach(membro IN LISTS membros)
  if(membro STREQUAL "")
    continue()
  endif()
  get_filename_component(nome ${membro} NAME_WE)
  execute_process(COMMAND ${OBJCOPY} --wildcard --localize-symbol=IID_* --remove-section=.drectve
                          ${PASTA}/${membro} ${PASTA}/${nome}.o COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND objetos ${PASTA}/${nome}.o)
endforeach()

# Visual C++ gives each function a COMDAT section, which lets the linker keep one copy of a function that
# several objects define (an inline function, a template instance) and drop the others with their unwind
# entries. objcopy does not keep that mark on code, so the copy is sound only while no function is defined
# in two of its objects: an SDK whose loader does that is refused here, before it is linked.
set(funcoes)
set(repetidas)
foreach(objeto IN LISTS objetos)
  execute_process(COMMAND ${NM} --defined-only --extern-only ${objeto} OUTPUT_VARIABLE simbolos
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" linhas "${simbolos}")
  foreach(linha IN LISTS linhas)
    if(linha MATCHES "^[0-9a-fA-F]+ T (.+)$")
      if(CMAKE_MATCH_1 IN_LIST funcoes)
        list(APPEND repetidas "${CMAKE_MATCH_1}")
      else()
        list(APPEND funcoes "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
endforeach()
if(repetidas)
  list(REMOVE_DUPLICATES repetidas)
  list(JOIN repetidas "\n  " lista)
  message(FATAL_ERROR "The WebView2 SDK's static loader ${ENTRADA} defines these functions in more than one "
                      "of its objects:\n  ${lista}\nIts copy for mingw-w64 loses the COMDAT mark that lets the "
                      "linker keep one of them, so this SDK cannot be linked as it is.")
endif()
execute_process(COMMAND ${AR} rcs ${SAIDA} ${objetos} COMMAND_ERROR_IS_FATAL ANY)
