// The window's texts in the user's language: the Russian ones under a
// Russian locale and under C and POSIX, English under English and under
// every language we have no texts for (the whole rule, case by case, is in
// tests/platform/test_language.cpp). Each case states the whole locale
// environment, so the machine's does not count.
#include <QAbstractButton>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <cstdlib>

#include "gui/readout_tip.h"
#include "gui/texts.h"
#include "window_fixture.h"

namespace {

using namespace gui;

// The variables the language is chosen from; nullptr = unset.
struct Locale {
  const char *lcAll, *lcMessages, *lang, *language;
};

void SetLocale(const Locale& l) {
  const std::pair<const char*, const char*> vars[] = {{"LC_ALL", l.lcAll},
                                                      {"LC_MESSAGES", l.lcMessages},
                                                      {"LANG", l.lang},
                                                      {"LANGUAGE", l.language}};
  for (auto [name, value] : vars) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
}

struct LanguageCase {
  Locale locale;
  bool english;
};

const LanguageCase kLanguageCases[] = {
    {{nullptr, nullptr, "en_US.UTF-8", nullptr}, true},
    {{nullptr, nullptr, "en_GB", nullptr}, true},
    {{nullptr, nullptr, "en", nullptr}, true},
    {{"en_AU.UTF-8", nullptr, "ru_RU.UTF-8", nullptr}, true},  // LC_ALL first
    {{nullptr, "en_IE.UTF-8", "de_DE.UTF-8", nullptr}, true},  // then LC_MESSAGES
    {{nullptr, nullptr, "de_DE.UTF-8", "en_US:de"}, true},     // LANGUAGE before it
    {{nullptr, nullptr, nullptr, nullptr}, false},             // nothing set
    {{nullptr, nullptr, "C", nullptr}, false},
    {{"POSIX", nullptr, "en_US.UTF-8", nullptr}, false},
    {{nullptr, nullptr, "C.UTF-8", "en_US"}, false},  // LANGUAGE is not read under C
    {{nullptr, nullptr, "ru_RU.UTF-8", nullptr}, false},
    {{nullptr, nullptr, "de_DE.UTF-8", nullptr}, true},  // no German texts
    {{nullptr, nullptr, "ps_AF.UTF-8", nullptr}, true},
    {{nullptr, nullptr, "de_DE.UTF-8", "de:ru:en"}, false},  // the first with texts
    {{"", "", "en_NZ.UTF-8", nullptr}, true},                // empty counts as unset
};

struct TextCase {
  int control;
  const char* russian;  // UTF-8
  const char* english;
};

const TextCase kTexts[] = {
    {LabelPause, "Пауза, мкс.", "Pause, µs"},
    {LabelPulse, "Импульс, мкс.", "Pulse, µs"},
    {LabelSize, "Размер, мс.", "Length, ms"},
    {LabelRate, "Битрейт, бит/с", "Rate, Hz"},
    {ButtonStart, "Пуск", "Start"},
    {ButtonStop, "Стоп", "Stop"},
    {CheckLoop, "Зациклить", "Loop"},
    {LabelFrequency, "f=500 Hz", "f=500 Hz"},
    {FieldPause, "1000", "1000"},
    {FieldRate, "44100", "44100"},
};

// The fixture with the locale set before the layer starts.
class LanguageTest : public WindowTest {
 protected:
  void SetUp() override {}  // each test starts the layer under its own locale

  void Start(const Locale& locale) {
    SetLocale(locale);
    WindowTest::SetUp();
  }
  void TearDown() override {
    WindowTest::TearDown();
    SetLocale({nullptr, nullptr, "C", nullptr});
  }
};

std::string Caption() { return platform::TestWindowWidget()->windowTitle().toStdString(); }

TEST_F(LanguageTest, ControlsAndCaptionFollowTheLocale) {
  for (const LanguageCase& c : kLanguageCases) {
    const Locale& l = c.locale;
    SCOPED_TRACE(std::string("LC_ALL=") + (l.lcAll ? l.lcAll : "-") + " LC_MESSAGES=" +
                 (l.lcMessages ? l.lcMessages : "-") + " LANG=" + (l.lang ? l.lang : "-") +
                 " LANGUAGE=" + (l.language ? l.language : "-"));
    Start(l);
    EXPECT_EQ(Caption(), c.english ? "Rectangular pulses" : "Прямоугольные импульсы");
    for (const TextCase& t : kTexts) EXPECT_EQ(Text(t.control), c.english ? t.english : t.russian);
    WindowTest::TearDown();
  }
  SetLocale({nullptr, nullptr, "C", nullptr});
  WindowTest::SetUp();  // for TearDown
}

// The tip in English, as pulsegen-wav says the same train, and each other
// line of it; the Russian ones are in test_readout_tip.cpp.
struct TipCase {
  const char *pause, *pulse, *size, *rate;
  const char* english;
};

const TipCase kTipCases[] = {
    {"1000", "1000", "1000", "44100", "period 88 samples (44 high) at 44100 Hz = 501.14 Hz"},
    {"500", "500", "1000", "42000", "period 42 samples (21 high) at 42000 Hz = 1000.00 Hz"},
    {"1", "1", "1000", "1000",
     "period 2 samples (1 high) at 1000000 Hz = 500000.00 Hz\n"
     "The sound output takes no rate above 384000 Hz\n"
     "Start will change: rate 1000 to 1000000 Hz"},
    {"0", "10", "1", "44100",
     // The pause becomes 1000 after the frequency is taken: 1000 / 10 leaves
     // no high sample in a period of 2.
     "period 2 samples (0 high) at 200000 Hz = 100000.00 Hz\n"
     "No tone: every sample is low\n"
     "Start will change: pause 0 to 1000 µs, length 1 to 1000 ms, rate 44100 to 200000 Hz"},
    {"1001", "1000", "1000", "44100",
     "period 88 samples (88 high) at 44100 Hz = 501.14 Hz\nNo tone: every sample is high"},
    {"1000", "0", "1000", "44100",
     "period 44 samples (22 high) at 44100 Hz = 1002.27 Hz\n"
     "Start will change: pulse 0 to 1000 µs"},
    {"1000", "1000", "1000", "500000",
     "period 1000 samples (500 high) at 500000 Hz = 500.00 Hz\n"
     "The sound output takes no rate above 384000 Hz"},
    {"0", "0", "1000", "44100",
     "No pulses: pause + pulse = 0\nStart will change: pause 0 to 1000 µs, pulse 0 to 1000 µs"},
    {"-2000", "1000", "1000", "44100",
     "No pulses: pause + pulse below 0\nStart will change: pause -2000 to 1000 µs"},
    {"2000000", "1", "1000", "44100",
     "No pulses: frequency below 1 Hz (pause + pulse of 2000000 µs or more)"},
    {"1000", "1000", "48700000", "44100",
     "Cannot build the sound: over 2 GiB; lower the length or the rate"},
};

TEST_F(LanguageTest, ReadoutTipInEnglish) {
  Start({nullptr, nullptr, "en_US.UTF-8", nullptr});
  for (const TipCase& c : kTipCases) {
    SCOPED_TRACE(std::string(c.pause) + "/" + c.pulse + "/" + c.size + "/" + c.rate);
    SetFieldsQuietly(c.pause, c.pulse, c.size, c.rate);
    EXPECT_EQ(platform::Utf8From1251(ReadoutTipText()), c.english);
  }
}

// The start-up box when there is no sound output.
TEST_F(LanguageTest, ErrorBoxFollowsTheLocale) {
  for (const bool english : {true, false}) {
    Start({nullptr, nullptr, english ? "en_US.UTF-8" : "ru_RU.UTF-8", nullptr});
    std::string caption, text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      caption = box->windowTitle().toStdString();
      text = box->text().toStdString();
      box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(platform::ShowMessageBox(Tr(kTextErrorCaption), Tr(kTextNoSound)), 1);
    EXPECT_EQ(caption, english ? "Error!" : "Ошибка!");
    EXPECT_EQ(text, english ? "No sound output to play on" : "Играть нечем");
    WindowTest::TearDown();
  }
  SetLocale({nullptr, nullptr, "C", nullptr});
  WindowTest::SetUp();
}

}  // namespace
