// The readout's tooltip and accessible description: the train Start would
// play with the fields as they stand, computed when it is shown or read, and
// the same numbers as pulsegen-wav's report for the same texts.
#include <sys/wait.h>

#include <QAccessible>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "gui/readout_tip.h"
#include "gui/worker.h"
#include "platform/sound.h"
#include "window_fixture.h"

namespace {

using namespace gui;

struct TipCase {
  const char *pause, *pulse, *size, *rate;  // field texts
  const char* tip;                          // UTF-8
  const char* report;  // pulsegen-wav's line for the same texts, or "" when it refuses
};

const TipCase kTipCases[] = {
    // 44100 / 500 truncates to 88 samples: 501.14 Hz plays while the readout says 500.
    {"1000", "1000", "1000", "44100", "период 88 отсчётов (44 высоких) при 44100 Гц = 501,14 Гц",
     "period 88 samples (44 high) at 44100 Hz = 501.14 Hz"},
    {"500", "500", "1000", "21000", "период 21 отсчёт (10 высоких) при 21000 Гц = 1000,00 Гц",
     "period 21 samples (10 high) at 21000 Hz = 1000.00 Hz"},
    {"500", "500", "1000", "42000", "период 42 отсчёта (21 высокий) при 42000 Гц = 1000,00 Гц",
     "period 42 samples (21 high) at 42000 Hz = 1000.00 Hz"},
    {"500", "500", "1000", "12000", "период 12 отсчётов (6 высоких) при 12000 Гц = 1000,00 Гц",
     "period 12 samples (6 high) at 12000 Hz = 1000.00 Hz"},
    // The frequency comes from the texts as read; the pause is corrected after.
    {"0", "1000", "1000", "44100",
     "период 44 отсчёта (22 высоких) при 44100 Гц = 1002,27 Гц\n"
     "Пуск заменит: паузу 0 на 1000 мкс",
     "period 44 samples (22 high) at 44100 Hz = 1002.27 Hz"},
    {"10", "10", "1", "44100",
     "период 2 отсчёта (1 высокий) при 100000 Гц = 50000,00 Гц\n"
     "Пуск заменит: размер 1 на 1000 мс, битрейт 44100 на 100000 Гц",
     "period 2 samples (1 high) at 100000 Hz = 50000.00 Hz"},
    {"1000", "1000", "1000", "500000",
     "период 1000 отсчётов (500 высоких) при 500000 Гц = 500,00 Гц\n"
     "Вывод звука не примет битрейт выше 384000 Гц",
     "period 1000 samples (500 high) at 500000 Hz = 500.00 Hz"},
    // Constant trains: every sample high, or every sample low; no tone.
    {"1001", "1000", "1000", "44100",
     "период 88 отсчётов (88 высоких) при 44100 Гц = 501,14 Гц\n"
     "Тона не будет: все отсчёты высокие",
     "period 88 samples (88 high) at 44100 Hz = 501.14 Hz"},
    {"2000", "10", "1000", "44100",
     "период 88 отсчётов (0 высоких) при 44100 Гц = 501,14 Гц\n"
     "Тона не будет: все отсчёты низкие",
     "period 88 samples (0 high) at 44100 Hz = 501.14 Hz"},
    {"0", "0", "1000", "44100",
     "Импульсов не будет: пауза + импульс = 0\n"
     "Пуск заменит: паузу 0 на 1000 мкс, импульс 0 на 1000 мкс",
     ""},
    {"-2000", "1000", "1000", "44100",
     "Импульсов не будет: пауза + импульс меньше 0\nПуск заменит: паузу -2000 на 1000 мкс", ""},
    {"2000000", "0", "1000", "44100",
     "Импульсов не будет: частота ниже 1 Гц (пауза + импульс от 2000000 мкс)\n"
     "Пуск заменит: импульс 0 на 1000 мкс",
     ""},
    {"1000", "1000", "48700000", "44100",
     "Звук не построить: больше 2 ГиБ; уменьшите размер или битрейт", ""},
};

std::string ToolTipShownFor(QWidget* widget) {
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(widget, &help);
  return QToolTip::text().toStdString();
}

// pulsegen-wav's report line (the one starting "period "), or "" if none.
std::string WavReport(const TipCase& c) {
  const std::string command = std::string("'") + PULSEGEN_WAV_PATH + "' --pause '" + c.pause +
                              "' --pulse '" + c.pulse + "' --size '" + c.size + "' --rate '" +
                              c.rate + "' -o /dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string line, report;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line = buffer;
    if (line.rfind("period ", 0) == 0) report = line.substr(0, line.find(';'));
  }
  pclose(pipe);
  return report;
}

TEST_F(WindowTest, ReadoutTipTellsTheTrainThatWouldPlay) {
  auto* readout = static_cast<QLabel*>(W(LabelFrequency));
  for (const TipCase& c : kTipCases) {
    SCOPED_TRACE(std::string(c.pause) + "/" + c.pulse + "/" + c.size + "/" + c.rate);
    // Written behind the event loop's back: the tip is computed when asked.
    SetFieldsQuietly(c.pause, c.pulse, c.size, c.rate);
    EXPECT_EQ(platform::Utf8From1251(ReadoutTipText()), c.tip);
    EXPECT_EQ(ToolTipShownFor(readout), c.tip);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(readout);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), c.tip);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), Text(LabelFrequency));
    EXPECT_EQ(WavReport(c), c.report);
  }
  // The readout's own text stays the plain frequency.
  EXPECT_EQ(Text(LabelFrequency), "f=500 Hz");
}

// The C library's locale comes from the user's environment (the toolkit
// sets it at start); the tip's number never follows it. ps_AF's decimal
// point is U+066B, two bytes in UTF-8, which no '.' replacement catches.
TEST_F(WindowTest, ReadoutTipNumberIsTheSameUnderEveryLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "ps_AF.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "LOCPATH=" << std::getenv("LOCPATH");
    EXPECT_EQ(platform::Utf8From1251(ReadoutTipText()),
              "период 88 отсчётов (44 высоких) при 44100 Гц = 501,14 Гц");
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// Once a play has gone out at the sink's rate (44100 Hz on the suite's
// server) and the train's rate differs, the tip says so; at the sink's own
// rate it says nothing more.
TEST_F(WindowTest, ReadoutTipSaysWhenTheOutputRanAtAnotherRate) {
  ASSERT_EQ(platform::SoundLayerInit(), 1);
  static const unsigned char kImage[] = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E',
                                         'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                         0x22, 0x56, 0,   0,   0x22, 0x56, 0, 0, 1,   0,   8,   0,
                                         'd',  'a',  't', 'a', 4,    0,    0, 0, 254, 254, 1,   1};
  ASSERT_EQ(platform::SoundLoad(kSoundSlot, kImage, sizeof kImage, 0), 1);  // 22050 Hz
  ASSERT_EQ(platform::SoundPlay(kSoundSlot, 0), 1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (platform::SoundOutputRate(kSoundSlot) == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(platform::SoundOutputRate(kSoundSlot), 44100);
  for (auto [rate, tip] :
       {std::pair{"44100", "период 88 отсчётов (44 высоких) при 44100 Гц = 501,14 Гц"},
        std::pair{"22050",
                  "период 44 отсчёта (22 высоких) при 22050 Гц = 501,14 Гц\n"
                  "Выход работает на 44100 Гц: пересчёт с удержанием отсчётов"}}) {
    SCOPED_TRACE(rate);
    auto* edit = static_cast<QLineEdit*>(W(FieldRate));
    edit->blockSignals(true);
    edit->setText(rate);
    edit->blockSignals(false);
    EXPECT_EQ(platform::Utf8From1251(ReadoutTipText()), tip);
  }
  platform::SoundLayerEnd();
}

}  // namespace
