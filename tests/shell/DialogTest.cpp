// The dialog's behaviour and picture, whatever window shows it: its size from the message, where
// its buttons lie, the TAB order, the half-second guard, typing with refused characters, and its
// text drawn in the Japanese UI face.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "graphics/Png.h"
#include "graphics/Surface.h"
#include "shell/Dialog.h"

namespace corvane {
namespace {

// Key codes as the dialog's key events carry them; OPENED is the opening time in milliseconds, and
// every event time counts from it.
constexpr int VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_BACK = 8;
constexpr std::uint32_t OPENED = 1000;

// Key, Typed and Closed each build one event of the matching type.
CWindowEvent Key(int code) {
    CWindowEvent event;
    event.type = CWindowEvent::KEY_DOWN;
    event.code = code;
    return event;
}

CWindowEvent Typed(const std::string& text) {
    CWindowEvent event;
    event.type = CWindowEvent::TEXT_INPUT;
    event.text = text;
    return event;
}

CWindowEvent Closed() {
    CWindowEvent event;
    event.type = CWindowEvent::CLOSE;
    return event;
}

// The title is fixed; the owner's size bounds the dialog's.
CDialog Make(const std::string& message, bool cancel, bool field, int ownerWidth = 1280,
             int ownerHeight = 720) {
    CDialogRequest request;
    request.title = "Q";
    request.message = message;
    request.cancel = cancel;
    request.textField = field;
    return CDialog(request, OPENED, ownerWidth, ownerHeight);
}

// One message line gives a height of 80 and three lines give 120, with \r\n counting as one break.
// Width grows from 240 with the message's bytes, and the last case is clamped to its 300 by 200
// owner.
TEST(Dialog, SizeFollowsTheMessageAndFitsTheOwner) {
    const struct {
        const char* message;
        bool field;
        int ownerWidth, ownerHeight;
        int width, height;
    } cases[] = {
        {"Continue?", false, 1280, 720, 240, 80},  // at least 22 bytes wide
        {"123456789012345678901234567890", false, 1280, 720, 320, 80},
        {"あいうえおかきくけこさしすせそ", false, 1280, 720, 320, 80},  // two bytes each
        {"one\ntwo\r\nthree", false, 1280, 720, 240, 120},
        {"123456789012345678901234567890", true, 1280, 720, 240, 120},  // a field row below
        {"123456789012345678901234567890\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", false, 300, 200, 300,
         200},
    };
    for (const auto& c : cases) {
        const CDialog dialog = Make(c.message, false, c.field, c.ownerWidth, c.ownerHeight);
        EXPECT_EQ(dialog.Width(), c.width) << c.message;
        EXPECT_EQ(dialog.Height(), c.height) << c.message;
    }
}

// Buttons are 100 wide with their top 40 above the bottom of the 80-high dialog. With Cancel each
// button takes half of 240, so OK starts at 10 and Cancel at 130; alone, OK starts at 70.
TEST(Dialog, ButtonsLieCentredInTheirHalves) {
    const CDialog both = Make("Continue?", true, false);
    EXPECT_EQ(both.OkBox().x, (120 - 100) / 2);
    EXPECT_EQ(both.CancelBox().x, 120 + (120 - 100) / 2);
    EXPECT_EQ(both.OkBox().y, 80 - 40);
    const CDialog okOnly = Make("Continue?", false, false);
    EXPECT_EQ(okOnly.OkBox().x, (240 - 100) / 2);
    EXPECT_EQ(okOnly.CancelBox().width, 0) << "no Cancel without a result variable";
}

// The field comes first when present, then OK, then Cancel, wrapping round; without field or
// Cancel, TAB leaves the focus on OK. TAB is sent 10 ms after opening, and focus still moves.
TEST(Dialog, TabMovesTheFocusThroughFieldOkAndCancel) {
    using F = CDialog::FOCUS;
    const struct {
        bool cancel, field;
        std::vector<F> order;  // the focus at first and after each TAB
    } cases[] = {
        {true, true, {F::FOCUS_FIELD, F::FOCUS_OK, F::FOCUS_CANCEL, F::FOCUS_FIELD}},
        {false, true, {F::FOCUS_FIELD, F::FOCUS_OK, F::FOCUS_FIELD}},
        {true, false, {F::FOCUS_OK, F::FOCUS_CANCEL, F::FOCUS_OK}},
        {false, false, {F::FOCUS_OK, F::FOCUS_OK}},
    };
    for (const auto& c : cases) {
        CDialog dialog = Make("x", c.cancel, c.field);
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(dialog.Focus(), c.order[i]) << c.cancel << c.field << " step " << i;
            dialog.HandleEvent(Key(VK_TAB), OPENED + 10);
        }
    }
}

// Result stays -1 until an answer. One millisecond before GUARD_MS has passed, Enter, Esc and
// close are ignored; at exactly GUARD_MS they give 1, 0 and 0. A button press 5 pixels inside
// Cancel at 600 ms answers 0.
TEST(Dialog, AnswersOnlyAfterHalfASecond) {
    const struct {
        const char* name;
        CWindowEvent event;
        int result;
    } cases[] = {
        {"Enter", Key(VK_RETURN), 1},
        {"Esc", Key(VK_ESCAPE), 0},
        {"close", Closed(), 0},
    };
    for (const auto& c : cases) {
        CDialog dialog = Make("x", true, false);
        dialog.HandleEvent(c.event, OPENED + CDialog::GUARD_MS - 1);
        EXPECT_EQ(dialog.Result(), -1) << c.name;
        dialog.HandleEvent(c.event, OPENED + CDialog::GUARD_MS);
        EXPECT_EQ(dialog.Result(), c.result) << c.name;
    }
    CDialog clicked = Make("x", true, false);
    CWindowEvent click;
    click.type = CWindowEvent::BUTTON_DOWN;
    click.code = 1;
    click.x = clicked.CancelBox().x + 5;
    click.y = clicked.CancelBox().y + 5;
    clicked.HandleEvent(click, OPENED + 600);
    EXPECT_EQ(clicked.Result(), 0);
}

TEST(Dialog, TypingTakesTheCharactersTheGameCanHold) {
    CDialogRequest request;
    request.textField = true;
    // The filter refuses one four-byte sequence, so of the typed text only a and あ are kept;
    // HandleEvent returns true when the event was used.
    request.accepts = [](std::string_view c) { return c != "\xF0\x9F\x98\x80"; };
    CDialog dialog(request, OPENED, 640, 480);
    EXPECT_TRUE(dialog.HandleEvent(Typed("a\xF0\x9F\x98\x80あ"), OPENED));
    EXPECT_EQ(dialog.Text(), "aあ");
    // あ is three bytes in UTF-8, and BACK removes all of them in one step.
    EXPECT_TRUE(dialog.HandleEvent(Key(VK_BACK), OPENED));
    EXPECT_EQ(dialog.Text(), "a") << "back over the whole character";
    dialog.HandleEvent(Key(VK_TAB), OPENED);
    EXPECT_FALSE(dialog.HandleEvent(Typed("b"), OPENED)) << "the field has lost the focus";
    EXPECT_EQ(dialog.Text(), "a");
}

// Whether some pixel inside `box` of the picture is dark.
bool HasInk(const std::vector<std::uint32_t>& picture, int width, const CDialog::CBox& box) {
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            if ((picture[std::size_t(y) * width + x] & 0xFF) < 0x60) return true;
        }
    }
    return false;
}

// Text is typed so the field has ink too, and the OK box is shrunk by 3 on each side so its border
// is not taken for the label.
TEST(Dialog, DrawsItsTextInTheJapaneseFace) {
    CDialog dialog = Make("続けますか？\nContinue?", true, true);
    dialog.HandleEvent(Typed("名前"), OPENED);
    const std::vector<std::uint32_t> picture = dialog.Draw();
    // The picture holds width times height pixels, row by row.
    ASSERT_EQ(picture.size(), std::size_t(dialog.Width()) * dialog.Height());
    EXPECT_TRUE(HasInk(picture, dialog.Width(), dialog.MessageBox()));
    EXPECT_TRUE(HasInk(picture, dialog.Width(), dialog.FieldBox()));
    const CDialog::CBox ok = dialog.OkBox();
    EXPECT_TRUE(HasInk(picture, dialog.Width(), {ok.x + 3, ok.y + 3, ok.width - 6, ok.height - 6}))
        << "the OK label";
    // Written for a look at it: the test's temporary folder, dialog.png.
    CSurface surface;
    // Create and, below, Encode must both return false for the test to go on.
    ASSERT_FALSE(surface.Create(dialog.Width(), dialog.Height(), ISurface::PIXEL_BITS_32, 0));
    // Rows are copied one at a time through GetLine, 4 bytes per pixel.
    for (int y = 0; y < dialog.Height(); ++y) {
        std::memcpy(surface.GetLine(y), &picture[std::size_t(y) * dialog.Width()],
                    std::size_t(dialog.Width()) * 4);
    }
    std::vector<std::uint8_t> png;
    ASSERT_FALSE(CPng().Encode(surface, png, 6));
    std::ofstream(std::filesystem::path(::testing::TempDir()) / "dialog.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

}  // namespace
}  // namespace corvane
