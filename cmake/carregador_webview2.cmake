# Run with cmake -P: turns the WebView2 SDK's static loader (built by Visual C++) into a library that
# mingw-w64 links. Its own copies of the interface identifiers become local to it (the programs define
# them from the SDK's header) and its linker directives for Visual C++ are dropped.
# Inputs: ENTRADA (WebView2LoaderStatic.lib), SAIDA (the .a to write), AR, OBJCOPY, PASTA (scratch folder).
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
file(REMOVE ${SAIDA})
execute_process(COMMAND ${AR} rcs ${SAIDA} ${objetos} COMMAND_ERROR_IS_FATAL ANY)
