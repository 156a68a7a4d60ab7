// Whether a control shows its whole text in a font, judged as the toolkit
// lays it out, not by the program's own fit check: a label by the height
// it asks for at its width (heightForWidth) and no word wider than it; a
// push button or check box by its text's one-line extent inside the space
// the style leaves for text, in width and in height.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

namespace test {

inline bool LabelShowsWhole(QLabel* label, const QString& text, const QFont& font) {
  // A scratch label of the same size and settings, so the real one's text
  // and font are left alone.
  QLabel probe;
  probe.setTextFormat(Qt::PlainText);
  probe.setWordWrap(label->wordWrap());
  probe.setAlignment(label->alignment());
  probe.setContentsMargins(label->contentsMargins());
  probe.setFont(font);
  probe.setText(text);
  if (probe.heightForWidth(label->width()) > label->height()) return false;
  const QFontMetrics metrics(font);
  const int width = label->contentsRect().width();
  for (const QString& word : text.split(QLatin1Char(' ')))
    if (metrics.horizontalAdvance(word) > width) return false;
  return true;
}

inline bool ButtonShowsWhole(QAbstractButton* button, const QString& text, const QFont& font) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.fontMetrics = QFontMetrics(font);
  option.text = text;
  const bool box = qobject_cast<QCheckBox*>(button) != nullptr;
  const QRect area = button->style()->subElementRect(
      box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
  const QSize need = QFontMetrics(font).size(Qt::TextSingleLine, text);
  return need.width() <= area.width() && need.height() <= area.height();
}

// Either kind, for the control's own text in its own font.
inline bool ShowsWhole(QWidget* control, const QString& text, const QFont& font) {
  if (auto* label = qobject_cast<QLabel*>(control)) return LabelShowsWhole(label, text, font);
  if (auto* button = qobject_cast<QAbstractButton*>(control))
    return ButtonShowsWhole(button, text, font);
  return true;
}

}  // namespace test
