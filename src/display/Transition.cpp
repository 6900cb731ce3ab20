/*
 * Shows the back page through a full-screen layer whose image is a rendering of that page,
 * optionally cut by a mask derived from an 8-bit rule surface. The Begin methods set the mode and
 * its starting alpha or position. Collect re-renders only when the back list differs from the last
 * one rendered, and in rule mode rebuilds the mask only when position, softness or the rule's
 * content version changed. End drops the mask and the kept list, forcing a fresh render.
 */
#include "display/Transition.h"

#include <cmath>
#include <cstring>

namespace corvane {

CTransition::CTransition(std::shared_ptr<IGraphicsRenderer> renderer, int width, int height)
    : m_renderer(std::move(renderer)),
      m_width(width),
      m_height(height),
      m_image(m_renderer->CreateSurface()),
      m_mask(m_renderer->CreateSurface()),
      m_layer(m_renderer->CreateLayer()),
      m_capture(std::make_shared<CSurface>()) {
    m_image->Create(width, height, ISurface::PIXEL_BITS_24, SURFACE_RENDER_TARGET);
    // A null m_mask makes UpdateMask return at once and Collect set no mask.
    if (m_mask->Create(width, height, ISurface::PIXEL_BITS_8, 0)) m_mask.reset();
    m_rule.Create(width, height, ISurface::PIXEL_BITS_8, 0);
    m_layer->SetImage(m_image);
}

void CTransition::BeginCrossfade() {
    m_mode = MODE_CROSSFADE;
    m_alpha = 0;
}

void CTransition::BeginRule(int vague) {
    m_mode = MODE_RULE;
    m_vague = vague;
    // At -vague every rule value from 0 to 255 is at or above hi, so for a non-negative vague the
    // mask starts at 0 everywhere.
    m_position = -vague;
}

void CTransition::End() {
    if (m_mode == MODE_RULE) m_layer->SetMask(nullptr);
    m_mode = MODE_NONE;
    m_rerender = true;
    // The rendered list holds the back page's layers; they must not outlive the transition.
    m_rendered.Clear();
}

void CTransition::SetRule(ISurface& rule) {
    const int width = rule.GetWidth(), height = rule.GetHeight();
    if (width <= 0 || height <= 0 || !rule.GetLine(0) || !m_rule.GetLine(0)) return;
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* from = rule.GetLine(y % height);
        std::uint8_t* to = m_rule.GetLine(y);
        // The row is copied in whole rule widths, with the last piece cut to what is left. A
        // 300-wide rule on an 800-wide game is copied at 0, 300 and 600, the last piece 200 bytes.
        for (int x = 0; x < m_width; x += width) {
            std::memcpy(to + x, from, std::size_t(std::min(width, m_width - x)));
        }
    }
    m_rule.ContentWritten();
}

std::uint8_t CTransition::MaskValue(int r, int position, int vague) {
    const int lo = position - vague, hi = position + vague;
    if (r <= lo) return 255;
    if (r >= hi) return 0;
    // Only reached with vague > 0; the factor is single precision on purpose.
    const float factor = 256.0f / float(2 * vague);
    // Example: position 100 and vague 16 give lo 84, hi 116 and factor 8, so r 100 maps to 128 and
    // r 85 to 248. Above lo, hi - r is at most 2 * vague - 1, so the result stays below 256.
    return std::uint8_t(std::floor(float(hi - r) * factor));
}

void CTransition::Render(CDrawList& back) {
    m_rerender = false;
    m_image->Fill(0xFF000000u);
    m_renderer->SetTarget(m_image);
    back.Compose();
    m_renderer->SetTarget(nullptr);
    // The swap keeps the list just composed for Collect's next comparison and hands the previous
    // list back in `back`.
    std::swap(m_rendered, back);
}

void CTransition::UpdateMask() {
    if (!m_mask) return;
    if (m_maskValid && m_maskPosition == m_position && m_maskVague == m_vague &&
        m_maskRuleVersion == m_rule.GetContentVersion()) {
        return;
    }
    m_maskValid = true;
    m_maskPosition = m_position;
    m_maskVague = m_vague;
    m_maskRuleVersion = m_rule.GetContentVersion();
    // The mask depends only on the rule value, so 256 entries are computed once and each pixel
    // becomes a lookup.
    std::uint8_t table[256];
    for (int r = 0; r < 256; ++r) table[r] = MaskValue(r, m_position, m_vague);
    m_mask->Lock();
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* rule = m_rule.GetLine(y);
        std::uint8_t* mask = m_mask->GetLine(y);
        if (!rule || !mask) break;
        for (int x = 0; x < m_width; ++x) mask[x] = table[rule[x]];
    }
    m_mask->Unlock();
}

void CTransition::Collect(CDrawList& back, const CMatrix2D& game, CDrawList& list) {
    if (m_mode == MODE_NONE) return;
    if (m_rerender || !(back == m_rendered)) Render(back);
    if (m_mode == MODE_RULE) {
        UpdateMask();
        m_layer->SetMask(m_mask);
    }
    list.Add(m_layer, game, float(m_alpha));
}

}  // namespace corvane
