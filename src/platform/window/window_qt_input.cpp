// The digit fields' input filter: only the ASCII digits go in from the
// keyboard or an input method, whatever the modifiers; editing keys and
// shortcuts work as usual. Focus changes of fields become events.
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>

#include "platform/window/window_qt_layer.h"

namespace platform::qt {
namespace {

// What a field may take from a key or an input method: the ASCII digits, and
// control characters, which a field never inserts (Backspace, Ctrl+A and the
// like bring those).
bool FieldMayTake(QChar c) {
  return (c >= u'0' && c <= u'9') || c.category() == QChar::Other_Control;
}

bool FieldMayTake(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return FieldMayTake(c); });
}

// Digit fields: text other than 0-9 from a key or an input method is refused,
// whatever the modifiers; editing keys, shortcuts (paste included) and Tab
// pass. Focus changes become events.
class ControlFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* e) override {
    const int control = ControlNumberOf(object);
    if (control < 0) return false;
    Layer& l = L();
    switch (e->type()) {
      case QEvent::KeyPress:
        return IsField(control) && RefuseKey(static_cast<QKeyEvent*>(e));
      case QEvent::InputMethod:
        return IsField(control) && RefuseCommit(object, static_cast<QInputMethodEvent*>(e));
      case QEvent::FocusIn:
        l.staleFocus = -1;
        if (IsField(control) && !l.quietFocus) PushEvent(EventKind::Control, control);
        return false;
      case QEvent::FocusOut:
        if (IsField(control) && !l.quietFocus) PushEvent(EventKind::Control, control);
        return false;
      default:
        return false;
    }
  }

 private:
  // Only fields report focus changes; buttons and check boxes report clicks.
  static bool IsField(int control) {
    return L().kinds[static_cast<size_t>(control)] == ControlKind::DigitField;
  }

  // The decision rests on the text the key would insert, not on the key.
  static bool RefuseKey(const QKeyEvent* key) {
    const QString text = key->text();
    if (FieldMayTake(text)) return false;
    // Ctrl and Ctrl+Shift make a shortcut (Ctrl+A, Ctrl+V, Ctrl+Shift+Z):
    // the field never inserts their text, except a formatting character.
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    const bool shortcut =
        modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool formatting = std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Format; });
    return !shortcut || formatting;
  }

  // An input method's commit of anything but digits is dropped; what it is
  // still composing (the preedit) goes on as it was.
  static bool RefuseCommit(QObject* field, const QInputMethodEvent* e) {
    if (FieldMayTake(e->commitString())) return false;
    QInputMethodEvent withoutCommit(e->preeditString(), e->attributes());
    QCoreApplication::sendEvent(field, &withoutCommit);
    return true;
  }
};

}  // namespace

QObject* NewControlFilter() { return new ControlFilter; }

}  // namespace platform::qt
