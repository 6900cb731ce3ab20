#include "graphics/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace corvane {
namespace {

// Ancillary chunks of any length that libpng would read whole into memory before handing them
// over: we use none of them, and a header that claims a 2 GB chunk must not make the decoder
// allocate and clear it. Ignored chunks are skipped as they are read.
constexpr png_byte IGNORED_CHUNKS[] = "iCCP\0iTXt\0pCAL\0sCAL\0sPLT\0tEXt\0zTXt\0eXIf\0hIST\0";
constexpr int IGNORED_CHUNK_COUNT = 9;

struct CPngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void ReadInput(png_structp png, png_bytep out, png_size_t count) {
    auto* input = static_cast<CPngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->position) png_error(png, "truncated");
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Sets up the transformations for the image's colour type and depth and picks the surface
// format. True for a colour type or depth the engine does not take.
bool ChooseFormat(png_structp png, png_infop info, ISurface::PIXEL_BITS& bits) {
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // A transparency chunk makes any image 32-bit: expanding it into an alpha channel is the
    // only way to keep it, and leaving it unexpanded would change the row size libpng writes.
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    switch (type) {
        case PNG_COLOR_TYPE_GRAY:
            if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return true;
            png_set_expand_gray_1_2_4_to_8(png);
            if (transparency) {
                png_set_tRNS_to_alpha(png);
                png_set_gray_to_rgb(png);
            }
            bits = transparency ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_8;
            break;
        case PNG_COLOR_TYPE_PALETTE:
        case PNG_COLOR_TYPE_RGB:
            if (type == PNG_COLOR_TYPE_RGB && depth != 8 && depth != 16) return true;
            png_set_palette_to_rgb(png);  // no effect on RGB images
            if (transparency) {
                png_set_tRNS_to_alpha(png);
            } else {
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            }
            bits = transparency ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_24;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(png);
            bits = ISurface::PIXEL_BITS_32;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            if (depth != 8 && depth != 16) return true;
            bits = ISurface::PIXEL_BITS_32;
            break;
        default:
            return true;
    }
    png_set_strip_16(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    return false;
}

struct CPngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    ISurface::PIXEL_BITS bits = ISurface::PIXEL_BITS_32;
};

// The libpng parts of a decode. Nothing here may own resources: an error jumps back to the
// setjmp and skips every frame in between.
bool ReadHeader(png_structp png, png_infop info, CPngInput& input, CPngHeader& header) {
    if (setjmp(png_jmpbuf(png))) return true;
    png_set_read_fn(png, &input, ReadInput);
    // The image limits are ours to check, after the header, so that a refusal can be told.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS, IGNORED_CHUNK_COUNT);
    png_read_info(png, info);
    if (ChooseFormat(png, info, header.bits)) return true;
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    return false;
}

// `locked` tells the caller to Unlock.
bool DecodeRows(png_structp png, png_infop info, const CPngHeader& header, ISurface& surface,
                std::vector<png_bytep>& rows, bool& locked) {
    if (setjmp(png_jmpbuf(png))) return true;
    png_read_update_info(png, info);
    // The transformations must give exactly one surface row per image row.
    const std::size_t rowBytes = std::size_t(header.width) * BytesPerPixel(header.bits);
    if (png_get_rowbytes(png, info) != rowBytes) return true;
    if (surface.Create(int(header.width), int(header.height), header.bits, 0)) return true;
    try {
        rows.resize(header.height);
    } catch (const std::bad_alloc&) {
        return true;
    }
    surface.Lock();
    locked = true;
    for (png_uint_32 y = 0; y < header.height; ++y) {
        rows[y] = surface.GetLine(int(y));
        if (!rows[y]) return true;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return false;
}

struct CPngOutput {
    std::vector<std::uint8_t>* out;
};

void WriteOutput(png_structp png, png_bytep data, png_size_t count) {
    auto* output = static_cast<CPngOutput*>(png_get_io_ptr(png));
    try {
        output->out->insert(output->out->end(), data, data + count);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void FlushOutput(png_structp) {}

bool EncodeRows(png_structp png, png_infop info, CPngOutput& output, ISurface& surface, int level,
                bool& locked) {
    if (setjmp(png_jmpbuf(png))) return true;
    png_set_write_fn(png, &output, WriteOutput, FlushOutput);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, level);
    static const int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};
    const ISurface::PIXEL_BITS bits = surface.GetPixelBits();
    png_set_IHDR(png, info, surface.GetWidth(), surface.GetHeight(), 8, kColourTypes[bits],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    // The unused fourth byte of an opaque pixel is dropped on the way out.
    if (bits == ISurface::PIXEL_BITS_24) png_set_filler(png, 0, PNG_FILLER_AFTER);
    surface.Lock();
    locked = true;
    for (int y = 0; y < surface.GetHeight(); ++y) {
        png_bytep row = surface.GetLine(y);
        if (!row) return true;
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return false;
}

}  // namespace

void CPng::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"png", "PNG"};
}

bool CPng::LoadMemory(ISurface& surface, const std::uint8_t* data, std::size_t size) {
    ForgetRefusal();
    static const std::uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
    if (!data || size < 16 || std::memcmp(data, kSignature, 4) != 0 ||
        std::memcmp(data + 12, "IHDR", 4) != 0) {
        return true;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return true;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return true;
    }
    CPngInput input{data, size, 0};
    CPngHeader header;
    std::vector<png_bytep> rows;
    bool locked = false;
    const bool failed = ReadHeader(png, info, input, header) ||
                        Refuses(header.width, header.height, header.bits) ||
                        DecodeRows(png, info, header, surface, rows, locked);
    png_destroy_read_struct(&png, &info, nullptr);
    if (locked) {
        if (!failed) surface.ContentWritten();
        surface.Unlock();
    }
    return failed;
}

bool CPng::Encode(ISurface& surface, std::vector<std::uint8_t>& out, int level) {
    const std::size_t oldSize = out.size();
    if (surface.GetWidth() <= 0 || surface.GetHeight() <= 0) return true;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return true;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return true;
    }
    CPngOutput output{&out};
    bool locked = false;
    const bool failed = EncodeRows(png, info, output, surface, level, locked);
    png_destroy_write_struct(&png, &info);
    if (locked) surface.Unlock();
    if (failed) out.resize(oldSize);
    return failed;
}

}  // namespace corvane
