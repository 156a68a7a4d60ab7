/*
 * Builds MainWindow from a constant table of control rows, then ties each field to the label that
 * names it, sizes the frequency readout for its widest text and gives it ReadoutTipText as its tip
 * source. SetPlayingControls and SetIdleControls switch the same four run fields and the two
 * buttons between the states of a run. Both act on controls that CreateMainWindow made, so it must
 * have succeeded first.
 */
#include "gui/main_window.h"

#include <cstdint>
#include <limits>

#include "gui/controls.h"
#include "gui/readout_tip.h"
#include "gui/settings.h"
#include "gui/texts.h"
#include "platform/window.h"

namespace gui {
namespace {

using platform::ControlKind;

// One row of kControls, handed field by field to ControlCreate; only the text changes on the way,
// through Tr.
struct ControlSpec {
  int number;
  ControlKind kind;
  int x, y, width, height;  // client pixels
  const char* text;         // Windows-1251, before translation (Tr)
  unsigned flags;
};

// In creation (number) order.
constexpr ControlSpec kControls[] = {
    {LabelPause, ControlKind::Label, 20, 10, 50, 30, kTextLabelPause, 0},
    {FieldPause, ControlKind::DigitField, 20, 50, 50, 20, InitialPauseText, 0},
    {FieldPulse, ControlKind::DigitField, 80, 50, 50, 20, InitialPulseText, 0},
    {ButtonStart, ControlKind::PushButton, 20, 100, 50, 20, kTextButtonStart, 0},
    {ButtonStop, ControlKind::PushButton, 80, 100, 50, 20, kTextButtonStop,
     platform::kControlDisabled},
    {LabelPulse, ControlKind::Label, 80, 10, 50, 30, kTextLabelPulse, 0},
    {LabelSize, ControlKind::Label, 200, 10, 50, 30, kTextLabelSize, 0},
    {FieldSize, ControlKind::DigitField, 200, 50, 50, 20, InitialSizeText, 0},
    {LabelRate, ControlKind::Label, 140, 10, 50, 30, kTextLabelRate, 0},
    {FieldRate, ControlKind::DigitField, 140, 50, 50, 20, InitialRateText, 0},
    {CheckLoop, ControlKind::CheckBox, 200, 70, 100, 20, kTextCheckLoop, 0},
    {LabelFrequency, ControlKind::Label, 20, 70, 110, 20, "", platform::kControlCentred},
};
// One row per control number: a constant added to controls.h without a row here, or a row too
// many, stops the build.
static_assert(sizeof kControls / sizeof kControls[0] == ControlCount);

// The four fields that PrepareRun reads; both state setters switch them together.
constexpr int kRunFields[] = {FieldPause, FieldPulse, FieldSize, FieldRate};

// Each field with the label above it, which names it.
constexpr struct {
  int field, label;
} kFieldLabels[] = {{FieldPause, LabelPause},
                    {FieldPulse, LabelPulse},
                    {FieldSize, LabelSize},
                    {FieldRate, LabelRate}};

}  // namespace

int CreateMainWindow() {
  if (!platform::WindowOpen(MainWindow, ClientWidth, ClientHeight, Tr(kTextCaption))) return 0;
  for (const ControlSpec& c : kControls) {
    platform::ControlCreate(c.number, c.kind, c.x, c.y, c.width, c.height, Tr(c.text), c.flags);
  }
  for (const auto& f : kFieldLabels) platform::ControlSetLabel(f.field, f.label);
  // The readout's widest text must fit as well as its first.
  platform::ControlFitText(LabelFrequency, ReadoutText(std::numeric_limits<std::int32_t>::min()));
  platform::ControlSetTipSource(LabelFrequency, ReadoutTipText);
  return 1;
}

// Start is disabled before Stop is enabled, and SetIdleControls disables Stop before it enables
// Start, so the two buttons are never enabled at the same moment.
void SetPlayingControls() {
  for (int field : kRunFields) platform::ControlEnable(field, 0);
  platform::ControlEnable(ButtonStart, 0);
  platform::ControlEnable(ButtonStop, 1);
}

void SetIdleControls() {
  for (int field : kRunFields) platform::ControlEnable(field, 1);
  platform::ControlEnable(ButtonStop, 0);
  platform::ControlEnable(ButtonStart, 1);
}

}  // namespace gui
