"""Plausible faults, one at a time, for tests/mutation/run. Each is a file,
a piece of its text that must occur exactly once, and what replaces it.
A fault that no test can observe is not kept here: say why in its place."""

MUTATIONS = [
    # ---- The numbers and the image ------------------------------------------
    ("highCount halves rounded away from zero", "src/core/train.cpp",
     "std::nearbyint(quotient);  // default mode: halves to even",
     "std::round(quotient);"),
    ("the period by rounded-up division", "src/core/train.cpp",
     "return sampleRate / frequencyHz;",
     "return (sampleRate + frequencyHz - 1) / frequencyHz;"),
    ("field reading saturates instead of wrapping", "src/core/rules.cpp",
     "value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');",
     "value = value > 214748363u ? 2147483647u"
     " : value * 10u + static_cast<std::uint32_t>(text[i] - '0');"),
    ("the frequency's halves rounded away from zero", "src/core/rules.cpp",
     "const double rounded = std::nearbyint(quotient);",
     "const double rounded = std::round(quotient);"),
    ("a size of 1 ms kept", "src/core/rules.cpp",
     "if (s.durationMs <= 1) {", "if (s.durationMs < 1) {"),
    ("a rate of exactly twice the frequency corrected", "src/core/rules.cpp",
     "if (s.sampleRate < twiceFrequency) {", "if (s.sampleRate <= twiceFrequency) {"),
    ("the duty divisor adds one only below equal values", "src/core/wave.cpp",
     "return quotient <= 1.0 ? quotient + 1.0 : quotient;",
     "return quotient < 1.0 ? quotient + 1.0 : quotient;"),
    ("the RIFF size counts 36 header bytes", "src/core/samples.cpp",
     "PutU32(header + 4, size + 38);", "PutU32(header + 4, size + 36);"),
    ("the loop point rounded up", "src/core/wave.cpp",
     "return std::int64_t{wave.period} * (wave.dataSize / wave.period);",
     "return std::int64_t{wave.period} * ((wave.dataSize + wave.period - 1) / wave.period);"),
    # ---- Start, Stop and the worker -----------------------------------------
    ("the idle set disables Stop before it enables the fields", "src/gui/main_window.cpp",
     "  for (int field : kRunFields) platform::ControlEnable(field, 1);\n"
     "  platform::ControlEnable(ButtonStop, 0);",
     "  platform::ControlEnable(ButtonStop, 0);\n"
     "  for (int field : kRunFields) platform::ControlEnable(field, 1);"),
    ("Stop does not set stopRequested", "src/gui/commands.cpp",
     "  stopRequested.store(1);\n", "\n"),
    ("Start does not clear stopRequested", "src/gui/commands.cpp",
     "  stopRequested.store(0);\n", "\n"),
    ("Stop leaves slot 0 loaded", "src/gui/worker.cpp",
     "    platform::SoundStop(kSoundSlot);\n    platform::SoundFree(kSoundSlot);",
     "    platform::SoundStop(kSoundSlot);"),
    ("a stopped run still loads and plays", "src/gui/worker.cpp",
     "return newestRun.load() == run && !RunWasStopped(run); }",
     "return newestRun.load() == run || RunWasStopped(run); }"),
    ("the wait ends with the loop box checked", "src/gui/worker.cpp",
     "RunWasStopped(run)) &&\n        !platform::ControlIsChecked(CheckLoop)) {",
     "RunWasStopped(run))) {"),
    ("the readout without the space before Hz", "src/gui/settings.cpp",
     '" Hz";', '"Hz";'),
    # ---- The window ----------------------------------------------------------
    ("the digit filter refuses 9", "src/platform/window_qt_input.cpp",
     "(c >= u'0' && c <= u'9')", "(c >= u'0' && c <= u'8')"),
    ("the digit filter takes non-ASCII digits", "src/platform/window_qt_input.cpp",
     "(c >= u'0' && c <= u'9')", "c.isDigit()"),
    ("the Tab walk stops on disabled controls", "src/platform/window_qt.cpp",
     "if (w->isEnabled() && w->isVisibleTo(l.window)) return w;",
     "if (w->isVisibleTo(l.window)) return w;"),
    # ---- The sound layer -----------------------------------------------------
    ("the idle device is never paused", "src/platform/sound_openal.cpp",
     "  s.pause(s.device);\n", "\n"),
]
