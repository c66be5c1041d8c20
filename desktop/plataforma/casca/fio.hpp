// A thread with a stack of a chosen size, started and waited for (the configuration is built on one).
#pragma once

#include "resultado.hpp"

#include <cstddef>
#include <functional>

namespace casca {

inline constexpr std::size_t pilha_8mib = 8 * 1024 * 1024;

// Runs `trabalho` on a new thread with a stack of 8 MiB and waits for it to end. When the thread cannot be
// created: "unable to create thread with 8MiB stack: " and the system's error; when the work throws, an
// error that says so (the exception never leaves its thread).
orvel::Vazio executar_em_fio_8mib(std::function<void()> trabalho);

} // namespace casca
