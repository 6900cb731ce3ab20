/*
 * Builds image files in memory for tests. WritePng and WriteJpeg drive libpng and libjpeg with
 * memory sinks, WritePsd lays out a Photoshop header and its section lengths byte by byte, and
 * SurfaceBytes reads a decoded surface back as packed rows. Each writer returns a fresh byte
 * vector and keeps no state between calls, so fixtures can be built in any order.
 */
#include "graphics/ImageFixtures.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace corvane::test {
namespace {

// libpng write callback: appends each chunk of output to the Bytes registered as the I/O pointer
// by png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
// Nothing to flush, because the output goes straight into memory.
void Flush(png_structp) {}

// Bytes per packed row, rounded up to whole bytes, from width times channels times bit depth. Five
// pixels of 1-bit grey give (5 * 1 * 1 + 7) / 8 = 1, and four pixels of 8-bit RGBA give (4 * 4 * 8
// + 7) / 8 = 16.
std::size_t RowBytes(const CPngLayout& layout) {
    // Channel counts indexed by PNG colour type: grey 1, RGB 3, palette 1, grey with alpha 2, RGBA
    // 4. Indices 1 and 5 are not colour types and give 0.
    static const int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    return (std::size_t(layout.width) * kChannels[layout.colourType] * layout.depth + 7) / 8;
}

}  // namespace

Bytes WritePng(const CPngLayout& layout) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a longjmp back to this point, which turns them into an exception.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed to write a fixture");
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // The palette is packed RGB triples; the division drops any trailing bytes short of a whole
    // triple.
    if (!layout.palette.empty()) {
        std::vector<png_color> colours(layout.palette.size() / 3);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            colours[i] = {layout.palette[3 * i], layout.palette[3 * i + 1],
                          layout.palette[3 * i + 2]};
        }
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    }
    if (!layout.transparency.empty()) {
        if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
            // For palette images, each transparency byte is the alpha of the palette entry with
            // the same index.
            png_set_tRNS(png, info, layout.transparency.data(), int(layout.transparency.size()),
                         nullptr);
        } else {
            // Other colour types take a single transparent colour key, whose samples are read as
            // big-endian 16-bit pairs.
            png_color_16 key{};
            auto sample = [&](int i) {
                return png_uint_16(layout.transparency[2 * i] << 8 |
                                   layout.transparency[2 * i + 1]);
            };
            key.gray = sample(0);
            // With six bytes or more, the first three samples form an RGB key; with fewer, only
            // the grey key is set.
            if (layout.transparency.size() >= 6) {
                key.red = sample(0);
                key.green = sample(1);
                key.blue = sample(2);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    // One pointer per row into the caller's samples, RowBytes apart. libpng only reads through
    // them, and the const_cast relies on that.
    std::vector<png_bytep> rows(layout.height);
    for (int y = 0; y < layout.height; ++y) {
        rows[y] = const_cast<png_bytep>(layout.samples.data() + y * RowBytes(layout));
    }
    png_set_rows(png, info, rows.data());
    // Writes the whole file in one call from the rows set above, with no transform.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes WriteJpeg(int width, int height, int components, const Bytes& samples, int quality,
                JPEG_CODING coding) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the output buffer itself, so buffer and size are final only
    // after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // Only grey or RGB input is supported; any count other than 1 is taken as RGB.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Must follow the colour space, which it reads. It must also precede the quality and scan
    // settings, which it would otherwise reset.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (coding == JPEG_CODING::PROGRESSIVE) jpeg_simple_progression(&info);
    std::vector<jpeg_scan_info> scans;
    // A custom script: one interleaved DC scan over all components, then a separate scan for each
    // of the 63 AC coefficients of each component. Three components give 1 + 3 * 63 = 190 scans;
    // grey gives 1 + 63 = 64.
    if (coding == JPEG_CODING::SCAN_PER_COEFFICIENT) {
        // Zero-initialised, so Ss = Se = 0 selects the DC coefficient and Ah = Al = 0 means no
        // successive approximation.
        jpeg_scan_info dc{};
        dc.comps_in_scan = components;
        for (int c = 0; c < components; ++c) dc.component_index[c] = c;
        scans.push_back(dc);
        for (int c = 0; c < components; ++c) {
            for (int k = 1; k < 64; ++k) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = ac.Se = k;
                scans.push_back(ac);
            }
        }
        // The script points into scans, which stays alive until compression ends below.
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    // One scanline per call. next_scanline advances after each call, so a row starts at row times
    // width times components.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + info.next_scanline * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The data is copied out first; the buffer from jpeg_mem_dest belongs to the caller and is
    // released with free after the copy.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

Bytes WritePsd(const CPsdLayout& layout) {
    Bytes out;
    // Appends the low `bytes` bytes of value, most significant first, as PSD stores its numbers;
    // put(3, 2) appends 0x00 0x03.
    auto put = [&](std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
    };
    // The PSD signature. The 2-byte version and six zero reserved bytes follow, then the channels,
    // size, depth and mode.
    out.insert(out.end(), {'8', 'B', 'P', 'S'});
    put(layout.version, 2);
    put(0, 6);
    put(layout.channels, 2);
    put(layout.height, 4);
    put(layout.width, 4);
    put(layout.depth, 2);
    put(layout.mode, 2);
    put(0, 4);  // colour mode data
    put(4, 4);  // image resources: four bytes that must be skipped
    put(0xDEADBEEF, 4);
    put(0, 4);  // layer and mask information
    put(layout.compression, 2);
    // The image data goes in as given, with no check against width, height or compression.
    out.insert(out.end(), layout.image.begin(), layout.image.end());
    return out;
}

// Locks the surface for the whole read. Only width times bytes per pixel is copied from each line,
// so any padding past that is left out.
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
