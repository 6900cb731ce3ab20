// Decoding a 1920x1080 RGBA PNG and a 1920x1080 JPEG with the engine's decoders, against a plain
// decode of the same file by libpng and libjpeg in the same run. Both are timed in alternation
// within each benchmark; the "ratio" counter is engine time over library time.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/Jpg.h"
#include "graphics/Png.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Full HD, shared by the generated pictures and the engine decode check of the last row.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A photograph-like picture: smooth gradients with a little deterministic noise.
Bytes Picture(int channels) {
    // Interleaved pixels, channels bytes each: 1920 * 1080 * 4 = 8,294,400 bytes for RGBA.
    Bytes pixels(std::size_t(kWidth) * kHeight * channels);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A linear congruential step; uint32 arithmetic wraps modulo 2^32, so every run makes
            // the same noise.
            noise = noise * 1103515245 + 12345;
            std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + x) * channels];
            // The top four bits give a grain of 0 to 15.
            const int grain = int(noise >> 28);
            // The cast wraps: at x = 1919 the gradient is 1919 * 255 / 1920 = 254, and with grain
            // 15 the sum 269 stores as 13.
            p[0] = std::uint8_t(x * 255 / kWidth + grain);
            p[1] = std::uint8_t(y * 255 / kHeight + grain);
            p[2] = std::uint8_t((x + y) / 12 + grain);
            // x / 64 runs 0 to 29, so the modulo never applies and alpha bands step from 200 to
            // 229 every 64 columns.
            if (channels == 4) p[3] = std::uint8_t(200 + (x / 64) % 56);
        }
    }
    return pixels;
}

// libpng's write callback: appends each chunk to the Bytes passed as the io pointer.
void AppendPng(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
// Nothing to flush, since output goes straight into memory.
void FlushPng(png_structp) {}

// Written with libpng's default adaptive filters, as image editors do.
Bytes RgbaPng() {
    const Bytes pixels = Picture(4);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) {
        // Rows are kWidth * 4 = 7,680 bytes apart.
        png_write_row(png, &pixels[std::size_t(y) * kWidth * 4]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A quality-90 RGB JPEG written to memory; jpeg_mem_dest allocates the buffer and sets size when
// compression finishes.
Bytes ColourJpeg() {
    const Bytes pixels = Picture(3);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads input scanlines.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[std::size_t(info.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // The buffer jpeg_mem_dest allocated belongs to the caller and is released with free after the
    // copy.
    std::free(buffer);
    return out;
}

// Read cursor over an in-memory PNG file for libpng's read callback.
struct CPngInput {
    const Bytes* file;
    std::size_t position;
};

void ReadPng(png_structp png, png_bytep out, png_size_t count) {
    auto* input = static_cast<CPngInput*>(png_get_io_ptr(png));
    // A request past the end goes to png_error instead of a copy; at position 96 of a 100-byte
    // file, a read of 8 bytes lands there.
    if (count > input->file->size() - input->position) png_error(png, "truncated");
    std::copy_n(input->file->data() + input->position, count, out);
    input->position += count;
}

// libpng's plain decode: rows as stored, into a buffer the caller allocates.
void PlainPngDecode(const Bytes& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    CPngInput input{&file, 0};
    png_set_read_fn(png, &input, ReadPng);
    png_read_info(png, info);
    // No transforms are set, so rows stay as stored: 7,680 bytes each for this RGBA file.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    auto* pixels = static_cast<png_bytep>(std::malloc(rowBytes * height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    // Reading the last byte keeps the decode from being optimized away.
    benchmark::DoNotOptimize(pixels[rowBytes * height - 1]);
    std::free(pixels);
    png_destroy_read_struct(&png, &info, nullptr);
}

// libjpeg's plain decode: default output (RGB), scanline by scanline into a caller buffer.
void PlainJpegDecode(const Bytes& file) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // Default output is RGB, so a row is 1920 * 3 = 5,760 bytes.
    const std::size_t rowBytes = std::size_t(info.output_width) * info.output_components;
    auto* pixels = static_cast<JSAMPLE*>(std::malloc(rowBytes * info.output_height));
    while (info.output_scanline < info.output_height) {
        // output_scanline advances after each read, moving row one line down.
        JSAMPROW row = pixels + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    benchmark::DoNotOptimize(pixels[rowBytes - 1]);
    std::free(pixels);
    jpeg_destroy_decompress(&info);
}

// Times the engine decode and the plain decode in alternation and reports both and their ratio.
template <typename Engine, typename Plain>
void Compare(benchmark::State& state, Engine engine, Plain plain) {
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0;
    double plainSeconds = 0;
    // The order flips every iteration, so each side runs first half the time and neither always
    // finds the caches the other left.
    bool engineFirst = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (engineFirst)
            engine();
        else
            plain();
        const auto t1 = Clock::now();
        if (engineFirst)
            plain();
        else
            engine();
        const auto t2 = Clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        const double engineTime = engineFirst ? first : second;
        engineSeconds += engineTime;
        plainSeconds += engineFirst ? second : first;
        // With UseManualTime, this makes the reported time the engine decode alone; library time
        // only reaches the counters.
        state.SetIterationTime(engineTime);
        engineFirst = !engineFirst;
    }
    const double n = double(state.iterations());
    state.counters["engine_ms"] = engineSeconds / n * 1000;
    state.counters["library_ms"] = plainSeconds / n * 1000;
    // Above 1 the engine is slower; 1.5 means half again the library's time.
    state.counters["ratio"] = engineSeconds / plainSeconds;
}

// The engine decoder against `plain` on the same file; each engine decode makes a new surface.
template <typename Decoder, typename Plain>
void DecodeBoth(benchmark::State& state, const Bytes& file, Plain plain) {
    // One decoder serves every iteration, while each engine decode fills a fresh surface.
    Decoder decoder;
    Compare(
        state,
        [&] {
            corvane::CSurface surface;
            // A true result from LoadMemory counts as failure and marks the benchmark failed.
            if (decoder.LoadMemory(surface, file.data(), file.size())) {
                state.SkipWithError("decode failed");
            }
            benchmark::DoNotOptimize(surface.GetLine(kHeight - 1));
        },
        [&] { plain(file); });
}

void DecodePng(benchmark::State& state) {
    // The encoded file is built once before the timing loop; the temporary lives until DecodeBoth
    // returns, as long as the lambdas that hold it by reference.
    DecodeBoth<corvane::CPng>(state, RgbaPng(), PlainPngDecode);
}

void DecodeJpeg(benchmark::State& state) {
    DecodeBoth<corvane::CJpg>(state, ColourJpeg(), PlainJpegDecode);
}

// Manual time reports engine decode time; each benchmark runs for at least 2 seconds of it.
BENCHMARK(DecodePng)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
