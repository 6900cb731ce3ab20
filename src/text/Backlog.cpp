/*
 * Stores each read page as its tag record, the font stack it began with and the box its text
 * covered, and lays pages out again in two views. AddPage and Clear keep the three page deques the
 * same length, so one index names one page in each. The paged view (Open, Scroll, ShowPage, Close)
 * borrows a message layer by name, saves its property set and puts it back on close, and redraws
 * one page between an out and an in animation. The scrolling view (Bind, OnPrepare, OnDraw) stacks
 * the pages at offsets and lays out only those that meet the screen, each in a fresh layer built
 * from the bound template. Save data goes through CContent.
 */
#include "text/Backlog.h"

#include <algorithm>
#include <array>

#include "display/Display.h"
#include "encoding/Charset.h"
#include "encoding/Encoding.h"
#include "engine/Corvane.h"
#include "text/CharsetMessages.h"
#include "text/MessageLayers.h"
#include "text/MessageTagLog.h"

namespace corvane {
namespace {

// Indexes into MESSAGES_UTF8; MESSAGE_COUNT sizes that array.
enum MESSAGE : int { MESSAGE_NO_PAGES, MESSAGE_NO_LAYER, MESSAGE_COUNT };

// Log texts in MESSAGE order; the second takes the layer name at %s.
const std::array<const char*, MESSAGE_COUNT> MESSAGES_UTF8 = {
    "[backlog] バックログにページがないため開けません。",
    "[backlog messagelayer=\"%s\"] 指定されたメッセージレイヤーが見つかりません。",
};

// The message in the script character set.
const std::string& Message(int charset, MESSAGE message) {
    // Built on the first call and shared by every later one.
    static CCharsetMessages<MESSAGE_COUNT> messages(MESSAGES_UTF8);
    return messages.Get(charset, message);
}

// AddPage keeps a page only when this is true.
bool HasPrint(const CBackLog::CTags& tags) {
    return std::any_of(tags.begin(), tags.end(),
                       [](const CScriptBlock& tag) { return tag.GetName() == "print"; });
}

// The tags AddPage strips when includeFonts is off; fontinit counts as well.
bool IsFontTag(const CScriptBlock& tag) {
    const std::string& name = tag.GetName();
    return name == "font" || name == "/font" || name == "fontinit";
}

// The `/font` tags of a page that close a `font` opened before the page began.
std::size_t CountEarlierFontsClosed(const CBackLog::CTags& tags) {
    // Example: tags /font, font, /font, /font give closed 1, then open 1, then open 0, then closed
    // 2, so 2 is returned.
    std::size_t open = 0, closed = 0;
    for (const CScriptBlock& tag : tags) {
        if (tag.GetName() == "font") {
            ++open;
        } else if (tag.GetName() == "/font") {
            if (open > 0) {
                --open;
            } else {
                ++closed;
            }
        }
    }
    return closed;
}

// The set in force after `params` are parsed into the layer's set.
CFontProperty ParsedOver(const CTextProperty& current, const ScriptParams& params, bool resetTop) {
    // Works on a copy of the layer's set; with resetTop its top is zeroed after parsing, as
    // RenderPage does for the stored states.
    CFontProperty property(current);
    property.Parse(params);
    if (resetTop) property.top = 0;
    return property;
}

}  // namespace

// --- CPage --------------------------------------------------------------------------------------

void CBackLog::CPage::Serialize(CSerializer& serializer) const {
    // Element numbers 0 to 4 must match those read in Deserialize.
    serializer.Write(0, minX);
    serializer.Write(1, minY);
    serializer.Write(2, maxX);
    serializer.Write(3, maxY);
    serializer.Write(4, annotation);
}

void CBackLog::CPage::Deserialize(CSerializer& serializer) {
    serializer.Read(0, minX);
    serializer.Read(1, minY);
    serializer.Read(2, maxX);
    serializer.Read(3, maxY);
    serializer.Read(4, annotation);
}

// --- Pages --------------------------------------------------------------------------------------

CBackLog::CBackLog(CCorvane& engine, std::shared_ptr<CMessageLayers> layers,
                   std::shared_ptr<CDisplay> display)
    : m_engine(engine), m_layers(std::move(layers)), m_display(std::move(display)) {}

void CBackLog::AddPage(CLinkableTextLayer& layer, const CFontStack& fonts, const CTags& record,
                       const std::string& annotation) {
    // A page with no print leaves the pages, the view and m_current as they were.
    if (!HasPrint(record)) return;
    // The page on show keeps its place when an old page makes way.
    if (m_pages.size() >= MAX_PAGES) {
        // All three deques lose their front together so they stay aligned; when m_current is 0,
        // the page shown is the one dropped and index 0 now names the next page.
        m_pages.pop_front();
        m_pageFonts.pop_front();
        m_pageTags.pop_front();
        if (m_current > 0) --m_current;
    }
    // The text's extent: the lines where they stand in the layer.
    std::vector<CRect> bounds;
    // An identity matrix keeps the bounds in the layer's own coordinates.
    for (const auto& line : layer.Lines()) line->CollectBounds(bounds, CMatrix2D(), false);
    CPage page;
    // With no bounds the box stays at 0 on every side, which makes Height() 1.
    if (!bounds.empty()) {
        int left = bounds[0].GetLeft(), top = bounds[0].GetTop();
        int right = bounds[0].GetRight(), bottom = bounds[0].GetBottom();
        for (const CRect& rect : bounds) {
            left = std::min(left, rect.GetLeft());
            top = std::min(top, rect.GetTop());
            right = std::max(right, rect.GetRight());
            bottom = std::max(bottom, rect.GetBottom());
        }
        // The box is moved to start at 0, 0: rects spanning x 10 to 50 give maxX 40.
        page.maxX = static_cast<float>(right - left);
        page.maxY = static_cast<float>(bottom - top);
    }
    page.annotation = annotation;
    m_pages.push_back(std::move(page));
    // The font entry starts empty; it stays empty when includeFonts is off or `fonts` is empty.
    m_pageFonts.emplace_back();
    CTags tags;
    if (includeFonts) {
        tags = record;
        if (!fonts.empty()) {
            // Keeps the top of the stack: the state in force plus one more for each earlier font
            // the page closes, so RenderPage's pops have states to return to. Example: a stack of
            // 5 and a page closing 2 keeps the last 3.
            const std::size_t count = std::min(fonts.size(), CountEarlierFontsClosed(record) + 1);
            m_pageFonts.back().assign(fonts.end() - static_cast<std::ptrdiff_t>(count),
                                      fonts.end());
        }
    } else {
        // Without font tags, and with no stored states, the page is drawn in the layer's own set.
        std::copy_if(record.begin(), record.end(), std::back_inserter(tags),
                     [](const CScriptBlock& tag) { return !IsFontTag(tag); });
    }
    // Only the stored copy gets the annotation; `record` is not changed.
    if (!annotation.empty()) {
        for (CScriptBlock& tag : tags) {
            if (tag.GetName() == "print") tag.SetParam("annotation", annotation);
        }
    }
    m_pageTags.push_back(std::move(tags));
    // The scrolling view places its pages again, the new one included.
    if (m_first >= 0) ResetView();
}

// The template stays bound; with no pages OnPrepare lays nothing out.
void CBackLog::Clear() {
    Close();
    ResetView();
    m_pages.clear();
    m_pageFonts.clear();
    m_pageTags.clear();
}

void CBackLog::RenderPage(CLinkableTextLayer& layer, const CFontStack& fonts, const CTags& tags,
                          bool resetTop) {
    // A copy, so the stored stack is never changed by the pops below.
    CFontStack stack = fonts;
    if (resetTop) {
        for (CFontProperty& state : stack) state.top = 0;
    }
    // With no stored states the layer keeps the set it already has.
    if (!stack.empty()) layer.Property() = stack.back();
    // The last state is never popped, so a `/font` with no stored state to return to keeps the
    // base one.
    const auto pop = [&layer, &stack] {
        if (stack.size() < 2) return;
        stack.pop_back();
        layer.Property() = stack.back();
    };
    // Between ruby and /ruby, print data is gathered into `base` and printed once with the ruby
    // text; a second ruby inside is ignored and a /ruby with no ruby prints nothing.
    bool inRuby = false;
    std::string base, ruby;
    for (const CScriptBlock& tag : tags) {
        const std::string& name = tag.GetName();
        if (name == "print") {
            if (inRuby) {
                base += tag.GetParam("data");
            } else {
                layer.PrintText(tag.GetParam("data"));
            }
        } else if (name == "rt") {
            layer.NewLine();
        } else if (name == "font") {
            CFontProperty state = ParsedOver(layer.Property(), tag.GetParams(), resetTop);
            // An excluded font is still pushed, so its `/font` pops it and the stack stays aligned
            // with the tags.
            const std::string& exclude = tag.GetParam("exclude_backlog");
            if (exclude.empty() || exclude == "0") layer.Property() = state;
            stack.push_back(std::move(state));
        } else if (name == "/font") {
            pop();
        } else if (name == "ruby") {
            if (!inRuby) {
                inRuby = true;
                base.clear();
                ruby = tag.GetParam("text");
            }
        } else if (name == "/ruby") {
            if (inRuby) layer.PrintBlock(base, ruby);
            inRuby = false;
        } else if (name == "voice") {
            // A voice always applies its set and is closed by /voice, which ends the link and pops
            // it.
            CFontProperty state = ParsedOver(layer.Property(), tag.GetParams(), resetTop);
            layer.Property() = state;
            stack.push_back(std::move(state));
            OpenVoiceLink(layer, tag);
        } else if (name == "/voice") {
            layer.EndLink();
            pop();
        }
    }
    layer.StopInTweens();
}

void CBackLog::OpenVoiceLink(CLinkableTextLayer& layer, const CScriptBlock& tag) {
    CCorvane* engine = &m_engine;
    CLinkableTextLayer* target = &layer;
    // The voice tag's parameters are replayed as a seplay tag from the same script line.
    const CScriptBlock replay("seplay", tag.GetParams(), tag.GetLine());
    // The link belongs to the layer, so the layer is alive whenever the link is clicked. The
    // click disabled every link of the layer: each voice stays playable.
    layer.BeginLink([engine, target, replay] {
        engine->Execute(replay, true);
        target->EnableLinks();
    });
}

bool CBackLog::PageRecords(int page, bool allfont, std::vector<std::string>& records) {
    // An out-of-range page leaves `records` untouched.
    if (page < 0 || page >= PageCount()) return true;
    records.clear();
    if (allfont) {
        // Font states come first, each as text, then every tag.
        for (const CFontProperty& font : m_pageFonts[page]) records.push_back(font.ToText());
    }
    for (const CScriptBlock& tag : m_pageTags[page]) records.push_back(TagRecordText(tag));
    return false;
}

// --- The paged view ---------------------------------------------------------------------------

void CBackLog::Reset() {
    // Unbind closes the paged view and drops the scrolling view; the pages are kept.
    Unbind();
    recording = true;
    includeFonts = true;
    m_hideList.clear();
}

bool CBackLog::Open(const std::string& name) {
    const std::shared_ptr<CMessageLayers> layers = m_layers.lock();
    std::shared_ptr<CLinkableTextLayer> layer = layers ? layers->FindLayer(name) : nullptr;
    // A missing layer is logged before an empty backlog is checked.
    if (!layer) {
        m_engine.Log().Format(2, Message(m_engine.Charset(), MESSAGE_NO_LAYER), {name});
        return true;
    }
    if (m_pages.empty()) {
        m_engine.Log().Format(2, Message(m_engine.Charset(), MESSAGE_NO_PAGES), {});
        return true;
    }
    // Closing first puts a previously borrowed layer's set back before this one is saved.
    Close();
    m_layer = std::move(layer);
    m_layerProperty = m_layer->Property();
    // Opening always shows the newest page.
    m_current = PageCount() - 1;
    ShowPage(m_current, DOWN_OUT, DOWN_IN);
    return false;
}

bool CBackLog::Scroll(bool back) {
    if (!m_layer) return false;
    // Going back from the first page does nothing and returns false; going forward from the last
    // returns true, and a closed view returns false.
    if (back) {
        if (m_current > 0) ShowPage(m_current - 1, DOWN_OUT, DOWN_IN);
        return false;
    }
    if (m_current >= PageCount() - 1) return true;
    ShowPage(m_current + 1, UP_OUT, UP_IN);
    return false;
}

void CBackLog::ShowPage(int page, TWEEN_LIST out, TWEEN_LIST in) {
    const std::shared_ptr<CMessageLayers> layers = m_layers.lock();
    // Without message layers nothing changes, m_current included.
    if (!layers) return;
    const CMessageLayers::CTweenLists& lists = layers->BacklogTweenLists();
    m_layer->ClearPage(lists[out]);
    // Each page starts from the layer's own set, not from where the last page left it.
    m_layer->Property() = m_layerProperty;
    m_current = page;
    RenderPage(*m_layer, m_pageFonts[page], m_pageTags[page], false);
    m_layer->PlayTweens(lists[in], true);
}

void CBackLog::Close() {
    if (m_layer) {
        if (const std::shared_ptr<CMessageLayers> layers = m_layers.lock()) {
            // Without message layers the page is not cleared, but the set is still restored.
            m_layer->ClearPage(layers->BacklogTweenLists()[UP_OUT]);
        }
        m_layer->Property() = m_layerProperty;
        m_layer.reset();
    }
    // Set even when nothing was open.
    m_current = -1;
}

// --- The scrolling view -----------------------------------------------------------------------

bool ConvexPolygonsIntersect(const std::vector<CPointF>& a, const std::vector<CPointF>& b) {
    // An empty polygon never meets anything.
    if (a.empty() || b.empty()) return false;
    // Separating axes: the normals of every edge of both polygons. Touching projections overlap.
    for (const std::vector<CPointF>* polygon : {&a, &b}) {
        const std::size_t count = polygon->size();
        for (std::size_t i = 0; i < count; ++i) {
            const CPointF& p = (*polygon)[i];
            const CPointF& q = (*polygon)[(i + 1) % count];
            // The edge's normal (dy, -dx); an edge between repeated corners has none and is
            // skipped.
            const float nx = q.y - p.y, ny = p.x - q.x;
            if (nx == 0 && ny == 0) continue;
            const auto project = [nx, ny](const std::vector<CPointF>& points, float& low,
                                          float& high) {
                low = high = points[0].x * nx + points[0].y * ny;
                for (const CPointF& point : points) {
                    const float value = point.x * nx + point.y * ny;
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            };
            float lowA = 0, highA = 0, lowB = 0, highB = 0;
            project(a, lowA, highA);
            project(b, lowB, highB);
            // Strict comparisons make touching count: A spanning 0 to 10 and B spanning 10 to 20
            // on an axis overlap.
            if (highA < lowB || highB < lowA) return false;
        }
    }
    return true;
}

namespace {

// An empty layer with the settings of `like`: a clone with values would share its lines.
std::shared_ptr<CLinkableTextLayer> FreshLayerLike(const CLinkableTextLayer& like) {
    // A clone that is not a linkable text layer gives null, which LayOutPage checks.
    auto layer = std::dynamic_pointer_cast<CLinkableTextLayer>(like.Clone(false));
    if (!layer) return nullptr;
    layer->Property() = like.Property();
    layer->SetEncoding(like.GetEncoding());
    layer->SetLeft(like.GetLeft(), true);
    layer->SetTop(like.GetTop(), true);
    layer->SetAlpha(like.GetAlpha());
    return layer;
}

}  // namespace

bool CBackLog::Bind(const CLinkableTextLayer& templateLayer) {
    // With no pages the earlier template, if any, stays; ResetView has already closed the paged
    // view.
    if (ResetView()) return true;
    m_template = FreshLayerLike(templateLayer);
    return false;
}

void CBackLog::Unbind() {
    Close();
    ResetView();
    m_template.reset();
}

bool CBackLog::ResetView() {
    m_pageLayers.clear();
    m_first = m_last = -1;
    m_offsets.clear();
    m_scrollMax = 0;
    // Moves the backlog back to the top before the next placing.
    SetTop(0, true);
    Close();
    return m_pages.empty();
}

float CBackLog::PageOffset(int page) const {
    // 0 for any page outside the offsets, as before PlacePages.
    return page >= 0 && static_cast<std::size_t>(page) < m_offsets.size() ? m_offsets[page] : 0;
}

float CBackLog::PlacePages() {
    m_offsets.assign(m_pages.size(), 0);
    // Example: margins 10, 5, 20 and heights 41, 31 give offsets 10 and 56 and a total of 56 + 31
    // + 5 + 20 = 112.
    float offset = static_cast<float>(marginTop);
    for (std::size_t page = 0; page < m_pages.size(); ++page) {
        m_offsets[page] = offset;
        offset += m_pages[page].Height() + static_cast<float>(marginMiddle);
    }
    return offset + static_cast<float>(marginBottom);
}

std::vector<CPointF> CBackLog::VisibleArea(const CMatrix2D& world) const {
    const std::shared_ptr<CDisplay> display = m_display.lock();
    // Empty when the display is gone; OnPrepare checks for that first.
    if (!display) return {};
    const float width = static_cast<float>(display->ScreenWidth());
    const float height = static_cast<float>(display->ScreenHeight());
    // The second matrix maps client coordinates into the backlog's own, the inverse of `world`.
    const CMatrix2D toOwn(world, true);
    std::vector<CPointF> area;
    for (const auto& [x, y] :
         {std::pair{0.0f, 0.0f}, {width, 0.0f}, {width, height}, {0.0f, height}}) {
        float clientX = 0, clientY = 0;
        display->GameMatrix().TransformPoint(x, y, clientX, clientY);
        CPointF own;
        toOwn.TransformPoint(clientX, clientY, own.x, own.y);
        area.push_back(own);
    }
    return area;
}

bool CBackLog::IsPageVisible(int page, const std::vector<CPointF>& area) const {
    const CPage& box = m_pages[page];
    // Only y moves with the offset; x stays as stored.
    const float top = box.minY + m_offsets[page], bottom = box.maxY + m_offsets[page];
    return ConvexPolygonsIntersect(
        {{box.minX, top}, {box.maxX, top}, {box.maxX, bottom}, {box.minX, bottom}}, area);
}

void CBackLog::LayOutPage(int page) {
    // The template's settings are copied fresh each time so page layers never share lines.
    auto layer = FreshLayerLike(*m_template);
    if (!layer) return;
    // Rendered with resetTop, so each page starts at its offset.
    layer->SetTop(static_cast<int>(m_offsets[page]), true);
    RenderPage(*layer, m_pageFonts[page], m_pageTags[page], true);
    m_pageLayers[page] = std::move(layer);
}

void CBackLog::OnPrepare(const CMatrix2D& world, float alpha, int) {
    if (!m_template || m_display.expired() || m_pages.empty()) return;
    std::vector<CPointF> area = VisibleArea(world);
    // The first frame after ResetView places every page and starts from the newest.
    if (m_first < 0) {
        const float total = PlacePages();
        m_first = m_last = PageCount() - 1;
        LayOutPage(m_last);
        float low = area[0].y, high = area[0].y;
        for (const CPointF& point : area) {
            low = std::min(low, point.y);
            high = std::max(high, point.y);
        }
        // The last page and its bottom margin end at the bottom of the screen.
        m_scrollMax = static_cast<int>(high - low + 1 - total);
        SetTop(m_scrollMax, true);
        // This frame's area was computed before the move, so it is shifted by hand.
        for (CPointF& point : area) point.y -= static_cast<float>(m_scrollMax);
    }
    while (m_first < m_last && !IsPageVisible(m_first, area)) m_pageLayers.erase(m_first++);
    while (m_last > m_first && !IsPageVisible(m_last, area)) m_pageLayers.erase(m_last--);
    // The loops above trim unseen pages off both ends but keep one; when that one is unseen too,
    // the first visible page restarts the range, and with none the range stays.
    if (m_first == m_last && !IsPageVisible(m_first, area)) {
        for (int page = 0; page < PageCount(); ++page) {
            if (!IsPageVisible(page, area)) continue;
            m_pageLayers.clear();
            m_first = m_last = page;
            LayOutPage(page);
            break;
        }
    }
    while (m_first > 0 && IsPageVisible(m_first - 1, area)) LayOutPage(--m_first);
    while (m_last < PageCount() - 1 && IsPageVisible(m_last + 1, area)) LayOutPage(++m_last);
    // Prepare and draw go in page order, as the map is ordered.
    for (const auto& [page, layer] : m_pageLayers) layer->Prepare(world, alpha);
}

void CBackLog::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    for (const auto& [page, layer] : m_pageLayers) layer->Draw(world, alpha, list);
}

// --- Save data ----------------------------------------------------------------------------------

void CBackLog::CContent::Serialize(CSerializer& serializer) const {
    // Element numbers must match those read in Deserialize.
    serializer.Write(7, pages);
    serializer.Write(1, fonts);
    serializer.Write(2, tags);
    for (std::size_t list = 0; list < tweens.size(); ++list) {
        serializer.Write(static_cast<std::int32_t>(3 + list), tweens[list]);
    }
}

void CBackLog::CContent::Deserialize(CSerializer& serializer) {
    serializer.Read(7, pages);
    serializer.Read(1, fonts);
    serializer.Read(2, tags);
    for (std::size_t list = 0; list < tweens.size(); ++list) {
        serializer.Read(static_cast<std::int32_t>(3 + list), tweens[list]);
    }
    // Example: 120, 120 and 118 entries give 118, cut from the end; then 17 are dropped at the
    // front to reach 101.
    const std::size_t count = std::min({pages.size(), fonts.size(), tags.size()});
    const auto keepNewest = [count](auto& values) {
        values.resize(count);
        while (values.size() > MAX_PAGES) values.pop_front();
    };
    keepNewest(pages);
    keepNewest(fonts);
    keepNewest(tags);
}

CBackLog::CContent CBackLog::Content() const {
    CContent content;
    content.pages = m_pages;
    content.fonts = m_pageFonts;
    content.tags = m_pageTags;
    if (const std::shared_ptr<CMessageLayers> layers = m_layers.lock()) {
        const CMessageLayers::CTweenLists& lists = layers->BacklogTweenLists();
        // Only the first four lists are saved; without message layers the saved lists are empty.
        std::copy(lists.begin(), lists.begin() + 4, content.tweens.begin());
    }
    return content;
}

void CBackLog::Restore(CContent content) {
    // Clear closes both views first; Restore itself expects the three deques of one length, as
    // Deserialize leaves them.
    Clear();
    m_pages = std::move(content.pages);
    m_pageFonts = std::move(content.fonts);
    m_pageTags = std::move(content.tags);
    if (const std::shared_ptr<CMessageLayers> layers = m_layers.lock()) {
        CMessageLayers::CTweenLists& lists = layers->BacklogTweenLists();
        // Without message layers the animation lists are not restored.
        std::copy(content.tweens.begin(), content.tweens.end(), lists.begin());
    }
}

void CBackLog::Deserialize(CSerializer& serializer) {
    CContent content;
    content.Deserialize(serializer);
    Restore(std::move(content));
}

}  // namespace corvane
