#pragma once

#include <string>

namespace quorvel::demo {

// The demo's stand-in for a favicon service: a small round icon in a colour
// of the domain's own, as a 16 × 16 ICO file, so favicons show offline.
class DemoFavicon {
public:
    static std::string icoFor(const std::string& domain);
};

}  // namespace quorvel::demo
