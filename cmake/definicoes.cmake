# Generates the settings header shared by both programs and their tests.
set(ORVEL_VERSAO "${PROJECT_VERSION}")
set(ORVEL_DIR_GERADO "${CMAKE_BINARY_DIR}/gerado")
file(READ ${CMAKE_SOURCE_DIR}/desktop/capacidades/padrao.json ORVEL_CAPACIDADE_PADRAO)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/desktop/capacidades/padrao.json)
configure_file(${CMAKE_CURRENT_LIST_DIR}/definicoes.hpp.in ${ORVEL_DIR_GERADO}/definicoes.hpp @ONLY)
