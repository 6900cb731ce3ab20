#include "graphics/Jpg.h"

// jpeglib.h needs size_t and FILE declared before it, jerror.h jpeglib.h.
#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace corvane {
namespace {

struct CJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<CJpegError*>(info->err)->jump, 1);
}
// libjpeg fills image data missing at the end of a scan or of the file with grey and goes on, so
// a file of a few hundred bytes could keep it decoding the largest image the limits admit for
// seconds: a file whose data ends early fails. Other corrupt-data warnings are not worth a line
// on stderr: the image shows as it is.
void OnJpegMessage(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) OnJpegError(info);
}

// Called by libjpeg as it works through the input; ends a decode that passes the scan limit.
void OnJpegProgress(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MAX_JPEG_SCANS) {
        OnJpegError(info);
    }
}

bool StartsLikeJpeg(const std::uint8_t* data, std::size_t size) {
    return data && size > 1 && data[0] == 0xFF && data[1] == 0xD8;
}

// Reads the header; true on failure.
bool ReadHeader(jpeg_decompress_struct& info, const std::uint8_t* data, std::size_t size) {
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK;
}

// The libjpeg part of the alpha decode; frames between an error and the setjmp own nothing.
// `refuses` sees the output size before anything is allocated for it.
template <typename Refuses>
bool DecodeAlphaImage(jpeg_decompress_struct& info, CJpegError& error, const std::uint8_t* data,
                      std::size_t size, std::vector<std::uint8_t>& buffer, std::size_t& width,
                      std::size_t& height, Refuses refuses) {
    if (setjmp(error.jump)) return true;
    if (ReadHeader(info, data, size)) return true;
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_calc_output_dimensions(&info);
    if (refuses(info.output_width, info.output_height, ISurface::PIXEL_BITS_8)) return true;
    jpeg_start_decompress(&info);
    width = info.output_width;
    height = info.output_height;
    if (buffer.size() < width * height) {
        try {
            buffer.resize(width * height);
        } catch (const std::bad_alloc&) {
            return true;
        }
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = buffer.data() + std::size_t(info.output_scanline) * width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return false;
}

// The colour decode. `alpha` is null or holds exactly one byte per output pixel.
template <typename Refuses>
bool DecodeColourImage(jpeg_decompress_struct& info, CJpegError& error, const std::uint8_t* data,
                       std::size_t size, const std::uint8_t* alpha, std::size_t alphaWidth,
                       std::size_t alphaHeight, ISurface& surface, bool& locked, Refuses refuses) {
    if (setjmp(error.jump)) return true;
    if (ReadHeader(info, data, size)) return true;
    ISurface::PIXEL_BITS bits;
    if (info.num_components == 3) {
        info.out_color_space = JCS_EXT_BGRX;
        bits = alpha ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_24;
    } else if (info.num_components == 1 && !alpha) {
        info.out_color_space = JCS_GRAYSCALE;
        bits = ISurface::PIXEL_BITS_8;
    } else {
        return true;
    }
    jpeg_calc_output_dimensions(&info);
    if (refuses(info.output_width, info.output_height, bits)) return true;
    if (alpha && (info.output_width != alphaWidth || info.output_height != alphaHeight)) {
        return true;
    }
    if (surface.Create(int(info.output_width), int(info.output_height), bits, 0)) return true;
    jpeg_start_decompress(&info);
    surface.Lock();
    locked = true;
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW row = surface.GetLine(y);
        if (!row) return true;
        jpeg_read_scanlines(&info, &row, 1);
        if (!alpha) continue;
        const std::uint8_t* alphaRow = alpha + std::size_t(y) * alphaWidth;
        for (std::size_t x = 0; x < alphaWidth; ++x) row[x * 4 + 3] = alphaRow[x];
    }
    jpeg_finish_decompress(&info);
    return false;
}

// One decompressor with our error handling and limits around `decode`; true on failure.
template <typename Decode>
bool WithDecompressor(Decode decode) {
    jpeg_decompress_struct info;
    CJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MAX_JPEG_WORK_BYTES;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnJpegProgress;
    info.progress = &progress;
    const bool failed = decode(info, error);
    jpeg_destroy_decompress(&info);
    return failed;
}

}  // namespace

void CJpg::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"jpg", "jpeg", "JPG", "JPEG"};
}

bool CJpg::DecodeMemory(ISurface& surface, const std::uint8_t* data, std::size_t size,
                        const std::uint8_t* alpha, std::size_t alphaSize) {
    ForgetRefusal();
    if (!StartsLikeJpeg(data, size)) return true;
    const auto refuses = [this](JDIMENSION width, JDIMENSION height, ISurface::PIXEL_BITS bits) {
        return Refuses(width, height, bits);
    };
    std::size_t alphaWidth = 0;
    std::size_t alphaHeight = 0;
    if (alpha) {
        if (!StartsLikeJpeg(alpha, alphaSize)) return true;
        const bool failed = WithDecompressor([&](jpeg_decompress_struct& info, CJpegError& e) {
            return DecodeAlphaImage(info, e, alpha, alphaSize, m_alpha, alphaWidth, alphaHeight,
                                    refuses);
        });
        if (failed) return true;
    }
    bool locked = false;
    const bool failed = WithDecompressor([&](jpeg_decompress_struct& info, CJpegError& e) {
        return DecodeColourImage(info, e, data, size, alpha ? m_alpha.data() : nullptr, alphaWidth,
                                 alphaHeight, surface, locked, refuses);
    });
    if (locked) {
        if (!failed) surface.ContentWritten();
        surface.Unlock();
    }
    return failed;
}

}  // namespace corvane
