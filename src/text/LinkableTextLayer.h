// A text layer with clickable links: the characters printed between BeginLink and EndLink form
// one link; while the pointer is over any of them, all of them pulse with a white additive
// highlight, and a click on one runs the link's action and disables every link of the layer until
// EnableLinks. Links live for one page: clearing the page forgets them. A link only points at its
// characters (the blocks own them) and skips any that are gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/Layer.h"
#include "display/TweenTable.h"
#include "input/Input.h"
#include "text/TextLayer.h"

namespace corvane {

class CLinkableTextLayer : public CTextLayer {
public:
    using Action = std::function<void()>;
    class CLinkableOneChar;

    // The characters of one link and what a click on them does.
    class COneLink {
    public:
        COneLink(CLinkableTextLayer& layer, Action action)
            : m_layer(&layer), m_action(std::move(action)) {}
        virtual ~COneLink() = default;

        // Reads and clears the clicks of the characters since the last call: a click disables the
        // layer's links and runs the action; otherwise the pointer entering or leaving the link
        // starts or ends the pulse of every character.
        virtual void Update();

        void Append(const std::shared_ptr<CLinkableOneChar>& character) {
            m_chars.push_back(character);
        }
        // The characters that still exist, in the order they joined.
        std::vector<std::shared_ptr<CLinkableOneChar>> Chars() const;
        bool IsHovered() const { return m_hovered; }

    private:
        friend class CLinkableTextLayer;

        CLinkableTextLayer* m_layer;
        std::vector<std::weak_ptr<CLinkableOneChar>> m_chars;
        Action m_action;
        bool m_hovered = false;
    };
    using LinkList = std::vector<std::shared_ptr<COneLink>>;

    // A character that, when made while a link is open, carries a highlight: a white image layer
    // over its advance and its share of the line, added onto the glyph at alpha 0 until the
    // pointer comes. The highlight's pointer events only set the character's flags; its link
    // reads them once a frame.
    class CLinkableOneChar : public COneChar {
    public:
        CLinkableOneChar(CLinkableTextLayer& layer, std::uint32_t code, bool ruby);

        // Points the highlight's click, rollover and rollout at this character.
        virtual void RegisterEvents();
        // Clears the flags, stops the pulse, hides the highlight and drops its handlers.
        virtual void UnregisterEvents();
        // Starts the endless pulse 0 -> 128 -> 0 every 500 ms each way.
        virtual void HoverStart();
        // Lets the pulse end at 0: a rising swing completes and falls once more.
        virtual void HoverEnd();
        virtual void OnClick() { m_clicked = true; }
        virtual void OnRollOver() { m_hovered = true; }
        virtual void OnRollOut() { m_hovered = false; }

        // Null for a character made outside a link, or too narrow to cover.
        const std::shared_ptr<CLayer>& GetHighlight() const { return m_highlight; }
        bool IsClicked() const { return m_clicked; }
        bool IsHovered() const { return m_hovered; }
        // Returns the clicked flag and clears it.
        bool TakeClicked() { return std::exchange(m_clicked, false); }
        CTweenTable::Key GetHighlightTween() const { return m_highlightTween; }

        // Alpha of the pulse at its peak, and the length of one swing.
        static constexpr int PULSE_ALPHA = 128;
        static constexpr int PULSE_MS = 500;

    protected:
        // Both passes reach the highlight after the glyph, with the character's matrix and alpha.
        void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
        void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

    private:
        void StopPulse();

        CTweenTable* m_tweens;
        bool m_clicked = false;
        bool m_hovered = false;
        std::shared_ptr<CLayer> m_highlight;
        std::shared_ptr<CLayerCallbackSink> m_sink;
        CTweenTable::Key m_highlightTween = 0;
    };

    // `input` is borrowed (the process's input state) and may be null: links never react then.
    CLinkableTextLayer(std::string name, std::shared_ptr<IGraphicsRenderer> renderer,
                       std::shared_ptr<CFontRenderer> fontRenderer, CTweenTable& tweens,
                       CInput* input);

    // With values the copy takes over the links: this layer is left without links.
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;

    // Places the block; while a link is open its characters join the last link.
    int AddBlock(std::shared_ptr<COneBlock> block) override;
    // Both forget every link of the page.
    void ClearPage(const CTweenList& outTweens) override;
    void ClearPageNow() override { ClearPage({}); }
    // Closes an open link first: text printed after the layout is committed is outside it.
    void Commit() override;

    // A stored flag that layers carry for their owners; the layer itself never reads it.
    virtual bool GetLinksEnabled() const { return m_linksEnabled; }
    virtual void SetLinksEnabled(bool enabled) { m_linksEnabled = enabled; }
    // Closes an open link, then opens a new one that runs `action` on a click.
    virtual void BeginLink(Action action);
    // The link keeps its characters and stays active.
    virtual void EndLink() { m_linkOpen = false; }
    // Makes every character of every link react again (or stop reacting).
    virtual void EnableLinks();
    virtual void DisableLinks();

    const LinkList& Links() const { return m_links; }
    bool IsLinkOpen() const { return m_linkOpen; }
    CInput* Input() const { return m_input; }

protected:
    // After the text layer's pass (in which the highlights saw the pointer), updates each link.
    void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
    std::shared_ptr<COneChar> CreateChar(std::uint32_t code, bool ruby) override;

private:
    void ForEachChar(const std::function<void(CLinkableOneChar&)>& call);

    CInput* m_input;
    bool m_linksEnabled = true;
    // Mutable because a clone takes them over from its const source.
    mutable LinkList m_links;
    mutable bool m_linkOpen = false;
    // Nesting of AddBlock: blocks that wrapping moves again were handled when first placed.
    int m_addDepth = 0;
};

}  // namespace corvane
