// Typing into the Search window's search text as a user does: punctuation, LIKE's wildcards, shifted
// and keypad keys, letters beyond ASCII and an input method's text all reach the box and, through
// Enter, the search; the archives found prove which pattern the query got.
#include "archives/Search.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "support/CatalogueFixture.h"
#include "support/Frame.h"
#include "support/ScriptedServices.h"
#include "support/Typing.h"
#include "support/Wait.h"
#include "support/XKeyboard.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::TempCatalogue;

// Names and storages chosen so that a pattern with a typed character left out finds other archives
// than the whole pattern does.
class TypingCatalogue : public TempCatalogue {
public:
    TypingCatalogue() {
        const qint64 topic = AddTopic(QStringLiteral("Misc"));
        const qint64 cat = AddCategory(topic, QStringLiteral("All"));
        // Most names come in pairs that differ by one typed character. If the period of ".txt"
        // were lost, "txt" would find readmetxt.zip as well as readme.txt; if the plus of "a+b"
        // were lost, "ab" would find ab.zip instead of a+b.zip. A new name must not match an
        // existing case's pattern, or that case's expected list grows.
        for (const char* name :
             {"readme.txt",  "readmetxt.zip", "read-me.doc", "doom.zip", "pac_man.zip", "pacxman.zip",
              "o'brien.zip", "café.zip",      "cafe.zip",    "жук.zip",  "жк.zip",      "日本語.zip",
              "straße.zip",  "strae.zip",     "a+b.zip",     "ab.zip",   "x;y.zip",     "xy.zip",
              "1+2.zip",     "12.zip",        "4*5.zip",     "45.zip",   "6/7.zip",     "67.zip"})
            AddArchive(cat, QString::fromUtf8(name), QStringLiteral("c:\\arc\\"));
        // These two differ in their separators, so "games" alone would match both storages, while
        // "/games/" matches only this one and "s\" only the next.
        AddArchive(cat, QStringLiteral("linux.tar"), QStringLiteral("/home/me/games/"));
        AddArchive(cat, QStringLiteral("dos.zip"), QStringLiteral("c:\\games\\"));
        // Both names contain v12, so only the storage tells them apart: "1.2" matches v1.2, and
        // "12" would match v12 instead.
        AddArchive(cat, QStringLiteral("v12.zip"), QStringLiteral("d:\\v1.2\\"));
        AddArchive(cat, QStringLiteral("v12b.zip"), QStringLiteral("d:\\v12\\"));
    }
};

// How a case types its text.
enum TypedBy {
    Keys,        // a key press and release per character
    ShiftKeys,   // the same with Shift held, as a US keyboard gives %, _, + and capitals
    KeypadKeys,  // the same on the keypad
    UnknownKeys, // a key press per character with no key code at all, only its text
    InputMethod  // an input method's commit string
};

struct TypingCase {
    const char* label;
    // Item 0 matches against the archive names and item 1 against their storages.
    int item; // the field searched
    TypedBy by;
    const char* typed;
    // Every archive that must be found, in any order, since both sides are sorted before they are
    // compared.
    std::vector<const char*> names;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const TypingCase& c, std::ostream* os) {
    *os << c.label;
}

class SearchTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = testsupport::MakeMdiFrame();
        form = CreateForm<TSearchForm>();
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use a
        // null form.
        ASSERT_TRUE(form);
        QApplication::processEvents();
    }
    // Destroys the frame while the members of a derived fixture still exist, as those would
    // otherwise go before the ones declared here.
    void TearDown() override { frame.reset(); }

    // Sends the text straight to the box, bypassing the window system, and leaves Enter to the
    // caller.
    void Type(TypedBy by, const QString& text) {
        QWidget* box = form->SFor;
        switch (by) {
        case Keys:
            testsupport::TypeText(box, text);
            break;
        case ShiftKeys:
            testsupport::TypeText(box, text, Qt::ShiftModifier);
            break;
        case KeypadKeys:
            testsupport::TypeText(box, text, Qt::KeypadModifier);
            break;
        case UnknownKeys:
            // Goes by UTF-16 unit, so a character outside the Basic Multilingual Plane would
            // arrive as two half characters. The text used with this way of typing has none.
            for (const QChar c : text) {
                QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
            break;
        case InputMethod: {
            // The composition is shown first and then replaced by the commit, as in real use. The
            // box must end up with the text once: "日本", not "日本日本".
            QInputMethodEvent preedit(text, {});
            QApplication::sendEvent(box, &preedit);
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(box, &commit);
            break;
        }
        }
    }

    // Walks the query from its first row to the end, so it moves the query's cursor although it is
    // const. The query must be active. Duplicate rows stay in the list and would fail a
    // comparison.
    QStringList Names() const {
        QStringList names;
        TQuery& q = *form->Query1;
        for (q.First(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("Archive Name")).AsString();
        names.sort();
        return names;
    }

    // The services and the catalogue are declared ahead of the frame so that they are in place
    // before SetUp creates the form and are destroyed after the frame.
    ScopedScriptedServices services;
    TypingCatalogue cat;
    std::unique_ptr<TForm> frame;
    // A guarded pointer that does not own the form and turns null once the form is destroyed.
    QPointer<TSearchForm> form;
};

class SearchTyping : public SearchTypingTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(SearchTyping, TypedTextReachesTheBoxAndEnterSearchesForIt) {
    const TypingCase& c = GetParam();
    form->SCombo->SetItemIndex(c.item);
    form->SFor->setFocus();
    const QString typed = QString::fromUtf8(c.typed);
    Type(c.by, typed);
    // Checked before Enter, so that a character lost in typing is told apart from one lost on the
    // way to the query.
    EXPECT_EQ(typed, form->SFor->Text());
    EXPECT_FALSE(form->Query1->Active()) << "only Enter runs the search";
    QTest::keyClick(form->SFor, Qt::Key_Return);
    ASSERT_TRUE(form->Query1->Active());
    // Typed wildcards go into the pattern unescaped: "pac_m" becomes "%pac_m%", whose underscore
    // stands for any one character, so pacxman.zip is found too. Capitals are kept as well, and
    // "%O%B%" still finds o'brien.zip because the match ignores the case of these letters.
    EXPECT_EQ(QStringLiteral("%") + typed + QStringLiteral("%"),
              form->Query1->ParamByName(QStringLiteral("sfor")).Value().toString());
    QStringList expected;
    for (const char* name : c.names)
        expected << QString::fromUtf8(name);
    expected.sort();
    EXPECT_EQ(expected, Names());
    EXPECT_TRUE(services->Dialogs.empty());
}

// The labels become part of the test names, so each must be unique within the suite and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTyping,
    ::testing::Values(
        TypingCase{"WholeFileName", 0, Keys, "readme.txt", {"readme.txt"}},
        TypingCase{"Period", 0, Keys, ".txt", {"readme.txt"}}, TypingCase{"Minus", 0, Keys, "read-", {"read-me.doc"}},
        TypingCase{"Percent", 0, Keys, "o%b", {"o'brien.zip"}},
        TypingCase{"ShiftedPercent", 0, ShiftKeys, "O%B", {"o'brien.zip"}},
        TypingCase{"Underscore", 0, Keys, "pac_m", {"pac_man.zip", "pacxman.zip"}},
        TypingCase{"ShiftedUnderscore", 0, ShiftKeys, "PAC_M", {"pac_man.zip", "pacxman.zip"}},
        TypingCase{"Quote", 0, Keys, "o'b", {"o'brien.zip"}},
        TypingCase{"ShiftedPlus", 0, ShiftKeys, "A+B", {"a+b.zip"}},
        TypingCase{"Semicolon", 0, Keys, "x;y", {"x;y.zip"}},
        TypingCase{"KeypadDigitsAndPeriod", 1, KeypadKeys, "1.2", {"v12.zip"}},
        TypingCase{"KeypadPlus", 0, KeypadKeys, "1+2", {"1+2.zip"}},
        TypingCase{"KeypadAsterisk", 0, KeypadKeys, "4*5", {"4*5.zip"}},
        TypingCase{"KeypadSlash", 0, KeypadKeys, "6/7", {"6/7.zip"}},
        TypingCase{"Slash", 1, Keys, "/games/", {"linux.tar"}}, TypingCase{"Backslash", 1, Keys, "s\\", {"dos.zip"}},
        TypingCase{"LatinAccent", 0, Keys, "café", {"café.zip"}}, TypingCase{"Cyrillic", 0, Keys, "жук", {"жук.zip"}},
        TypingCase{"KeyWithoutCode", 0, UnknownKeys, "straß", {"straße.zip"}},
        TypingCase{"InputMethodCommit", 0, InputMethod, "日本", {"日本語.zip"}}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.label); });

// The key-down handler still has its say: Enter runs the search wherever the cursor stands and
// leaves the text as it was.
TEST_F(SearchTypingTest, EnterOnTheKeypadRunsTheSearchAndTypesNothing) {
    form->SCombo->SetItemIndex(0);
    testsupport::TypeText(form->SFor, QStringLiteral("me.t"));
    // Moves the cursor to the front, where a stray character from Enter would change "me.t". The
    // period matters too: "met" would find readmetxt.zip.
    QTest::keyClick(form->SFor, Qt::Key_Home);
    // Qt gives the keypad's Enter a key code of its own, apart from the Key_Return used in the
    // other tests.
    QTest::keyClick(form->SFor, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(form->Query1->Active());
    EXPECT_EQ(QStringList{QStringLiteral("readme.txt")}, Names());
    EXPECT_EQ(QStringLiteral("me.t"), form->SFor->Text());
}

// The same typed on the keyboard through the window system, with its keyboard map, Shift and a layout
// whose keys give letters beyond ASCII.
struct KeyboardCase {
    const char* label;
    int item;
    const char* typed;
    std::vector<const char*> names;
};
void PrintTo(const KeyboardCase& c, std::ostream* os) {
    *os << c.label;
}

class SearchTypingOnDisplay : public SearchTypingTest, public ::testing::WithParamInterface<KeyboardCase> {
protected:
    // Built before SetUp and destroyed after TearDown, so it exists for as long as the frame does.
    testsupport::XKeyboard keys;
};

TEST_P(SearchTypingOnDisplay, TypedTextReachesTheBoxAndEnterSearchesForIt) {
    // Where the keyboard can't be driven, the case is reported as skipped with the reason instead
    // of failing.
    if (const QString why = keys.Unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const KeyboardCase& c = GetParam();
    // The window system delivers keys to the active window, so typing any sooner could send them
    // elsewhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    form->SCombo->SetItemIndex(c.item);
    form->SFor->setFocus();
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->SFor->hasFocus(); }));
    const QString typed = QString::fromUtf8(c.typed);
    keys.Type(typed);
    // The keys arrive through the event loop some time after they are sent. Waiting for the whole
    // text keeps Return from being pressed before the last character is in.
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->SFor->Text() == typed; })) << form->SFor->Text().toStdString();
    keys.Click("Return");
    // Return is delivered later too, so the query is polled here instead of being checked at once.
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->Query1->Active(); }));
    QStringList expected;
    for (const char* name : c.names)
        expected << QString::fromUtf8(name);
    expected.sort();
    EXPECT_EQ(expected, Names());
    EXPECT_TRUE(services->Dialogs.empty());
}

// The letters beyond ASCII tell a lost key from a delivered one: without its last letter "café"
// would find cafe.zip too, and "жук" without its middle one would find жк.zip instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTypingOnDisplay,
    ::testing::Values(KeyboardCase{"WholeFileName", 0, "readme.txt", {"readme.txt"}},
                      KeyboardCase{"ShiftedPercent", 0, "o%b", {"o'brien.zip"}},
                      KeyboardCase{"ShiftedUnderscore", 0, "pac_m", {"pac_man.zip", "pacxman.zip"}},
                      KeyboardCase{"Quote", 0, "o'b", {"o'brien.zip"}},
                      KeyboardCase{"Slash", 1, "/games/", {"linux.tar"}},
                      KeyboardCase{"LatinAccent", 0, "café", {"café.zip"}},
                      KeyboardCase{"Cyrillic", 0, "жук", {"жук.zip"}}),
    [](const ::testing::TestParamInfo<KeyboardCase>& info) { return std::string(info.param.label); });

} // namespace
