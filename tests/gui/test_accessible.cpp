// What a screen reader learns of the controls, through the toolkit's
// accessibility interfaces of the real widgets.
#include <QAccessible>
#include <QLineEdit>

#include "window_fixture.h"

namespace {

using namespace gui;

QAccessibleInterface* Accessible(int control) {
  return QAccessible::queryAccessibleInterface(platform::TestControlWidget(control));
}

std::string Name(int control) {
  QAccessibleInterface* a = Accessible(control);
  return a != nullptr ? a->text(QAccessible::Name).toStdString() : "(none)";
}

TEST_F(WindowTest, FieldsAreNamedByTheirLabelsButtonsAndBoxByTheirTexts) {
  const struct {
    int control;
    const char* name;
    int label;  // the label that names it, or -1
  } cases[] = {
      {FieldPause, "Пауза, мкс.", LabelPause},
      {FieldPulse, "Импульс, мкс.", LabelPulse},
      {FieldRate, "Битрейт, бит/с", LabelRate},
      {FieldSize, "Размер, мс.", LabelSize},
      {ButtonStart, "Пуск", -1},
      {ButtonStop, "Стоп", -1},
      {CheckLoop, "Зациклить", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Name(c.control), c.name);
    if (c.label < 0) continue;
    // The pairing itself, which screen readers follow as "labelled by".
    const auto relations = Accessible(c.control)->relations(QAccessible::Label);
    ASSERT_EQ(relations.size(), 1);
    EXPECT_EQ(relations.front().first, Accessible(c.label));
  }
}

TEST_F(WindowTest, ReadoutTellsItsCurrentTextAndDescribesTheTrain) {
  EXPECT_EQ(Name(LabelFrequency), "f=500 Hz");
  auto* pause = static_cast<QLineEdit*>(W(FieldPause));
  pause->setFocus();
  pause->setText("3000");
  Pump();
  EXPECT_EQ(Name(LabelFrequency), "f=250 Hz");
  // The description is the readout's tip: the train Start would play.
  const QString description = Accessible(LabelFrequency)->text(QAccessible::Description);
  EXPECT_TRUE(description.startsWith(QString::fromUtf8("период 176 отсчётов (59 высоких)")))
      << description.toStdString();
}

}  // namespace
