/*
 * A slider pairs a background image with a draggable knob image, and the knob's offset along the
 * track maps linearly to an integer variable. Initialize loads both images and places the knob
 * from the current value. OnPrepare follows a left-button drag each frame and passes the new value
 * to the change handler, and OnDraw paints the background and then the knob. The [slider] tag
 * builds a slider from script parameters, stores it in the display under its id and logs its
 * block; [uidel] drops it.
 */
#include "display/UISlider.h"

#include <algorithm>
#include <cmath>

#include "display/Display.h"
#include "display/LayerTags.h"
#include "variables/Variables.h"

namespace corvane {
namespace {

// The layer showing the image `name`, decoded apart from the surface cache; null when it cannot
// be loaded.
std::unique_ptr<CLayer> LoadedLayer(const std::shared_ptr<IGraphicsRenderer>& renderer,
                                    CImageLoaders& loaders, const std::string& name) {
    std::shared_ptr<ISurface> image = renderer->CreateSurface();
    // A true result from LoadByName counts as a failed load.
    if (!image || loaders.LoadByName(*image, name)) return nullptr;
    image->BeforeAttach();
    auto layer = std::make_unique<CLayer>(renderer, nullptr);
    layer->SetImage(std::move(image));
    return layer;
}

}  // namespace

// Returns true on failure and false on success.
bool CUISlider::Initialize(const ScriptParams& params, CImageLoaders& loaders,
                           ChangeHandler onSlide) {
    static const char* const REQUIRED[] = {
        "x", "y", "background_path", "controller_path", "var_min", "var_max", "var_now"};
    for (const char* name : REQUIRED) {
        if (!params.count(name)) return true;
    }
    // Only the presence of width or height matters; their values are never read, and width makes
    // the slider horizontal.
    if (!params.count("width") && !params.count("height")) return true;
    if (!onSlide) return true;
    m_background = LoadedLayer(m_renderer, loaders, params.at("background_path"));
    m_controller = LoadedLayer(m_renderer, loaders, params.at("controller_path"));
    if (!m_background || !m_controller) return true;
    m_horizontal = params.count("width") != 0;
    m_onSlide = std::move(onSlide);
    const int x = LeadingInt(params.at("x")), y = LeadingInt(params.at("y"));
    m_background->SetLeft(x, true);
    m_background->SetTop(y, true);
    // The knob travels the background's size minus its own, e.g. 200 - 20 = 180 pixels. This is
    // zero or negative when the knob is at least as large.
    m_trackLength = m_horizontal ? m_background->GetWidth() - m_controller->GetWidth()
                                 : m_background->GetHeight() - m_controller->GetHeight();
    m_minimum = LeadingInt(params.at("var_min"));
    m_range = LeadingInt(params.at("var_max")) - m_minimum;
    std::int64_t along = 0;
    if (m_trackLength > 0 && m_range != 0) {
        // The product is 64-bit so it cannot overflow int. E.g. var_min 0, var_max 100 and var_now
        // 50 on a 180-pixel track give 50 * 180 / 100 = 90.
        along =
            (std::int64_t(LeadingInt(params.at("var_now"))) - m_minimum) * m_trackLength / m_range;
        // A value outside the range keeps the knob on the track.
        along = std::clamp<std::int64_t>(along, 0, m_trackLength);
    }
    m_controller->SetLeft(m_horizontal ? x + int(along) : x, true);
    m_controller->SetTop(m_horizontal ? y : y + int(along), true);
    m_dragging = false;
    return false;
}

void CUISlider::MoveKnob(int along) {
    if (m_horizontal) {
        m_controller->SetLeft(along, true);
    } else {
        m_controller->SetTop(along, true);
    }
}

void CUISlider::OnPrepare(const CMatrix2D& world, float, int) {
    if (!m_input || !m_controller) return;
    if (!m_input->IsDown(CInput::VK_LBUTTON)) {
        m_dragging = false;
        return;
    }
    const CInput::CPosition point = m_input->GetClientPoint();
    float u = 0, v = 0;
    // The pointer's pixel centre is mapped through a matrix built from world into the coordinates
    // the knob is placed in.
    CMatrix2D(world, true).TransformPoint(float(point.x) + 0.5f, float(point.y) + 0.5f, u, v);
    // A drag begins only on the frame the button goes down, so sliding onto the knob with the
    // button already held never grabs it.
    if (!m_dragging && m_input->IsDownEdge(CInput::VK_LBUTTON)) {
        // The knob is grabbed wherever the pointer lies on it, edges included.
        const float left = float(KnobLeft()), top = float(KnobTop());
        m_dragging = u >= left && u <= left + float(m_controller->GetWidth()) && v >= top &&
                     v <= top + float(m_controller->GetHeight());
        // The first dragged frame always places the knob.
        m_lastAlong = std::nanf("");
    }
    if (!m_dragging) return;
    // The knob's centre follows the pointer.
    const float along = (m_horizontal ? u : v) - float(KnobSize()) / 2.0f;
    if (along == m_lastAlong) return;
    m_lastAlong = along;
    const int start = TrackStart();
    int knob = start;
    // Clamps the knob to the track. With start 100 and track 180, along 300 gives 280, along 50
    // gives 100 and along 150.7 gives 150; a negative track keeps the knob at start.
    if (along >= float(start) + float(m_trackLength)) {
        knob = start + std::max(m_trackLength, 0);
    } else if (along >= float(start)) {
        knob = int(std::floor(along));
    }
    MoveKnob(knob);
    // Maps pixels back to a value, truncating: knob 190 with start 100, range 100 and track 180
    // gives 90 * 100 / 180 = 50. The handler runs whenever along changed, even when the value did
    // not.
    const int value = m_trackLength > 0
                          ? int(m_minimum + std::int64_t(knob - start) * m_range / m_trackLength)
                          : m_minimum;
    m_onSlide(value);
}

void CUISlider::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    if (!m_background || !m_controller) return;
    // The background is drawn first so the knob lies over it.
    m_background->Draw(world, alpha, list);
    m_controller->Draw(world, alpha, list);
}

namespace {

constexpr const char* PARAMETER_MESSAGE =
    "%s(%d): [%s] パラメータが不足しているか、間違っています。";

// Internal names begin with a vertical tab, so no script can write this key: the layer tag log
// keeps each slider's block beside the layers without sharing their ids.
std::string SliderLogKey(const std::string& id) {
    return "\vslider." + id;
}

void TagSlider(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    auto* display = dynamic_cast<CDisplay*>(engine.Services().display.get());
    if (!display) return;
    ScriptParams params;
    for (const char* name :
         {"x", "y", "background_path", "controller_path", "var_min", "var_max"}) {
        if (block.HasParam(name)) params[name] = block.GetParam(name);
    }
    // Width wins when both are given, so only one of them reaches Initialize and decides the
    // orientation.
    if (block.HasParam("width")) {
        params["width"] = block.GetParam("width");
    } else if (block.HasParam("height")) {
        params["height"] = block.GetParam("height");
    }
    CUISlider::ChangeHandler onSlide;
    // Without var_name there is neither a handler nor var_now, so Initialize fails and the
    // parameter message is reported.
    if (block.HasParam("var_name")) {
        const std::string name = block.GetParam("var_name");
        params["var_now"] = std::to_string(engine.Variables().GetInt(name));
        // The engine owns the display and with it every slider, so it outlives the handler.
        onSlide = [&engine, name](int value) { engine.Variables().SetInt(name, value); };
    }
    auto slider = std::make_shared<CUISlider>(display->SharedRenderer(), display->Input());
    if (slider->Initialize(params, display->Loaders(), std::move(onSlide))) {
        ReportTagMessage(engine, 1, PARAMETER_MESSAGE, block, "");
        return;
    }
    const std::string& id = block.GetParam("id");
    // Replaces any slider already stored under this id.
    display->Sliders()[id] = slider;
    // The log keeps just this latest block under the slider's own key.
    if (!restoring) engine.Services().layerTagLog->Replace(SliderLogKey(id), {block});
}

void TagUidel(CCorvane& engine, const CScriptBlock& block, bool restoring) {
    auto* display = dynamic_cast<CDisplay*>(engine.Services().display.get());
    if (!display) return;
    const std::string& id = block.GetParam("id");
    // Erasing an unknown id does nothing, but the log entry is removed either way.
    display->Sliders().erase(id);
    if (!restoring) engine.Services().layerTagLog->Remove(SliderLogKey(id));
}

const CTagParameterRow SLIDER_TAG_PARAMETERS[] = {
    {"slider",
     "id x y width height background_path:image controller_path:image var_min var_max var_name"},
    {"uidel", "id"},
};

}  // namespace

void RegisterSliderTags(CCorvane& engine) {
    engine.RegisterTag("slider", TagSlider);
    engine.RegisterTag("uidel", TagUidel);
    engine.DescribeTags(SLIDER_TAG_PARAMETERS);
}

}  // namespace corvane
