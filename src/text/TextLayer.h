// A message layer's text: a display object that cuts text into unbreakable blocks, breaks them
// into lines inside its text area with Japanese line-breaking rules, indents, aligns, adds ruby,
// and animates characters and blocks through the engine's tween table. The tree is the layer,
// its lines, their blocks and their characters, each placed relative to its parent; the page
// always has at least one line. Lines, blocks and characters are shared objects: a clone of the
// layer shares them, and tweens hold them weakly, so a tween never outlives what it moves.
// Adding text fails with -1 (a unit wider than the text area) or -2 (the page is full); nothing
// of a refused unit stays on the page.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/DisplayObject.h"
#include "display/TweenTable.h"
#include "graphics/Renderer.h"
#include "save/Serializer.h"
#include "text/FontProperty.h"
#include "text/FontRenderer.h"
#include "text/FontStacks.h"

namespace corvane {

class CTextLayer : public CDisplayObject, public IFontLayer {
public:
    using CProperty = CTextProperty;
    using TweenKeys = std::vector<CTweenTable::Key>;
    // Draws a number in [0, bound) for the shuffles of random-delay sequences; bound > 0.
    using CRandomSource = std::function<std::uint32_t(std::uint32_t bound)>;

    // Per-page results of PrintBlock and Print.
    enum PRINT_RESULT : int { PRINT_TOO_WIDE = -1, PRINT_OVERFLOW = -2 };
    // Results of AddBlock.
    enum ADD_RESULT : int { ADD_PLACED = 0, ADD_OVERFLOW = 1 };
    // Line alignment values of CProperty::align.
    enum ALIGN : int { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2, ALIGN_EQUALIZE = 3 };

    // One entry of an animation list. The numbers in brackets are the save-data element ids.
    class CTweenInfo : public ISerializable {
    public:
        // Which property moves.
        enum PARAM : int {
            PARAM_LEFT = 0,
            PARAM_TOP = 1,
            PARAM_ALPHA = 2,
            PARAM_XSCALE = 3,
            PARAM_YSCALE = 4,
            PARAM_ROTATE = 5,
            PARAM_NONE = 6,
        };
        enum FIELD_ID : std::int32_t {
            ID_OUT = 1,
            ID_YOYO = 2,
            ID_DIFF = 3,
            ID_EASE = 4,
            ID_PARAM = 5,
            ID_DELAY = 6,
            ID_TIME = 7,
            ID_ENTIRE = 8,
            ID_RANDOMDELAY = 9,
        };
        // The easing number of an entry without (or with an unknown) easing name: linear.
        static constexpr int EASE_DEFAULT = 31;

        std::int32_t param = PARAM_NONE;   // [5] PARAM_*; any other value makes no tween
        bool entire = false;               // [8] blocks move instead of characters
        std::int32_t ease = EASE_DEFAULT;  // [4] easing number
        std::int32_t diff = 0;             // [3] offset from the laid-out value (scales 16.16)
        std::int32_t time = 0;             // [7] duration in milliseconds
        std::int32_t delay = 0;            // [6] milliseconds per step of the sequence
        bool randomdelay = false;          // [9] the sequence is shuffled
        std::int32_t yoyo = 0;             // [2] yoyo count of every tween made
        bool out = false;                  // [1] moves away from the laid-out value

        void Serialize(CSerializer& serializer) const override;
        void Deserialize(CSerializer& serializer) override;
        bool operator==(const CTweenInfo& other) const;
    };
    using CTweenList = std::vector<CTweenInfo>;

    class COneLine : public CDisplayObject, public std::enable_shared_from_this<COneLine> {
    public:
        class COneBlock : public CDisplayObject, public std::enable_shared_from_this<COneBlock> {
        public:
            // One glyph. Its anchor is the centre of its cell, so per-character scale and rotate
            // act about the glyph's centre; without a glyph it has no child and advance 0.
            class COneChar : public CDisplayObject, public std::enable_shared_from_this<COneChar> {
            public:
                // Takes the layer's character count as its index and increments it, copies the
                // per-character transform and renders the glyph of `code`.
                COneChar(CTextLayer& layer, std::uint32_t code, bool ruby);

                // Writes the stored position and transform into the display properties.
                virtual void Apply();
                virtual int GetAdvance() const { return m_advance; }

                int GetWidth() const override { return m_cellWidth; }
                int GetHeight() const override { return m_cellHeight; }
                int GetIndex() const { return m_index; }
                std::uint32_t GetCode() const { return m_code; }
                bool IsRuby() const { return m_ruby; }
                // Position inside the block as laid out (the display position after Apply).
                int GetLayoutX() const { return m_x; }
                int GetLayoutY() const { return m_y; }
                void SetLayoutPosition(int x, int y) {
                    m_x = x;
                    m_y = y;
                }
                // The renderer's layer showing the cell; null without a glyph.
                const std::shared_ptr<IImageLayer>& GetGlyphLayer() const { return m_glyph; }

            protected:
                void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

                int m_index = 0;
                std::uint32_t m_code = 0;
                bool m_ruby = false;
                int m_x = 0;
                int m_y = 0;
                std::int32_t m_ownAlpha = 255;
                std::int32_t m_ownXScale = 0x10000;
                std::int32_t m_ownYScale = 0x10000;
                std::int32_t m_ownRotate = 0;
                int m_advance = 0;
                int m_cellWidth = 0;
                int m_cellHeight = 0;
                std::shared_ptr<IImageLayer> m_glyph;
            };
            using CharList = std::vector<std::shared_ptr<COneChar>>;

            // Flag bits.
            enum FLAG : int {
                FLAG_HEAD_PROHIBIT = 1,  // may not begin a line
                FLAG_FOOT_PROHIBIT = 2,  // may not end a line
                FLAG_INDENT_OPEN = 4,    // opens an indent
                FLAG_INDENT_CLOSE = 8,   // closes the innermost indent
            };

            // Makes the block's characters through the layer's CreateChar and measures it;
            // empty text and ruby make an empty block (the indent spacer).
            COneBlock(CTextLayer& layer, const std::string& text, const std::string& ruby);

            // Writes the stored position and transform into the display properties, then
            // applies every character.
            virtual void Apply();
            // Registers one tween per character (or, for `entire` infos, one on the block) in
            // `tweens`, taking delays from the fronts of the sequences, and appends the keys.
            virtual void PlayTweens(const CTweenInfo& info, std::deque<int>& sequence,
                                    std::deque<float>& ruby, CTweenTable& tweens, TweenKeys& keys);
            // Shows `glyph` at the block-relative (x, y); null removes it.
            virtual void SetGlyph(std::shared_ptr<IDisplayObject> glyph, int x = 0, int y = 0);
            // Index of the first main character; 0 without main characters.
            virtual int GetFirstIndex() const;
            // Index of the last ruby character, else of the last main character; 0 without
            // main characters.
            virtual int GetLastIndex() const;

            int GetWidth() const override { return m_width; }
            int GetHeight() const override { return m_height; }
            void SetWidth(int width) override { m_width = width; }
            int GetFlags() const { return m_flags; }
            bool HasFlag(int flag) const { return (m_flags & flag) != 0; }
            // Whether the block has no character at all (the indent spacer is such a block).
            bool IsEmpty() const { return m_chars.empty() && m_rubyChars.empty(); }
            int GetLayoutX() const { return m_x; }
            int GetLayoutY() const { return m_y; }
            void SetLayoutPosition(int x, int y) {
                m_x = x;
                m_y = y;
            }
            const std::string& GetText() const { return m_text; }
            const std::string& GetRuby() const { return m_ruby; }
            const CharList& Chars() const { return m_chars; }
            const CharList& RubyChars() const { return m_rubyChars; }
            const std::shared_ptr<IDisplayObject>& GetGlyph() const { return m_glyph; }
            std::int32_t GetStyle() const { return m_style; }

        protected:
            void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
            void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

            // Appends the characters of `text` made by the layer; returns the sum of advances.
            static int MakeChars(CTextLayer& layer, const std::string& text, bool ruby,
                                 CharList& chars);

            std::string m_text;
            std::string m_ruby;
            int m_width = 0;
            int m_height = 0;
            int m_x = 0;
            int m_y = 0;
            int m_flags = 0;
            CharList m_chars;
            CharList m_rubyChars;
            std::int32_t m_entireAlpha = 255;
            std::int32_t m_entireXScale = 0x10000;
            std::int32_t m_entireYScale = 0x10000;
            std::int32_t m_entireRotate = 0;
            std::int32_t m_style = 0;
            std::shared_ptr<IDisplayObject> m_glyph;
        };
        using BlockList = std::vector<std::shared_ptr<COneBlock>>;

        COneLine() = default;

        // Anchors the line at the text origin and every block at the entire anchor, then
        // applies the blocks.
        virtual void SetEntireAnchor(const CProperty& property);
        // Hands the info to every block whose first index is at least `from`.
        virtual void PlayTweens(int from, const CTweenInfo& info, std::deque<int>& sequence,
                                std::deque<float>& ruby, CTweenTable& tweens, TweenKeys& keys);
        // Width grows by the block's width, height becomes the larger of the two.
        virtual void Append(std::shared_ptr<COneBlock> block);
        // Removes and returns the last block (null when there is none), shrinking the width.
        virtual std::shared_ptr<COneBlock> PopBack();
        // Places the blocks by the alignment, gives an empty line one line's height and turns
        // the line for vertical text.
        virtual void Arrange(const CProperty& property);
        // Shows `glyph` at the line's origin; null removes it.
        virtual void SetGlyph(std::shared_ptr<IDisplayObject> glyph);

        int GetWidth() const override { return m_width; }
        int GetHeight() const override { return m_height; }
        const BlockList& Blocks() const { return m_blocks; }
        const std::shared_ptr<IDisplayObject>& GetGlyph() const { return m_glyph; }

    protected:
        void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
        void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

        int m_width = 0;
        int m_height = 0;
        BlockList m_blocks;
        std::shared_ptr<IDisplayObject> m_glyph;
    };
    using COneBlock = COneLine::COneBlock;
    using COneChar = COneBlock::COneChar;
    using LineList = std::vector<std::shared_ptr<COneLine>>;

    // `renderer` makes the glyph layers, `fontRenderer` renders glyphs; `tweens` is the engine's
    // tween table and must outlive the layer.
    CTextLayer(std::string name, std::shared_ptr<IGraphicsRenderer> renderer,
               std::shared_ptr<CFontRenderer> fontRenderer, CTweenTable& tweens);

    // IFontLayer.
    const std::string& GetName() const override { return m_name; }
    CProperty& Property() override { return m_property; }
    const CProperty& Property() const { return m_property; }

    // With values: the copy keeps this layer's state and shares its lines and outgoing lines.
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;

    // Largest width among the lines up to the current line.
    virtual int GetContentWidth() const;
    // Finished height plus the height of the current line.
    virtual int GetContentHeight() const;
    virtual int GetEncoding() const { return m_encoding; }
    // Stores the encoding (CHARSET_*), hands it to the font renderer and installs the default
    // prohibit sets of that encoding.
    virtual void SetEncoding(int encoding);
    // Empty sets install the defaults of the encoding.
    virtual void SetProhibit(const std::set<std::string>& head, const std::set<std::string>& foot);
    virtual void ResetProhibit() { SetProhibit({}, {}); }
    virtual void SetIndentPairs(const std::map<std::string, std::string>& pairs, bool nest);
    // Places a made block on the page, wrapping as needed: ADD_PLACED or ADD_OVERFLOW (the block
    // is then destroyed).
    virtual int AddBlock(std::shared_ptr<COneBlock> block);
    // Adds `text` unit by unit: the character count, or PRINT_TOO_WIDE / PRINT_OVERFLOW from the
    // first refused unit with `stop` set to that unit's byte offset; nothing after it is added.
    virtual int Print(const std::string& text, std::size_t& stop);
    virtual int PrintText(const std::string& text);
    // Adds one block of `text` with `ruby`: the character count, or PRINT_TOO_WIDE /
    // PRINT_OVERFLOW with the character count unchanged.
    virtual int PrintBlock(const std::string& text, const std::string& ruby);
    virtual void NewLine();
    // Shows the click-wait glyph after the last character (or where the next line begins);
    // null removes it.
    virtual void SetGlyph(std::shared_ptr<IDisplayObject> glyph);
    // Ends the page: with a non-empty list the lines leave with those animations first.
    virtual void ClearPage(const CTweenList& outTweens);
    virtual void ClearPageNow() { ClearPage({}); }
    // Starts the list on the characters not yet animated (`continueFromLast`) or on all.
    virtual void PlayTweens(const CTweenList& tweens, bool continueFromLast);
    virtual void FinishInTweens();
    virtual void StopInTweens();
    virtual bool IsInTweenDone() const;
    virtual bool IsOutTweenDone() const;

    // Positions lines and blocks; runs lazily before drawing and animating.
    virtual void Commit();
    // The delay sequences of the characters from index `from`, of their ruby and of all blocks.
    virtual void BuildSequences(int from, std::deque<int>& chars, std::deque<float>& ruby,
                                std::deque<int>& blocks) const;

    void CommitIfNeeded() {
        if (!m_committed) Commit();
    }
    // The shuffles of random-delay sequences draw from `source`, which clones keep; message
    // layers use the engine's generator. The default is a process-wide generator that is never
    // seeded, so shuffles repeat from run to run.
    void SetRandomSource(CRandomSource source) { m_random = std::move(source); }
    const CRandomSource& RandomSource() const { return m_random; }

    // Read-only state, for the message tags and tests.
    const LineList& Lines() const { return m_lines; }
    const LineList& OutgoingLines() const { return m_outgoingLines; }
    int GetCurrentLine() const { return m_currentLine; }
    int GetFinishedHeight() const { return m_finishedHeight; }
    int GetCharCount() const { return m_charCount; }
    int GetAnimatedCount() const { return m_animatedCount; }
    bool IsCommitted() const { return m_committed; }
    const std::set<std::string>& HeadProhibit() const { return m_headProhibit; }
    const std::set<std::string>& FootProhibit() const { return m_footProhibit; }
    const std::map<std::string, std::string>& IndentPairs() const { return m_indentPairs; }
    bool IsIndentNest() const { return m_indentNest; }
    const std::deque<std::string>& CloserStack() const { return m_closerStack; }
    const std::deque<int>& IndentStack() const { return m_indentStack; }
    const TweenKeys& InTweens() const { return m_inTweens; }
    const TweenKeys& OutTweens() const { return m_outTweens; }
    const std::shared_ptr<IGraphicsRenderer>& Renderer() const { return m_renderer; }
    const std::shared_ptr<CFontRenderer>& FontRenderer() const { return m_fontRenderer; }
    CTweenTable& Tweens() const { return *m_tweens; }

protected:
    // The prepare hook commits the layout first; both hooks reach the outgoing lines, then the
    // lines.
    void OnPrepare(const CMatrix2D& world, float alpha, int dirty) override;
    void OnDraw(const CMatrix2D& world, float alpha, CDrawList& list) override;

    // Factories; a derived layer makes its own classes here.
    virtual std::shared_ptr<COneLine> CreateLine();
    virtual std::shared_ptr<COneBlock> CreateBlock(const std::string& text,
                                                   const std::string& ruby);
    virtual std::shared_ptr<COneChar> CreateChar(std::uint32_t code, bool ruby);

    // Copies the layer's display values and state from `other`, sharing its lines; for Clone.
    void CopyStateFrom(const CTextLayer& other) { *this = other; }
    // Step 3 of PlayTweens: every info of `tweens` on the blocks from `from` into `keys`.
    void PlayTweenList(const CTweenList& tweens, int from, TweenKeys& keys);
    // A new line at the end of the page, with the indent spacer when an indent is open.
    void StartLine();
    // The indent spacer: an empty block as wide as the innermost indent.
    std::shared_ptr<COneBlock> MakeIndentSpacer();
    // Whether `line` holds nothing but the indent spacer (or nothing).
    bool IsLineStart(const COneLine& line) const;
    // Finishes every tween of `keys` still in the table and empties it.
    void FinishTweens(TweenKeys& keys);
    // A shuffled copy of `values`.
    template <class T>
    std::deque<T> Shuffled(const std::deque<T>& values) const;

    std::string m_name;
    CProperty m_property;
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<CFontRenderer> m_fontRenderer;
    CTweenTable* m_tweens;
    CRandomSource m_random;
    int m_encoding = 0;
    std::set<std::string> m_headProhibit;
    std::set<std::string> m_footProhibit;
    std::map<std::string, std::string> m_indentPairs;
    bool m_indentNest = false;
    bool m_committed = false;
    bool m_afterLineBreak = false;
    bool m_pullingBack = false;
    std::deque<std::string> m_closerStack;
    std::deque<int> m_indentStack;
    int m_currentLine = 0;
    int m_finishedHeight = 0;
    int m_charCount = 0;
    int m_animatedCount = 0;
    LineList m_lines;
    LineList m_outgoingLines;
    TweenKeys m_inTweens;
    TweenKeys m_outTweens;
};

}  // namespace corvane
