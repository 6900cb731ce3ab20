/*
 * Turns engine names into OS paths. Separators are converted at character boundaries of the
 * script's character set, names are checked for escaping their folder, and relative names are
 * resolved under the data folder by exact, then UTF-8, then case-insensitive lookup. The
 * case-insensitive walk goes through MatchIgnoringCase, which reads each folder through ListingOf.
 * Listings live in one process-wide map keyed by character set and folder; they are reused while
 * the folder's modification time is unchanged and emptied by ForgetFolderListings.
 */
#include "storage/OsPath.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "storage/OsFiles.h"

namespace corvane {
namespace {

// One folder's names as last listed, and the modification time they were listed at.
struct CFolderListing {
    std::int64_t modified = 0;
    // Exact names, checked before the folded map so that an exact match wins over a
    // case-insensitive one.
    std::unordered_set<std::string> names;
    // Folded name -> the first name in byte order that folds to it.
    std::unordered_map<std::string, std::string> folded;
};

// A function-local static, so the map is built on first use; the pointers ListingOf hands out
// point into it.
std::map<std::string, CFolderListing>& FolderListings() {
    static std::map<std::string, CFolderListing> listings;
    return listings;
}

// ASCII letters lowered, and only where they stand as whole characters: a Shift_JIS trailing
// byte may lie in 'A'-'Z' and must keep its value.
std::string FoldCase(std::string_view name, int charset) {
    std::string folded(name);
    const char* begin = folded.data();
    const char* end = begin + folded.size();
    // NextChar steps over whole characters, so p only rests on first bytes; the later bytes of a
    // multi-byte character are never tested.
    for (const char* p = begin; p < end; p = NextChar(p, end, charset)) {
        if (*p >= 'A' && *p <= 'Z') folded[p - begin] = static_cast<char>(*p - 'A' + 'a');
    }
    return folded;
}

// The listing of `folder`, read again when its modification time changed; null when the folder
// cannot be read.
const CFolderListing* ListingOf(const std::string& folder, int charset) {
    COsFileInfo info;
    if (StatOsPath(folder, info) || !info.folder) return nullptr;
    auto& listings = FolderListings();
    // Folding depends on the character set, so each set keeps its own listing.
    const std::string key = std::to_string(charset) + ':' + folder;
    auto found = listings.find(key);
    // A cached listing is reused only when the folder's modification time equals the one stored
    // when it was listed.
    if (found != listings.end() && found->second.modified == info.modified) return &found->second;
    std::vector<std::string> names;
    if (ListOsFolder(folder, names)) return nullptr;
    // Sorting before insertion makes emplace keep the first name in byte order for each folded
    // key: of "Data" and "data", "Data" sorts first and is the one a case-insensitive lookup
    // returns.
    std::sort(names.begin(), names.end());
    CFolderListing listing;
    listing.modified = info.modified;
    for (std::string& name : names) {
        listing.folded.emplace(FoldCase(name, charset), name);
        listing.names.insert(std::move(name));
    }
    // Stores into the map node for this key, overwriting any stale listing; the returned pointer
    // refers to that node, so a later re-read or ForgetFolderListings changes what it sees.
    return &(listings[key] = std::move(listing));
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

bool Exists(const std::string& osPath) {
    COsFileInfo info;
    return !StatOsPath(osPath, info);
}

// Walks `relative` one component at a time, matching each against its folder's listing
// without regard to ASCII case.
bool MatchIgnoringCase(const std::string& relative, const std::string& dataFolder, int charset,
                       std::string& osPath) {
    std::string path = dataFolder;
    std::size_t start = 0;
    // The <= lets the component after the last slash be processed: for "a/b" the loop sees "a"
    // (start becomes 2), then "b" (start becomes 4), and stops.
    while (start <= relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        const std::string component = relative.substr(start, slash - start);
        start = slash + 1;
        // Empty components from doubled or trailing slashes, and ".", are skipped without changing
        // the path.
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // ".." is appended as it stands, without a listing, so the OS resolves it against the
            // folder reached so far.
            path = Join(path, component);
            continue;
        }
        const CFolderListing* listing = ListingOf(path, charset);
        // Fails when the path built so far is missing or is not a folder, for example when an
        // earlier component matched a regular file.
        if (!listing) return true;
        if (listing->names.count(component)) {
            path = Join(path, component);
            continue;
        }
        auto match = listing->folded.find(FoldCase(component, charset));
        if (match == listing->folded.end()) return true;
        path = Join(path, match->second);
    }
    // osPath is set only on success; on failure it keeps its earlier value.
    osPath = std::move(path);
    return false;
}

bool HasHighBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

}  // namespace

void FindSeparators(std::string_view name, char separator, int charset,
                    std::vector<std::size_t>& positions) {
    const char* begin = name.data();
    const char* end = begin + name.size();
    for (const char* p = begin; p < end; p = NextChar(p, end, charset)) {
        if (*p == separator) positions.push_back(static_cast<std::size_t>(p - begin));
    }
}

bool LeavesFolder(std::string_view name, int charset) {
    // A leading separator of either kind makes the name absolute.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    std::vector<std::size_t> cuts;
    FindSeparators(name, '\\', charset, cuts);
    FindSeparators(name, '/', charset, cuts);
    // Both kinds of separator are merged in order so that each piece between neighbouring
    // separators is tested: for "a\..\b" the cuts 1 and 4 give the pieces "a" and "..", which
    // returns true. Empty pieces, as in "a//b", pass.
    std::sort(cuts.begin(), cuts.end());
    std::size_t start = 0;
    // The name's end acts as a final cut, so the last piece is checked too.
    cuts.push_back(name.size());
    for (std::size_t cut : cuts) {
        if (name.substr(start, cut - start) == "..") return true;
        start = cut + 1;
    }
    return false;
}

std::string ToOsSeparators(std::string_view name, int charset) {
    std::string converted(name);
    std::vector<std::size_t> positions;
    FindSeparators(name, '\\', charset, positions);
    // Separators are single bytes, so replacing them in place keeps every other byte at its
    // position.
    for (std::size_t position : positions) converted[position] = '/';
    return converted;
}

bool PathInFolder(const std::string& folder, const std::string& name, int charset,
                  std::string& osPath) {
    if (folder.empty() || LeavesFolder(name, charset)) return true;
    std::string path = ToOsSeparators(name, charset);
    if (charset != CHARSET_UTF8) {
        std::string utf8;
        // When ConvertText reports failure, the path keeps its bytes in the script's character
        // set.
        if (!ConvertText(path, EncodingOfCharset(charset), ENCODING::UTF8, utf8)) path = utf8;
    }
    // Unlike ResolveOsPath, this does not check that the path exists.
    osPath = Join(folder, path);
    return false;
}

bool ResolveOsPath(const std::string& name, const std::string& dataFolder, int charset,
                   std::string& osPath) {
    if (name.empty()) return true;
    if (name.front() == '/') {
        // Absolute names skip the data folder and every fallback: they must exist exactly as
        // given.
        if (!Exists(name)) return true;
        osPath = name;
        return false;
    }
    if (dataFolder.empty()) return true;
    const std::string relative = ToOsSeparators(name, charset);
    std::string exact = Join(dataFolder, relative);
    if (Exists(exact)) {
        osPath = std::move(exact);
        return false;
    }
    // Names on disk are UTF-8 even when the game's names are Shift_JIS or EUC-JP.
    std::string utf8;
    // converted is true only for a character set other than UTF-8, a name with high bytes, and a
    // successful conversion; only then is utf8 filled.
    bool converted = charset != CHARSET_UTF8 && HasHighBytes(relative) &&
                     !ConvertText(relative, EncodingOfCharset(charset), ENCODING::UTF8, utf8);
    if (converted) {
        std::string path = Join(dataFolder, utf8);
        if (Exists(path)) {
            osPath = std::move(path);
            return false;
        }
    }
    // The case-insensitive walk uses the UTF-8 form with UTF-8 stepping when a conversion
    // happened, and otherwise the name in its own character set.
    return converted ? MatchIgnoringCase(utf8, dataFolder, CHARSET_UTF8, osPath)
                     : MatchIgnoringCase(relative, dataFolder, charset, osPath);
}

void ForgetFolderListings() {
    FolderListings().clear();
}

}  // namespace corvane
