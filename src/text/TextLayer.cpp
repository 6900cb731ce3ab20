/*
 * Lays out script text as display objects and animates it. Print cuts text into blocks: one
 * multibyte character, a run of ASCII letters, or one byte. Each COneBlock renders its text and
 * ruby through the shared font renderer into COneChar objects placed inside the block, and
 * AddBlock fills COneLine rows, wrapping on width, applying line-breaking rules and indents, and
 * refusing blocks the page height cannot hold. Lines are arranged as they finish; Commit stacks
 * them from the text origin and sets the tween anchors, and runs before tweens start and before
 * drawing whenever m_committed is false. Tweens are registered by key in the shared CTweenTable,
 * with delays taken from per-character or per-block sequences, and a cleared page can keep drawing
 * its old lines while out tweens run.
 */
#include "text/TextLayer.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "display/DrawList.h"
#include "encoding/Charset.h"

namespace corvane {
namespace {

using COneLine = CTextLayer::COneLine;
using COneBlock = CTextLayer::COneBlock;
using COneChar = CTextLayer::COneChar;

// The longest run of ASCII letters taken as one block.
constexpr std::size_t MAX_WORD_BYTES = 1023;
// The character-set hint handed to the font renderer for every selection.
constexpr int FONT_CHARSET = 128;

// Default line-breaking sets, one row per character: UTF-8 and Shift_JIS forms (empty for the
// ASCII ones, which are the same in every encoding).
struct CProhibitChar {
    const char* utf8;
    const char* sjis;
};

// Characters that may not begin a line. AddBlock hangs such a block on the previous line or pulls
// a block down before it.
constexpr CProhibitChar HEAD_DEFAULTS[] = {
    {"!", ""},          {"?", ""},          {"%", ""},          {")", ""},
    {"]", ""},          {"}", ""},          {",", ""},          {".", ""},
    {":", ""},          {";", ""},          {"、", "\x81\x41"}, {"。", "\x81\x42"},
    {"，", "\x81\x43"}, {"．", "\x81\x44"}, {"・", "\x81\x45"}, {"：", "\x81\x46"},
    {"；", "\x81\x47"}, {"！", "\x81\x49"}, {"？", "\x81\x48"}, {"」", "\x81\x76"},
    {"』", "\x81\x78"}, {"）", "\x81\x6A"}, {"｝", "\x81\x70"}, {"〕", "\x81\x6C"},
    {"］", "\x81\x6E"}, {"】", "\x81\x7A"},
};

// Characters that may not end a line. AddBlock carries them to the next line when it wraps.
constexpr CProhibitChar FOOT_DEFAULTS[] = {
    {"(", ""},          {"[", ""},          {"{", ""},          {"「", "\x81\x75"},
    {"『", "\x81\x77"}, {"（", "\x81\x69"}, {"｛", "\x81\x6F"}, {"〔", "\x81\x6B"},
    {"［", "\x81\x6D"}, {"【", "\x81\x79"},
};

template <std::size_t N>
std::set<std::string> DefaultProhibit(const CProhibitChar (&rows)[N], int encoding) {
    std::set<std::string> set;
    for (const CProhibitChar& row : rows) {
        // A row is ASCII when its first byte is below 0x80, and then its one form serves any
        // encoding. Non-ASCII rows are used only for UTF-8 or Shift_JIS, so other encodings get
        // the ASCII rows alone.
        const bool ascii = static_cast<unsigned char>(row.utf8[0]) < 0x80;
        if (ascii) {
            set.insert(row.utf8);
        } else if (encoding == CHARSET_UTF8) {
            set.insert(row.utf8);
        } else if (encoding == CHARSET_SJIS) {
            set.insert(row.sjis);
        }
    }
    return set;
}

// The tweenable properties by CTweenInfo::param.
struct CParamAccess {
    int (*get)(const CDisplayObject&);
    void (*set)(CDisplayObject&, int);
};

// The index is CTweenInfo::param: 0 x, 1 y, 2 alpha, 3 x scale, 4 y scale, 5 rotate. The scale
// getters are truncated to int.
constexpr CParamAccess PARAMS[] = {
    {[](const CDisplayObject& o) { return o.GetX(); }, [](CDisplayObject& o, int v) { o.SetX(v); }},
    {[](const CDisplayObject& o) { return o.GetY(); }, [](CDisplayObject& o, int v) { o.SetY(v); }},
    {[](const CDisplayObject& o) { return o.GetAlpha(); },
     [](CDisplayObject& o, int v) { o.SetAlpha(v); }},
    {[](const CDisplayObject& o) { return int(o.GetXScale()); },
     [](CDisplayObject& o, int v) { o.SetXScale(v); }},
    {[](const CDisplayObject& o) { return int(o.GetYScale()); },
     [](CDisplayObject& o, int v) { o.SetYScale(v); }},
    {[](const CDisplayObject& o) { return o.GetRotate(); },
     [](CDisplayObject& o, int v) { o.SetRotate(v); }},
};

bool IsTweenParam(int param) {
    // MakeTween and PlayTweenList ignore params outside the table.
    return param >= 0 && param < int(std::size(PARAMS));
}

// Registers one tween of `info` on `target`, which the tween holds weakly.
void MakeTween(const std::shared_ptr<CDisplayObject>& target, const CTextLayer::CTweenInfo& info,
               int delay, CTweenTable& tweens, CTextLayer::TweenKeys& keys) {
    if (!target || !IsTweenParam(info.param)) return;
    const CParamAccess& access = PARAMS[info.param];
    // An in-tween jumps the object to current + diff now and tweens it back to current; an
    // out-tween runs from current to current + diff. With x 100 and diff -50, an in-tween sets 50
    // and runs 50 to 100, while an out-tween runs 100 to 50. SaturateToInt keeps the sum in int
    // range.
    const int current = access.get(*target);
    const int moved = SaturateToInt(std::int64_t{current} + info.diff);
    if (!info.out) access.set(*target, moved);
    std::weak_ptr<CDisplayObject> weak = target;
    // The setter holds only a weak pointer, so a tween never keeps its object alive; once the
    // object is gone, updates do nothing.
    auto setter = [weak, set = access.set](int value) {
        if (auto object = weak.lock()) set(*object, value);
    };
    auto tween =
        std::make_unique<CIntTween>(setter, info.out ? current : moved, info.out ? moved : current,
                                    info.time, delay, info.ease);
    tween->SetYoyoCount(info.yoyo);
    // The key is kept so that FinishTweens and the done checks can find this tween later.
    keys.push_back(tweens.Register(std::move(tween)));
}

// The front of a delay sequence, removed; an exhausted sequence gives 0.
template <class T>
T TakeFront(std::deque<T>& sequence) {
    if (sequence.empty()) return T(0);
    const T value = sequence.front();
    sequence.pop_front();
    return value;
}

// The engine never seeds this generator, so shuffles repeat from run to run.
std::uint32_t ProcessRandom(std::uint32_t bound) {
    static std::mt19937 generator;
    // `bound` must be nonzero; Shuffled always passes 2 or more.
    return static_cast<std::uint32_t>(generator() % bound);
}

// The height every block takes with the current sizes, ruby row included.
int LineHeightOf(const CTextLayer::CProperty& p) {
    // Example: ruby 10, top 2, middle 1, size 24 and bottom 3 give 40, or 42 with a shadow.
    int height = p.rubysize + p.spacetop + p.spacemiddle + p.size + p.spacebottom;
    if (p.style & TEXT_STYLE_SHADOW) height += 2;
    if (p.style & TEXT_STYLE_OUTLINE) height += 4;
    return height;
}

// Selects the face, size and style bits in the renderer, re-creating the font only on a change.
void SelectFont(CFontRenderer& renderer, const std::string& face, std::uint8_t size, int style) {
    const bool bold = (style & TEXT_STYLE_BOLD) != 0;
    const bool italic = (style & TEXT_STYLE_ITALIC) != 0;
    const bool underline = (style & TEXT_STYLE_UNDERLINE) != 0;
    const bool strikeout = (style & TEXT_STYLE_STRIKEOUT) != 0;
    // Comparing first avoids re-creating the font for every block when nothing has changed; shadow
    // and outline are set each time.
    if (renderer.GetFace() != face || renderer.GetSize() != size || renderer.IsBold() != bold ||
        renderer.IsItalic() != italic || renderer.IsUnderline() != underline ||
        renderer.IsStrikeout() != strikeout) {
        renderer.SelectFont(face, FONT_CHARSET, size, bold, italic, underline, strikeout, false);
    }
    renderer.SetShadow((style & TEXT_STYLE_SHADOW) != 0);
    renderer.SetOutline((style & TEXT_STYLE_OUTLINE) != 0);
}

// Places `chars` at running sums of their advances from 0.
void PlaceAtRunningSums(const COneBlock::CharList& chars, int y) {
    // Each advance includes kerning, so characters end up kerning apart.
    int x = 0;
    for (const auto& c : chars) {
        c->SetLayoutPosition(x, y);
        x += c->GetAdvance();
    }
}

// Spreads `chars` over `room` extra pixels with equal gaps before, between and after them.
void PlaceSpread(const COneBlock::CharList& chars, int room, int y) {
    // Three characters of advance 10 spread over 8 extra pixels have a gap of 2 and land at 2, 14
    // and 26. Positions are floored.
    const float gap = float(room) / float(chars.size() + 1);
    float position = gap;
    for (const auto& c : chars) {
        c->SetLayoutPosition(int(std::floor(position)), y);
        position += float(c->GetAdvance()) + gap;
    }
}

}  // namespace

// --- CTweenInfo ----------------------------------------------------------------------------

namespace {
// Hands `visit` each field of `info` with its element id.
template <class Info, class Visit>
void ForEachTweenField(Info& info, Visit visit) {
    using T = CTextLayer::CTweenInfo;
    // One list serves both Serialize and Deserialize, so ids and fields pair the same way in both
    // directions.
    visit(T::ID_OUT, info.out);
    visit(T::ID_YOYO, info.yoyo);
    visit(T::ID_DIFF, info.diff);
    visit(T::ID_EASE, info.ease);
    visit(T::ID_PARAM, info.param);
    visit(T::ID_DELAY, info.delay);
    visit(T::ID_TIME, info.time);
    visit(T::ID_ENTIRE, info.entire);
    visit(T::ID_RANDOMDELAY, info.randomdelay);
}
}  // namespace

void CTextLayer::CTweenInfo::Serialize(CSerializer& serializer) const {
    ForEachTweenField(*this,
                      [&](std::int32_t id, const auto& field) { serializer.Write(id, field); });
}

void CTextLayer::CTweenInfo::Deserialize(CSerializer& serializer) {
    ForEachTweenField(*this, [&](std::int32_t id, auto& field) { serializer.Read(id, field); });
}

bool CTextLayer::CTweenInfo::operator==(const CTweenInfo& other) const {
    // Compares all nine fields that ForEachTweenField serializes.
    return param == other.param && entire == other.entire && ease == other.ease &&
           diff == other.diff && time == other.time && delay == other.delay &&
           randomdelay == other.randomdelay && yoyo == other.yoyo && out == other.out;
}

// --- COneChar ------------------------------------------------------------------------------

COneChar::COneChar(CTextLayer& layer, std::uint32_t code, bool ruby)
    : m_index(layer.m_charCount++), m_code(code), m_ruby(ruby) {
    // The index comes from m_charCount++, so every character, ruby included, is numbered in
    // creation order. PrintBlock rolls the counter back when it refuses a block.
    const CProperty& p = layer.m_property;
    // The character's own values are copied at creation, so later property changes do not reach
    // it; Apply restores these copies.
    m_ownAlpha = p.alpha;
    m_ownXScale = p.xscale;
    m_ownYScale = p.yscale;
    m_ownRotate = p.rotate;
    const CFontRenderer::CClippedSurface cell =
        layer.m_fontRenderer->Render(code, p.color, p.shadowcolor, p.outlinecolor);
    // An empty cell keeps its default metrics and gets no glyph layer, and tweens skip characters
    // without one.
    if (cell.IsEmpty()) return;
    m_cellWidth = cell.width;
    m_cellHeight = cell.height;
    // The advance includes kerning: width 20 with kerning 2 gives 22. Ruby uses its own kerning.
    m_advance = cell.width + (ruby ? p.rubykerning : p.kerning);
    // Anchored at the cell centre, so per-character scale and rotation pivot around the middle.
    SetAnchorX(cell.width / 2);
    SetAnchorY(cell.height / 2);
    SetLayerMode(p.layermode);
    // Without a graphics renderer, only the metrics are computed.
    if (!layer.m_renderer) return;
    m_glyph = layer.m_renderer->CreateLayer();
    m_glyph->SetImage(cell.surface);
    m_glyph->SetClip(CRect(cell.x, cell.y, cell.width, cell.height));
    m_glyph->SetMode(p.layermode);
}

void COneChar::Apply() {
    // Puts back the layout position and the stored values, so each Commit starts tweens from the
    // same state.
    SetLeft(m_x, true);
    SetTop(m_y, true);
    SetAlpha(m_ownAlpha);
    SetXScale(m_ownXScale);
    SetYScale(m_ownYScale);
    SetRotate(m_ownRotate);
}

void COneChar::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    if (m_glyph) list.Add(m_glyph, world, alpha);
}

// --- COneBlock -----------------------------------------------------------------------------

COneBlock::COneBlock(CTextLayer& layer, const std::string& text, const std::string& ruby)
    : m_text(text), m_ruby(ruby) {
    const CProperty& p = layer.m_property;
    m_entireAlpha = p.entirealpha;
    m_entireXScale = p.entirexscale;
    m_entireYScale = p.entireyscale;
    m_entireRotate = p.entirerotate;
    m_style = p.style;

    const char* begin = text.data();
    // The line-breaking and indent tests apply only to a block that is exactly one character in
    // the layer's encoding; a word never matches.
    if (!text.empty() && CharLength(begin, begin + text.size(), layer.m_encoding) == text.size()) {
        // A block right after an explicit break gets no prohibition flags, so a closing mark after
        // "\n" is neither hung nor pulled back.
        if (!layer.m_afterLineBreak) {
            if (layer.m_headProhibit.count(text)) m_flags |= FLAG_HEAD_PROHIBIT;
            if (layer.m_footProhibit.count(text)) m_flags |= FLAG_FOOT_PROHIBIT;
        }
        if (layer.m_indentPairs.count(text)) {
            m_flags |= FLAG_INDENT_OPEN;
        } else if (!layer.m_closerStack.empty() && layer.m_closerStack.back() == text) {
            m_flags |= FLAG_INDENT_CLOSE;
        }
    }
    layer.m_afterLineBreak = false;

    int mainSum = 0, rubySum = 0;
    // A zero size or empty text gives no characters. The face is selected before each part, since
    // main text and ruby may use different faces and sizes.
    if (p.size != 0 && !text.empty()) {
        SelectFont(*layer.m_fontRenderer, p.face, p.size, p.style);
        mainSum = MakeChars(layer, text, false, m_chars);
    }
    if (p.rubysize != 0 && !ruby.empty()) {
        SelectFont(*layer.m_fontRenderer, p.rubyface, p.rubysize, p.style);
        rubySum = MakeChars(layer, ruby, true, m_rubyChars);
    }
    // The sums include kerning after the last character, and the extents drop it: three characters
    // 20 wide with kerning 2 sum to 66 with an extent of 64.
    const int mainExtent = m_chars.empty() ? 0 : mainSum - p.kerning;
    const int rubyExtent = m_rubyChars.empty() ? 0 : rubySum - p.rubykerning;

    const bool shadow = (p.style & TEXT_STYLE_SHADOW) != 0;
    const bool outline = (p.style & TEXT_STYLE_OUTLINE) != 0;
    // The main row sits below the ruby row and the spacings, pushed down by half the extra height
    // that LineHeightOf adds for shadow (2) and outline (4).
    const int mainY =
        p.rubysize + p.spacetop + p.spacemiddle + (shadow ? 1 : 0) + (outline ? 2 : 0);
    const int rubyY = p.spacetop;
    // The narrower row is spread over the difference, and the block width is the wider row's sum.
    // With a main extent of 64 and four ruby characters 10 wide (extent 40), the ruby is spread
    // over 24 px with gaps of 4.8 and lands at x 4, 19, 34 and 49.
    if (mainExtent < rubyExtent) {
        m_width = rubySum;
        PlaceAtRunningSums(m_rubyChars, rubyY);
        PlaceSpread(m_chars, rubyExtent - mainExtent, mainY);
    } else if (rubyExtent < mainExtent) {
        m_width = mainSum;
        PlaceAtRunningSums(m_chars, mainY);
        PlaceSpread(m_rubyChars, mainExtent - rubyExtent, rubyY);
    } else {
        m_width = mainSum;
        PlaceAtRunningSums(m_chars, mainY);
        PlaceAtRunningSums(m_rubyChars, rubyY);
    }
    // The height comes from the property whatever the content, so an empty block such as the
    // indent spacer still has the full height.
    m_height = LineHeightOf(p);
}

int COneBlock::MakeChars(CTextLayer& layer, const std::string& text, bool ruby, CharList& chars) {
    int sum = 0;
    const char* end = text.data() + text.size();
    // DecodeChar reads the code at p; NextChar steps by the character length of the layer's
    // encoding.
    for (const char* p = text.data(); p < end; p = NextChar(p, end, layer.m_encoding)) {
        std::shared_ptr<COneChar> c =
            layer.CreateChar(layer.m_fontRenderer->DecodeChar(p, end), ruby);
        sum += c->GetAdvance();
        chars.push_back(std::move(c));
    }
    return sum;
}

void COneBlock::Apply() {
    SetLeft(m_x, true);
    SetTop(m_y, true);
    SetAlpha(m_entireAlpha);
    SetXScale(m_entireXScale);
    SetYScale(m_entireYScale);
    SetRotate(m_entireRotate);
    // Ruby is applied before main text, the same order used for prepare and draw.
    for (const auto& c : m_rubyChars) c->Apply();
    for (const auto& c : m_chars) c->Apply();
}

// A ruby tween's delay, saturated: a script's delay may be anything.
int RubyDelay(int delay, float step) {
    // The float product can leave int range, so values at or beyond ±2^31 are clamped.
    const float product = float(delay) * step;
    return product >= 2147483648.0f    ? INT32_MAX
           : product <= -2147483648.0f ? INT32_MIN
                                       : int(product);
}

void COneBlock::PlayTweens(const CTweenInfo& info, std::deque<int>& sequence,
                           std::deque<float>& ruby, CTweenTable& tweens, TweenKeys& keys) {
    if (info.entire) {
        // An entire tween is a single tween on the block itself, delayed by info.delay times the
        // front of the block sequence. weak_from_this needs the block to be owned by a shared_ptr.
        MakeTween(weak_from_this().lock(), info,
                  SaturateToInt(std::int64_t{info.delay} * TakeFront(sequence)), tweens, keys);
        return;
    }
    // Every main character takes one sequence value, with a glyph layer or without, so later
    // characters keep the numbers BuildSequences gave them. With a delay of 30 and a value of 3,
    // the delay is 90.
    for (const auto& c : m_chars) {
        const int delay = SaturateToInt(std::int64_t{info.delay} * TakeFront(sequence));
        if (c->GetGlyphLayer()) MakeTween(c, info, delay, tweens, keys);
    }
    for (const auto& c : m_rubyChars) {
        // Ruby characters take values from the ruby sequence, which holds fractional positions
        // along the main text.
        const float step = TakeFront(ruby);
        if (c->GetGlyphLayer()) MakeTween(c, info, RubyDelay(info.delay, step), tweens, keys);
    }
}

void COneBlock::SetGlyph(std::shared_ptr<IDisplayObject> glyph, int x, int y) {
    m_glyph = std::move(glyph);
    if (!m_glyph) return;
    m_glyph->SetX(x);
    m_glyph->SetY(y);
}

int COneBlock::GetFirstIndex() const {
    // A block without main characters reports 0.
    return m_chars.empty() ? 0 : m_chars.front()->GetIndex();
}

int COneBlock::GetLastIndex() const {
    if (m_chars.empty()) return 0;
    // Ruby characters are created after the main ones, so the last ruby index is the block's
    // highest.
    return m_rubyChars.empty() ? m_chars.back()->GetIndex() : m_rubyChars.back()->GetIndex();
}

void COneBlock::OnPrepare(const CMatrix2D& world, float alpha, int) {
    // Ruby first, then main text, then the attached glyph, so the glyph is drawn on top.
    for (const auto& c : m_rubyChars) c->Prepare(world, alpha);
    for (const auto& c : m_chars) c->Prepare(world, alpha);
    if (m_glyph) m_glyph->Prepare(world, alpha);
}

void COneBlock::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    for (const auto& c : m_rubyChars) c->Draw(world, alpha, list);
    for (const auto& c : m_chars) c->Draw(world, alpha, list);
    if (m_glyph) m_glyph->Draw(world, alpha, list);
}

// --- COneLine ------------------------------------------------------------------------------

void COneLine::SetEntireAnchor(const CProperty& p) {
    // The line's anchor is the text origin (p.left, p.top) relative to the line. Each block's
    // anchor is the shared entire anchor relative to that block, so the whole text scales and
    // rotates around one point. Apply then resets each block's values.
    SetAnchorX(p.left - GetX());
    SetAnchorY(p.top - GetY());
    for (const auto& block : m_blocks) {
        block->SetAnchorX(p.entireanchorx - block->GetLayoutX());
        block->SetAnchorY(p.entireanchory + p.top - GetY() - block->GetLayoutY());
        block->Apply();
    }
}

void COneLine::PlayTweens(int from, const CTweenInfo& info, std::deque<int>& sequence,
                          std::deque<float>& ruby, CTweenTable& tweens, TweenKeys& keys) {
    for (const auto& block : m_blocks) {
        // Only blocks starting at or after `from` animate. Blocks without characters report 0 as
        // their first index, so they join only when `from` is 0.
        if (block->GetFirstIndex() >= from) block->PlayTweens(info, sequence, ruby, tweens, keys);
    }
}

void COneLine::Append(std::shared_ptr<COneBlock> block) {
    // The line height only grows as blocks are appended.
    m_width += block->GetWidth();
    m_height = std::max(m_height, block->GetHeight());
    m_blocks.push_back(std::move(block));
}

std::shared_ptr<COneBlock> COneLine::PopBack() {
    if (m_blocks.empty()) return nullptr;
    std::shared_ptr<COneBlock> block = std::move(m_blocks.back());
    m_blocks.pop_back();
    // The width drops by the popped block; the height is not recomputed.
    m_width -= block->GetWidth();
    return block;
}

void COneLine::Arrange(const CProperty& p) {
    int align = p.align;
    // Equalize needs at least two blocks to have a gap between them.
    if (align == ALIGN_EQUALIZE && m_blocks.size() < 2) align = ALIGN_LEFT;
    if (align == ALIGN_EQUALIZE) {
        // A width of 300 with 240 of blocks across 4 blocks gives gaps of 20.
        const float gap = float(p.width - m_width) / float(m_blocks.size() - 1);
        float position = 0;
        for (const auto& block : m_blocks) {
            block->SetLayoutPosition(int(std::floor(position)), 0);
            position += float(block->GetWidth()) + gap;
        }
    } else {
        // With the same numbers, centre starts at (300 - 240) / 2 = 30 and right at 60.
        int x = align == ALIGN_CENTER  ? (p.width - m_width) / 2
                : align == ALIGN_RIGHT ? p.width - m_width
                                       : 0;
        for (const auto& block : m_blocks) {
            block->SetLayoutPosition(x, 0);
            x += block->GetWidth();
        }
    }
    // An empty line still takes the property's full line height.
    if (m_height == 0) m_height = LineHeightOf(p);
    // Blocks are bottom-aligned in the line: y = line height - block height.
    for (const auto& block : m_blocks) {
        block->SetLayoutPosition(block->GetLayoutX(), m_height - block->GetHeight());
    }
    if (p.vertical) SetRotate(90);
}

void COneLine::SetGlyph(std::shared_ptr<IDisplayObject> glyph) {
    m_glyph = std::move(glyph);
    if (!m_glyph) return;
    m_glyph->SetX(0);
    m_glyph->SetY(0);
}

void COneLine::OnPrepare(const CMatrix2D& world, float alpha, int) {
    for (const auto& block : m_blocks) block->Prepare(world, alpha);
    if (m_glyph) m_glyph->Prepare(world, alpha);
}

void COneLine::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    for (const auto& block : m_blocks) block->Draw(world, alpha, list);
    if (m_glyph) m_glyph->Draw(world, alpha, list);
}

// --- CTextLayer ----------------------------------------------------------------------------

CTextLayer::CTextLayer(std::string name, std::shared_ptr<IGraphicsRenderer> renderer,
                       std::shared_ptr<CFontRenderer> fontRenderer, CTweenTable& tweens)
    : m_name(std::move(name)),
      m_renderer(std::move(renderer)),
      m_fontRenderer(std::move(fontRenderer)),
      m_tweens(&tweens),
      m_random(ProcessRandom) {
    // The layer always holds at least one line, so m_lines[m_currentLine] is valid from
    // construction.
    m_lines.push_back(std::make_shared<COneLine>());
}

std::shared_ptr<IDisplayObject> CTextLayer::Clone(bool copyValues) const {
    auto copy = std::make_shared<CTextLayer>(m_name, m_renderer, m_fontRenderer, *m_tweens);
    if (copyValues) copy->CopyStateFrom(*this);
    // The random source passes to the copy whether or not the values are copied.
    copy->SetRandomSource(m_random);
    return copy;
}

int CTextLayer::GetContentWidth() const {
    int widest = 0;
    // Only lines up to the current one count; outgoing lines do not.
    for (int i = 0; i <= m_currentLine && i < int(m_lines.size()); ++i) {
        widest = std::max(widest, m_lines[std::size_t(i)]->GetWidth());
    }
    return widest;
}

int CTextLayer::GetContentHeight() const {
    return m_finishedHeight + m_lines[std::size_t(m_currentLine)]->GetHeight();
}

void CTextLayer::SetEncoding(int encoding) {
    m_encoding = encoding;
    // The font renderer's encoding is kept in step with the layer's, because blocks decode through
    // the renderer but split and classify text by m_encoding.
    m_fontRenderer->SetEncoding(encoding);
    ResetProhibit();
}

void CTextLayer::SetProhibit(const std::set<std::string>& head, const std::set<std::string>& foot) {
    // An empty set selects the defaults for the current encoding.
    m_headProhibit = head.empty() ? DefaultProhibit(HEAD_DEFAULTS, m_encoding) : head;
    m_footProhibit = foot.empty() ? DefaultProhibit(FOOT_DEFAULTS, m_encoding) : foot;
}

void CTextLayer::SetIndentPairs(const std::map<std::string, std::string>& pairs, bool nest) {
    // The keys are openers and the values are the closers they expect.
    m_indentPairs = pairs;
    m_indentNest = nest;
}

std::shared_ptr<COneBlock> CTextLayer::MakeIndentSpacer() {
    // Making a block ends the after-line-break state, but the spacer is not text: the block
    // after an explicit break still skips the line-breaking tests.
    const bool afterLineBreak = m_afterLineBreak;
    // The spacer is an empty block widened to the innermost indent.
    std::shared_ptr<COneBlock> spacer = CreateBlock("", "");
    spacer->SetWidth(m_indentStack.back());
    m_afterLineBreak = afterLineBreak;
    return spacer;
}

void CTextLayer::StartLine() {
    m_lines.push_back(CreateLine());
    // Inside an indent, every new line, wrapped or broken, starts at the indent column.
    if (!m_indentStack.empty()) m_lines.back()->Append(MakeIndentSpacer());
}

bool CTextLayer::IsLineStart(const COneLine& line) const {
    const COneLine::BlockList& blocks = line.Blocks();
    // A line holding only the indent spacer still counts as a line start.
    return blocks.empty() ||
           (!m_indentStack.empty() && blocks.size() == 1 && blocks.front()->IsEmpty());
}

namespace {
// Blocks of `line` that hold text: the indent spacer that opens a wrapped line is no block of
// the text and never moves to another line.
std::size_t TextBlockCount(const COneLine& line) {
    const COneLine::BlockList& blocks = line.Blocks();
    const bool spacer = !blocks.empty() && blocks.front()->IsEmpty();
    return blocks.size() - (spacer ? 1 : 0);
}
}  // namespace

int CTextLayer::AddBlock(std::shared_ptr<COneBlock> block) {
    // Any change to the layout requires the next Commit.
    m_committed = false;
    const CProperty& p = m_property;
    COneLine& line = *m_lines[std::size_t(m_currentLine)];

    // Wrapping needs room below the finished lines for the current line (or the property's height
    // when it is empty) plus the new block.
    if (line.GetWidth() + block->GetWidth() > p.width) {
        // A page with no room for another line keeps its last line as it is, so that no block
        // already on it is carried off and lost with the refused one.
        const int lineHeight = line.GetHeight() != 0 ? line.GetHeight() : LineHeightOf(p);
        if (m_finishedHeight + lineHeight + block->GetHeight() > p.height) return ADD_OVERFLOW;
        std::deque<std::shared_ptr<COneBlock>> aside;
        // Trailing blocks that may not end a line move on with the wrap, but at least one text
        // block always stays behind.
        while (TextBlockCount(line) >= 2 &&
               line.Blocks().back()->HasFlag(COneBlock::FLAG_FOOT_PROHIBIT)) {
            aside.push_front(line.PopBack());
        }
        line.Arrange(p);
        m_finishedHeight += line.GetHeight();
        ++m_currentLine;
        // When the block cannot fit after the innermost indent on the new line, that indent is
        // dropped.
        if (!m_indentStack.empty() && p.width < m_indentStack.back() + block->GetWidth()) {
            m_indentStack.pop_back();
            m_closerStack.pop_back();
        }
        StartLine();
        // The set-aside blocks are re-added in their original order before the block, and their
        // results are not checked.
        for (auto& moved : aside) AddBlock(std::move(moved));
        return AddBlock(std::move(block));
    }

    if (m_finishedHeight + block->GetHeight() > p.height) return ADD_OVERFLOW;

    // Applies only to a block that may not begin a line, when it would start any line but the
    // first.
    if (m_currentLine > 0 && block->HasFlag(COneBlock::FLAG_HEAD_PROHIBIT) && IsLineStart(line)) {
        COneLine& previous = *m_lines[std::size_t(m_currentLine - 1)];
        // Hanging appends the block to the previous line even past the width. A line already over
        // the width takes no more, so each line hangs at most one block, and no block hangs during
        // a pull-back.
        if (p.hung && !m_pullingBack && previous.GetWidth() != 0 &&
            previous.GetWidth() <= p.width) {
            previous.Append(std::move(block));
            previous.Arrange(p);
            return ADD_PLACED;
        }
        // Pulling back moves the previous line's last block down to start this line; m_pullingBack
        // stops that block from being hung straight back. At least one block stays on the previous
        // line.
        if (previous.Blocks().size() > 1) {
            m_pullingBack = true;
            AddBlock(previous.PopBack());
            previous.Arrange(p);
            return AddBlock(std::move(block));
        }
    }

    line.Append(std::move(block));
    m_pullingBack = false;
    return ADD_PLACED;
}

int CTextLayer::Print(const std::string& text, std::size_t& stop) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
        const auto byte = static_cast<unsigned char>(*p);
        std::size_t length = 1;
        // A multibyte character is one block, and ASCII letters form a word of up to
        // MAX_WORD_BYTES; any other byte, "\n" included, is a block of its own.
        if (IsLeadByte(byte, m_encoding)) {
            length = CharLength(p, end, m_encoding);
        } else if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            while (p + length < end && length < MAX_WORD_BYTES &&
                   ((p[length] >= 'A' && p[length] <= 'Z') ||
                    (p[length] >= 'a' && p[length] <= 'z'))) {
                ++length;
            }
        }
        const int result = PrintBlock(std::string(p, length), std::string());
        if (result < 0) {
            // `stop` is the byte offset of the refused block, so the caller can resume from there.
            stop = std::size_t(p - begin);
            return result;
        }
        p += length;
    }
    return m_charCount;
}

int CTextLayer::PrintText(const std::string& text) {
    std::size_t stop = 0;
    return Print(text, stop);
}

int CTextLayer::PrintBlock(const std::string& text, const std::string& ruby) {
    if (text == "\n") {
        NewLine();
        return m_charCount;
    }
    const int count = m_charCount;
    std::shared_ptr<COneBlock> block = CreateBlock(text, ruby);
    if (block->GetWidth() > m_property.width) {
        // Restores the indices the refused block's characters took.
        m_charCount = count;
        return PRINT_TOO_WIDE;
    }
    // A block that does not fit on an empty page fits on no page: refusing it as too large,
    // instead of as an overflow, keeps the caller from turning pages for it forever.
    const bool emptyPage = m_currentLine == 0 && IsLineStart(*m_lines.front());
    if (AddBlock(block) == ADD_OVERFLOW) {
        m_charCount = count;
        return emptyPage ? PRINT_TOO_WIDE : PRINT_OVERFLOW;
    }
    if (block->HasFlag(COneBlock::FLAG_INDENT_OPEN) && (m_closerStack.empty() || m_indentNest)) {
        // The indent column is the current line's width just after the opener. A new indent opens
        // only when none is open or nesting is allowed.
        m_indentStack.push_back(m_lines[std::size_t(m_currentLine)]->GetWidth());
        m_closerStack.push_back(m_indentPairs.at(text));
    } else if (block->HasFlag(COneBlock::FLAG_INDENT_CLOSE) && !m_closerStack.empty() &&
               m_closerStack.back() == text) {
        // The closer matching the innermost indent ends it.
        m_indentStack.pop_back();
        m_closerStack.pop_back();
    }
    return m_charCount;
}

void CTextLayer::NewLine() {
    m_committed = false;
    // The block that follows an explicit break skips the line-breaking tests.
    m_afterLineBreak = true;
    COneLine& line = *m_lines[std::size_t(m_currentLine)];
    line.Arrange(m_property);
    m_finishedHeight += line.GetHeight();
    ++m_currentLine;
    StartLine();
}

void CTextLayer::SetGlyph(std::shared_ptr<IDisplayObject> glyph) {
    for (const auto& line : m_lines) {
        line->SetGlyph(nullptr);
        for (const auto& block : line->Blocks()) block->SetGlyph(nullptr);
    }
    if (!glyph) return;
    COneLine& line = *m_lines[std::size_t(m_currentLine)];
    // On an empty line, the glyph goes at the line's origin.
    if (line.Blocks().empty()) {
        line.SetGlyph(std::move(glyph));
        return;
    }
    // With hanging on, the glyph's width is not counted, so it may hang past the line width like
    // punctuation.
    const int width = line.GetWidth() + (m_property.hung ? 0 : glyph->GetWidth());
    if (width <= m_property.width) {
        const auto& last = line.Blocks().back();
        last->SetGlyph(std::move(glyph), last->GetWidth(), 0);
    } else {
        const auto& first = line.Blocks().front();
        // Otherwise it is placed at the first block's x, one block height down.
        first->SetGlyph(std::move(glyph), 0, first->GetHeight());
    }
}

void CTextLayer::FinishTweens(TweenKeys& keys) {
    for (CTweenTable::Key key : keys) m_tweens->Finish(key);
    keys.clear();
}

void CTextLayer::ClearPage(const CTweenList& outTweens) {
    // A page with nothing printed on its first line is left as it is.
    if (m_charCount == 0 && m_currentLine == 0) return;
    FinishInTweens();
    FinishTweens(m_outTweens);
    m_outgoingLines.clear();
    if (!outTweens.empty()) {
        // Committing first gives the lines their final positions, which the out tweens read as
        // start values.
        CommitIfNeeded();
        PlayTweenList(outTweens, 0, m_outTweens);
        // The lines are moved only after the tweens are played, because PlayTweenList walks
        // m_lines. Clearing after the move leaves m_lines certainly empty.
        m_outgoingLines = std::move(m_lines);
    }
    m_lines.clear();
    m_committed = false;
    m_charCount = 0;
    m_animatedCount = 0;
    m_currentLine = 0;
    m_finishedHeight = 0;
    StartLine();
}

template <class T>
std::deque<T> CTextLayer::Shuffled(const std::deque<T>& values) const {
    std::deque<T> shuffled = values;
    // A Fisher–Yates shuffle: each position from the end is swapped with a random index below it.
    for (std::size_t i = shuffled.size(); i > 1; --i) {
        std::swap(shuffled[i - 1], shuffled[m_random(std::uint32_t(i))]);
    }
    return shuffled;
}

void CTextLayer::PlayTweenList(const CTweenList& tweens, int from, TweenKeys& keys) {
    std::deque<int> chars, blocks;
    std::deque<float> ruby;
    BuildSequences(from, chars, ruby, blocks);
    // Each sequence is shuffled once, so every randomdelay tween in the list shares the same
    // order.
    const std::deque<int> shuffledChars = Shuffled(chars);
    const std::deque<float> shuffledRuby = Shuffled(ruby);
    const std::deque<int> shuffledBlocks = Shuffled(blocks);
    for (const CTweenInfo& info : tweens) {
        if (!IsTweenParam(info.param)) continue;
        // Each tween gets its own copy, so every tween starts from the first value of its
        // sequence.
        std::deque<int> sequence = info.entire ? (info.randomdelay ? shuffledBlocks : blocks)
                                               : (info.randomdelay ? shuffledChars : chars);
        std::deque<float> rubySequence = info.randomdelay ? shuffledRuby : ruby;
        for (const auto& line : m_lines) {
            line->PlayTweens(from, info, sequence, rubySequence, *m_tweens, keys);
        }
    }
}

void CTextLayer::PlayTweens(const CTweenList& tweens, bool continueFromLast) {
    // Commit runs first because MakeTween reads each object's present values.
    CommitIfNeeded();
    if (!continueFromLast) m_animatedCount = 0;
    PlayTweenList(tweens, m_animatedCount, m_inTweens);
    // A later call with continueFromLast animates only the characters printed after this point.
    m_animatedCount = m_charCount;
}

void CTextLayer::FinishInTweens() {
    FinishTweens(m_inTweens);
}

void CTextLayer::StopInTweens() {
    FinishInTweens();
    // Forces a recommit, which puts the layout values back.
    m_committed = false;
}

bool CTextLayer::IsInTweenDone() const {
    // Keys stay in the list until FinishTweens, so an empty list counts as done.
    return std::none_of(m_inTweens.begin(), m_inTweens.end(),
                        [this](CTweenTable::Key key) { return m_tweens->IsRunning(key); });
}

bool CTextLayer::IsOutTweenDone() const {
    return std::none_of(m_outTweens.begin(), m_outTweens.end(),
                        [this](CTweenTable::Key key) { return m_tweens->IsRunning(key); });
}

void CTextLayer::Commit() {
    const CProperty& p = m_property;
    COneLine& current = *m_lines[std::size_t(m_currentLine)];
    // Earlier lines were arranged when they were broken.
    if (!current.Blocks().empty()) current.Arrange(p);
    int y = p.top, widest = 0, total = 0;
    for (const auto& line : m_lines) {
        line->SetX(p.left);
        line->SetY(y);
        y += line->GetHeight();
        total += line->GetHeight();
        widest = std::max(widest, line->GetWidth());
    }
    if (p.anchorcenter) {
        // With a widest line of 200 in a width of 300, the anchor x is 100 for left, 200 for right
        // and 150 otherwise.
        m_property.entireanchorx = p.align == ALIGN_LEFT    ? widest / 2
                                   : p.align == ALIGN_RIGHT ? p.width - widest / 2
                                                            : p.width / 2;
        m_property.entireanchory = total / 2;
    }
    // `p` refers to m_property, so the anchors just set are the ones used here.
    for (const auto& line : m_lines) line->SetEntireAnchor(p);
    m_committed = true;
}

void CTextLayer::BuildSequences(int from, std::deque<int>& chars, std::deque<float>& ruby,
                                std::deque<int>& blocks) const {
    int counter = 0, before = 0;
    for (const auto& line : m_lines) {
        for (const auto& block : line->Blocks()) {
            const int mainCount = int(block->Chars().size());
            // A block's value is the number of main characters in all earlier blocks from the page
            // start, recorded for every block, even those before `from`.
            blocks.push_back(before);
            before += mainCount;
            if (block->GetFirstIndex() < from) continue;
            const int base = counter;
            // Characters are numbered from 0, counting only blocks at or after `from`.
            for (int i = 0; i < mainCount; ++i) chars.push_back(counter++);
            const std::size_t rubyCount = block->RubyChars().size();
            // Ruby is spread over the main characters: 2 main and 4 ruby give a step of 0.5 and
            // values base, base + 0.5, base + 1 and base + 1.5. With no main characters, all ruby
            // values sit at base.
            const float step = mainCount == 0 ? 0.0f : float(mainCount) / float(rubyCount);
            for (std::size_t k = 0; k < rubyCount; ++k)
                ruby.push_back(float(base) + float(k) * step);
        }
    }
}

std::shared_ptr<COneLine> CTextLayer::CreateLine() {
    return std::make_shared<COneLine>();
}

std::shared_ptr<COneBlock> CTextLayer::CreateBlock(const std::string& text,
                                                   const std::string& ruby) {
    return std::make_shared<COneBlock>(*this, text, ruby);
}

std::shared_ptr<COneChar> CTextLayer::CreateChar(std::uint32_t code, bool ruby) {
    return std::make_shared<COneChar>(*this, code, ruby);
}

void CTextLayer::OnPrepare(const CMatrix2D& world, float alpha, int) {
    // The layout is committed before anything is prepared, so changes since the last Commit are
    // placed first.
    CommitIfNeeded();
    // Outgoing lines go first, beneath the current page.
    for (const auto& line : m_outgoingLines) line->Prepare(world, alpha);
    for (const auto& line : m_lines) line->Prepare(world, alpha);
}

void CTextLayer::OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) {
    for (const auto& line : m_outgoingLines) line->Draw(world, alpha, list);
    for (const auto& line : m_lines) line->Draw(world, alpha, list);
}

}  // namespace corvane
