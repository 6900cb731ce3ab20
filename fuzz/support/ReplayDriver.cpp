// The short fuzz run of the test suite, for builds without libFuzzer (the g++ sanitizer build):
// runs every input of the given corpus folders through the target, then a fixed number of
// mutations of them (byte edits, dictionary words, cuts, copies and splices) drawn from a seeded
// generator, so a run is the same on every machine. When a sanitizer stops the process, the
// input that did it is written to fuzz-replay-crash in the current folder (or the folder named by
// CORVANE_FUZZ_ARTIFACTS) and its path is printed, ready to be replayed with the clang build.
//
//   corvane_fuzz_replay_TARGET [-runs N] [-seed S] [-dict FILE] CORPUS_FOLDER_OR_FILE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#include <sanitizer/common_interface_defs.h>
#define CORVANE_HAS_DEATH_CALLBACK 1
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Inputs grow by mutation up to this size, or the largest seed's when that is larger.
constexpr std::size_t DEFAULT_MAX_SIZE = 4096;

Bytes g_current;  // the input being run, for the death callback

#ifdef CORVANE_HAS_DEATH_CALLBACK
void SaveCurrentInput() {
    const char* folder = std::getenv("CORVANE_FUZZ_ARTIFACTS");
    const std::filesystem::path path =
        std::filesystem::path(folder != nullptr ? folder : ".") / "fuzz-replay-crash";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(g_current.data()),
              static_cast<std::streamsize>(g_current.size()));
    std::fprintf(stderr, "fuzz replay: the failing input (%zu bytes) is in %s\n", g_current.size(),
                 std::filesystem::absolute(path).c_str());
}
#endif

bool ReadFile(const std::filesystem::path& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return false;
}

// Dictionary lines as libFuzzer reads them: `name="value"` or `"value"`, with \\, \" and \xHH.
bool ReadDictionary(const std::filesystem::path& path, std::vector<Bytes>& words) {
    std::ifstream in(path);
    if (!in) return true;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t open = line.find('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos) continue;
        Bytes word;
        for (std::size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                word.push_back(static_cast<std::uint8_t>(line[i]));
            } else if (line[i + 1] == 'x' && i + 3 < line.size()) {
                word.push_back(
                    static_cast<std::uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
                i += 3;
            } else {
                word.push_back(static_cast<std::uint8_t>(line[++i]));
            }
        }
        if (!word.empty()) words.push_back(std::move(word));
    }
    return false;
}

class CMutator {
public:
    CMutator(std::uint32_t seed, const std::vector<Bytes>& corpus, const std::vector<Bytes>& words,
             std::size_t maxSize)
        : m_random(seed), m_corpus(corpus), m_words(words), m_maxSize(maxSize) {}

    Bytes Next() {
        Bytes input = m_corpus[Pick(m_corpus.size())];
        const std::size_t edits = 1 + Pick(4);
        for (std::size_t i = 0; i < edits; ++i) Edit(input);
        if (input.size() > m_maxSize) input.resize(m_maxSize);
        return input;
    }

private:
    std::size_t Pick(std::size_t count) {
        return count == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random);
    }

    void Insert(Bytes& input, const Bytes& piece) {
        const std::size_t at = Pick(input.size() + 1);
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
    }

    void Overwrite(Bytes& input, const Bytes& piece) {
        if (input.empty()) return Insert(input, piece);
        const std::size_t at = Pick(input.size());
        for (std::size_t i = 0; i < piece.size() && at + i < input.size(); ++i)
            input[at + i] = piece[i];
    }

    // A 32-bit value that tends to break size and offset checks, in either byte order.
    Bytes InterestingWord(std::size_t inputSize) {
        const std::uint32_t values[] = {0,
                                        1,
                                        0x7F,
                                        0x80,
                                        0xFF,
                                        0xFFFF,
                                        0x7FFFFFFF,
                                        0x80000000u,
                                        0xFFFFFFFF,
                                        0xFFFFFFFE,
                                        static_cast<std::uint32_t>(inputSize),
                                        static_cast<std::uint32_t>(inputSize + 1)};
        const std::uint32_t value = values[Pick(std::size(values))];
        Bytes word(4);
        const bool bigEndian = Pick(2) == 0;
        for (int i = 0; i < 4; ++i)
            word[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(value >> (8 * (bigEndian ? 3 - i : i)));
        return word;
    }

    void Edit(Bytes& input) {
        switch (Pick(10)) {
            case 0:  // flip a bit
                if (!input.empty()) input[Pick(input.size())] ^= std::uint8_t(1u << Pick(8));
                break;
            case 1:  // a random byte
                if (!input.empty())
                    input[Pick(input.size())] = static_cast<std::uint8_t>(Pick(256));
                break;
            case 2: {  // an edge byte
                const std::uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '\n', '"', '[', ']'};
                Overwrite(input, {edges[Pick(std::size(edges))]});
                break;
            }
            case 3: {  // cut a range out
                if (input.empty()) break;
                const std::size_t at = Pick(input.size());
                const std::size_t count = 1 + Pick(std::min<std::size_t>(input.size() - at, 64));
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(at + count));
                break;
            }
            case 4: {  // copy a range elsewhere
                if (input.empty()) break;
                const std::size_t at = Pick(input.size());
                const std::size_t count = 1 + Pick(std::min<std::size_t>(input.size() - at, 64));
                Insert(input, Bytes(input.begin() + static_cast<std::ptrdiff_t>(at),
                                    input.begin() + static_cast<std::ptrdiff_t>(at + count)));
                break;
            }
            case 5:  // truncate
                input.resize(Pick(input.size() + 1));
                break;
            case 6:  // a dictionary word inserted
                if (!m_words.empty()) Insert(input, m_words[Pick(m_words.size())]);
                break;
            case 7:  // a dictionary word written over
                if (!m_words.empty()) Overwrite(input, m_words[Pick(m_words.size())]);
                break;
            case 8:
                Overwrite(input, InterestingWord(input.size()));
                break;
            default: {  // the front of this input and the back of another
                const Bytes& other = m_corpus[Pick(m_corpus.size())];
                input.resize(Pick(input.size() + 1));
                input.insert(input.end(),
                             other.begin() + static_cast<std::ptrdiff_t>(Pick(other.size() + 1)),
                             other.end());
                break;
            }
        }
    }

    std::mt19937 m_random;
    const std::vector<Bytes>& m_corpus;
    const std::vector<Bytes>& m_words;
    std::size_t m_maxSize;
};

void Run(const Bytes& input) {
    g_current = input;
    // An exactly sized copy, so that AddressSanitizer sees a read one byte past the end.
    const std::unique_ptr<std::uint8_t[]> exact(
        new std::uint8_t[std::max<std::size_t>(input.size(), 1)]);
    std::copy(input.begin(), input.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), input.size());
}

int Usage() {
    std::fprintf(stderr,
                 "usage: corvane_fuzz_replay_TARGET [-runs N] [-seed S] [-dict FILE] "
                 "CORPUS_FOLDER_OR_FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 2000;
    std::uint32_t seed = 20261214;
    std::vector<Bytes> corpus;
    std::vector<Bytes> words;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "-runs" && hasValue) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else if (argument == "-seed" && hasValue) {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "-dict" && hasValue) {
            if (ReadDictionary(argv[++i], words)) {
                std::fprintf(stderr, "fuzz replay: cannot read the dictionary %s\n", argv[i]);
                return 2;
            }
        } else if (!argument.empty() && argument[0] == '-') {
            return Usage();
        } else {
            std::vector<std::filesystem::path> files;
            std::error_code error;
            if (std::filesystem::is_directory(argument, error)) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(argument))
                    if (entry.is_regular_file()) files.push_back(entry.path());
                std::sort(files.begin(), files.end());
            } else {
                files.push_back(argument);
            }
            for (const auto& file : files) {
                Bytes bytes;
                if (ReadFile(file, bytes)) {
                    std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
                    return 2;
                }
                corpus.push_back(std::move(bytes));
            }
        }
    }
    if (corpus.empty()) return Usage();

#ifdef CORVANE_HAS_DEATH_CALLBACK
    __sanitizer_set_death_callback(SaveCurrentInput);
#endif
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

    std::size_t maxSize = DEFAULT_MAX_SIZE;
    for (const Bytes& input : corpus) {
        maxSize = std::max(maxSize, input.size());
        Run(input);
    }
    CMutator mutator(seed, corpus, words, maxSize);
    for (long i = 0; i < runs; ++i) Run(mutator.Next());
    std::printf("fuzz replay: %zu corpus inputs and %ld mutations ran clean\n", corpus.size(),
                runs);
    return 0;
}
