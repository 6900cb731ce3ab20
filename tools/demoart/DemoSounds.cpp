/*
 * Synthesises the demo's sounds sample by sample and encodes them as Ogg Vorbis. Music is written
 * as CNote tables in beats. Render converts each note to seconds and mixes it into one buffer
 * through AddTone, which sums sine partials shaped by Envelope. The effects and the voice build
 * their own buffers, either through AddTone or through a harmonic loop of their own. DemoSounds
 * pairs each output file name with its synthesiser, and EncodeOgg runs a buffer through the Vorbis
 * encoder and the Ogg pager into bytes.
 */
#include "DemoSounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace demoart {
namespace {

constexpr double PI = 3.14159265358979323846;
// The same serial number in every run, so that the pages and their checksums repeat.
constexpr int STREAM_SERIAL = 0x436f7276;

// sin(x) by range reduction and its Taylor series: no library call whose last bit may differ
// between machines.
double Sine(double x) {
    // Brings x to within about half a turn of zero so the series converges fast; e.g. x = 7 gives
    // floor(7 / 6.283 + 0.5) = 1, leaving x ≈ 0.717.
    x -= 2 * PI * std::floor(x / (2 * PI) + 0.5);
    const double square = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n < 12; ++n) {
        // Each term is the previous one times -x² / ((2n)(2n + 1)), giving x³/3!, x⁵/5! and so on
        // up to x²³/23! without computing any factorial.
        term *= -square / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// Equal-tempered ratios of the twelve semitones above a note.
constexpr double SEMITONES[12] = {1.0,
                                  1.0594630943592953,
                                  1.122462048309373,
                                  1.189207115002721,
                                  1.2599210498948732,
                                  1.3348398541700344,
                                  1.4142135623730951,
                                  1.4983070768766815,
                                  1.5874010519681994,
                                  1.681792830507429,
                                  1.7817974362806785,
                                  1.8877486253633868};

// The frequency of a MIDI note number (69 is A at 440 Hz).
double Frequency(int note) {
    // Integer division and % truncate toward zero, so notes below 69 give a negative step, which
    // is corrected below. For example, note 60 gives step -9, which becomes step 3 with octave -1,
    // so 440 × 1.1892 / 2 ≈ 261.6 Hz.
    int octave = (note - 69) / 12;
    int step = (note - 69) % 12;
    if (step < 0) {
        step += 12;
        --octave;
    }
    double frequency = 440.0 * SEMITONES[step];
    // Doubling and halving by 2 are exact in binary floating point, so octaves add no rounding.
    for (; octave > 0; --octave) frequency *= 2;
    for (; octave < 0; ++octave) frequency /= 2;
    return frequency;
}

double Seconds(int sample) {
    return double(sample) / SOUND_RATE;
}
// Truncates toward zero; e.g. 4 beats of 0.5 s give 2 s, which is 44100 samples.
int Samples(double seconds) {
    return int(seconds * SOUND_RATE);
}

// 0 at the start, 1 after `attack` seconds, falling as a cube to 0 at `length`.
double Envelope(double t, double attack, double length) {
    // Silent outside [0, length). The cube makes the fall steep at first and gentle near the end.
    if (t < 0 || t >= length) return 0;
    if (t < attack) return t / attack;
    // For example, with attack 0.01, length 1 and t = 0.505, rest = 1 - 0.495 / 0.99 = 0.5, so the
    // envelope is 0.125.
    const double rest = 1 - (t - attack) / (length - attack);
    return rest * rest * rest;
}

// Adds a note of partials (frequency ratio, level) to `out` at `start` seconds.
void AddTone(std::vector<float>& out, double start, double length, double frequency, double level,
             double attack, const std::vector<std::pair<double, double>>& partials) {
    // Time t runs from the note's own start, so the phase and envelope begin at zero. The count is
    // clipped so a note running past the end of `out` is cut off there.
    const int first = Samples(start);
    const int count = std::min(Samples(length), int(out.size()) - first);
    for (int i = 0; i < count; ++i) {
        const double t = Seconds(i);
        double value = 0;
        for (const auto& [ratio, partialLevel] : partials) {
            value += partialLevel * Sine(2 * PI * frequency * ratio * t);
        }
        // Adds rather than stores, so overlapping notes mix. Nothing limits the sum here;
        // EncodeOgg clamps it.
        out[std::size_t(first + i)] += float(level * Envelope(t, attack, length) * value);
    }
}

// --- Music
// ----------------------------------------------------------------------------------------

enum INSTRUMENT { LEAD, PAD, BASS };

// A note placed in beats: `beat` is its start, `beats` its length and `note` a MIDI number.
struct CNote {
    double beat;
    double beats;
    int note;
    INSTRUMENT instrument;
};

constexpr double BEAT = 0.5;  // 120 beats a minute

std::vector<float> Render(const std::vector<CNote>& notes, double beats) {
    // The buffer length follows from the beat count; e.g. 16 beats make 8 s, which is 176400
    // samples.
    std::vector<float> out(std::size_t(Samples(beats * BEAT)), 0.0f);
    for (const CNote& n : notes) {
        const double start = n.beat * BEAT, length = n.beats * BEAT;
        switch (n.instrument) {
            case LEAD:
                // The lead has a fast attack and three harmonics. The pad rises over a third of
                // its length, so it swells. The bass has a short attack and a weak octave.
                AddTone(out, start, length, Frequency(n.note), 0.22, 0.008,
                        {{1, 1.0}, {2, 0.35}, {3, 0.12}});
                break;
            case PAD:
                AddTone(out, start, length, Frequency(n.note), 0.07, length / 3, {{1, 1.0}});
                break;
            case BASS:
                AddTone(out, start, length, Frequency(n.note), 0.2, 0.01, {{1, 1.0}, {2, 0.2}});
                break;
        }
    }
    return out;
}

// A chord of three pad notes over a bar from `beat`.
void AddChord(std::vector<CNote>& notes, double beat, int root, int third, int fifth) {
    // A length of 4 beats holds each chord for one bar.
    for (int note : {root, third, fifth}) notes.push_back({beat, 4, note, PAD});
}

// One bar in C: a rising arpeggio over the tonic.
std::vector<float> ThemeIntro() {
    std::vector<CNote> notes = {{0, 0.5, 60, LEAD},   {0.5, 0.5, 64, LEAD}, {1, 0.5, 67, LEAD},
                                {1.5, 0.5, 72, LEAD}, {2, 2, 76, LEAD},     {0, 4, 48, BASS}};
    AddChord(notes, 0, 60, 64, 67);
    return Render(notes, 4);
}

// Four bars, C - Am - F - G, that repeat without a seam: every note ends inside them.
std::vector<float> ThemeLoop() {
    std::vector<CNote> notes = {
        {0, 1, 76, LEAD},      {1, 1, 79, LEAD},  {2, 0.5, 81, LEAD}, {2.5, 0.5, 79, LEAD},
        {3, 1, 76, LEAD},      {4, 1, 72, LEAD},  {5, 1, 76, LEAD},   {6, 1, 74, LEAD},
        {7, 1, 72, LEAD},      {8, 1, 69, LEAD},  {9, 1, 72, LEAD},   {10, 1.5, 77, LEAD},
        {11.5, 0.5, 76, LEAD}, {12, 1, 74, LEAD}, {13, 1, 67, LEAD},  {14, 1, 71, LEAD},
        {15, 1, 74, LEAD},
    };
    // These MIDI roots are C, A, F and G, one per bar. The bass plays each root twice, on beats 0
    // and 2 of its bar.
    const int roots[4] = {48, 45, 41, 43};
    for (int bar = 0; bar < 4; ++bar) {
        notes.push_back({bar * 4.0, 2, roots[bar], BASS});
        notes.push_back({bar * 4.0 + 2, 2, roots[bar], BASS});
    }
    AddChord(notes, 0, 60, 64, 67);
    AddChord(notes, 4, 57, 60, 64);
    AddChord(notes, 8, 53, 57, 60);
    AddChord(notes, 12, 55, 59, 62);
    return Render(notes, 16);
}

// --- Effects and the voice
// --------------------------------------------------------------------------

std::vector<float> Click() {
    // The buffer is exactly as long as the tone.
    std::vector<float> out(std::size_t(Samples(0.06)), 0.0f);
    AddTone(out, 0, 0.06, 1320, 0.45, 0.002, {{1, 1.0}, {2, 0.3}});
    return out;
}

std::vector<float> Chime() {
    std::vector<float> out(std::size_t(Samples(1.0)), 0.0f);
    // These ratios are not whole numbers, which gives a bell-like timbre. The second strike starts
    // at 0.12 s and lasts 0.88 s, so it ends at exactly 1.0 s, the end of the buffer.
    const std::vector<std::pair<double, double>> bell = {{1, 1.0}, {2.76, 0.5}, {5.4, 0.25}};
    AddTone(out, 0, 0.9, Frequency(88), 0.22, 0.003, bell);
    AddTone(out, 0.12, 0.88, Frequency(95), 0.18, 0.003, bell);
    return out;
}

// Three sung vowels, "a", "i", "o", on a voice whose pitch rises and falls: harmonics of the
// pitch weighted by the vowel's two formants.
std::vector<float> AkiHello() {
    struct CSyllable {
        double start, length, pitch, firstFormant, secondFormant;
    };
    const CSyllable SYLLABLES[] = {
        {0.05, 0.32, 220, 730, 1090}, {0.45, 0.30, 250, 300, 2300}, {0.85, 0.42, 196, 570, 840}};
    // 1.35 s holds the last syllable, which ends at 0.85 + 0.42 = 1.27 s.
    std::vector<float> out(std::size_t(Samples(1.35)), 0.0f);
    for (const CSyllable& s : SYLLABLES) {
        const int first = Samples(s.start);
        const int count = Samples(s.length);
        // The phase is accumulated per sample rather than computed as pitch × t, so the gliding
        // pitch gives a continuous wave.
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double u = double(i) / count;
            // A rounded swell over the syllable and a pitch that falls a little within it.
            const double swell = 16 * u * u * (1 - u) * (1 - u);
            const double pitch = s.pitch * (1.04 - 0.08 * u);
            phase += 2 * PI * pitch / SOUND_RATE;
            double value = 0;
            // Only harmonics below 4000 Hz are summed; e.g. a starting pitch of 220 × 1.04 = 228.8
            // Hz gives 17 harmonics.
            for (int harmonic = 1; harmonic * pitch < 4000; ++harmonic) {
                const double frequency = harmonic * pitch;
                const double a = (frequency - s.firstFormant) / 110;
                const double b = (frequency - s.secondFormant) / 160;
                // Each formant adds a bell-shaped weight around its centre, with widths of 110 and
                // 160 Hz. Dividing by the harmonic number also tilts the spectrum downward.
                const double weight = 1 / (1 + a * a) + 0.5 / (1 + b * b);
                value += weight * Sine(harmonic * phase) / harmonic;
            }
            out[std::size_t(first + i)] += float(0.3 * swell * value);
        }
    }
    return out;
}

}  // namespace

const std::vector<CDemoSound>& DemoSounds() {
    // This function-local static is built once, on the first call.
    static const std::vector<CDemoSound> SOUNDS = {
        {"theme_a.ogg", ThemeIntro}, {"theme_b.ogg", ThemeLoop},  {"click.ogg", Click},
        {"chime.ogg", Chime},        {"aki_hello.ogg", AkiHello},
    };
    return SOUNDS;
}

bool EncodeOgg(const std::vector<float>& samples, int channels, int rate, float quality,
               std::vector<std::uint8_t>& ogg) {
    // Cleared first, so on every failure path `ogg` is left empty.
    ogg.clear();
    vorbis_info info;
    vorbis_info_init(&info);
    // A channel count below 1 is rejected before the encoder is set up. In both failure cases
    // `info` is released and true is returned.
    if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return true;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, STREAM_SERIAL);

    ogg_page page;
    // Appends the current page's header and body, in that order.
    const auto writePage = [&ogg, &page] {
        ogg.insert(ogg.end(), page.header, page.header + page.header_len);
        ogg.insert(ogg.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentHeader, codeHeader;
    // The three header packets are flushed onto pages of their own before any audio packet enters
    // the stream.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page) != 0) writePage();

    constexpr std::size_t CHUNK = 1024;
    // Frames are counted per channel; any trailing samples that do not make a whole frame are
    // ignored.
    const std::size_t frames = samples.size() / std::size_t(channels);
    for (std::size_t at = 0;; at += CHUNK) {
        // The inner std::min keeps the subtraction from wrapping once `at` passes `frames`. For
        // example, 2500 frames give chunks of 1024, 1024 and 452, then 0.
        const std::size_t count = std::min(CHUNK, frames - std::min(at, frames));
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (std::size_t i = 0; i < count; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // De-interleaves into per-channel buffers and clamps, since the mixed sums can
                    // exceed 1.
                    buffer[c][i] = std::clamp(samples[(at + i) * channels + c], -1.0f, 1.0f);
                }
            }
        }
        // A count of 0 marks the end of the samples.
        vorbis_analysis_wrote(&dsp, int(count));
        ogg_packet packet;
        // Blocks are drained after every write. pageout only emits full pages, and the remainder
        // waits for the final flush.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) writePage();
            }
        }
        // The loop runs once more with a count of 0 to end the stream before leaving.
        if (count == 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) writePage();

    // The encoder's states are released in the reverse order of their setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Reports failure only if no bytes were produced.
    return ogg.empty();
}

}  // namespace demoart
