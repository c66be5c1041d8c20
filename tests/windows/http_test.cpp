// The HTTP client over WinHTTP, under Wine, against the test portal on the host's loopback.
#include "native/casos_http.hpp"
