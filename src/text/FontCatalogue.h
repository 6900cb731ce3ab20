// The installed fonts, found by face name as the platform's font system would: a face that is
// not installed is answered with the closest installed one rather than with nothing. The engine's
// alias set maps the face names games use for Japanese text onto the free Japanese fonts.
#pragma once

#include <memory>
#include <string>

namespace corvane {

struct CFontRequest {
    std::string family;  // UTF-8
    int pixelSize = 0;
    bool bold = false;
    bool italic = false;
};

struct CFontMatch {
    std::string path;    // OS path of the font file
    int index = 0;       // face index inside the file
    std::string family;  // the family found, UTF-8
};

class IFontCatalogue {
public:
    virtual ~IFontCatalogue() = default;
    // True when no font at all can be offered.
    virtual bool Find(const CFontRequest& request, CFontMatch& match) = 0;
};

// The platform's catalogue with the engine's alias set, made on first use and shared.
std::shared_ptr<IFontCatalogue> PlatformFontCatalogue();

}  // namespace corvane
