// The display benchmarks' typical scene at 1280x720 on the software renderer: an opaque
// background, three character sprites with soft alpha edges and a message window, composed per
// frame through the screen composer as the main window does.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "display/Display.h"
#include "graphics/ScreenComposer.h"
#include "graphics/SoftwareRenderer.h"
#include "shell/DynamicVariables.h"

namespace corvane::bench {

inline constexpr int kWidth = 1280;
inline constexpr int kHeight = 720;

inline std::shared_ptr<ISurface> Picture(int width, int height, ISurface::PIXEL_BITS bits,
                                         int seed) {
    auto surface = std::make_shared<CSurface>();
    surface->Create(width, height, bits, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = surface->GetLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x + 0] = std::uint8_t(x + seed);
            row[4 * x + 1] = std::uint8_t(y * seed);
            row[4 * x + 2] = std::uint8_t(x + y);
            // Sprites: transparent margins, soft edges, an opaque body.
            const int edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
            row[4 * x + 3] = std::uint8_t(edge < 16 ? edge * 16 : 255);
        }
    }
    surface->ContentWritten();
    return surface;
}

struct CScene {
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::unique_ptr<CDisplay> display;
    std::unique_ptr<CScreenComposer> screen;

    explicit CScene(CInput* input) {
        CDynamicVariables::Instance().SetInt("ini.Width", kWidth);
        CDynamicVariables::Instance().SetInt("ini.Height", kHeight);
        renderer->Initialize(kWidth, kHeight);
        display = std::make_unique<CDisplay>(renderer, input);
        screen = std::make_unique<CScreenComposer>(renderer);
    }

    std::shared_ptr<CLayer> Add(const std::string& id, std::shared_ptr<ISurface> image, int left,
                                int top) {
        auto layer = std::make_shared<CLayer>(renderer, display->Input());
        layer->SetImage(std::move(image));
        layer->SetLeft(left, true);
        layer->SetTop(top, true);
        display->Root()->SetChild(id, std::make_shared<CCorvaneLayer>(layer));
        return layer;
    }

    // The typical scene of a story game.
    void Typical() {
        Add("bg", Picture(kWidth, kHeight, ISurface::PIXEL_BITS_24, 1), 0, 0);
        for (int i = 0; i < 3; ++i) {
            Add("chara" + std::to_string(i), Picture(400, 640, ISurface::PIXEL_BITS_32, 3 + i),
                40 + 420 * i, 80);
        }
        auto window = Picture(1200, 200, ISurface::PIXEL_BITS_32, 7);
        Add("msg", window, 40, 500)->SetAlpha(200);
        display->Root()->Commit();
    }

    // As the game window does: a frame in which nothing changed is neither composed nor shown.
    void Frame() {
        if (screen->NeedsCompose() || display->HasVisibleChanges()) {
            screen->DrawFrame(false, [this] { display->Draw(); });
        }
    }
};

}  // namespace corvane::bench
