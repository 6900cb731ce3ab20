// Sound sources: decoders that deliver the raw PCM of one WAV or Ogg Vorbis file on demand, and
// the ordered set of loaders that finds a sound file by name through the engine's file access.
// A file whose name (without extension) ends in "_a" is the intro of a piece whose loop lives in
// the companion "_b" file of the same extension: once the intro's data is spent, the source goes
// on with the companion's, and from then on Rewind returns to the companion's start. A companion
// that does not open, is of another class or has another format is ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/AudioDevice.h"

namespace corvane {

class CFile;
class CFileFactory;

// Sample rates outside 1 ... MAX_SAMPLE_RATE are refused: the mixer's rate conversion sizes its
// buffers by the ratio of the rates.
inline constexpr int MAX_SAMPLE_RATE = 384000;

class ISound {
public:
    virtual ~ISound() = default;
    // Takes the open file and prepares decoding; true on failure.
    virtual bool Open(std::shared_ptr<CFile> file) = 0;
    // Delivers up to `bytes` bytes (a whole number of sample frames), fewer only at the end of
    // the data; -1 on a decoding error.
    virtual int Read(void* buffer, int bytes) = 0;
    // Back to the first sample of the current file.
    virtual void Rewind() = 0;
    virtual int GetSampleRate() const = 0;
    virtual int GetBitsPerSample() const = 0;
    virtual int GetChannels() const = 0;
    // PCM bytes of the current file.
    virtual int GetDataSize() const = 0;
    // PCM bytes of the companion "_b" file, 0 when there is none.
    virtual int GetLoopDataSize() = 0;

    CAudioFormat Format() const { return {GetSampleRate(), GetBitsPerSample(), GetChannels()}; }
};

// The intro-and-loop continuation shared by every decoder; a decoder supplies the stream of one
// file.
class CSoundSource : public ISound {
public:
    bool Open(std::shared_ptr<CFile> file) final;
    int Read(void* buffer, int bytes) final;
    void Rewind() final { m_current->RewindStream(); }
    int GetSampleRate() const final { return m_current->m_format.rate; }
    int GetBitsPerSample() const final { return m_current->m_format.bits; }
    int GetChannels() const final { return m_current->m_format.channels; }
    int GetDataSize() const final { return m_current->StreamDataSize(); }
    int GetLoopDataSize() final;

protected:
    // A fresh decoder of the same class, for the companion.
    virtual std::unique_ptr<CSoundSource> NewOfSameClass() const = 0;
    // Opens the file's stream and sets m_format; true on failure.
    virtual bool OpenStream(const std::shared_ptr<CFile>& file) = 0;
    // Up to `bytes` bytes, 0 at the end, -1 on a decoding error.
    virtual int ReadStream(std::uint8_t* buffer, int bytes) = 0;
    virtual void RewindStream() = 0;
    virtual int StreamDataSize() const = 0;

    CAudioFormat m_format;

private:
    // Opens the companion once; true when there is none.
    bool OpenCompanion();

    std::shared_ptr<CFile> m_file;
    std::unique_ptr<CSoundSource> m_companion;
    bool m_companionTried = false;
    CSoundSource* m_current = this;
};

// RIFF WAVE files of PCM samples, 8 or 16 bits, 1 or 2 channels, read from the file as needed.
class CWave : public CSoundSource {
protected:
    std::unique_ptr<CSoundSource> NewOfSameClass() const override {
        return std::make_unique<CWave>();
    }
    bool OpenStream(const std::shared_ptr<CFile>& file) override;
    int ReadStream(std::uint8_t* buffer, int bytes) override;
    void RewindStream() override { m_position = 0; }
    int StreamDataSize() const override { return m_dataSize; }

private:
    std::shared_ptr<CFile> m_file;
    std::int64_t m_dataStart = 0;
    int m_dataSize = 0;
    int m_position = 0;
};

// Ogg Vorbis files, decoded from the whole file held in memory into 16-bit samples.
class CVorbis : public CSoundSource {
public:
    CVorbis();
    ~CVorbis() override;

protected:
    std::unique_ptr<CSoundSource> NewOfSameClass() const override {
        return std::make_unique<CVorbis>();
    }
    bool OpenStream(const std::shared_ptr<CFile>& file) override;
    int ReadStream(std::uint8_t* buffer, int bytes) override;
    void RewindStream() override;
    int StreamDataSize() const override { return m_dataSize; }

private:
    struct CDecoder;
    // (Re)opens the decoder at the start of the bytes; true on failure.
    bool StartDecoder();

    std::vector<std::uint8_t> m_bytes;
    std::unique_ptr<CDecoder> m_decoder;
    int m_dataSize = 0;
};

// A RIFF WAVE file of `bytes` bytes of PCM in `format`, as CWave reads it.
std::vector<std::uint8_t> MakeWaveFile(const CAudioFormat& format, const void* pcm,
                                       std::size_t bytes);

class ISoundLoader {
public:
    virtual ~ISoundLoader() = default;
    // Replaces the list's contents with the extensions this loader answers to, without the dot.
    virtual void GetExtensions(std::vector<std::string>& extensions) const = 0;
    // Opens a source of the loader's class on `file`; true on failure (`sound` is then unset).
    virtual bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) = 0;
};

class CWaveLoader : public ISoundLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override {
        extensions = {"wav", "WAV"};
    }
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override;
};

class CVorbisLoader : public ISoundLoader {
public:
    void GetExtensions(std::vector<std::string>& extensions) const override {
        extensions = {"ogg", "OGG"};
    }
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override;
};

// The loaders in a fixed order. A name that opens is tried with the loaders of its extension
// first, then with every loader; a name that does not open is tried with each loader's
// extensions in loader order, so "bgm" finds bgm.ogg before bgm.wav.
class CSoundLoaders : public ISoundLoader {
public:
    explicit CSoundLoaders(std::shared_ptr<CFileFactory> files) : m_files(std::move(files)) {}
    // The set the engine uses: Ogg Vorbis first, WAV second.
    static std::shared_ptr<CSoundLoaders> CreateStandard(std::shared_ptr<CFileFactory> files);

    // The set itself names no extension: the list is left as it is.
    void GetExtensions(std::vector<std::string>&) const override {}
    // Each loader in order on the file opened afresh under its name; the first success wins.
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override;
    // Appends the loader unless it is already in the set.
    void AddLoader(std::shared_ptr<ISoundLoader> loader);
    bool LoadByName(std::shared_ptr<ISound>& sound, const std::string& name);
    // The extensions LoadByName appends, in the order it tries them, for a name that does not
    // open as given.
    std::vector<std::string> Extensions() const;

private:
    // The file `name` opened through the factory, or null.
    std::shared_ptr<CFile> OpenFile(const std::string& name) const;
    // Tries `loader` on a fresh open of `name`; true on failure.
    bool TryLoader(ISoundLoader& loader, const std::string& name, std::shared_ptr<ISound>& sound);

    std::shared_ptr<CFileFactory> m_files;
    std::vector<std::shared_ptr<ISoundLoader>> m_loaders;
};

}  // namespace corvane
