// ShellExecuteW for the Win32 implementations that hand a file, program or address to the shell.
#pragma once

#include <cstdint>

namespace sistema::windows {

// Calls ShellExecuteW with these arguments (null where the shell takes its default) and returns the
// code it gives: above 32 when the shell accepted the request. Shell handlers may be COM objects, so the
// calling thread joins a single-threaded apartment for the call unless it already belongs to one.
std::intptr_t executar_pelo_shell(const wchar_t* verbo, const wchar_t* arquivo, const wchar_t* parametros,
                                  int mostrar);

} // namespace sistema::windows
