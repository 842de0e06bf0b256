// The key codes a key-down handler sees (the old platform's virtual-key codes: punctuation, keypad,
// shifted keys, letters beyond ASCII), and that a control with a handler gets every key the handler
// leaves alone, in every control that has one: edits, masked edits, spin edits, the outline.
#include "platform/Controls.h"
#include "platform/Mask.h"
#include "platform/Outline.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "support/ScriptedServices.h"
#include "support/Typing.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One key press and what the handler must see for it. The label names the test, the key, modifiers
// and text make up the Qt event, and code and shift are the expected arguments of OnKeyDown. The
// text is UTF-8 and is given apart from the key, because some cases are decided by the text and
// others by the key alone.
struct KeyCase {
    const char* label;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    int code;
    TShiftState shift;
};
// Googletest finds this by overload and prints the label in its messages, in place of the bytes of
// the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

class KeyCodes : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodes, HandlerSeesTheKeysCodeAndShiftState) {
    const KeyCase& c = GetParam();
    TEdit edit;
    std::vector<std::pair<int, TShiftState>> seen;
    // Only records and leaves the key unchanged, so the handler has no effect on what it observes.
    edit.OnKeyDown = [&](int& key, TShiftState shift) { seen.emplace_back(key, shift); };
    // Sends a press without a release. For Shift, Ctrl and Alt, QTest first sends a press of the
    // modifier key itself, so one case can call the handler more than once.
    QTest::sendKeyEvent(QTest::Press, &edit, c.key, QString::fromUtf8(c.text), c.modifiers);
    // Reading the last entry of an empty vector is undefined, so the test stops here if the
    // handler was not called.
    ASSERT_FALSE(seen.empty());
    // The modifier keys held come first, each with its own code; the key itself comes last.
    EXPECT_EQ(c.code, seen.back().first);
    EXPECT_EQ(c.shift, seen.back().second);
}

// Short names that keep the tables below readable. Keypad is a Qt modifier that marks where a key
// sits; it selects another code but never shows in the expected shift state.
constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Keypad = Qt::KeypadModifier;

// The code names the physical key and not the character: 5 and % both give '5', and q and Q both
// give 'Q'. The keypad has codes of its own, so + is VK_OEM_PLUS with Shift on the main keys but
// VK_ADD on the keypad. Ctrl+C carries the text \x03 and still has to give 'C'. The labels become
// test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyCodes,
    ::testing::Values(KeyCase{"Letter", Qt::Key_Q, None, "q", 'Q', 0},
                      KeyCase{"CapitalLetter", Qt::Key_Q, Shift, "Q", 'Q', ssShift},
                      KeyCase{"CtrlLetter", Qt::Key_C, Qt::ControlModifier, "\x03", 'C', ssCtrl},
                      KeyCase{"Digit", Qt::Key_5, None, "5", '5', 0},
                      KeyCase{"PercentIsShiftFive", Qt::Key_Percent, Shift, "%", '5', ssShift},
                      KeyCase{"ExclamIsShiftOne", Qt::Key_Exclam, Shift, "!", '1', ssShift},
                      KeyCase{"AsteriskIsShiftEight", Qt::Key_Asterisk, Shift, "*", '8', ssShift},
                      KeyCase{"ParenRightIsShiftZero", Qt::Key_ParenRight, Shift, ")", '0', ssShift},
                      KeyCase{"Semicolon", Qt::Key_Semicolon, None, ";", VK_OEM_1, 0},
                      KeyCase{"Colon", Qt::Key_Colon, Shift, ":", VK_OEM_1, ssShift},
                      KeyCase{"Equal", Qt::Key_Equal, None, "=", VK_OEM_PLUS, 0},
                      KeyCase{"Plus", Qt::Key_Plus, Shift, "+", VK_OEM_PLUS, ssShift},
                      KeyCase{"Comma", Qt::Key_Comma, None, ",", VK_OEM_COMMA, 0},
                      KeyCase{"Less", Qt::Key_Less, Shift, "<", VK_OEM_COMMA, ssShift},
                      KeyCase{"Minus", Qt::Key_Minus, None, "-", VK_OEM_MINUS, 0},
                      KeyCase{"Underscore", Qt::Key_Underscore, Shift, "_", VK_OEM_MINUS, ssShift},
                      KeyCase{"Period", Qt::Key_Period, None, ".", VK_OEM_PERIOD, 0},
                      KeyCase{"Greater", Qt::Key_Greater, Shift, ">", VK_OEM_PERIOD, ssShift},
                      KeyCase{"Slash", Qt::Key_Slash, None, "/", VK_OEM_2, 0},
                      KeyCase{"Question", Qt::Key_Question, Shift, "?", VK_OEM_2, ssShift},
                      KeyCase{"Backquote", Qt::Key_QuoteLeft, None, "`", VK_OEM_3, 0},
                      KeyCase{"Tilde", Qt::Key_AsciiTilde, Shift, "~", VK_OEM_3, ssShift},
                      KeyCase{"BracketLeft", Qt::Key_BracketLeft, None, "[", VK_OEM_4, 0},
                      KeyCase{"BraceLeft", Qt::Key_BraceLeft, Shift, "{", VK_OEM_4, ssShift},
                      KeyCase{"Backslash", Qt::Key_Backslash, None, "\\", VK_OEM_5, 0},
                      KeyCase{"Bar", Qt::Key_Bar, Shift, "|", VK_OEM_5, ssShift},
                      KeyCase{"BracketRight", Qt::Key_BracketRight, None, "]", VK_OEM_6, 0},
                      KeyCase{"BraceRight", Qt::Key_BraceRight, Shift, "}", VK_OEM_6, ssShift},
                      KeyCase{"Apostrophe", Qt::Key_Apostrophe, None, "'", VK_OEM_7, 0},
                      KeyCase{"DoubleQuote", Qt::Key_QuoteDbl, Shift, "\"", VK_OEM_7, ssShift},
                      KeyCase{"KeypadZero", Qt::Key_0, Keypad, "0", VK_NUMPAD0, 0},
                      KeyCase{"KeypadNine", Qt::Key_9, Keypad, "9", VK_NUMPAD9, 0},
                      KeyCase{"KeypadAsterisk", Qt::Key_Asterisk, Keypad, "*", VK_MULTIPLY, 0},
                      KeyCase{"KeypadPlus", Qt::Key_Plus, Keypad, "+", VK_ADD, 0},
                      KeyCase{"KeypadMinus", Qt::Key_Minus, Keypad, "-", VK_SUBTRACT, 0},
                      KeyCase{"KeypadPeriod", Qt::Key_Period, Keypad, ".", VK_DECIMAL, 0},
                      KeyCase{"KeypadCommaOfADecimalCommaLayout", Qt::Key_Comma, Keypad, ",", VK_DECIMAL, 0},
                      KeyCase{"KeypadSlash", Qt::Key_Slash, Keypad, "/", VK_DIVIDE, 0},
                      KeyCase{"KeypadEnter", Qt::Key_Enter, Keypad, "\r", VK_RETURN, 0},
                      KeyCase{"KeypadHomeWithoutNumLock", Qt::Key_Home, Keypad, "", VK_HOME, 0},
                      KeyCase{"Return", Qt::Key_Return, None, "\r", VK_RETURN, 0},
                      KeyCase{"Escape", Qt::Key_Escape, None, "\x1b", VK_ESCAPE, 0},
                      KeyCase{"Space", Qt::Key_Space, None, " ", VK_SPACE, 0},
                      KeyCase{"Delete", Qt::Key_Delete, None, "", VK_DELETE, 0},
                      KeyCase{"F5", Qt::Key_F5, None, "", VK_F1 + 4, 0},
                      KeyCase{"F13", Qt::Key_F13, None, "", VK_F13, 0},
                      KeyCase{"AltKeyIsHeldAsItGoesDown", Qt::Key_Alt, None, "", VK_MENU, ssAlt},
                      KeyCase{"AltLetter", Qt::Key_E, Qt::AltModifier, "e", 'E', ssAlt},
                      KeyCase{"CapsLock", Qt::Key_CapsLock, None, "", VK_CAPITAL, 0},
                      KeyCase{"ContextMenuKey", Qt::Key_Menu, None, "", VK_APPS, 0},
                      // A character that no key of the US keyboard gives comes as a packet of text.
                      KeyCase{"AccentedLetter", Qt::Key_Eacute, None, "é", VK_PACKET, 0},
                      KeyCase{"CyrillicLetter", Qt::Key(0x416), None, "ж", VK_PACKET, 0},
                      KeyCase{"Sterling", Qt::Key_sterling, Shift, "£", VK_PACKET, ssShift},
                      KeyCase{"TextWithoutKeyCode", Qt::Key_unknown, None, "ß", VK_PACKET, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.label); });

// A window that records the keys that its controls leave to it.
class KeyWatcher : public QWidget {
public:
    // These are Qt key numbers, not the VK_ codes the handler sees, so the two lists in the test
    // are compared with different constants.
    std::vector<int> Keys;

protected:
    // Qt passes a key event that the control ignores on to its parent widget, so an entry here
    // means that the control did not use the key.
    void keyPressEvent(QKeyEvent* event) override { Keys.push_back(event->key()); }
};

// A key of no known kind that types nothing has no code: it is not the handler's, and the control
// leaves it to its window as it does without a handler. A key the handler clears goes nowhere.
TEST(KeyDown, KeyWithoutACodeGoesPastTheHandlerAndAClearedKeyGoesNowhere) {
    KeyWatcher window;
    // The window is its parent and destroys it.
    auto* edit = new TEdit(&window);
    std::vector<int> seen;
    // Clears F2 alone. Setting the key to 0 is how a handler says that it has dealt with the key.
    edit->OnKeyDown = [&](int& key, TShiftState) {
        seen.push_back(key);
        if (key == VK_F2)
            key = 0;
    };
    // This key has no code to show, so the handler is not called, yet the window still receives
    // it.
    QTest::keyClick(edit, Qt::Key_Launch0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(std::vector<int>{Qt::Key_Launch0}, window.Keys);
    window.Keys.clear();
    QTest::keyClick(edit, Qt::Key_F2);
    EXPECT_EQ(std::vector<int>{VK_F2}, seen);
    EXPECT_TRUE(window.Keys.empty()) << "the cleared key went on to the window";
    QTest::keyClick(edit, Qt::Key_F3);
    // This list was not emptied after F2, unlike the window's, so it holds both keys.
    EXPECT_EQ((std::vector<int>{VK_F2, VK_F3}), seen);
    EXPECT_EQ(std::vector<int>{Qt::Key_F3}, window.Keys) << "a key the handler leaves alone goes its usual way";
}

// A key typed in a control with a handler that eats one code.
struct Stroke {
    // A run of characters typed one after the other with the same modifiers.
    const char* text;
    Qt::KeyboardModifiers modifiers;
};
struct EatCase {
    const char* label;
    // With 0 the handler changes nothing, as a key already at 0 would only be set to 0 again. That
    // gives the case in which all the text arrives.
    int eaten; // the code the handler sets to 0
    std::vector<Stroke> strokes;
    const char* result; // the control's text afterwards
};
void PrintTo(const EatCase& c, std::ostream* os) {
    *os << c.label;
}

// The controls with a key-down handler whose text the user types.
enum EditKind { PlainEdit, MaskedEdit, UnmaskedMaskEdit };

// Types the strokes into one of the two controls and returns what it then holds. Both controls are
// made and given the handler, but only the chosen one is shown and typed into. A TMaskEdit without
// a mask is a kind of its own, so that the mask's own key handling is not the only path tested.
QString TypeWhileEating(EditKind kind, const EatCase& c) {
    TEdit plain;
    TMaskEdit masked;
    if (kind == MaskedEdit)
        masked.SetEditMask(QStringLiteral("cccccccccccccccccccc;1; "));
    // Both controls are QLineEdits. The cast gives the two branches a common type, so the result
    // is a reference to the real control and not a copy.
    QLineEdit& box = kind == PlainEdit ? static_cast<QLineEdit&>(plain) : masked;
    // Holds the case by reference, which is enough because the handlers go with the controls at
    // the end of this function.
    TKeyEvent eat = [&c](int& key, TShiftState) {
        if (key == c.eaten)
            key = 0;
    };
    plain.OnKeyDown = eat;
    masked.OnKeyDown = eat;
    // The control is shown and focused first, so the typing reaches it as it would from a user.
    box.show();
    box.setFocus();
    for (const Stroke& s : c.strokes)
        testsupport::TypeText(&box, QString::fromUtf8(s.text), s.modifiers);
    // Blanks at both ends are dropped for the masked and the unmasked mask edit, so an expected
    // result must not rely on any.
    return kind == PlainEdit ? plain.Text() : masked.Text().trimmed();
}

using EatParam = std::tuple<EditKind, EatCase>;
// Each test pairs one kind of control with one eating handler.
class KeyDownEats : public ::testing::TestWithParam<EatParam> {};

std::string EatName(const ::testing::TestParamInfo<EatParam>& info) {
    // Indexed by EditKind, so the names must stay in the order of that enum. A name comes out as
    // MaskEdit_Period, for example.
    static const char* kinds[] = {"Edit", "MaskEdit", "UnmaskedMaskEdit"};
    return std::string(kinds[std::get<0>(info.param)]) + "_" + std::get<1>(info.param).label;
}

TEST_P(KeyDownEats, OnlyTheKeyTheHandlerClears) {
    const auto& [kind, c] = GetParam();
    EXPECT_EQ(QString::fromUtf8(c.result), TypeWhileEating(kind, c));
}

// Three kinds times eight cases make 24 tests, and one expected text must hold for all three
// kinds. Period eats VK_OEM_PERIOD: "a.b" loses its point, the keypad's point has another code and
// stays, and > is the same key with Shift and goes, which leaves "ab.". In the same way 5 and % go
// but the keypad's 5 stays, so "50", "%" and "5" leave "05". Eating VK_PACKET takes é and ж out of
// "caféжe" and leaves "cafe".
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyDownEats,
    ::testing::Combine(
        ::testing::Values(PlainEdit, MaskedEdit, UnmaskedMaskEdit),
        ::testing::Values(
            EatCase{"NothingEaten", 0, {{"a.b-c/d'é", None}, {"%_", Shift}, {"1.2", Keypad}}, "a.b-c/d'é%_1.2"},
            EatCase{"Letter", 'Q', {{"aqb.q", None}}, "ab."},
            EatCase{"Period", VK_OEM_PERIOD, {{"a.b", None}, {".", Keypad}, {">", Shift}}, "ab."},
            EatCase{"KeypadPeriod", VK_DECIMAL, {{"a.b", None}, {".,", Keypad}}, "a.b"},
            EatCase{"MinusAndItsShiftedUnderscore", VK_OEM_MINUS, {{"a-b", None}, {"_", Shift}, {"-", Keypad}}, "ab-"},
            EatCase{"FiveAndItsShiftedPercent", '5', {{"50", None}, {"%", Shift}, {"5", Keypad}}, "05"},
            EatCase{"Quote", VK_OEM_7, {{"o'b", None}, {"\"", Shift}}, "ob"},
            EatCase{"PacketEatsTextWithoutAKey", VK_PACKET, {{"caféжe", None}}, "cafe"})),
    EatName);

TEST(KeyDown, SpinEditTakesKeypadDigitsAndMinusPastItsHandler) {
    TSpinEdit spin;
    std::vector<int> seen;
    spin.OnKeyDown = [&](int& key, TShiftState) { seen.push_back(key); };
    spin.show();
    spin.setFocus();
    // Empties the box first, so the text checked below comes from the typed keys alone.
    spin.SetText(QString());
    testsupport::TypeText(&spin, QStringLiteral("-12"), Qt::KeypadModifier);
    EXPECT_EQ(QStringLiteral("-12"), spin.Text());
    // Three entries for three characters: the keypad modifier is not a key that is pressed, so it
    // adds none of its own.
    EXPECT_EQ((std::vector<int>{VK_SUBTRACT, VK_NUMPAD1, VK_NUMPAD2}), seen);
}

// The outline folds with + and - from the main keys and the keypad alike, also with a handler that
// leaves them alone; a handler that clears the keypad's + keeps it from unfolding.
TEST(KeyDown, OutlinePlusAndMinusFromBothKeyboardsPastItsHandler) {
    ScopedScriptedServices services;
    TOutline outline;
    const int a = outline.Add(0, "A");
    // Gives the first item something to unfold.
    outline.AddChild(a, "a1");
    std::vector<int> seen;
    // Captured by reference, so the handler can be switched over in the middle of the test without
    // being replaced.
    bool eatKeypadPlus = false;
    outline.OnKeyDown = [&](int& key, TShiftState) {
        seen.push_back(key);
        if (eatKeypadPlus && key == VK_ADD)
            key = 0;
    };
    outline.show();
    // The + and - keys act on the selected item.
    outline.SetSelectedItem(a);
    // The order matters, since each step starts from the state the step before left: unfold and
    // fold with the main keys, then the same with the keypad. The last step leaves the item
    // folded, which the check after the loop needs.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int code;
        bool expanded;
    } steps[] = {
        {Qt::Key_Plus, Qt::ShiftModifier, VK_OEM_PLUS, true},
        {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS, false},
        {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD, true},
        {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT, false},
    };
    for (const auto& s : steps) {
        seen.clear();
        QTest::keyClick(&outline, s.key, s.modifiers);
        ASSERT_FALSE(seen.empty());
        // The shifted + also brings the press of the Shift key, so only the last code belongs to
        // the step.
        EXPECT_EQ(s.code, seen.back()) << "after the modifier keys held";
        EXPECT_EQ(s.expanded, outline.Items(a).Expanded()) << s.code;
    }
    // From here on VK_ADD is cleared. The item is folded, so it would open if the outline still
    // acted on the key.
    eatKeypadPlus = true;
    QTest::keyClick(&outline, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FALSE(outline.Items(a).Expanded()) << "the handler cleared the key";
    // The handler still eats the keypad's +, but this one arrives as VK_OEM_PLUS and passes, which
    // shows that only the cleared code was held back.
    QTest::keyClick(&outline, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_TRUE(outline.Items(a).Expanded()) << "the main keyboard's + is another key";
}

} // namespace
