// corvane-pack: builds, lists and extracts pack archives and appends them to executables.
// Names inside archives use `\` and the game's character set; on the terminal and on disk they
// are UTF-8 with `/`.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "../common/ToolUsage.h"
#include "encoding/Encoding.h"
#include "storage/OsFiles.h"
#include "storage/PackArchive.h"

namespace fs = std::filesystem;
using namespace corvane;

namespace {

// These three values are the exit statuses listed at the end of USAGE.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// Progress is shown for packs with more data than this.
constexpr std::int64_t PROGRESS_THRESHOLD = 64LL << 20;
// 1 MiB, the largest piece ExtractEntry reads and writes at a time.
constexpr std::size_t COPY_CHUNK = 1 << 20;

// Printed to stdout for --help and to stderr after a usage error.
const char USAGE[] = R"(usage:
  corvane-pack create [--version pf0|pf1|pf2|pf3] [--charset sjis|utf-8] ARCHIVE FOLDER
  corvane-pack list [--charset sjis|utf-8] ARCHIVE
  corvane-pack extract [--force] [--charset sjis|utf-8] ARCHIVE FOLDER
  corvane-pack embed EXECUTABLE ARCHIVE OUTPUT
  corvane-pack --help

commands:
  create    pack every file below FOLDER into ARCHIVE (default version pf3); entry names are
            the paths relative to FOLDER with `\` separators, in ascending byte order
  list      print each entry of ARCHIVE: its name with `/`, a tab, its size in bytes
  extract   write every entry of ARCHIVE to a file below FOLDER; existing files are kept
            (and reported) unless --force is given, the archive itself is never replaced, and
            no symbolic link below FOLDER is followed
  embed     write OUTPUT: EXECUTABLE followed by the archive, found through the 4-byte base
            position at the end of the file

options:
  --version V   archive version for create: pf0, pf1, pf2 or pf3 (default pf3)
  --charset C   character set of names inside archives: sjis or utf-8 (default sjis)
  --force       extract: replace files that exist already
  --help        show this text

exit status: 0 success, 1 failure, 2 usage error
)";

// command is the first argument that is not an option; operands collects the rest in order.
struct COptions {
    std::string command;
    PACK_VERSION version = PACK_VERSION::PF3;
    ENCODING charset = ENCODING::SJIS;
    std::vector<std::string> operands;
    bool force = false;
    bool help = false;
};

// Enum values are stored as int so one table type and one Choose serve both versions and charsets.
struct CChoice {
    const char* text;
    int value;
};
constexpr CChoice VERSIONS[] = {{"pf0", int(PACK_VERSION::PF0)},
                                {"pf1", int(PACK_VERSION::PF1)},
                                {"pf2", int(PACK_VERSION::PF2)},
                                {"pf3", int(PACK_VERSION::PF3)}};
// "utf8" is accepted as a second spelling of "utf-8".
constexpr CChoice CHARSETS[] = {
    {"sjis", int(ENCODING::SJIS)}, {"utf-8", int(ENCODING::UTF8)}, {"utf8", int(ENCODING::UTF8)}};

// The comparison is exact and case-sensitive; on no match it returns true and leaves value
// untouched.
template <std::size_t N>
bool Choose(const CChoice (&choices)[N], const std::string& text, int& value) {
    for (const CChoice& choice : choices) {
        if (text == choice.text) {
            value = choice.value;
            return false;
        }
    }
    return true;
}

void Complain(const std::string& message) {
    std::fprintf(stderr, "corvane-pack: %s\n", message.c_str());
}

int Failure(const std::string& message) {
    Complain(message);
    return EXIT_FAILED;
}

// Unlike Failure, this also prints the full usage text and exits with status 2.
int UsageError(const std::string& message) {
    Complain(message);
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
}

// Returns what is wrong with the command line; empty when it is usable.
std::string ParseArguments(int argc, char** argv, COptions& options) {
    // Options may appear anywhere among the operands; "--" makes every later argument an operand,
    // and a lone "-" is always an operand.
    bool operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (operandsOnly || argument.empty() || argument[0] != '-' || argument == "-") {
            if (options.command.empty()) {
                options.command = argument;
            } else {
                options.operands.push_back(argument);
            }
            continue;
        }
        if (argument == "--") {
            operandsOnly = true;
            continue;
        }
        if (tools::IsHelpRequest(argument)) {
            // Parsing goes on after a help request, so a bad option later on the line is reported
            // instead of the help text.
            options.help = true;
            continue;
        }
        if (argument == "--force") {
            options.force = true;
            continue;
        }
        std::string value;
        const std::size_t equals = argument.find('=');
        // Both "--version=pf2" and "--version pf2" work. A --version or --charset with nothing
        // after it keeps an empty value, which Choose rejects as unknown version ''.
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
        } else if ((argument == "--version" || argument == "--charset") && i + 1 < argc) {
            value = argv[++i];
        }
        int chosen = 0;
        if (argument == "--version") {
            if (Choose(VERSIONS, value, chosen)) return "unknown version '" + value + "'";
            options.version = PACK_VERSION(chosen);
        } else if (argument == "--charset") {
            if (Choose(CHARSETS, value, chosen)) return "unknown charset '" + value + "'";
            options.charset = ENCODING(chosen);
        } else {
            // An option with a value attached, such as "--force=x", is cut at '=' and then falls
            // through to this branch.
            return "unknown option '" + argument + "'";
        }
    }
    return {};
}

// An archive name (`\`, archive charset) as UTF-8 with `/`. Returns true when it does not convert.
bool ToDiskName(const std::string& name, ENCODING charset, std::string& diskName) {
    // ConvertText returns true on failure, so the separators are swapped only in a converted name.
    if (ConvertText(name, charset, ENCODING::UTF8, diskName)) return true;
    std::replace(diskName.begin(), diskName.end(), '\\', '/');
    return false;
}

// A relative path below the packed folder (UTF-8, `/`) as an archive name. Returns why it cannot
// be one; empty when it can.
std::string ToArchiveName(const std::string& relative, ENCODING charset, std::string& name) {
    // A backslash would become an archive separator and change the entry's folder structure when
    // it is extracted.
    if (relative.find('\\') != std::string::npos) {
        return "the name " + relative + " contains a backslash, which archives use as separator";
    }
    std::string withBackslashes = relative;
    std::replace(withBackslashes.begin(), withBackslashes.end(), '/', '\\');
    if (ConvertText(withBackslashes, ENCODING::UTF8, charset, name)) {
        return "the name " + relative + " cannot be written in the archive's character set";
    }
    return {};
}

// A disk name that stays below the folder it is extracted to.
bool IsSafeRelative(const std::string& path) {
    // Rejects absolute paths, empty components (from "a//b" or a trailing "/"), "." and "..", so
    // "a/../b" fails and "a/b" passes.
    if (path.empty() || path.front() == '/') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string component = path.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = slash + 1;
    }
    return true;
}

// Shows progress on stderr in steps of a tenth, for large packs only.
class CProgressLine {
public:
    explicit CProgressLine(const char* verb) : m_verb(verb) {}
    // m_shown starts at 0, so the first line appears at 10%. With 200 MiB in total and 25 MiB
    // done, tenth is 1 and the line reads "10% (25 of 200 MiB)".
    void operator()(std::int64_t done, std::int64_t total) {
        if (total < PROGRESS_THRESHOLD) return;
        const int tenth = int(done * 10 / total);
        if (tenth == m_shown) return;
        m_shown = tenth;
        std::fprintf(stderr, "corvane-pack: %s %3d%% (%lld of %lld MiB)\n", m_verb, tenth * 10,
                     static_cast<long long>(done >> 20), static_cast<long long>(total >> 20));
    }

private:
    const char* m_verb;
    int m_shown = 0;
};

// The returned file stays open so the caller can read entry data through the offsets in entries.
// On failure the message has already been printed and nullptr is returned. version is filled only
// when a pointer is passed.
std::unique_ptr<IOsReadFile> OpenArchive(const std::string& path, CPackIndex& entries,
                                         PACK_VERSION* version = nullptr) {
    const std::string osPath = fs::absolute(path).string();
    std::unique_ptr<IOsReadFile> file = OpenOsFile(osPath);
    if (!file) {
        Complain("cannot open " + path);
        return nullptr;
    }
    CPackIndexProblem problem;
    // ReadPackIndex returns true on failure, and problem says why; claimed is the count or size
    // the archive states.
    if (ReadPackIndex(*file, osPath, entries, version, &problem)) {
        const std::string claimed = std::to_string(problem.claimed);
        switch (problem.kind) {
            case CPackIndexProblem::TOO_MANY_ENTRIES:
                Complain(path + " claims " + claimed + " entries; an archive holds at most " +
                         std::to_string(MAX_PACK_ENTRIES));
                break;
            case CPackIndexProblem::INDEX_TOO_LARGE:
                Complain(path + " has an index of " + claimed + " bytes; an index holds at most " +
                         std::to_string(MAX_PACK_INDEX_BYTES));
                break;
            default:
                Complain(path + " is not a pack archive, or its index is damaged");
        }
        return nullptr;
    }
    return file;
}

int Create(const COptions& options) {
    if (options.operands.size() != 2) return UsageError("create needs ARCHIVE and FOLDER");
    // Made absolute so the equivalence test against each listed file compares the same file.
    const fs::path archive = fs::absolute(options.operands[0]);
    const fs::path folder = options.operands[1];
    std::error_code error;
    if (!fs::is_directory(folder, error)) return Failure(folder.string() + " is not a folder");

    CPackWriter writer(options.version);
    std::size_t count = 0;
    // A listing error ends the loop with error set, as does a failed file_size at the break below;
    // both are reported once after the loop.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // Broken links and other unreadable items are no regular files: they are passed over.
        std::error_code itemError;
        if (!it->is_regular_file(itemError)) continue;
        // The archive itself may lie inside the folder (and may not exist yet).
        if (fs::equivalent(it->path(), archive, itemError)) continue;
        // generic_string gives '/' separators, which ToArchiveName expects.
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        std::string name;
        const std::string unusable = ToArchiveName(relative, options.charset, name);
        // One unusable name stops the whole command before any archive is written.
        if (!unusable.empty()) return Failure(unusable);
        const auto size = static_cast<std::int64_t>(it->file_size(error));
        if (error) break;
        // Each file is added as a range (offset 0, its full size) of a source file, the same form
        // Embed uses for ranges inside an existing archive.
        writer.AddFromFile(std::move(name), fs::absolute(it->path()).string(), 0, size);
        ++count;
    }
    if (error) return Failure("cannot read " + folder.string() + ": " + error.message());

    std::string reason;
    CProgressLine progress("packing");
    // The empty third argument means no executable goes before the archive; progress is passed by
    // reference, so the local object is the one called.
    if (writer.Write(archive.string(), reason, {}, std::ref(progress))) {
        return Failure(reason);
    }
    std::fprintf(stderr, "corvane-pack: %zu files packed into %s\n", count,
                 options.operands[0].c_str());
    return EXIT_OK;
}

int List(const COptions& options) {
    if (options.operands.size() != 1) return UsageError("list needs ARCHIVE");
    CPackIndex entries;
    if (!OpenArchive(options.operands[0], entries)) return EXIT_FAILED;
    for (const auto& [name, header] : entries) {
        // Lossy conversion with "?" means an odd name never stops the listing.
        std::string diskName = ConvertTextLossy(name, options.charset, ENCODING::UTF8, "?");
        std::replace(diskName.begin(), diskName.end(), '\\', '/');
        std::printf("%s\t%d\n", diskName.c_str(), header.size);
    }
    // A failed flush of standard output turns into exit status 1 even after every line was
    // printed.
    return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
}

// Why an entry was not written, for the message that names it.
const char* NotWrittenReason(CREATE_BELOW why) {
    switch (why) {
        case CREATE_BELOW::EXISTS:
            return "the file exists (--force replaces it)";
        case CREATE_BELOW::PROTECTED:
            return "it is the archive being read";
        case CREATE_BELOW::LINK_IN_PATH:
            return "a symbolic link or a file stands where a folder of its path should be";
        default:
            return "it cannot be written";
    }
}

// Copies one entry to `relative` below `folder`; true on failure with `why` set.
bool ExtractEntry(IOsReadFile& archive, const CPackFile::CHeader& header, const fs::path& folder,
                  const std::string& relative, bool replace, CREATE_BELOW& why,
                  const std::function<void(std::int64_t)>& advance) {
    // The archive's Id lets CreateOsFileBelow refuse to write over the archive being read. On
    // failure it sets why itself, and later failures are read or write errors, hence FAILED from
    // here on.
    std::unique_ptr<IOsWriteFile> out =
        CreateOsFileBelow(folder.string(), relative, replace, archive.Id(), why);
    if (!out) return true;
    why = CREATE_BELOW::FAILED;
    // An entry of size 0 gets an empty buffer, skips the loop and still becomes an empty committed
    // file.
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(COPY_CHUNK, std::size_t(header.size)));
    std::int64_t position = header.offset;
    std::int64_t left = header.size;
    while (left > 0) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(left, COPY_CHUNK));
        // A short read, as from a truncated archive, counts as failure just like a failed write.
        if (archive.ReadAt(position, chunk.data(), want) != want ||
            out->Write(chunk.data(), want)) {
            return true;
        }
        position += std::int64_t(want);
        left -= std::int64_t(want);
        advance(std::int64_t(want));
    }
    return out->Commit();
}

int Extract(const COptions& options) {
    if (options.operands.size() != 2) return UsageError("extract needs ARCHIVE and FOLDER");
    CPackIndex entries;
    std::unique_ptr<IOsReadFile> archive = OpenArchive(options.operands[0], entries);
    if (!archive) return EXIT_FAILED;
    const fs::path folder = fs::absolute(options.operands[1]);
    std::int64_t total = 0;
    // Sizes are summed first so progress can be given as a share of all entry data.
    for (const auto& entry : entries) total += entry.second.size;
    std::int64_t done = 0;
    CProgressLine progress("extracting");
    const auto advance = [&](std::int64_t count) { progress(done += count, total); };
    int status = EXIT_OK;
    for (const auto& [name, header] : entries) {
        std::string diskName;
        // The check runs on the converted name, so an entry naming an absolute path or using ".."
        // is skipped and reported, and extraction goes on with the next entry.
        if (ToDiskName(name, options.charset, diskName) || !IsSafeRelative(diskName)) {
            Complain("skipped an entry whose name cannot be a file below the folder: " +
                     ConvertTextLossy(name, options.charset, ENCODING::UTF8, "?"));
            status = EXIT_FAILED;
            continue;
        }
        CREATE_BELOW why = CREATE_BELOW::FAILED;
        if (ExtractEntry(*archive, header, folder, diskName, options.force, why, advance)) {
            Complain((folder / diskName).string() + " not written: " + NotWrittenReason(why));
            // A failed entry does not stop the others; status ends as 1 if any entry was skipped
            // or not written.
            status = EXIT_FAILED;
        }
    }
    return status;
}

int Embed(const COptions& options) {
    if (options.operands.size() != 3)
        return UsageError("embed needs EXECUTABLE, ARCHIVE and OUTPUT");
    CPackIndex entries;
    PACK_VERSION version = PACK_VERSION::PF3;
    // The archive's own version is read back, so the embedded copy keeps it.
    if (!OpenArchive(options.operands[1], entries, &version)) return EXIT_FAILED;
    // Offsets change with the position the archive lands at, so the archive is laid out anew.
    CPackWriter writer(version);
    const std::string archivePath = fs::absolute(options.operands[1]).string();
    for (const auto& [name, header] : entries) {
        // Each entry is copied from its old offset in the source archive, and the writer places it
        // at new offsets after the executable.
        writer.AddFromFile(name, archivePath, header.offset, header.size);
    }
    const std::string executable = fs::absolute(options.operands[0]).string();
    const std::string output = fs::absolute(options.operands[2]).string();
    std::string reason;
    CProgressLine progress("embedding");
    if (writer.Write(output, reason, executable, std::ref(progress))) return Failure(reason);
    std::error_code error;
    // Copies the executable's permission bits, such as execute, to OUTPUT. Errors are ignored
    // here, so embed still succeeds when they cannot be copied.
    fs::permissions(output, fs::status(executable, error).permissions(), error);
    return EXIT_OK;
}

struct CCommand {
    const char* name;
    int (*run)(const COptions&);
};
constexpr CCommand COMMANDS[] = {
    {"create", Create},
    {"list", List},
    {"extract", Extract},
    {"embed", Embed},
};

}  // namespace

int main(int argc, char** argv) {
    COptions options;
    // Parse errors are reported before --help is honoured; help alone goes to stdout with status
    // 0.
    const std::string wrong = ParseArguments(argc, argv, options);
    if (!wrong.empty()) return UsageError(wrong);
    if (options.help) {
        std::fputs(USAGE, stdout);
        return EXIT_OK;
    }
    if (options.command.empty()) return UsageError("no command given");
    for (const CCommand& command : COMMANDS) {
        if (options.command == command.name) return command.run(options);
    }
    return UsageError("unknown command '" + options.command + "'");
}
