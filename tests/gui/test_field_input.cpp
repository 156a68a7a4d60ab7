// What a digit field takes: from keys and input methods only the ASCII
// digits, whatever the modifiers; editing keys and Ctrl shortcuts as usual;
// pasted text whole and unchanged, however long.
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

#include "window_fixture.h"

namespace {

using namespace gui;

struct KeyCase {
  const char* what;
  Qt::Key key;
  const char* text;  // UTF-8, as the platform hands it over with the key
  Qt::KeyboardModifiers modifiers;
  const char* expected;  // the field's text after the key, starting empty
};

const KeyCase kKeyCases[] = {
    {"digit", Qt::Key_7, "7", Qt::NoModifier, "7"},
    {"keypad digit", Qt::Key_7, "7", Qt::KeypadModifier, "7"},
    {"letter", Qt::Key_A, "a", Qt::NoModifier, ""},
    {"Shift+1", Qt::Key_Exclam, "!", Qt::ShiftModifier, ""},
    {"Alt+x", Qt::Key_X, "x", Qt::AltModifier, ""},
    {"Super+y", Qt::Key_Y, "y", Qt::MetaModifier, ""},
    {"AltGr+2", Qt::Key_twosuperior, "²", Qt::GroupSwitchModifier, ""},
    {"Ctrl+Alt+e (AltGr elsewhere)", Qt::Key_E, "€", Qt::ControlModifier | Qt::AltModifier, ""},
    {"Ctrl+Alt+a", Qt::Key_A, "a", Qt::ControlModifier | Qt::AltModifier, ""},
    {"keypad plus", Qt::Key_Plus, "+", Qt::KeypadModifier, ""},
    {"Ctrl+keypad plus", Qt::Key_Plus, "+", Qt::ControlModifier | Qt::KeypadModifier, ""},
    {"minus", Qt::Key_Minus, "-", Qt::NoModifier, ""},
    {"space", Qt::Key_Space, " ", Qt::NoModifier, ""},
    {"Arabic-Indic three", Qt::Key_unknown, "٣", Qt::NoModifier, ""},
    {"full-width three", Qt::Key_unknown, "３", Qt::NoModifier, ""},
    {"composed e acute", Qt::Key_Eacute, "é", Qt::NoModifier, ""},
    {"dead acute", Qt::Key_Dead_Acute, "", Qt::NoModifier, ""},
    {"Ctrl+Shift zero-width joiner", Qt::Key_unknown, "\u200d",
     Qt::ControlModifier | Qt::ShiftModifier, ""},
    {"private-use character", Qt::Key_unknown, "\ue000", Qt::NoModifier, ""},
};

class FieldInputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    field_ = static_cast<QLineEdit*>(W(FieldPause));
    field_->setFocus();
    field_->clear();
  }

  // A key as the platform delivers it: key code, the text it would insert
  // and the modifiers held.
  void Key(Qt::Key key, const char* text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Click, field_, key, QString::fromUtf8(text), modifiers);
  }

  QLineEdit* field_ = nullptr;
};

TEST_F(FieldInputTest, KeysInsertOnlyAsciiDigitsWhateverTheModifiers) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    field_->clear();
    Key(c.key, c.text, c.modifiers);
    EXPECT_EQ(field_->text(), QString::fromUtf8(c.expected));
  }
}

// Each of the ten digits goes in, typed and from the keypad, in order.
TEST_F(FieldInputTest, EveryDigitGoesIn) {
  for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::KeypadModifier}) {
    field_->clear();
    for (char digit = '0'; digit <= '9'; ++digit) {
      const char text[2] = {digit, '\0'};
      Key(static_cast<Qt::Key>(Qt::Key_0 + (digit - '0')), text, modifiers);
    }
    EXPECT_EQ(field_->text(), "0123456789") << (modifiers == Qt::KeypadModifier ? "keypad" : "");
  }
}

TEST_F(FieldInputTest, InputMethodCommitsInsertOnlyAsciiDigits) {
  const struct {
    const char* commit;
    const char* expected;
  } cases[] = {{"42", "42"}, {"٣", ""}, {"３", ""}, {"1a", ""}, {"x", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commit);
    field_->clear();
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(c.commit));
    QCoreApplication::sendEvent(field_, &commit);
    EXPECT_EQ(field_->text(), QString::fromUtf8(c.expected));
  }
}

TEST_F(FieldInputTest, EditingKeysAndCtrlShortcutsStillWork) {
  field_->setText("1234");
  Key(Qt::Key_Home, "");
  Key(Qt::Key_Delete, "\x7f");
  EXPECT_EQ(field_->text(), "234");
  Key(Qt::Key_End, "");
  Key(Qt::Key_Backspace, "\b");
  EXPECT_EQ(field_->text(), "23");
  Key(Qt::Key_Left, "");
  Key(Qt::Key_9, "9");
  EXPECT_EQ(field_->text(), "293");
  // Ctrl shortcuts arrive with a control character on X11, with the letter
  // from other sources; both work.
  Key(Qt::Key_A, "\x01", Qt::ControlModifier);
  Key(Qt::Key_C, "\x03", Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "293");
  Key(Qt::Key_End, "");
  Key(Qt::Key_V, "v", Qt::ControlModifier);
  EXPECT_EQ(field_->text(), "293293");
  Key(Qt::Key_Z, "z", Qt::ControlModifier);
  EXPECT_EQ(field_->text(), "293");
  Key(Qt::Key_Z, "\x1a", Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field_->text(), "293293");
  Key(Qt::Key_A, "a", Qt::ControlModifier);
  Key(Qt::Key_X, "\x18", Qt::ControlModifier);
  EXPECT_EQ(field_->text(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "293293");
}

TEST_F(FieldInputTest, PasteGoesInWholeAndUnchangedHoweverLong) {
  // Far past the toolkit's default limit of 32,767 characters.
  QString pasted;
  while (pasted.size() < 100000) pasted += QString::fromUtf8("12-x ٣Я+");
  field_->setText("5");
  field_->end(false);
  QGuiApplication::clipboard()->setText(pasted);
  Key(Qt::Key_V, "\x16", Qt::ControlModifier);
  EXPECT_EQ(field_->text().size(), pasted.size() + 1);
  EXPECT_EQ(field_->text(), "5" + pasted);
}

}  // namespace
