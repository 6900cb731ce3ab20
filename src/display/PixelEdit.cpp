/*
 * Implements [lyedit]. It copies the back page's image into a new surface and gives that copy to
 * both pages of the layer. It then either paints another layer onto the copy or runs a per-pixel
 * operation over it, and records the block unless restoring. BlendLayerOnto draws one layer's
 * image through a renderer aimed at a borrowed surface, reusing CLayer's drawing with the source's
 * properties copied over. Pixels are handled as four bytes in blue, green, red, alpha order, and
 * each surface is locked while it is read or written.
 */
#include "display/PixelEdit.h"

#include <algorithm>

#include "display/Display.h"
#include "display/DrawList.h"
#include "display/LayerTags.h"
#include "graphics/SoftwareRenderer.h"

namespace corvane {
namespace {

// One operation on the four bytes of a pixel (blue, green, red, alpha) with the colour's bytes in
// the same order.
using PixelOperation = void (*)(std::uint8_t* pixel, const std::uint8_t* color);

const struct {
    const char* mode;
    PixelOperation apply;
} PIXEL_OPERATIONS[] = {
    {"negative",
     [](std::uint8_t* pixel, const std::uint8_t*) {
         // negative inverts blue, green and red and keeps alpha.
         for (int i = 0; i < 3; ++i) pixel[i] = std::uint8_t(255 - pixel[i]);
     }},
    {"add",
     [](std::uint8_t* pixel, const std::uint8_t* color) {
         // A saturating add on all four bytes: 200 plus 100 gives 255.
         for (int i = 0; i < 4; ++i) pixel[i] = std::uint8_t(std::min(255, pixel[i] + color[i]));
     }},
    {"multiply",
     [](std::uint8_t* pixel, const std::uint8_t* color) {
         // Multiply scales each colour byte by color/256 and keeps alpha: 200 with 0x80 gives 100,
         // and with 0xFF gives 199, so full colour still darkens slightly.
         for (int i = 0; i < 3; ++i) pixel[i] = std::uint8_t(pixel[i] * color[i] >> 8);
     }},
};

}  // namespace

bool EditPixels(ISurface& image, const std::string& mode, std::uint32_t color) {
    const auto row = std::find_if(std::begin(PIXEL_OPERATIONS), std::end(PIXEL_OPERATIONS),
                                  [&](const auto& r) { return mode == r.mode; });
    // An unknown mode, including "blend", changes nothing and returns true; known modes return
    // false.
    if (row == std::end(PIXEL_OPERATIONS)) return true;
    // Only 4-byte pixels are edited; other images return false unchanged.
    if (image.GetBytesPerPixel() != 4) return false;
    // The 0xAARRGGBB word is split low byte first to match the pixel order: 0x80FF0000 becomes
    // blue 0, green 0, red 0xFF, alpha 0x80.
    const std::uint8_t bytes[4] = {std::uint8_t(color), std::uint8_t(color >> 8),
                                   std::uint8_t(color >> 16), std::uint8_t(color >> 24)};
    for (int y = 0; y < image.GetHeight(); ++y) {
        std::uint8_t* line = image.GetLine(y);
        // Rows with no line pointer are skipped.
        if (!line) continue;
        for (int x = 0; x < image.GetWidth(); ++x) row->apply(line + 4 * x, bytes);
    }
    return false;
}

void BlendLayerOnto(ISurface& target, const ILayer& source) {
    // The target belongs to someone else: the renderer holds it without owning it.
    std::shared_ptr<ISurface> borrowed(&target, [](ISurface*) {});
    // Blend holds the target locked around this call; only the image and mask are locked here.
    auto renderer = std::make_shared<CNullRenderer>();
    renderer->SetTarget(borrowed);
    // No input is given, because the painter only draws.
    CLayer painter(renderer, nullptr);
    painter.SetImage(source.GetImage());
    painter.SetMask(source.GetMask());
    painter.SetLeft(source.GetLeft(), true);
    painter.SetTop(source.GetTop(), true);
    painter.SetAlpha(source.GetAlpha());
    painter.SetAnchorX(source.GetAnchorX());
    painter.SetAnchorY(source.GetAnchorY());
    painter.SetXScale(source.GetXScale());
    painter.SetYScale(source.GetYScale());
    painter.SetRotate(source.GetRotate());
    painter.SetReverseX(source.GetReverseX());
    painter.SetReverseY(source.GetReverseY());
    painter.SetClip(source.GetClip());
    painter.SetLayerMode(source.GetLayerMode());
    painter.SetVisible(source.GetVisible());
    painter.SetColorKey(source.GetColorKey());
    CDrawList list;
    // With an identity transform and full opacity, the source lands where its own position, scale,
    // rotation and clip put it.
    painter.Draw(CMatrix2D(), 255.0f, list);
    // Pixels of surfaces that live on the GPU can be read only while locked.
    ISurface* const read[] = {source.GetImage().get(), source.GetMask().get()};
    for (ISurface* surface : read) {
        // A source that is the target itself is not locked again here; the caller holds its lock.
        if (surface && surface != &target) surface->Lock();
    }
    list.Compose();
    for (ISurface* surface : read) {
        if (surface && surface != &target) surface->Unlock();
    }
}

namespace {

constexpr const char* NOT_FOUND_MESSAGE =
    "%s(%d): [%s id=\"%s\"] 指定されたレイヤーが見つかりません。";
constexpr const char* SOURCE_NOT_FOUND_MESSAGE =
    "%s(%d): [%s src=\"%s\"] 指定されたレイヤーが見つかりません。";
constexpr const char* NO_SURFACE_MESSAGE =
    "%s(%d): [%s id=\"%s\"] このレイヤーにはサーフェイスがありません。";
constexpr const char* NOT_ADDRESSABLE_MESSAGE =
    "%s(%d): [%s id=\"%s\"] このレイヤーはピクセル操作できません。"
    "lycタグで useclickablethreshold を 1 にしないとピクセル操作できません。";
constexpr const char* ONE_BYTE_BLEND_MESSAGE =
    "%s(%d): [%s id=\"%s\"] 1バイト/ピクセルの画像には合成できません。";

// A new image of the same size, format and pixels as the locked `image`; null when none can be
// made.
std::shared_ptr<ISurface> CopyImage(CSurfaceManager& surfaces, ISurface& image) {
    // The caller holds `image` locked; the copy has the same width, height and pixel bits.
    std::shared_ptr<ISurface> copy =
        surfaces.CreateImage(image.GetWidth(), image.GetHeight(), image.GetPixelBits());
    if (!copy) return nullptr;
    copy->Lock();
    // Only the smaller pitch is copied per row, so differing row padding cannot overrun either
    // line.
    const std::size_t pitch = std::size_t(std::min(image.GetPitch(), copy->GetPitch()));
    for (int y = 0; y < image.GetHeight(); ++y) {
        const std::uint8_t* from = image.GetLine(y);
        std::uint8_t* to = copy->GetLine(y);
        if (from && to) std::copy(from, from + pitch, to);
    }
    copy->Unlock();
    return copy;
}

// Gives both pages of `node` the private copy of the image, keeping each page's mask.
void SetPrivateImage(CCorvaneLayer& node, const std::shared_ptr<ISurface>& copy) {
    // The mask is read before SetImage and set again after it, so each page keeps the mask it had.
    node.SetOnBothLayers([&](ILayer& layer) {
        const std::shared_ptr<ISurface> mask = layer.GetMask();
        layer.SetImage(copy);
        if (mask) layer.SetMask(mask);
    });
}

// Paints the block's src layer onto the private copy; false when there is no such layer.
bool Blend(CCorvane& engine, CDisplay& display, const CScriptBlock& block, ISurface& copy) {
    const std::shared_ptr<CCorvaneLayer> source = display.FindNode(block.GetParam("src"));
    // The back page of the src layer is the one painted.
    const ILayer* layer = source ? source->BackLayer() : nullptr;
    if (!layer) {
        ReportTagMessage(engine, 2, SOURCE_NOT_FOUND_MESSAGE, block, block.GetParam("src"));
        return false;
    }
    // When the copy does not have 4-byte pixels, the message is logged but true is returned, so
    // the edit goes on and is recorded.
    if (copy.GetBytesPerPixel() != 4) {
        ReportTagMessage(engine, 2, ONE_BYTE_BLEND_MESSAGE, block, block.GetParam("id"));
    } else if (layer->GetImage()) {
        copy.Lock();
        BlendLayerOnto(copy, *layer);
        copy.Unlock();
    }
    return true;
}

void TagLyedit(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    CDisplay* display = dynamic_cast<CDisplay*>(engine.Services().display.get());
    if (!display) return;
    const std::string& id = block.GetParam("id");
    const std::shared_ptr<CCorvaneLayer> node = display->FindNode(id);
    if (!node) {
        ReportTagMessage(engine, 2, NOT_FOUND_MESSAGE, block, id);
        return;
    }
    const std::shared_ptr<ISurface> image =
        node->BackLayer() ? node->BackLayer()->GetImage() : nullptr;
    if (!image) {
        ReportTagMessage(engine, 2, NO_SURFACE_MESSAGE, block, id);
        return;
    }
    image->Lock();
    std::shared_ptr<ISurface> copy;
    // A null first line means the pixels cannot be reached, so no copy is tried.
    if (image->GetLine(0)) copy = CopyImage(display->Surfaces(), *image);
    image->Unlock();
    if (!copy) {
        // Size and budget refusals get their own message; otherwise the layer is reported as not
        // pixel-addressable.
        if (!ReportImageRefusal(engine, block, "id", id, display->Surfaces().GetLastFailure())) {
            ReportTagMessage(engine, 2, NOT_ADDRESSABLE_MESSAGE, block, id);
        }
        return;
    }
    // The copy replaces the image on both pages before editing, so the edit shows on both and the
    // surface they held before is not written.
    SetPrivateImage(*node, copy);
    const std::string& mode = block.GetParam("mode");
    if (mode == "blend" && !Blend(engine, *display, block, *copy)) return;
    copy->Lock();
    // After a blend, the mode is "blend", which EditPixels ignores.
    EditPixels(*copy, mode, HexColorWord(block.GetParam("color")));
    copy->Unlock();
    // Each [lyedit] is appended to the log, so a replay repeats the edits in order, each on a
    // fresh copy.
    if (!restoring) engine.Services().layerTagLog->Record(id, block);
}

const CTagParameterRow PIXEL_EDIT_TAG_PARAMETERS[] = {
    {"lyedit", "id mode color src"},
};

}  // namespace

void RegisterPixelEditTags(CCorvane& engine) {
    engine.RegisterTag("lyedit", TagLyedit);
    engine.DescribeTags(PIXEL_EDIT_TAG_PARAMETERS);
}

}  // namespace corvane
