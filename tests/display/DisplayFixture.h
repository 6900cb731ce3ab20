// An engine with a real display over a 64 x 64 software renderer, in a fresh data folder per test:
// a pointer and buttons driven by hand, images written as PNG files by the test, the log captured,
// the layer tag log kept in memory, and a `mark` tag recording its `id` in firing order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../engine/EngineFixture.h"
#include "display/Display.h"
#include "display/LayerTags.h"
#include "engine/Corvane.h"
#include "graphics/Png.h"
#include "graphics/SoftwareRenderer.h"
#include "input/Input.h"
#include "shell/DynamicVariables.h"
#include "storage/File.h"

namespace corvane::testing_display {

constexpr int SCREEN = 64;

class CPointerSource : public IInputSource {
public:
    std::set<int> down;
    int x = 0, y = 0;
    // The client area; buttons count only while the pointer lies inside it.
    int clientSize = SCREEN;
    bool IsKeyDown(int code) const override { return down.count(code) != 0; }
    void EndSample() override {}
    void GetCursor(int& cx, int& cy) const override {
        cx = x;
        cy = y;
    }
    void GetClientSize(int& width, int& height) const override { width = height = clientSize; }
    bool IsForeground() const override { return true; }
    void MoveCursor(int cx, int cy) override {
        x = cx;
        y = cy;
    }
};

using testing_engine::CCaptureSink;
using testing_engine::CManualClock;

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testing_engine::PrepareGameFolder("corvane_display");
        CDynamicVariables& settings = CDynamicVariables::Instance();
        settings.SetInt("ini.Width", SCREEN);
        settings.SetInt("ini.Height", SCREEN);
        m_input = std::make_unique<CInput>(m_pointer);
        m_renderer = std::make_shared<CSoftwareRenderer>();
        ASSERT_FALSE(m_renderer->Initialize(SCREEN, SCREEN));
        m_engine = std::make_unique<CCorvane>(*m_input, m_clock);
        m_engine->Log().SetConsole(m_log);
        m_engine->SetBlockCapForTests(100000);
        m_display = InstallDisplay(*m_engine, m_renderer);
        m_engine->Services().layerTagLog = m_tagLog;
        m_engine->RegisterTag("mark", [this](CCorvane&, const CScriptBlock& block, bool) {
            marks.push_back(block.GetParam("id"));
        });
    }

    void TearDown() override {
        m_engine.reset();
        m_display.reset();
        storage::SetDataFolder("");
        storage::Reset();
        CDynamicVariables::Destroy();
    }

    void Put(const std::string& relative, const std::string& text) {
        std::ofstream(m_folder / relative, std::ios::binary) << text;
    }

    // Writes NAME.png of the given 32-bit pixels (0xAARRGGBB, rows top down) or 8-bit values.
    void PutImage(const std::string& name, int width, int height,
                  const std::vector<std::uint32_t>& pixels,
                  ISurface::PIXEL_BITS bits = ISurface::PIXEL_BITS_32) {
        CSurface surface;
        ASSERT_FALSE(surface.Create(width, height, bits, 0));
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = surface.GetLine(y);
            for (int x = 0; x < width; ++x) {
                const std::uint32_t value = pixels[std::size_t(y * width + x)];
                if (bits == ISurface::PIXEL_BITS_8) {
                    row[x] = std::uint8_t(value);
                } else {
                    for (int b = 0; b < 4; ++b) row[4 * x + b] = std::uint8_t(value >> (8 * b));
                }
            }
        }
        std::vector<std::uint8_t> png;
        ASSERT_FALSE(CPng().Encode(surface, png, -1));
        std::ofstream(m_folder / (name + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    void BootWith(const std::string& main) { BootWith("main.iet", main); }
    void BootWith(const std::string& file, const std::string& text) {
        Put(file, text);
        ASSERT_FALSE(m_engine->Boot());
    }

    // One frame with the pointer at (x, y) and `buttons` held.
    void Frame(int x = 0, int y = 0, std::set<int> buttons = {}) {
        m_clock.now += 16;
        m_pointer.x = x;
        m_pointer.y = y;
        m_pointer.down = std::move(buttons);
        m_input->Update(m_clock.now);
        m_engine->Step(m_clock.now);
    }

    // Draws the fore page onto a cleared screen and reads one pixel as 0xRRGGBB.
    std::uint32_t ScreenPixel(int x, int y) {
        m_renderer->ClearTarget();
        m_display->Draw();
        return m_renderer->GetPixel(CPoint(x, y)) & 0xFFFFFFu;
    }

    bool Logged(const std::string& line) const {
        for (const std::string& l : m_log->lines) {
            if (l == line) return true;
        }
        return false;
    }

    std::vector<std::string> marks;
    std::filesystem::path m_folder;
    CPointerSource m_pointer;
    CManualClock m_clock;
    std::unique_ptr<CInput> m_input;
    std::shared_ptr<CSoftwareRenderer> m_renderer;
    std::unique_ptr<CCorvane> m_engine;
    std::shared_ptr<CDisplay> m_display;
    std::shared_ptr<CLayerTagMap> m_tagLog = std::make_shared<CLayerTagMap>();
    std::shared_ptr<CCaptureSink> m_log = std::make_shared<CCaptureSink>();
};

}  // namespace corvane::testing_display
