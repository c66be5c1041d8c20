// The Visual C++ run-time pieces that the WebView2 SDK's static loader needs in a mingw-w64 program.
#pragma once

namespace casca::win32 {

// True when this program's copy of the loader's thread-local epoch is where the loader's own
// section-relative references point (the image's TLS template starts with the TLS section).
bool tls_do_carregador_coerente();

} // namespace casca::win32
