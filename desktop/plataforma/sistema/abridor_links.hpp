// Hands a URL (or a URL scheme such as arcanemp://) to the system's default handler without waiting:
// ShellExecuteW on Windows, xdg-open on Linux.
#pragma once

#include <string_view>

namespace sistema {

class AbridorLinks {
public:
    virtual ~AbridorLinks() = default;
    // True when the system accepted the request.
    virtual bool abrir(std::string_view url) const = 0;
};

const AbridorLinks& abridor_do_sistema();

} // namespace sistema
