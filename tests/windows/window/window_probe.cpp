// A small program that opens the window through the window layer (the Win32
// backend) with the window program's layout, texts and control states, for
// the window's end-to-end cases under Wine: pulsegen.exe itself needs the
// sound backend too, and the window's behaviour must be testable without.
// Start and Stop switch the controls between the idle and playing states as
// the program does; the readout shows the frequency of the pause and pulse
// fields by the core's rules, and its tip names the field texts it read.
// Usage: window_probe.exe [--box]   (--box: the no-sound box before the window)
#include <string>

#include "core/rules.h"
#include "gui/controls.h"
#include "gui/texts.h"
#include "platform/window.h"

namespace {

using gui::Tr;
using platform::ControlKind;

struct Spec {
  int number;
  ControlKind kind;
  int x, y, width, height;
  const char* text;
  unsigned flags;
};

constexpr Spec kControls[] = {
    {gui::LabelPause, ControlKind::Label, 20, 10, 50, 30, gui::kTextLabelPause, 0},
    {gui::FieldPause, ControlKind::DigitField, 20, 50, 50, 20, gui::InitialPauseText, 0},
    {gui::FieldPulse, ControlKind::DigitField, 80, 50, 50, 20, gui::InitialPulseText, 0},
    {gui::ButtonStart, ControlKind::PushButton, 20, 100, 50, 20, gui::kTextButtonStart, 0},
    {gui::ButtonStop, ControlKind::PushButton, 80, 100, 50, 20, gui::kTextButtonStop,
     platform::kControlDisabled},
    {gui::LabelPulse, ControlKind::Label, 80, 10, 50, 30, gui::kTextLabelPulse, 0},
    {gui::LabelSize, ControlKind::Label, 200, 10, 50, 30, gui::kTextLabelSize, 0},
    {gui::FieldSize, ControlKind::DigitField, 200, 50, 50, 20, gui::InitialSizeText, 0},
    {gui::LabelRate, ControlKind::Label, 140, 10, 50, 30, gui::kTextLabelRate, 0},
    {gui::FieldRate, ControlKind::DigitField, 140, 50, 50, 20, gui::InitialRateText, 0},
    {gui::CheckLoop, ControlKind::CheckBox, 200, 70, 100, 20, gui::kTextCheckLoop, 0},
    {gui::LabelFrequency, ControlKind::Label, 20, 70, 110, 20, "", platform::kControlCentred},
};

std::string FieldText(int control) {
  std::string text;
  platform::ControlGetText(control, &text);
  return text;
}

void UpdateReadout() {
  const double pause = core::ParseFieldInteger(FieldText(gui::FieldPause));
  const double pulse = core::ParseFieldInteger(FieldText(gui::FieldPulse));
  platform::ControlSetText(gui::LabelFrequency,
                           "f=" + std::to_string(core::ComputeFrequency(pause, pulse)) + " Hz");
}

std::string Tip() { return FieldText(gui::FieldPause) + "+" + FieldText(gui::FieldPulse); }

void SetPlaying(bool playing) {
  for (int field : {gui::FieldPause, gui::FieldPulse, gui::FieldSize, gui::FieldRate}) {
    platform::ControlEnable(field, playing ? 0 : 1);
  }
  platform::ControlEnable(playing ? gui::ButtonStart : gui::ButtonStop, 0);
  platform::ControlEnable(playing ? gui::ButtonStop : gui::ButtonStart, 1);
}

int Run(bool box) {
  std::string error;
  if (!platform::WindowLayerInit(&error)) return 1;
  platform::WindowCloseOnSignals();
  if (box) platform::ShowMessageBox(Tr(gui::kTextErrorCaption), Tr(gui::kTextNoSound));
  if (!platform::WindowOpen(gui::MainWindow, gui::ClientWidth, gui::ClientHeight,
                            Tr(gui::kTextCaption))) {
    return 1;
  }
  for (const Spec& c : kControls) {
    platform::ControlCreate(c.number, c.kind, c.x, c.y, c.width, c.height, Tr(c.text), c.flags);
  }
  for (auto [field, label] : {std::pair{gui::FieldPause, gui::LabelPause},
                              {gui::FieldPulse, gui::LabelPulse},
                              {gui::FieldSize, gui::LabelSize},
                              {gui::FieldRate, gui::LabelRate}}) {
    platform::ControlSetLabel(field, label);
  }
  platform::ControlSetTipSource(gui::LabelFrequency, Tip);
  UpdateReadout();
  for (;;) {
    const platform::WindowEvent e = platform::WaitEvent();
    if (e.kind == platform::EventKind::Close || e.kind == platform::EventKind::None) break;
    if (e.kind != platform::EventKind::Control) continue;
    if (e.control == gui::FieldPause || e.control == gui::FieldPulse) UpdateReadout();
    if (e.control == gui::ButtonStart) SetPlaying(true);
    if (e.control == gui::ButtonStop) SetPlaying(false);
  }
  platform::WindowClose(gui::MainWindow);
  platform::WindowLayerEnd();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return Run(argc > 1 && std::wstring(argv[1]) == L"--box"); }
