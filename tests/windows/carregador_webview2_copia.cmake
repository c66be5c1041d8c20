# Run with cmake -P by ctest: cmake/carregador_webview2.cmake, which makes the WebView2 SDK's static loader
# linkable by mingw-w64, on two small libraries made here. Two objects that define the same inline function
# (a COMDAT section each, as Visual C++ makes them) are refused with a message naming it; two objects that
# share nothing become the library.
# Inputs: CXX (mingw-w64 g++), AR, OBJCOPY, NM, SCRIPT (carregador_webview2.cmake), PASTA (scratch folder).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PASTA})
file(MAKE_DIRECTORY ${PASTA}/fontes)
file(WRITE ${PASTA}/fontes/a.cpp "inline int comum(int x) { return x + 1; }\nint so_a(int x) { return comum(x); }\n")
file(WRITE ${PASTA}/fontes/b.cpp "inline int comum(int x) { return x + 1; }\nint so_b(int x) { return comum(x) * 2; }\n")
file(WRITE ${PASTA}/fontes/c.cpp "int so_c(int x) { return x * 3; }\n")
foreach(fonte a b c)
  execute_process(COMMAND ${CXX} -O0 -c ${PASTA}/fontes/${fonte}.cpp -o ${PASTA}/fontes/${fonte}.obj
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Runs the script on a library of `objetos`; sets <prefixo>_codigo and <prefixo>_saida.
function(converter prefixo)
  set(lib ${PASTA}/${prefixo}.lib)
  file(REMOVE ${lib})
  list(TRANSFORM ARGN PREPEND ${PASTA}/fontes/)
  execute_process(COMMAND ${AR} rcs ${lib} ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -DENTRADA=${lib} -DSAIDA=${PASTA}/${prefixo}.a -DAR=${AR}
                          -DOBJCOPY=${OBJCOPY} -DNM=${NM} -DPASTA=${PASTA}/${prefixo} -P ${SCRIPT}
                  RESULT_VARIABLE codigo OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  set(${prefixo}_codigo ${codigo} PARENT_SCOPE)
  set(${prefixo}_saida "${saida}" PARENT_SCOPE)
endfunction()

converter(repetida a.obj b.obj)
if(repetida_codigo EQUAL 0 OR NOT repetida_saida MATCHES "more than one of its objects:[ \n]+_Z5comumi\n")
  message(FATAL_ERROR "a loader defining a function twice was not refused (exit ${repetida_codigo}):\n${repetida_saida}")
endif()
if(EXISTS ${PASTA}/repetida.a)
  message(FATAL_ERROR "the refused loader left a library behind")
endif()

converter(distinta a.obj c.obj)
if(NOT distinta_codigo EQUAL 0 OR NOT EXISTS ${PASTA}/distinta.a)
  message(FATAL_ERROR "a loader whose objects share no function was refused (exit ${distinta_codigo}):\n${distinta_saida}")
endif()
