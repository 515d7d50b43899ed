// The page's static files, embedded at build time from tools/ddhost/web/ so that the tool serves them wherever
// it is installed.
#pragma once

#include <string_view>

namespace ddhost {

struct WebAsset {
    std::string_view path;  // "/index.html"
    std::string_view content_type;
    std::string_view body;
};

// The asset for a request path ("/" is the page itself); null when there is none.
const WebAsset* web_asset(std::string_view path);

}  // namespace ddhost
