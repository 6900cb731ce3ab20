#include "graphics/ImageFixtures.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace corvane::test {
namespace {

void Append(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
void Flush(png_structp) {}

std::size_t RowBytes(const CPngSpec& spec) {
    static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return (std::size_t(spec.width) * kChannels[spec.colourType] * spec.depth + 7) / 8;
}

}  // namespace

Bytes WritePng(const CPngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed to write a fixture");
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!spec.palette.empty()) {
        std::vector<png_color> colours(spec.palette.size() / 3);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            colours[i] = {spec.palette[3 * i], spec.palette[3 * i + 1], spec.palette[3 * i + 2]};
        }
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    }
    if (!spec.transparency.empty()) {
        if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()),
                         nullptr);
        } else {
            png_color_16 key{};
            auto sample = [&](int i) {
                return png_uint_16(spec.transparency[2 * i] << 8 | spec.transparency[2 * i + 1]);
            };
            key.gray = sample(0);
            if (spec.transparency.size() >= 6) {
                key.red = sample(0);
                key.green = sample(1);
                key.blue = sample(2);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    std::vector<png_bytep> rows(spec.height);
    for (int y = 0; y < spec.height; ++y) {
        rows[y] = const_cast<png_bytep>(spec.samples.data() + y * RowBytes(spec));
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes WriteJpeg(int width, int height, int components, const Bytes& samples, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + info.next_scanline * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

Bytes WritePsd(const CPsdSpec& spec) {
    Bytes out;
    auto put = [&](std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
    };
    out.insert(out.end(), {'8', 'B', 'P', 'S'});
    put(spec.version, 2);
    put(0, 6);
    put(spec.channels, 2);
    put(spec.height, 4);
    put(spec.width, 4);
    put(spec.depth, 2);
    put(spec.mode, 2);
    put(0, 4);  // colour mode data
    put(4, 4);  // image resources: four bytes that must be skipped
    put(0xDEADBEEF, 4);
    put(0, 4);  // layer and mask information
    put(spec.compression, 2);
    out.insert(out.end(), spec.image.begin(), spec.image.end());
    return out;
}

Bytes SurfaceBytes(ISurface& surface) {
    Bytes out;
    surface.Lock();
    for (int y = 0; y < surface.GetHeight(); ++y) {
        const std::uint8_t* row = surface.GetLine(y);
        out.insert(out.end(), row, row + surface.GetBytesPerPixel() * surface.GetWidth());
    }
    surface.Unlock();
    return out;
}

}  // namespace corvane::test
