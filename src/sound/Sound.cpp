/*
 * Decodes WAV and Ogg Vorbis files into raw PCM and picks the loader for a sound name.
 * CSoundSource::Read pulls from the current decoder's stream and, when an intro's stream ends,
 * opens the "_b" companion once through OpenCompanion and switches m_current to it, so every later
 * size, format and rewind call goes to the companion. CWave reads from the file on each request at
 * a position it tracks itself, while CVorbis holds the whole file in memory and feeds it to
 * libvorbis through callbacks. CSoundLoaders tries its loaders in insertion order, each on a
 * freshly opened file, and the first loader that opens the sound wins.
 */
#include "sound/Sound.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "storage/File.h"

namespace corvane {
namespace {

constexpr char INTRO_SUFFIX[] = "_a";
constexpr char LOOP_SUFFIX[] = "_b";

// The ranges every decoder must meet; a zero rate also fails here, which is how CWave rejects a
// rate above MAX_SAMPLE_RATE.
bool IsAcceptedFormat(const CAudioFormat& format) {
    return format.rate > 0 && format.rate <= MAX_SAMPLE_RATE &&
           (format.bits == 8 || format.bits == 16) &&
           (format.channels == 1 || format.channels == 2);
}

// The companion's name: the intro's name with "_a" replaced by "_b" before the extension; empty
// when the name is no intro.
std::string CompanionName(const std::string& name) {
    const std::string stem = CFileName(name).PathWithoutExtension();
    // Only a stem of at least two characters ending in "_a" is an intro. For bgm_a.ogg, a stem of
    // bgm_a gives bgm + "_b" + ".ogg", that is bgm_b.ogg, since the extension is taken from the
    // name past the stem.
    if (stem.size() < 2 || stem.compare(stem.size() - 2, 2, INTRO_SUFFIX) != 0) return "";
    return stem.substr(0, stem.size() - 2) + LOOP_SUFFIX + name.substr(stem.size());
}

// Builds the value from the last byte down, so bytes 44 AC 00 00 give 0x0000AC44, which is 44100.
std::uint32_t LittleEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Follows the true-on-failure convention of this file: a short read counts as failure.
bool ReadExactly(CFile& file, void* buffer, std::size_t count) {
    return file.Read(buffer, count) != count;
}

}  // namespace

// --- Intro and loop ---------------------------------------------------------------------------

bool CSoundSource::Open(std::shared_ptr<CFile> file) {
    // Opening again drops any companion and returns reading to this decoder's own stream.
    m_file = std::move(file);
    m_companion.reset();
    m_companionTried = false;
    m_current = this;
    // Short-circuits in order, so m_format is checked only after OpenStream has set it; true means
    // failure.
    return !m_file || OpenStream(m_file) || !IsAcceptedFormat(m_format);
}

int CSoundSource::Read(void* buffer, int bytes) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    int total = 0;
    while (total < bytes) {
        // n is 0 only when the current stream is spent, so the loop never spins on a partial read.
        const int n = m_current->ReadStream(out + total, bytes - total);
        // A decoding error discards the bytes already gathered in this call.
        if (n < 0) return -1;
        total += n;
        if (n > 0) continue;
        // The switch happens at most once, from the intro to the companion; once the companion's
        // end is reached, Read returns short and the caller must Rewind, which then restarts the
        // companion.
        if (m_current != this || OpenCompanion()) break;
        m_companion->RewindStream();
        m_current = m_companion.get();
    }
    return total;
}

int CSoundSource::GetLoopDataSize() {
    // After the switch the current stream is the loop, so its own size is returned.
    if (m_current != this) return m_current->StreamDataSize();
    // May open the companion early, before the intro has been read to its end.
    return OpenCompanion() ? 0 : m_companion->StreamDataSize();
}

bool CSoundSource::OpenCompanion() {
    if (!m_companionTried) {
        m_companionTried = true;
        const std::string name = CompanionName(m_file->GetName());
        // A non-intro name never gets a file, so the checks below fail at once.
        std::shared_ptr<CFile> file = name.empty() ? nullptr : m_file->Clone(false);
        std::unique_ptr<CSoundSource> companion = NewOfSameClass();
        // A companion in another format would be played at the intro's rate and layout.
        if (file && !file->Open(name) && !companion->Open(file) &&
            companion->m_format == m_format) {
            m_companion = std::move(companion);
        }
    }
    // The answer is cached, so later calls return the same result without opening anything.
    return m_companion == nullptr;
}

// --- WAV ----------------------------------------------------------------------------------------

bool CWave::OpenStream(const std::shared_ptr<CFile>& file) {
    m_file = file;
    m_position = 0;
    std::uint8_t riff[12];
    // Seeking back to 0 lets the same CWave be opened again on a file that was already read.
    if (file->Seek(0, 0) != 0 || ReadExactly(*file, riff, sizeof riff) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return true;
    }
    // Chunks are walked in file order: "fmt " first, then "data"; bodies of odd size are
    // followed by a pad byte.
    bool haveFormat = false;
    for (;;) {
        std::uint8_t header[8];
        if (ReadExactly(*file, header, sizeof header)) return true;
        const std::uint32_t size = LittleEndian(header + 4, 4);
        const std::int64_t bodyStart = file->Tell();
        // Chunk bodies of odd size carry a pad byte, so a 17-byte body puts the next chunk 18
        // bytes on.
        const std::int64_t next = bodyStart + size + (size & 1);
        // A "data" chunk before "fmt " and any second "fmt " are skipped via the seek below.
        if (!haveFormat && std::memcmp(header, "fmt ", 4) == 0) {
            std::uint8_t fmt[16];
            // Extra fmt bytes past 16, such as an extension size, are left unread and skipped by
            // seeking to the next chunk.
            if (size < sizeof fmt || ReadExactly(*file, fmt, sizeof fmt)) return true;
            const std::uint32_t tag = LittleEndian(fmt, 2);
            m_format.channels = int(LittleEndian(fmt + 2, 2));
            const std::uint32_t rate = LittleEndian(fmt + 4, 4);
            const std::uint32_t bytesPerSecond = LittleEndian(fmt + 8, 4);
            const std::uint32_t blockAlign = LittleEndian(fmt + 12, 2);
            m_format.bits = int(LittleEndian(fmt + 14, 2));
            // Clamping to 0 before the cast keeps a huge rate from turning into a negative int.
            m_format.rate = rate > std::uint32_t(MAX_SAMPLE_RATE) ? 0 : int(rate);
            // Only tag 1 (integer PCM) is accepted, and the stored block size and byte rate must
            // agree with the layout: 16-bit stereo at 44100 needs 4 and 176400.
            if (tag != 1 || !IsAcceptedFormat(m_format) ||
                blockAlign != std::uint32_t(m_format.BlockAlign()) ||
                bytesPerSecond != std::uint32_t(m_format.BytesPerSecond())) {
                return true;
            }
            haveFormat = true;
        } else if (haveFormat && std::memcmp(header, "data", 4) == 0) {
            // A size past the end of the file (a truncated download) plays what is there.
            const std::int64_t fileSize = file->Size();
            // Fails when the header claims a body that starts past the end of the file.
            if (fileSize < bodyStart) return true;
            std::int64_t available = std::min<std::int64_t>(size, fileSize - bodyStart);
            available = std::min<std::int64_t>(available, INT_MAX);
            m_dataStart = bodyStart;
            // Trims to whole frames: 1001 bytes at a block size of 4 become 1000.
            m_dataSize = int(available - available % m_format.BlockAlign());
            return false;
        }
        // A seek that fails or reads past the end ends the walk without finding data, which counts
        // as failure.
        if (file->Seek(next, 0) != 0) return true;
    }
}

int CWave::ReadStream(std::uint8_t* buffer, int bytes) {
    // The position lives in m_position rather than in the file, so each read seeks first.
    const int count = std::min(bytes, m_dataSize - m_position);
    if (count <= 0) return 0;
    if (m_file->Seek(m_dataStart + m_position, 0) != 0) return -1;
    const std::size_t read = m_file->Read(buffer, std::size_t(count));
    if (read != std::size_t(count)) return -1;
    m_position += count;
    return count;
}

// --- Ogg Vorbis ---------------------------------------------------------------------------------

struct CVorbis::CDecoder {
    OggVorbis_File file;
    const std::vector<std::uint8_t>* bytes;
    std::size_t cursor = 0;

    explicit CDecoder(const std::vector<std::uint8_t>& source) : bytes(&source) {
        std::memset(&file, 0, sizeof file);
    }
    ~CDecoder() { ov_clear(&file); }

    // Follows fread's contract: only whole items are copied, and the item count is returned.
    static std::size_t Read(void* out, std::size_t size, std::size_t count, void* source) {
        auto* self = static_cast<CDecoder*>(source);
        if (size == 0) return 0;
        const std::size_t left = self->bytes->size() - self->cursor;
        const std::size_t items = std::min(count, left / size);
        if (items == 0) return 0;
        std::memcpy(out, self->bytes->data() + self->cursor, items * size);
        self->cursor += items * size;
        return items;
    }
    static int Seek(void* source, ogg_int64_t offset, int whence) {
        auto* self = static_cast<CDecoder*>(source);
        const ogg_int64_t size = ogg_int64_t(self->bytes->size());
        const ogg_int64_t base = whence == SEEK_SET   ? 0
                                 : whence == SEEK_CUR ? ogg_int64_t(self->cursor)
                                                      : size;
        // Keeps the cursor within 0 to size: with 100 bytes, SEEK_END with -10 gives 90, while +1
        // gives -1.
        if (offset < -base || offset > size - base) return -1;
        self->cursor = std::size_t(base + offset);
        return 0;
    }
    static long Tell(void* source) { return long(static_cast<CDecoder*>(source)->cursor); }
    // The bytes belong to the CVorbis.
    static int Close(void*) { return 0; }
};

CVorbis::CVorbis() = default;
CVorbis::~CVorbis() = default;

bool CVorbis::StartDecoder() {
    static const ov_callbacks CALLBACKS = {CDecoder::Read, CDecoder::Seek, CDecoder::Close,
                                           CDecoder::Tell};
    // A new decoder starts its cursor at 0, so this rereads from the first byte.
    m_decoder = std::make_unique<CDecoder>(m_bytes);
    if (ov_open_callbacks(m_decoder.get(), &m_decoder->file, nullptr, 0, CALLBACKS) != 0) {
        // ov_open_callbacks clears what it made on failure.
        std::memset(&m_decoder->file, 0, sizeof m_decoder->file);
        m_decoder.reset();
        return true;
    }
    return false;
}

bool CVorbis::OpenStream(const std::shared_ptr<CFile>& file) {
    // ReadAll reports failure as true; the bytes must outlive m_decoder, which points at them.
    if (file->ReadAll(m_bytes) || StartDecoder()) return true;
    const vorbis_info* info = ov_info(&m_decoder->file, -1);
    if (!info || info->rate <= 0 || info->rate > MAX_SAMPLE_RATE) return true;
    // The bit depth is always 16 because ReadStream asks ov_read for 2-byte words.
    m_format = {int(info->rate), 16, info->channels};
    if (!IsAcceptedFormat(m_format)) return true;
    // ov_pcm_total counts sample frames per channel, and -1 asks for the whole stream.
    const ogg_int64_t samples = ov_pcm_total(&m_decoder->file, -1);
    if (samples < 0) return true;
    const ogg_int64_t bytes =
        std::min<ogg_int64_t>(samples, INT_MAX / m_format.BlockAlign()) * m_format.BlockAlign();
    m_dataSize = int(bytes);
    return false;
}

int CVorbis::ReadStream(std::uint8_t* buffer, int bytes) {
    if (!m_decoder) return -1;
    // Whole sample frames only: a shorter request would read as the end of the stream.
    bytes -= bytes % m_format.BlockAlign();
    int total = 0;
    while (total < bytes) {
        int link = 0;
        // The arguments ask for little-endian, 2-byte, signed samples, which matches the format
        // set in OpenStream.
        const long n = ov_read(&m_decoder->file, reinterpret_cast<char*>(buffer + total),
                               bytes - total, 0, 2, 1, &link);
        if (n == 0) break;
        // A hole (a lost or damaged page) is skipped; the stream goes on after it.
        if (n == OV_HOLE) continue;
        // An error after some output returns what was decoded; the error shows up again on the
        // next call.
        if (n < 0) return total > 0 ? total : -1;
        total += int(n);
    }
    return total;
}

void CVorbis::RewindStream() {
    // When the restart fails there is no decoder, so ReadStream then returns -1.
    if (StartDecoder()) m_decoder.reset();
}

std::vector<std::uint8_t> MakeWaveFile(const CAudioFormat& format, const void* pcm,
                                       std::size_t bytes) {
    const auto put = [](std::vector<std::uint8_t>& out, std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
    };
    const auto text = [](std::vector<std::uint8_t>& out, const char* chars) {
        out.insert(out.end(), chars, chars + 4);
    };
    std::vector<std::uint8_t> file;
    file.reserve(44 + bytes);
    text(file, "RIFF");
    // The RIFF size counts everything after its first 8 bytes: the 36 header bytes that follow it
    // plus the PCM.
    put(file, std::uint32_t(36 + bytes), 4);
    text(file, "WAVE");
    text(file, "fmt ");
    // The chunk size is 16 and the format tag is 1, the two values CWave::OpenStream requires.
    put(file, 16, 4);
    put(file, 1, 2);
    put(file, std::uint32_t(format.channels), 2);
    put(file, std::uint32_t(format.rate), 4);
    put(file, std::uint32_t(format.BytesPerSecond()), 4);
    put(file, std::uint32_t(format.BlockAlign()), 2);
    put(file, std::uint32_t(format.bits), 2);
    text(file, "data");
    put(file, std::uint32_t(bytes), 4);
    const auto* data = static_cast<const std::uint8_t*>(pcm);
    file.insert(file.end(), data, data + bytes);
    return file;
}

// --- Loaders ------------------------------------------------------------------------------------

namespace {

template <typename Source>
bool LoadSource(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) {
    auto source = std::make_shared<Source>();
    // Clearing first leaves `sound` unset on failure, as ISoundLoader::Load requires.
    sound.reset();
    if (source->Open(std::move(file))) return true;
    sound = std::move(source);
    return false;
}

}  // namespace

bool CWaveLoader::Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) {
    return LoadSource<CWave>(sound, std::move(file));
}

bool CVorbisLoader::Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) {
    return LoadSource<CVorbis>(sound, std::move(file));
}

std::shared_ptr<CSoundLoaders> CSoundLoaders::CreateStandard(std::shared_ptr<CFileFactory> files) {
    auto loaders = std::make_shared<CSoundLoaders>(std::move(files));
    // Vorbis before WAV, so an extensionless name finds .ogg first.
    loaders->AddLoader(std::make_shared<CVorbisLoader>());
    loaders->AddLoader(std::make_shared<CWaveLoader>());
    return loaders;
}

void CSoundLoaders::AddLoader(std::shared_ptr<ISoundLoader> loader) {
    // Null loaders and loaders already in the set, compared by pointer, are ignored.
    if (!loader || std::find(m_loaders.begin(), m_loaders.end(), loader) != m_loaders.end()) return;
    m_loaders.push_back(std::move(loader));
}

std::shared_ptr<CFile> CSoundLoaders::OpenFile(const std::string& name) const {
    std::shared_ptr<CFile> file = m_files->Create();
    if (file->Open(name)) return nullptr;
    return file;
}

bool CSoundLoaders::TryLoader(ISoundLoader& loader, const std::string& name,
                              std::shared_ptr<ISound>& sound) {
    std::shared_ptr<CFile> file = OpenFile(name);
    // Each loader gets its own freshly opened file, so one loader's reads cannot disturb the next.
    return !file || loader.Load(sound, std::move(file));
}

bool CSoundLoaders::Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) {
    // Only the file's name is used; every loader reopens the file itself.
    if (!file) return true;
    const std::string name = file->GetName();
    for (const auto& loader : m_loaders) {
        if (!TryLoader(*loader, name, sound)) return false;
    }
    return true;
}

std::vector<std::string> CSoundLoaders::Extensions() const {
    std::vector<std::string> all, extensions;
    for (const auto& loader : m_loaders) {
        // GetExtensions replaces the list, so reusing it needs no clearing; the standard set gives
        // ogg, OGG, wav, WAV.
        loader->GetExtensions(extensions);
        all.insert(all.end(), extensions.begin(), extensions.end());
    }
    return all;
}

bool CSoundLoaders::LoadByName(std::shared_ptr<ISound>& sound, const std::string& name) {
    sound.reset();
    std::vector<std::string> extensions;
    if (std::shared_ptr<CFile> file = OpenFile(name)) {
        const std::string stem = CFileName(name).PathWithoutExtension();
        // The text after the stem's dot: bgm.ogg gives "ogg", and a name without a dot gives "".
        const std::string extension = stem.size() < name.size() ? name.substr(stem.size() + 1) : "";
        for (const auto& loader : m_loaders) {
            loader->GetExtensions(extensions);
            for (const std::string& candidate : extensions) {
                // The match is case-sensitive, so "Ogg" matches no loader and falls through to
                // trying them all.
                if (candidate == extension && !TryLoader(*loader, name, sound)) return false;
            }
        }
        // Tries every loader again, including those already tried by extension.
        return Load(sound, file);
    }
    for (const auto& loader : m_loaders) {
        loader->GetExtensions(extensions);
        for (const std::string& candidate : extensions) {
            // For "bgm" this tries bgm.ogg, bgm.OGG, bgm.wav, bgm.WAV in turn, the order
            // Extensions reports.
            if (!TryLoader(*loader, name + "." + candidate, sound)) return false;
        }
    }
    return true;
}

}  // namespace corvane
