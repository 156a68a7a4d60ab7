<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>pulsegen</name>
    <message>
        <source>Прямоугольные импульсы</source>
        <translation>Rectangular pulses</translation>
    </message>
    <message>
        <source>Пауза, мкс.</source>
        <translation>Pause, µs</translation>
    </message>
    <message>
        <source>Импульс, мкс.</source>
        <translation>Pulse, µs</translation>
    </message>
    <message>
        <source>Размер, мс.</source>
        <translation>Length, ms</translation>
    </message>
    <message>
        <source>Битрейт, бит/с</source>
        <translation>Rate, Hz</translation>
    </message>
    <message>
        <source>Пуск</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Зациклить</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>Ошибка!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <source>Играть нечем</source>
        <translation>No sound output to play on</translation>
    </message>
    <message>
        <source>период %1 (%2) при %3 Гц = %4,%5 Гц</source>
        <translation>period %1 (%2) at %3 Hz = %4.%5 Hz</translation>
    </message>
    <message numerus="yes">
        <source>%n отсчётов</source>
        <translation>
            <numerusform>%n sample</numerusform>
            <numerusform>%n samples</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n высоких</source>
        <translation>
            <numerusform>%n high</numerusform>
            <numerusform>%n high</numerusform>
        </translation>
    </message>
    <message>
        <source>Пуск заменит:</source>
        <translation>Start will change:</translation>
    </message>
    <message>
        <source>паузу %1 на %2 мкс</source>
        <translation>pause %1 to %2 µs</translation>
    </message>
    <message>
        <source>импульс %1 на %2 мкс</source>
        <translation>pulse %1 to %2 µs</translation>
    </message>
    <message>
        <source>размер %1 на %2 мс</source>
        <translation>length %1 to %2 ms</translation>
    </message>
    <message>
        <source>битрейт %1 на %2 Гц</source>
        <translation>rate %1 to %2 Hz</translation>
    </message>
    <message>
        <source>Импульсов не будет:</source>
        <translation>No pulses:</translation>
    </message>
    <message>
        <source>пауза + импульс = 0</source>
        <translation>pause + pulse = 0</translation>
    </message>
    <message>
        <source>пауза + импульс меньше 0</source>
        <translation>pause + pulse below 0</translation>
    </message>
    <message>
        <source>частота ниже 1 Гц (пауза + импульс от 2000000 мкс)</source>
        <translation>frequency below 1 Hz (pause + pulse of 2000000 µs or more)</translation>
    </message>
    <message>
        <source>частота выше 0,6 битрейта</source>
        <translation>frequency above 0.6 of the rate</translation>
    </message>
    <message>
        <source>период короче одного отсчёта</source>
        <translation>period shorter than one sample</translation>
    </message>
    <message>
        <source>Звук не построить: больше 2 ГиБ; уменьшите размер или битрейт</source>
        <translation>Cannot build the sound: over 2 GiB; lower the length or the rate</translation>
    </message>
    <message>
        <source>Вывод звука не примет битрейт выше %1 Гц</source>
        <translation>The sound output takes no rate above %1 Hz</translation>
    </message>
    <message>
        <source>Выход работает на %1 Гц: пересчёт с удержанием отсчётов</source>
        <translation>The output runs at %1 Hz: converted by sample-and-hold</translation>
    </message>
    <message>
        <source>%1,%2 Гц</source>
        <translation>%1.%2 Hz</translation>
    </message>
    <message>
        <source>Тона не будет: все отсчёты высокие</source>
        <translation>No tone: every sample is high</translation>
    </message>
    <message>
        <source>Тона не будет: все отсчёты низкие</source>
        <translation>No tone: every sample is low</translation>
    </message>
    <message>
        <source>Последний пуск не прозвучал:</source>
        <translation>The last Start played nothing:</translation>
    </message>
    <message>
        <source>звук больше 2 ГиБ</source>
        <translation>the sound is over 2 GiB</translation>
    </message>
    <message>
        <source>не хватило памяти для звука</source>
        <translation>not enough memory for the sound</translation>
    </message>
    <message>
        <source>не запустился поток воспроизведения</source>
        <translation>the playback thread could not start</translation>
    </message>
    <message>
        <source>вывод звука отказал</source>
        <translation>the sound output failed</translation>
    </message>
</context>
</TS>
