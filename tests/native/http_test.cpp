// The HTTP client over libcurl, against the test portal.
#include "casos_http.hpp"
