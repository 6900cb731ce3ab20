// Font engines that draw with FreeType. CFreeTypeFont takes the face name as the name of a font
// file of the game; every object that selects the same name shares one copy of the file's bytes
// for the whole run. CSystemFont asks the platform's font catalogue for an installed face (a
// close substitute when the name is not installed). Both synthesise bold and italic for faces
// that lack them, and fail for monochrome requests only where noted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "text/Font.h"
#include "text/FontCatalogue.h"
#include "text/FreeTypeFace.h"

namespace corvane {

class CFileFactory;

class CFreeTypeFont : public CFont {
public:
    // Font files are opened through `files` (the engine's search order).
    explicit CFreeTypeFont(std::shared_ptr<CFileFactory> files);
    // Fails for monochrome requests, for a name that is no game file and for bytes FreeType
    // cannot read.
    bool Select(const std::string& face, int charset, std::uint8_t size, bool bold, bool italic,
                bool monochrome) override;
    // Selects a face from bytes already in memory, registered under `face`. True on failure.
    bool SelectBytes(const std::string& face,
                     std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::uint8_t size,
                     bool bold, bool italic);
    bool GetGlyph(std::uint32_t code, CGlyph& glyph) override;
    // Forgets the process-wide table of shared font bytes.
    static void ForgetSharedFiles();

private:
    bool Apply(std::uint8_t size, bool bold, bool italic);

    std::shared_ptr<CFileFactory> m_files;
    std::string m_faceName;
    std::unique_ptr<CFreeTypeFace> m_face;  // null until a selection succeeds
};

class CSystemFont : public CFont {
public:
    explicit CSystemFont(std::shared_ptr<IFontCatalogue> catalogue);
    bool Select(const std::string& face, int charset, std::uint8_t size, bool bold, bool italic,
                bool monochrome) override;
    // Blanks without ink advance by the face's average character width (full-width ones twice
    // that).
    bool GetGlyph(std::uint32_t code, CGlyph& glyph) override;
    const CFontMatch& GetMatch() const { return m_match; }

private:
    std::shared_ptr<IFontCatalogue> m_catalogue;
    CFontMatch m_match;
    CFreeTypeFace m_face;
    bool m_monochrome = false;
};

}  // namespace corvane
