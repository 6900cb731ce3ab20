/*
 * Carries out the ime tag. It builds either a field over the screen or an input-method session on
 * the current message layer, then wires it so each change is stored in the variable and Enter
 * finishes the input. Only after that does it set the engine waiting. When neither can start, the
 * default is stored at once and the script goes on. The handler holds the display and layers
 * weakly, so the tag does nothing once either is gone.
 */
#include "input/TextInput.h"

#include "display/Display.h"
#include "engine/Corvane.h"
#include "input/Ime.h"
#include "input/TextField.h"
#include "text/MessageLayers.h"
#include "text/TextLayer.h"

namespace corvane {
namespace {

const CTagParameterRow TEXT_INPUT_TAG_PARAMETERS[] = {
    {"ime", "type left top width height default varname"},
};

// The first text line of the layer in client pixels, where the system's input method puts its
// own windows.
CWindowRect TypingArea(const CTextLayer& layer, const CScreenLayout& layout) {
    const CTextProperty& p = layer.Property();
    const float s = layout.scale;
    // The layer's position plus the property's inset is scaled, then shifted by the layout offset.
    // For example, layer left 100, p.left 10, scale 1.5 and offsetX 20 give 110 × 1.5 + 20 = 185;
    // a width of 400 then puts the right edge at 185 + 600 = 785.
    const int left = static_cast<int>(float(layer.GetLeft() + p.left) * s + layout.offsetX);
    const int top = static_cast<int>(float(layer.GetTop() + p.top) * s + layout.offsetY);
    return {left, top, left + static_cast<int>(float(p.width) * s),
            top + static_cast<int>(float(p.size) * s)};
}

// Nothing can take the typing: rather than wait for an Enter that cannot come, the variable gets
// the default and the script goes on.
void GiveUp(CCorvane& engine, const CScriptBlock& block, ENGINE_MESSAGE message,
            const std::function<void(const std::string&)>& store) {
    engine.Log().Write(1,
                       block.ToDisplayString(engine.CurrentFile(), engine.Messages().Get(message)));
    store(block.GetParam("default"));
}

void TagIme(CCorvane& engine, const std::shared_ptr<CDisplay>& display, CMessageLayers& layers,
            const CScriptBlock& block) {
    const std::string& text = block.GetParam("default");
    const std::string varname = block.GetParam("varname");
    // varname is copied in because this lambda outlives the call as onChange. An empty varname
    // turns every store into a no-op, so the input still runs but keeps nothing.
    const auto store = [&engine, varname](const std::string& value) {
        if (!varname.empty()) engine.Variables().SetString(varname, value);
    };
    const auto finish = [&engine] { engine.FinishTextInput(); };
    const std::shared_ptr<IWindowHost> window = engine.Services().window;
    if (block.GetParam("type") == "field") {
        engine.SetTextFieldRect(
            CRect(LeadingInt(block.GetParam("left")), LeadingInt(block.GetParam("top")),
                  LeadingInt(block.GetParam("width")), LeadingInt(block.GetParam("height"))));
        engine.TextField().reset();
        engine.TextField() = std::make_unique<CTextField>(
            window, display, layers.MakeFontRenderer(), engine.Clock(), engine.Charset());
        // PlaceTextField returns true on failure. The new field is then dropped, so no field is
        // left over a script that goes on.
        if (engine.PlaceTextField(text)) {
            engine.TextField().reset();
            GiveUp(engine, block, ENGINE_MESSAGE::TEXT_INPUT_UNAVAILABLE, store);
            return;
        }
        engine.TextField()->SetOnChange(store);
        engine.TextField()->SetOnEnter(finish);
    } else {
        engine.Ime().reset();
        const std::shared_ptr<CTextLayer> layer = engine.Services().messages->CurrentTextLayer();
        if (!layer) {
            GiveUp(engine, block, ENGINE_MESSAGE::NO_MESSAGE_LAYER, store);
            return;
        }
        auto ime = std::make_unique<CIme>(window, TypingArea(*layer, engine.ScreenLayout()));
        ime->Start(layer, text);
        if (!ime->IsOpen()) {
            GiveUp(engine, block, ENGINE_MESSAGE::TEXT_INPUT_UNAVAILABLE, store);
            return;
        }
        ime->SetOnChange(store);
        ime->SetOnEnter(finish);
        engine.Ime() = std::move(ime);
    }
    // Reached only when a field or session took the typing. Each give-up path returns before this,
    // so the script never waits on input that cannot end.
    engine.SetOpenTextInput(block);
    engine.SetStatus(CCorvane::Waiting);
}

}  // namespace

void InstallTextInput(CCorvane& engine, std::shared_ptr<CDisplay> display,
                      std::shared_ptr<CMessageLayers> layers) {
    // Held weakly: the engine owns both through its services.
    std::weak_ptr<CDisplay> weakDisplay = display;
    std::weak_ptr<CMessageLayers> weakLayers = layers;
    engine.RegisterTag("ime",
                       [weakDisplay, weakLayers](CCorvane& e, const CScriptBlock& block, bool) {
                           const std::shared_ptr<CDisplay> display = weakDisplay.lock();
                           const std::shared_ptr<CMessageLayers> layers = weakLayers.lock();
                           // If either object is already released, the tag is skipped entirely: no
                           // variable is set and the script does not wait.
                           if (display && layers) TagIme(e, display, *layers, block);
                       });
    engine.DescribeTags(TEXT_INPUT_TAG_PARAMETERS);
}

}  // namespace corvane
