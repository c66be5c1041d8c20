# What each program carries besides its code: on Windows a resource script (icon, version information,
# manifest) compiled by windres; elsewhere icon.png linked in, which the default window icon loader reads.
set(ORVEL_DIR_RECURSOS ${CMAKE_CURRENT_LIST_DIR})
set(ORVEL_ICONE_ICO ${CMAKE_SOURCE_DIR}/desktop/icons/icon.ico)
set(ORVEL_ICONE_PNG ${CMAKE_SOURCE_DIR}/desktop/icons/icon.png)

if(WIN32)
  enable_language(RC)
  # The company is the identifier's label before the program's own ("br.com.orvelrp.launcher": "orvelrp").
  string(REPLACE "." ";" ORVEL_RC_ROTULOS "${ORVEL_IDENTIFICADOR}")
  list(GET ORVEL_RC_ROTULOS -2 ORVEL_RC_EMPRESA)
  string(REPLACE "." "," ORVEL_RC_VERSAO_NUMEROS "${ORVEL_VERSAO}.0")
  set(ORVEL_RC_PRODUTO "Orvel-RP-Launcher")
  set(ORVEL_RC_ICONE ${ORVEL_ICONE_ICO})
  set(ORVEL_RC_MANIFESTO ${ORVEL_DIR_RECURSOS}/programa.manifest)
else()
  # icon.png in the read-only data between two symbols, by the assembler's .incbin.
  set(ORVEL_ICONE_EMBUTIDO_CPP ${ORVEL_DIR_GERADO}/icone_embutido.cpp)
  file(CONFIGURE OUTPUT ${ORVEL_ICONE_EMBUTIDO_CPP} CONTENT [==[
// Generated: desktop/icons/icon.png, embedded byte for byte; sistema/linux/icone.cpp reads it.
__asm__(".section .rodata\n"
        "  .balign 16\n"
        "  .globl orvel_icone_png_inicio\n"
        "orvel_icone_png_inicio:\n"
        "  .incbin \"@ORVEL_ICONE_PNG@\"\n"
        "  .globl orvel_icone_png_fim\n"
        "orvel_icone_png_fim:\n"
        "  .previous\n");
]==] @ONLY)
  set_source_files_properties(${ORVEL_ICONE_EMBUTIDO_CPP} PROPERTIES OBJECT_DEPENDS ${ORVEL_ICONE_PNG})
  add_library(orvel_icone_embutido OBJECT ${ORVEL_ICONE_EMBUTIDO_CPP})
endif()

# Gives the program `alvo` (described in its version information as `descricao`) its resources.
function(orvel_recursos_do_programa alvo descricao)
  if(WIN32)
    set(ORVEL_RC_NOME ${alvo})
    set(ORVEL_RC_ARQUIVO ${alvo}.exe)
    set(ORVEL_RC_DESCRICAO ${descricao})
    set(rc ${ORVEL_DIR_GERADO}/recursos_${ORVEL_RC_NOME}.rc)
    configure_file(${ORVEL_DIR_RECURSOS}/programa.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ORVEL_ICONE_ICO};${ORVEL_RC_MANIFESTO}")
    target_sources(${alvo} PRIVATE ${rc})
  else()
    target_link_libraries(${alvo} PRIVATE orvel_icone_embutido)
  endif()
endfunction()
