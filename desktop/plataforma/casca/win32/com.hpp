// Small owners for COM: a counted reference (Com), a task-memory string (TextoCom), the IUnknown part of an
// object of our own (ObjetoCom) and handler objects that call a function (retorno).
#pragma once

#include "casca/texto_ponte.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <objbase.h>
#include <string>
#include <string_view>
#include <utility>

namespace casca::win32 {

// The interface identifier of I; each interface used gets its specialisation through ORVEL_COM_IID.
template <class I> const IID& iid_de();
#define ORVEL_COM_IID(I)                                                                                     \
    template <> inline const IID& iid_de<I>() {                                                              \
        return IID_##I;                                                                                      \
    }

ORVEL_COM_IID(IUnknown)

// One counted reference to a COM object.
template <class T> class Com {
public:
    Com() = default;
    Com(std::nullptr_t) {}
    // Takes over a reference the caller owns.
    static Com adotar(T* p) {
        Com c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    static Com copiar(T* p) {
        if (p)
            p->AddRef();
        return adotar(p);
    }
    Com(const Com& outro) : p_(outro.p_) {
        if (p_)
            p_->AddRef();
    }
    Com(Com&& outro) noexcept : p_(std::exchange(outro.p_, nullptr)) {}
    Com& operator=(Com outro) noexcept {
        std::swap(p_, outro.p_);
        return *this;
    }
    ~Com() { soltar(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void soltar() {
        if (auto* p = std::exchange(p_, nullptr))
            p->Release();
    }
    // For an out-parameter: drops the reference held and gives where the new one goes.
    T** receber() {
        soltar();
        return &p_;
    }
    // The object's interface U, or nothing.
    template <class U> Com<U> como() const {
        Com<U> u;
        if (p_)
            p_->QueryInterface(iid_de<U>(), reinterpret_cast<void**>(u.receber()));
        return u;
    }

private:
    T* p_ = nullptr;
};

// A wide string allocated with CoTaskMemAlloc, as COM methods hand them out.
class TextoCom {
public:
    TextoCom() = default;
    TextoCom(const TextoCom&) = delete;
    TextoCom& operator=(const TextoCom&) = delete;
    ~TextoCom() { soltar(); }
    LPWSTR* receber() {
        soltar();
        return &p_;
    }
    std::wstring_view vista() const { return p_ ? std::wstring_view(p_) : std::wstring_view(); }
    bool vazio() const { return !p_; }

private:
    // Wiped before it goes back: a web message's text carries the page's call (the token, for token_gravar).
    void soltar() {
        limpar_texto_do_sistema(p_);
        CoTaskMemFree(std::exchange(p_, nullptr));
    }

    LPWSTR p_ = nullptr;
};

// A copy in task memory, for a COM method that hands a string out (nullptr when memory runs out).
inline LPWSTR texto_com(std::wstring_view texto) {
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((texto.size() + 1) * sizeof(wchar_t)));
    if (p) {
        texto.copy(p, texto.size());
        p[texto.size()] = L'\0';
    }
    return p;
}

// The IUnknown part of an object of ours that offers one interface I. Made by criar_objeto; freed with
// its last reference.
template <class I> class ObjetoCom : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** saida) override {
        if (!saida)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_de<I>())) {
            *saida = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *saida = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG restantes = --referencias_;
        if (restantes == 0)
            std::unique_ptr<ObjetoCom>{this}; // the last reference: the object goes
        return restantes;
    }

    virtual ~ObjetoCom() = default;

protected:
    ObjetoCom() = default;

private:
    std::atomic<ULONG> referencias_{1};
};

// A new object of ours with its first reference.
template <class T, class... A> Com<T> criar_objeto(A&&... argumentos) {
    return Com<T>::adotar(std::make_unique<T>(std::forward<A>(argumentos)...).release());
}

namespace detalhe {

template <class M> struct Assinatura;
template <class C, class... A> struct Assinatura<HRESULT (C::*)(A...)> {
    using Funcao = std::function<HRESULT(A...)>;
};

template <class I, class F> class Retorno;
template <class I, class... A> class Retorno<I, std::function<HRESULT(A...)>> final : public ObjetoCom<I> {
public:
    explicit Retorno(std::function<HRESULT(A...)> funcao) : funcao_(std::move(funcao)) {}
    // Called by the web view from its own (C) frames: an exception of ours ends here as a failure.
    HRESULT STDMETHODCALLTYPE Invoke(A... argumentos) override {
        try {
            return funcao_ ? funcao_(argumentos...) : S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    std::function<HRESULT(A...)> funcao_;
};

} // namespace detalhe

// A handler object of interface I (one Invoke method) that calls `funcao` with Invoke's arguments.
template <class I, class F> Com<I> retorno(F funcao) {
    using Funcao = typename detalhe::Assinatura<decltype(&I::Invoke)>::Funcao;
    using Objeto = detalhe::Retorno<I, Funcao>;
    return Com<I>::adotar(std::make_unique<Objeto>(Funcao(std::move(funcao))).release());
}

// "0x80070002": an HRESULT as the system's documentation writes it.
std::string texto_hresult(HRESULT resultado);

} // namespace casca::win32
