// An environment variable set (or removed) for the life of the object, then put back as it was.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class VariavelDeAmbiente {
public:
    // A null `valor` removes the variable.
    VariavelDeAmbiente(const char* nome, const char* valor) : nome_(nome) {
        if (const char* antes = std::getenv(nome))
            antes_ = antes;
        if (valor)
            setenv(nome, valor, 1);
        else
            unsetenv(nome);
    }
    VariavelDeAmbiente(const char* nome, const std::string& valor)
        : VariavelDeAmbiente(nome, valor.c_str()) {}
    ~VariavelDeAmbiente() {
        if (antes_)
            setenv(nome_, antes_->c_str(), 1);
        else
            unsetenv(nome_);
    }
    VariavelDeAmbiente(const VariavelDeAmbiente&) = delete;
    VariavelDeAmbiente& operator=(const VariavelDeAmbiente&) = delete;

private:
    const char* nome_;
    std::optional<std::string> antes_;
};
